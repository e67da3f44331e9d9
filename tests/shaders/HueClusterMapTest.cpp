/*
 * Checks how the pixels of an RGBA picture become hue clusters on a circle of 256 bins, using
 * small synthetic pictures whose expected grouping is known in advance. Colour lists are expanded
 * to pixels, passed to the map builder with fixed colour settings, and the resulting map is tested
 * for cluster count, vector length and ownership of bins. Several tests choose their colours by
 * bin: a one-pixel histogram tells where a colour lands, and a search over a colour grid inverts
 * that relation. The placement tests thus follow the histogram's own binning instead of hard-coded
 * colours.
 */
#include "shaders/HueClusterMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace shaders;

using Rgb = std::array<std::uint8_t, 3>;

// Writes four bytes per pixel with alpha 255 and keeps the list order, so {{a, 2}, {b, 1}} becomes
// the 12 bytes of a, a, b. A larger count gives a colour more influence on the clusters.
std::vector<std::uint8_t> pictureOf(const std::vector<std::pair<Rgb, int>>& colourCounts) {
    std::vector<std::uint8_t> pixels;
    for (const auto& [rgb, count] : colourCounts) {
        for (int i = 0; i < count; ++i) pixels.insert(pixels.end(), {rgb[0], rgb[1], rgb[2], 255});
    }
    return pixels;
}

HueClusterMap mapOf(const std::vector<std::uint8_t>& pixels, int target, double minimumAngle = 0,
                    int mode = 1) {
    HueClusterMap map;
    buildHueClusterMap(map,
                       {.binCount = 256,
                        .targetClusterCount = target,
                        .colorSpace = 1,
                        .luminanceFlag = 1,
                        .whiteFlag = 1,
                        .vectorMode = mode,
                        .minimumAngleDegrees = minimumAngle},
                       static_cast<int>(pixels.size() / 4), 1, pixels.data());
    return map;
}

// The bin of one colour and its weight.
std::pair<int, double> binOf(const Rgb& rgb) {
    // A histogram of a single pixel has weight in that pixel's bin, so the first positive entry
    // identifies it. A grey pixel weighs nothing and falls through to bin -1, which callers must
    // test before using it as an index.
    HueHistogram histogram;
    const std::vector<std::uint8_t> pixel = {rgb[0], rgb[1], rgb[2], 255};
    buildHueHistogram(histogram, 256, 1, 1, 1, 1, pixel.data());
    for (int b = 0; b < 256; ++b) {
        if (histogram.weight[b] > 0) return {b, histogram.weight[b]};
    }
    return {-1, 0.0};
}

// The most strongly weighted colour of a coarse RGB grid that falls into the given bin.
Rgb colourInBin(int bin) {
    struct Best {
        Rgb rgb{0, 0, 0};
        double weight = 0;
    };
    // The search builds a histogram for each of 52 * 52 * 52 = 140608 colours, so its result is
    // kept in a static and computed on the first call only. Components run 0, 5, ... 255, which
    // includes both extremes.
    static const std::vector<Best> bestByBin = [] {
        std::vector<Best> best(256);
        for (int r = 0; r < 256; r += 5) {
            for (int g = 0; g < 256; g += 5) {
                for (int b = 0; b < 256; b += 5) {
                    const Rgb rgb{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
                    const auto [found, weight] = binOf(rgb);
                    // The test of found comes first because greys such as (5, 5, 5) return -1,
                    // which would index before the vector. The strict comparison keeps the
                    // earliest of equally weighted colours.
                    if (found >= 0 && weight > best[found].weight) best[found] = {rgb, weight};
                }
            }
        }
        return best;
    }();
    // An ASSERT cannot be used in a function that returns a value, so a bin without a colour is
    // reported here and the call still returns black.
    EXPECT_GT(bestByBin[bin].weight, 0.1) << "no colour in bin " << bin;
    return bestByBin[bin].rgb;
}

// Every bin has exactly one owner: going round the circle, the owners form one run per cluster,
// numbered in circle order, and each bin holds its owner's vector.
void expectEveryBinOwnedOnce(const HueClusterMap& map) {
    // These assertions guard the indexing below. A failing ASSERT leaves only this helper, and the
    // calling test goes on. A map without clusters fails here, so callers expecting one must
    // handle it beforehand.
    ASSERT_EQ(map.binClusters.size(), 256u);
    ASSERT_EQ(map.binVectors.size(), 256u);
    const int count = static_cast<int>(map.clusterVectors.size());
    ASSERT_GE(count, 1);
    std::set<int> seen;
    int changes = 0;
    for (int b = 0; b < 256; ++b) {
        const int owner = map.binClusters[b];
        ASSERT_GE(owner, 0);
        ASSERT_LT(owner, count);
        seen.insert(owner);
        EXPECT_EQ(map.binVectors[b], map.clusterVectors[owner]) << b;
        // The modulo compares bin 255 with bin 0, so a run may cross the end of the array. With
        // three clusters, owner 2 must be followed by owner 0.
        const int next = map.binClusters[(b + 1) % 256];
        if (next != owner) {
            ++changes;
            EXPECT_EQ(next, (owner + 1) % count) << "at bin " << b;
        }
    }
    EXPECT_EQ(static_cast<int>(seen.size()), count);
    // The number of changes rules out split runs: three clusters in one run each give three
    // changes round the circle, while a cluster returning later would add more. A single cluster
    // never changes owner.
    EXPECT_EQ(changes, count == 1 ? 0 : count);
}

TEST(HueClusterMap, GreysGiveZeroVectors) {
    std::vector<std::pair<Rgb, int>> greys, nearGreys;
    for (int v = 0; v < 256; ++v) {
        const auto g = std::uint8_t(v);
        greys.push_back({{g, g, g}, 1});
        // Stops at 254 because 255 + 1 would wrap to 0 in a byte and give a strongly coloured
        // pixel.
        if (v < 255) nearGreys.push_back({{std::uint8_t(g + 1), g, g}, 1});
    }
    // Greys weigh nothing (their weights would round to slightly below 0): no cluster at all.
    const auto pixels = pictureOf(greys);
    HueHistogram histogram;
    buildHueHistogram(histogram, 256, 1, 1, 1, static_cast<int>(pixels.size() / 4), pixels.data());
    for (double w : histogram.weight) EXPECT_EQ(w, 0.0);
    EXPECT_EQ(histogram.totalWeight, 0.0);
    for (int mode : {1, 2}) {
        const HueClusterMap map = mapOf(pixels, 32, 0, mode);
        ASSERT_EQ(map.binVectors.size(), 256u);
        for (const auto& v : map.binVectors) EXPECT_EQ(v, CVector2<float>(0, 0));
        // Without clusters the per-bin vectors still exist, all zero, but the owner list is empty
        // and must not be indexed.
        EXPECT_TRUE(map.clusterVectors.empty());
        EXPECT_TRUE(map.binClusters.empty());
    }

    // Nearly grey pixels weigh a little, never below 0, and give finite vectors.
    const auto faint = pictureOf(nearGreys);
    buildHueHistogram(histogram, 256, 1, 1, 1, static_cast<int>(faint.size() / 4), faint.data());
    for (double w : histogram.weight) EXPECT_GE(w, 0.0);
    for (int mode : {1, 2}) {
        const HueClusterMap map = mapOf(faint, 4, 0, mode);
        expectEveryBinOwnedOnce(map);
        for (const auto& v : map.binVectors) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
}

TEST(HueClusterMap, OneSaturatedHueCoversTheCircle) {
    for (int mode : {1, 2}) {
        const HueClusterMap map = mapOf(pictureOf({{{220, 30, 40}, 20}, {{222, 30, 40}, 5}}), 8, 0, mode);
        ASSERT_EQ(map.clusterVectors.size(), 1u);
        expectEveryBinOwnedOnce(map);
        const float length = std::hypot(map.clusterVectors[0].x, map.clusterVectors[0].y);
        // Mode 1 gives unit vectors, whereas mode 2 may give shorter ones, so only a range is
        // checked there.
        if (mode == 1) {
            EXPECT_NEAR(length, 1.0f, 1e-6f);
        } else {
            EXPECT_GT(length, 0.5f);
            EXPECT_LE(length, 1.0f);
        }
    }
}

TEST(HueClusterMap, OneMergeIsAlwaysMade) {
    const Rgb a = colourInBin(20), b = colourInBin(100), c = colourInBin(180);
    const HueClusterMap map = mapOf(pictureOf({{a, 10}, {b, 10}, {c, 10}}), 8);
    // Three separate hues are already below the target of 8, yet two clusters remain.
    EXPECT_EQ(map.clusterVectors.size(), 2u);
    expectEveryBinOwnedOnce(map);
}

TEST(HueClusterMap, FirstAndLastBinsAreNeighbours) {
    // Hues just above -pi and just below +pi, and one opposite them: the two ends of the circle
    // belong together.
    const Rgb low = colourInBin(0), high = colourInBin(255), opposite = colourInBin(128);
    const HueClusterMap map = mapOf(pictureOf({{low, 10}, {high, 10}, {opposite, 10}}), 2);
    ASSERT_EQ(map.clusterVectors.size(), 2u);
    EXPECT_EQ(map.binClusters[0], map.binClusters[255]);
    EXPECT_NE(map.binClusters[0], map.binClusters[128]);
    expectEveryBinOwnedOnce(map);
}

TEST(HueClusterMap, MinimumAngleKeepsMerging) {
    std::vector<std::pair<Rgb, int>> colours;
    // Sixteen hues, 16 bins or 16 * 360 / 256 = 22.5 degrees apart, so neighbours start closer
    // than the 30 degrees requested below.
    for (int bin = 0; bin < 256; bin += 16) colours.push_back({colourInBin(bin), 5});
    const auto pixels = pictureOf(colours);
    EXPECT_EQ(mapOf(pixels, 16).clusterVectors.size(), 15u);  // one merge is always made
    const HueClusterMap map = mapOf(pixels, 16, 30.0);
    const auto& v = map.clusterVectors;
    ASSERT_GE(v.size(), 2u);
    EXPECT_LT(v.size(), 15u);
    for (std::size_t k = 0; k < v.size(); ++k) {
        const auto& a = v[k];
        const auto& b = v[(k + 1) % v.size()];
        // For unit vectors the dot product is the cosine of the angle. Rounding can push it
        // slightly above 1, where acos would return NaN, hence the min.
        const double angle =
            std::acos(std::min(1.0, double(a.x) * b.x + double(a.y) * b.y)) * 180 / std::numbers::pi;
        EXPECT_GT(angle, 30.0) << k;
    }
    expectEveryBinOwnedOnce(map);
}

TEST(HueClusterMap, AHeavyFirstClusterTakesTheGapAcrossTheEnd) {
    // A heavy cluster near bin 0 and a light one near the middle: the heavy one takes most of
    // the wide empty arc behind it and so starts near the end of the circle.
    const Rgb heavy = colourInBin(5), heavy2 = colourInBin(6), light = colourInBin(100),
              light2 = colourInBin(101);
    const HueClusterMap map = mapOf(pictureOf({{heavy, 90}, {heavy2, 90}, {light, 3}, {light2, 3}}), 2);
    ASSERT_EQ(map.clusterVectors.size(), 2u);
    // The empty arc runs from bin 102 through 255 to bin 4. Bins 200 and 0 sharing an owner shows
    // that the heavy cluster's run crosses the end.
    EXPECT_EQ(map.binClusters[0], map.binClusters[200]);
    EXPECT_EQ(map.binClusters[255], map.binClusters[5]);
    expectEveryBinOwnedOnce(map);
}

TEST(HueClusterMap, PropertiesOnRandomPictures) {
    // The fixed seed makes runs repeatable with one standard library; the distributions may draw
    // differently in another.
    std::mt19937 random(99);
    auto integer = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    int withClusters = 0;
    for (int run = 0; run < 60; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::pair<Rgb, int>> colours;
        const int hues = integer(1, 12);
        for (int h = 0; h < hues; ++h) {
            const Rgb base{std::uint8_t(integer(0, 255)), std::uint8_t(integer(0, 255)),
                           std::uint8_t(integer(0, 255))};
            for (int k = 0; k < integer(1, 6); ++k) {
                Rgb c = base;
                // The sum is an int, so it is clamped before narrowing: 250 + 12 becomes 255
                // rather than wrapping to 6.
                for (auto& x : c) x = std::uint8_t(std::clamp(x + integer(-12, 12), 0, 255));
                colours.push_back({c, integer(1, 5)});
            }
        }
        const auto pixels = pictureOf(colours);
        const int target = 1 << integer(2, 7);
        const double minimumAngle = integer(0, 1) ? integer(0, 25) : 0.0;
        const int mode = integer(1, 2);
        const HueClusterMap map = mapOf(pixels, target, minimumAngle, mode);
        ASSERT_EQ(map.binVectors.size(), 256u);
        if (map.clusterVectors.empty()) continue;  // only greys drawn
        ++withClusters;
        expectEveryBinOwnedOnce(map);
        if (minimumAngle == 0) {
            EXPECT_LE(map.clusterVectors.size(), static_cast<std::size_t>(target));
        }
        for (const auto& v : map.clusterVectors) {
            const float length = std::hypot(v.x, v.y);
            ASSERT_TRUE(std::isfinite(length));
            if (mode == 1) {
                EXPECT_NEAR(length, 1.0f, 1e-5f);
            } else {
                EXPECT_LE(length, 1.0f + 1e-6f);
            }
        }
    }
    // Keeps the test from passing emptily: more than 50 of the 60 pictures must get past the skip
    // for greys.
    EXPECT_GT(withClusters, 50);
}

}  // namespace
