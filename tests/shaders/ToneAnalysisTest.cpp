#include "shaders/ShadowsHighlights.h"
#include "shaders/ThreeToneLevels.h"
#include "shaders/ToneQuantization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace shaders;

// A one-row RGBA picture whose alpha bytes take each value `count` times (colour bytes vary so
// that only alpha matters).
std::vector<std::uint8_t> pictureOf(const std::vector<std::pair<int, int>>& alphaCounts) {
    std::vector<std::uint8_t> pixels;
    for (auto [alpha, count] : alphaCounts) {
        for (int i = 0; i < count; ++i) {
            pixels.insert(pixels.end(),
                          {static_cast<std::uint8_t>(i * 37), 7, 200, static_cast<std::uint8_t>(alpha)});
        }
    }
    return pixels;
}

std::vector<std::pair<int, int>> range(int first, int last, int count) {
    std::vector<std::pair<int, int>> values;
    for (int v = first; v <= last; ++v) values.push_back({v, count});
    return values;
}

// Neutral level curve: identity. Highlights off.
struct ToneSettings {
    int levels = 8;
    float low = 0, high = 1, exponent = 1, toe = 0, shoulder = 1;
    float highlightsStrength = 1, highlightsWidth = 0.85f;
    double minSpacing = 0;
    const std::uint8_t* mask = nullptr;
};

// The pixels as one row of RGBA pixels (an empty picture has no row).
TonePicture pictureRow(const std::vector<std::uint8_t>& pixels, const std::uint8_t* mask) {
    return {.width = static_cast<int>(pixels.size() / 4),
            .height = pixels.empty() ? 0 : 1,
            .pixels = pixels.data(),
            .mask = mask};
}

LevelCurveSettings curveOf(const ToneSettings& s) {
    return {.inputLow = s.low,
            .inputHigh = s.high,
            .exponent = s.exponent,
            .darkRollOff = s.toe,
            .lightRollOff = s.shoulder};
}

ToneQuantizationTable quantize(const std::vector<std::uint8_t>& pixels, const ToneSettings& s) {
    ToneQuantizationTable table;
    buildToneQuantizationTable(table, {.levelCount = s.levels,
                                       .picture = pictureRow(pixels, s.mask),
                                       .curve = curveOf(s),
                                       .highlightsStrength = s.highlightsStrength,
                                       .highlightsWidth = s.highlightsWidth,
                                       .minimumSpacing = s.minSpacing});
    return table;
}

struct ThreeTone {
    float edge0, edge1, midtone;
};

ThreeTone threeTone(const std::vector<std::uint8_t>& pixels, int clusters, float edgeExponent = 1,
                    float midtoneExponent = 1, const std::uint8_t* mask = nullptr, float low = 0) {
    ToneQuantizationTable scratch;
    ThreeTone t{-1, -1, -1};
    computeAutoThreeToneLevels(scratch,
                               {.clusterCount = clusters,
                                .picture = pictureRow(pixels, mask),
                                .curve = {.inputLow = low},
                                .edgeExponent = edgeExponent,
                                .midtoneExponent = midtoneExponent},
                               t.edge0, t.edge1, t.midtone);
    return t;
}

std::vector<ToneCluster> clustersOf(const std::vector<std::uint8_t>& pixels, int levels,
                                    double minSpacing = 0, const std::uint8_t* mask = nullptr) {
    ToneHistogram histogram;
    buildToneHistogram(histogram, static_cast<int>(pixels.size() / 4), 1, pixels.data(), 1, 0, mask);
    std::vector<ToneCluster> clusters;
    clusterToneHistogram(clusters, levels, histogram, minSpacing);
    return clusters;
}

struct EdgeCase {
    const char* name;
    std::function<void()> check;
};

// The documented edge cases of the tone quantisation table and the automatic three-tone levels,
// and the neutral results of an empty histogram.
const EdgeCase kEdgeCases[] = {
    {"three alpha values asked for 8 levels end with two clusters (one merge is always made)",
     [] {
         const auto pixels = pictureOf({{10, 5}, {100, 5}, {200, 5}});
         EXPECT_EQ(clustersOf(pixels, 8).size(), 2u);
         EXPECT_EQ(quantize(pixels, {}).distinctLevels.size(), 2u);
     }},
    {"identity curve: each cluster's level is its mean bin to the nearest integer",
     [] {
         std::array<int, 256> curve{};
         buildLevelCurve(curve, 0, 1, 1, 0, 1);
         for (int i = 0; i < 256; ++i) ASSERT_EQ(curve[i], i);
         // Clusters {50 x1, 52 x3} (mean 51.5 -> 52) and {200, 203} (mean 201.5 -> 202).
         ToneSettings s;
         s.levels = 2;
         const auto table = quantize(pictureOf({{50, 1}, {52, 3}, {200, 2}, {203, 2}}), s);
         EXPECT_EQ(table.levels[0], 52);
         EXPECT_EQ(table.levels[255], 202);
         EXPECT_EQ(table.distinctLevels, (std::vector<std::uint8_t>{52, 202}));
     }},
    {"input low 0.2: C[0..51] are 0, C[52] is 1, inputs 0..50 get 0 and 51 the first level",
     [] {
         std::array<int, 256> curve{};
         buildLevelCurve(curve, 0.2f, 1, 1, 0, 1);
         for (int j = 0; j <= 51; ++j) EXPECT_EQ(curve[j], 0) << j;
         EXPECT_EQ(curve[52], 1);
         ToneSettings s;
         s.levels = 2;
         s.low = 0.2f;
         const auto table = quantize(pictureOf({{100, 4}, {101, 1}, {200, 4}}), s);
         EXPECT_EQ(table.levels[50], 0);
         EXPECT_EQ(table.levels[51], curve[100]);
         EXPECT_GT(curve[100], 0);
     }},
    {"a gap of 9 between clusters of weights 0.25 and 0.75 gives the first 2 more bins",
     [] {
         ToneSettings s;
         s.levels = 2;
         // {100} weighs 0.25; {109, 110} weighs 0.75 and starts 9 bins after 100.
         const auto table = quantize(pictureOf({{100, 1}, {109, 1}, {110, 2}}), s);
         EXPECT_EQ(table.levels[102], 100);
         EXPECT_EQ(table.levels[103], 110);  // mean 109.67 rounds to 110
     }},
    {"distinct levels 0, 85, 170, 255",
     [] {
         ToneSettings s;
         s.levels = 4;
         const auto table = quantize(pictureOf({{0, 4}, {85, 4}, {86, 1}, {170, 4}, {255, 4}}), s);
         EXPECT_EQ(table.distinctLevels, (std::vector<std::uint8_t>{0, 85, 170, 255}));
         EXPECT_EQ(table.entryCount, 256);
     }},
    {"a highlights width of 0 means no remap instead of an infinite exponent",
     [] {
         const auto pixels = pictureOf({{30, 3}, {90, 3}, {91, 1}, {180, 3}, {240, 3}});
         ToneSettings off, zeroWidth, on;
         off.levels = zeroWidth.levels = on.levels = 4;
         zeroWidth.highlightsStrength = 0.5f;
         zeroWidth.highlightsWidth = 0.0f;
         EXPECT_EQ(quantize(pixels, zeroWidth).levels, quantize(pixels, off).levels);
         on.highlightsStrength = 0.5f;
         on.highlightsWidth = 0.5f;
         std::vector<std::uint8_t> remap;
         highlightsCurveTable(remap, 0.5f, 0.5f);
         const auto plain = quantize(pixels, off).levels;
         const auto bent = quantize(pixels, on).levels;
         for (int j = 0; j < 256; ++j) ASSERT_EQ(bent[j], plain[remap[j]]) << j;
     }},
    {"strong highlights fold their curve back (127, 126, 127 near input 192); levels never decrease",
     [] {
         std::vector<std::uint8_t> remap;
         highlightsCurveTable(remap, 0.0f, 0.85f);
         EXPECT_GT(remap[191], remap[192]);  // the fold itself
         ToneSettings s;
         s.levels = 4;
         s.highlightsStrength = 0.0f;
         s.highlightsWidth = 0.85f;
         // Levels 126 and 127 meet exactly where the curve folds.
         const auto table = quantize(pictureOf({{20, 5}, {21, 5}, {126, 5}, {127, 5}, {230, 5}}), s);
         for (int j = 1; j < 256; ++j) ASSERT_LE(table.levels[j - 1], table.levels[j]) << j;
         EXPECT_EQ(table.distinctLevels, (std::vector<std::uint8_t>{20, 126, 127, 230}));
     }},
    {"no weight (empty picture, or every pixel masked out): the table is the level curve",
     [] {
         std::array<int, 256> curve{};
         buildLevelCurve(curve, 0.1f, 0.9f, 1.2f, 0.2f, 0.8f);
         ToneSettings s;
         s.low = 0.1f, s.high = 0.9f, s.exponent = 1.2f, s.toe = 0.2f, s.shoulder = 0.8f;
         const auto empty = quantize({}, s);
         const auto pixels = pictureOf({{40, 2}, {160, 2}});
         const std::vector<std::uint8_t> zeros(4, 0);
         s.mask = zeros.data();
         const auto masked = quantize(pixels, s);
         for (int j = 0; j < 256; ++j) {
             ASSERT_EQ(empty.levels[j], curve[j]) << j;
             ASSERT_EQ(masked.levels[j], curve[j]) << j;
         }
         EXPECT_EQ(empty.distinctLevels.front(), curve[0]);
     }},
    {"a mask weights pixels and skips the zeros",
     [] {
         // Without the mask the many pixels at 200 dominate; masked out, only 20 and 60 count.
         const auto pixels = pictureOf({{20, 2}, {60, 2}, {200, 8}});
         std::vector<std::uint8_t> mask(12, 255);
         for (int k = 4; k < 12; ++k) mask[k] = 0;
         ToneHistogram histogram;
         buildToneHistogram(histogram, 12, 1, pixels.data(), 1, 0, mask.data());
         EXPECT_DOUBLE_EQ(histogram.total, 4 * double(255 * 0.003921569f));
         EXPECT_EQ(histogram.bins[200], 0.0);
     }},
    {"three-tone: two groups 20..40 and 200..230 with 2 clusters",
     [] {
         auto values = range(20, 40, 2);
         for (auto v : range(200, 230, 1)) values.push_back(v);
         const auto t = threeTone(pictureOf(values), 2);
         EXPECT_NEAR(t.edge0, 0.470588f, 1e-6f);
         EXPECT_EQ(t.edge1, 1.0f);
         // Weighted mean of the whole histogram: (42 x 30 + 31 x 215) / 73 = 108.56 -> level 109.
         EXPECT_NEAR(t.midtone, 109 / 255.0f, 1e-6f);
     }},
    {"three-tone: a single tone gives edges 0 and 1 and (tone / 255)^m through the curve",
     [] {
         const auto t = threeTone(pictureOf({{128, 9}}), 5, 1, 0.5f);
         EXPECT_EQ(t.edge0, 0.0f);
         EXPECT_EQ(t.edge1, 1.0f);
         EXPECT_NEAR(t.midtone, 181 / 255.0f, 1e-6f);  // sqrt(128/255) * 255 = 180.7
     }},
    {"three-tone: 3, 4 and 5 clusters place the edges in the gaps",
     [] {
         // Edges at (last + first) / 2 on the 0..255 scale, midtone at B's mean 121.25.
         const auto three =
             threeTone(pictureOf({{20, 3}, {21, 3}, {121, 3}, {122, 1}, {222, 3}, {223, 3}}), 3);
         EXPECT_NEAR(three.edge0, 71 / 255.0f, 1e-6f);
         EXPECT_NEAR(three.edge1, 172 / 255.0f, 1e-6f);
         EXPECT_NEAR(three.midtone, 121 / 255.0f, 1e-6f);
         const auto four = threeTone(
             pictureOf({{10, 2}, {11, 2}, {81, 2}, {82, 2}, {150, 2}, {151, 2}, {241, 2}, {242, 2}}), 4);
         EXPECT_NEAR(four.edge0, 46 / 255.0f, 1e-6f);
         EXPECT_NEAR(four.edge1, 196 / 255.0f, 1e-6f);
         EXPECT_NEAR(four.midtone, 116 / 255.0f, 1e-6f);  // (81.5 + 150.5) / 2
         // A fifth cluster changes nothing.
         const auto five = threeTone(pictureOf({{10, 2},
                                                {11, 2},
                                                {81, 2},
                                                {82, 2},
                                                {150, 2},
                                                {151, 2},
                                                {241, 2},
                                                {242, 2},
                                                {254, 1},
                                                {255, 1}}),
                                     5);
         EXPECT_EQ(five.edge0, four.edge0);
         EXPECT_EQ(five.edge1, four.edge1);
         EXPECT_EQ(five.midtone, four.midtone);
     }},
    {"three-tone: more than 5 clusters fall back to edges 0 and 1",
     [] {
         // Gaps narrow towards the top, so the merges between groups happen there.
         std::vector<std::pair<int, int>> values;
         for (int v : {10, 60, 100, 135, 165, 190, 212, 232})
             values.push_back({v, 3}), values.push_back({v + 1, 1});
         const auto t = threeTone(pictureOf(values), 6);
         EXPECT_EQ(t.edge0, 0.0f);
         EXPECT_EQ(t.edge1, 1.0f);
         EXPECT_NEAR(t.midtone, 10 / 255.0f, 1e-6f);  // first cluster's mean 10.25
     }},
    {"three-tone: no weight gives edges 0 and 1 and the middle grey through the curve",
     [] {
         const auto empty = threeTone({}, 5, 1, 1);
         EXPECT_EQ(empty.edge0, 0.0f);
         EXPECT_EQ(empty.edge1, 1.0f);
         EXPECT_NEAR(empty.midtone, 128 / 255.0f, 1e-6f);
         const auto pixels = pictureOf({{40, 2}});
         const std::vector<std::uint8_t> zeros(2, 0);
         const auto masked = threeTone(pixels, 3, 1, 1, zeros.data(), 0.2f);
         EXPECT_EQ(masked.edge0, 0.0f);                    // through the curve: C[0] = 0
         EXPECT_NEAR(masked.midtone, 96 / 255.0f, 1e-6f);  // C[128] with input low 0.2
     }},
};

TEST(ToneAnalysis, EdgeCases) {
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// Random pictures made of a few tone peaks, with settings drawn across their whole ranges.
TEST(ToneAnalysis, PropertiesOnRandomHistograms) {
    std::mt19937 random(20240611);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    auto integer = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    for (int run = 0; run < 400; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::pair<int, int>> values;
        const int peaks = integer(1, 6);
        for (int p = 0; p < peaks; ++p) {
            const int centre = integer(0, 255), spread = integer(0, 20);
            for (int k = 0; k < integer(5, 60); ++k)
                values.push_back({std::clamp(centre + integer(-spread, spread), 0, 255), integer(1, 4)});
        }
        const auto pixels = pictureOf(values);
        std::vector<std::uint8_t> mask(pixels.size() / 4);
        for (auto& m : mask) m = static_cast<std::uint8_t>(integer(0, 3) == 0 ? 0 : integer(1, 255));

        ToneSettings s;
        s.levels = integer(2, 8);
        s.minSpacing = integer(0, 1) ? uniform(0, 50) : 0.0;
        s.exponent = uniform(0.5f, 1.5f);
        s.toe = uniform(0, 0.5f);
        s.shoulder = uniform(0.5f, 1);
        s.low = uniform(0, 0.25f);
        s.high = uniform(0.75f, 1);
        s.highlightsStrength = uniform(0, 1);
        s.highlightsWidth = integer(0, 5) == 0 ? 0.0f : uniform(0, 1);
        if (integer(0, 1)) s.mask = mask.data();

        const auto table = quantize(pixels, s);
        for (int j = 1; j < 256; ++j) ASSERT_LE(table.levels[j - 1], table.levels[j]) << "at " << j;
        std::vector<std::uint8_t> runs{table.levels[0]};
        for (int j = 1; j < 256; ++j) {
            if (table.levels[j] != runs.back()) runs.push_back(table.levels[j]);
        }
        EXPECT_EQ(table.distinctLevels, runs);

        const auto clusters = clustersOf(pixels, s.levels, s.minSpacing, s.mask);
        if (clusters.empty()) continue;  // every pixel masked out: covered by the edge cases
        if (s.minSpacing == 0) {
            EXPECT_LE(clusters.size(), static_cast<std::size_t>(s.levels));
        }
        for (std::size_t k = 1; k < clusters.size(); ++k) {
            EXPECT_GT(clusters[k].firstBin, clusters[k - 1].lastBin);
            if (s.minSpacing > 0) {
                EXPECT_GT(clusters[k].mean - clusters[k - 1].mean, s.minSpacing);
            }
        }
        // One level per cluster, plus the curve's flat ends (0 and 255).
        EXPECT_LE(table.distinctLevels.size(), clusters.size() + 2);

        ToneQuantizationTable scratch;
        float e0 = -1, e1 = -1, m = -1;
        computeAutoThreeToneLevels(scratch,
                                   {.clusterCount = integer(3, 5),
                                    .picture = {.width = static_cast<int>(pixels.size() / 4),
                                                .height = 1,
                                                .pixels = pixels.data(),
                                                .mask = s.mask},
                                    .curve = curveOf(s),
                                    .edgeExponent = uniform(0.5f, 2),
                                    .midtoneExponent = uniform(0.1f, 1.5f)},
                                   e0, e1, m);
        EXPECT_LE(0.0f, e0);
        EXPECT_LE(e0, e1);
        EXPECT_LE(e1, 1.0f);
        EXPECT_LE(0.0f, m);
        EXPECT_LE(m, 1.0f);
    }
}

}  // namespace
