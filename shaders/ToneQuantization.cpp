/*
 * Builds a 256-entry tone table by clustering a histogram. Each occupied bin starts as its own
 * cluster, and the cheapest neighbouring pair is merged until few enough remain. Each cluster then
 * takes the level curve's value at its mean, and the empty bins between clusters are shared out so
 * that every input has a level. An optional highlights remap is applied to the input side last,
 * before the distinct levels are listed. Cluster lists must stay in bin order, because merging,
 * costs and table filling all treat neighbours in the list as neighbours in tone.
 */
#include "shaders/ToneQuantization.h"

#include "shaders/ShadowsHighlights.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace shaders {
namespace {

constexpr float kOneOver255 = 0.003921569f;
constexpr double kUncomputedCost = std::numeric_limits<double>::max();

// Truncation of a float to an index 0 to 255; NaN and values below 0 give 0.
int truncateToByteRange(float x) {
    // The negated test also catches NaN, which a plain x <= 0 would let through to an undefined
    // conversion.
    if (!(x > 0.0f)) return 0;
    if (x >= 255.0f) return 255;
    return static_cast<int>(x);
}

float clamp01(float x) {
    if (!(x > 0.0f)) return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

float smoothStep01(float x) {
    return x * x * (3.0f - 2.0f * x);
}

}  // namespace

void buildToneHistogram(ToneHistogram& histogram, int width, int height, const std::uint8_t* pixels,
                        int maskStep, int maskOffset, const std::uint8_t* mask) {
    histogram.bins.fill(0.0);
    histogram.total = 0.0;
    if (width <= 0 || height <= 0 || !pixels) return;
    // Widened before multiplying, so that a large picture does not overflow int.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!mask) {
        for (std::size_t k = 0; k < count; ++k) histogram.bins[pixels[4 * k + 3]] += 1.0;
        histogram.total = static_cast<double>(count);
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        // Signed offsets allow a negative step, provided maskOffset points at the first pixel's
        // mask byte.
        const std::uint8_t m = mask[static_cast<std::ptrdiff_t>(maskOffset) +
                                    static_cast<std::ptrdiff_t>(k) * static_cast<std::ptrdiff_t>(maskStep)];
        if (m == 0) continue;
        const float weight = static_cast<float>(m) * kOneOver255;
        histogram.bins[pixels[4 * k + 3]] += weight;
        histogram.total += weight;
    }
}

// Multiplies two variances of the merged run: that between the two means, and that of all its bins
// around the joint mean g. Shares of 0.5 at bins 100 and 110 give g = 105, f = 25 and d = 10, so
// the cost is 0.25 * 100 * 25 = 625. The bin loop spans both clusters, so they must be neighbours
// with the predecessor first.
double toneClusterMergeCost(ToneCluster& cluster, const ToneCluster& predecessor,
                            const std::array<double, 256>& binShares) {
    const double w = cluster.weight + predecessor.weight;
    const double g = (cluster.weight * cluster.mean + predecessor.weight * predecessor.mean) / w;
    double f = 0.0;
    for (int i = predecessor.firstBin; i <= cluster.lastBin; ++i) {
        if (binShares[i] > 0.0) f += binShares[i] * (i - g) * (i - g);
    }
    const double d = cluster.mean - predecessor.mean;
    cluster.mergeCost = cluster.weight * predecessor.weight * d * d * f / (w * w * w);
    return cluster.mergeCost;
}

void clusterToneHistogram(std::vector<ToneCluster>& clusters, int levelCount, const ToneHistogram& histogram,
                          double minimumSpacing) {
    clusters.clear();
    // Leaves the list empty and keeps the shares below from dividing by zero.
    if (!(histogram.total > 0.0)) return;
    std::array<double, 256> shares{};
    for (int i = 0; i < 256; ++i) shares[i] = histogram.bins[i] / histogram.total;
    for (int i = 0; i < 256; ++i) {
        if (histogram.bins[i] > 0.0)
            clusters.push_back({shares[i], static_cast<double>(i), kUncomputedCost, i, i, 0});
    }
    for (std::size_t k = 1; k < clusters.size(); ++k)
        toneClusterMergeCost(clusters[k], clusters[k - 1], shares);

    const int initialCount = static_cast<int>(clusters.size());
    // Each pass removes one cluster, so the loop can at most run down to a single one.
    for (int k = 0; k < initialCount - 1; ++k) {
        // The cheapest merge; the first cluster has no predecessor. Ties go to the earliest.
        std::size_t x = 1;
        for (std::size_t j = 2; j < clusters.size(); ++j) {
            if (clusters[j].mergeCost < clusters[x].mergeCost) x = j;
        }
        ToneCluster& merged = clusters[x];
        const ToneCluster& predecessor = clusters[x - 1];
        // The pair is folded into the later element before the earlier one is erased. The mean has
        // to be computed while both old weights are intact. The erase invalidates both references
        // and shifts the merged cluster down, so from there on it is reached through the
        // decremented x.
        merged.firstBin = predecessor.firstBin;
        merged.mean = (merged.weight * merged.mean + predecessor.weight * predecessor.mean) /
                      (merged.weight + predecessor.weight);
        merged.weight += predecessor.weight;
        clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(x - 1));
        --x;
        // Only two costs depend on the merged cluster: its own and that of its successor. The
        // others remain valid.
        if (x > 0) {
            toneClusterMergeCost(clusters[x], clusters[x - 1], shares);
        } else {
            clusters[x].mergeCost = kUncomputedCost;
        }
        if (x + 1 < clusters.size()) toneClusterMergeCost(clusters[x + 1], clusters[x], shares);

        // With 10 occupied bins and levelCount 3 this first holds at k = 6, after seven merges.
        // The spacing test can then withdraw it, so fewer clusters than levelCount may remain; a
        // single cluster always passes that test.
        bool done = k >= initialCount - 1 - levelCount;
        if (done && minimumSpacing > 0.0) {
            for (std::size_t j = 1; j < clusters.size() && done; ++j) {
                if (std::fabs(clusters[j].mean - clusters[j - 1].mean) <= minimumSpacing) done = false;
            }
        }
        if (done) break;
    }
}

void buildLevelCurve(std::array<int, 256>& curve, float inputLow, float inputHigh, float exponent,
                     float darkRollOff, float lightRollOff) {
    std::array<float, 256> v{};
    for (int i = 0; i < 255; ++i) v[i] = static_cast<float>(i) * kOneOver255;
    // Set directly, because 255 times the rounded constant need not be exactly 1.
    v[255] = 1.0f;
    if (exponent != 1.0f) {
        for (float& x : v) x = std::pow(x, exponent);
    }
    const float c = darkRollOff, d = lightRollOff;
    const bool dark = c > 0.0f && c <= 1.0f;
    const bool light = d >= 0.0f && d < 1.0f;
    // The dark roll-off scales values below c towards 0: with c = 0.5, 0.25 becomes 0.25 * 0.5 =
    // 0.125. The light one blends values above d towards 1: with d = 0.5, 0.75 becomes 0.5 + 0.5 *
    // 0.75 = 0.875. The active ranges exclude c = 0 and d = 1, which would divide by zero.
    for (float& x : v) {
        if (dark && light) {
            const float h = smoothStep01(clamp01((x - d) / (1.0f - d)));
            const float g = clamp01(x / c);
            x = h + (1.0f - h) * x * smoothStep01(g);
        } else if (dark) {
            x = x * smoothStep01(clamp01(x / c));
        } else if (light) {
            const float h = smoothStep01(clamp01((x - d) / (1.0f - d)));
            x = h + (1.0f - h) * x;
        }
    }
    if (inputLow > 0.0f || inputHigh < 1.0f) {
        // Stretch the input range onto the curve: inputs at or below inputLow take its first
        // value, inputs at or above inputHigh its last. A degenerate range (low >= high) sends
        // every input to one end instead of dividing by zero into an undefined conversion.
        const std::array<float, 256> original = v;
        // Reads from the copy, since v is overwritten on the way. With a range of 0 to 0.5, input
        // 100 takes entry 200 and inputs from 128 up take entry 255.
        for (int j = 0; j < 256; ++j) {
            const float t = (static_cast<float>(j) * kOneOver255 - inputLow) / (inputHigh - inputLow);
            v[j] = original[truncateToByteRange(t * 255.0f + 0.5f)];
        }
    }
    for (int i = 0; i < 256; ++i) curve[i] = truncateToByteRange(255.0f * v[i] + 0.5f);
}

void buildToneQuantizationTable(ToneQuantizationTable& table, const ToneQuantizationOptions& options) {
    const TonePicture& picture = options.picture;
    const LevelCurveSettings& k = options.curve;
    const float highlightsStrength = options.highlightsStrength;
    const float highlightsWidth = options.highlightsWidth;
    table.distinctLevels.clear();
    table.levels.fill(0);
    table.entryCount = 256;

    ToneHistogram histogram;
    buildToneHistogram(histogram, picture.width, picture.height, picture.pixels, picture.maskStep,
                       picture.maskOffset, picture.mask);
    std::vector<ToneCluster> clusters;
    clusterToneHistogram(clusters, options.levelCount, histogram, options.minimumSpacing);
    std::array<int, 256> curve{};
    buildLevelCurve(curve, k.inputLow, k.inputHigh, k.exponent, k.darkRollOff, k.lightRollOff);

    auto& levels = table.levels;
    if (clusters.empty()) {
        // Nothing to quantise: the tones pass through the level curve.
        for (int j = 0; j < 256; ++j) levels[j] = static_cast<std::uint8_t>(curve[j]);
    } else {
        // Flat ends of the curve: z is the last input of its leading zeros (0 when it has none),
        // w the first input of its final run of 255.
        int z = 0;
        for (int j = 0; j < 255; ++j) {
            if (curve[j + 1] != 0) {
                z = j;
                break;
            }
        }
        int w = 255;
        while (w > 0 && curve[w - 1] == 255) --w;
        // A curve that is 255 throughout has no rising part, so the clusters fill the whole range.
        if (w == 0) w = 255;

        auto levelOfMean = [&](double mean) {
            const double index = std::clamp(mean + 0.5, 0.0, 255.0);
            return static_cast<std::uint8_t>(curve[static_cast<int>(index)]);
        };
        clusters.front().level = levelOfMean(clusters.front().mean);
        for (std::size_t k = 1; k < clusters.size(); ++k) {
            ToneCluster& p = clusters[k - 1];
            ToneCluster& c = clusters[k];
            const int gap = c.firstBin - p.lastBin;
            // The empty bins are divided by weight. With weights 0.75 and 0.25, lastBin 100 and
            // firstBin 111, the gap is 11 and floor(8.25) = 8 moves the border to 108 and 109. The
            // means, and so the levels, are unaffected.
            if (gap > 1) {
                p.lastBin += static_cast<int>(std::floor(p.weight / (p.weight + c.weight) * gap));
                c.firstBin = p.lastBin + 1;
            }
            c.level = levelOfMean(c.mean);
        }

        // Inputs below z become 0 and those above w 255, whatever cluster they belong to. In
        // between, the first cluster reaches down to z and the last one up to w. The fill with 255
        // runs last because the first cluster's loop is not limited by w.
        for (int j = 0; j < z; ++j) levels[j] = 0;
        for (int j = z; j <= clusters.front().lastBin; ++j) levels[j] = clusters.front().level;
        for (std::size_t k = 1; k < clusters.size(); ++k) {
            const int end = std::min(clusters[k].lastBin, w);
            for (int j = std::max(clusters[k - 1].lastBin + 1, z); j <= end; ++j)
                levels[j] = clusters[k].level;
        }
        for (int j = std::max(clusters.back().lastBin + 1, z); j <= w; ++j) levels[j] = clusters.back().level;
        for (int j = w + 1; j < 256; ++j) levels[j] = 255;
    }

    // Bend the input through the highlights curve before the level lookup. A width at or below
    // 1e-6 means the curve is off (its exponent would be infinite). Strong settings make the
    // curve fold back by a level or two below its shoulder; the running maximum keeps the table
    // non-decreasing, which the level list and the lookup textures built from it rely on.
    if (highlightsStrength < 1.0f && highlightsWidth > 1e-6f) {
        std::vector<std::uint8_t> remap;
        highlightsCurveTable(remap, highlightsStrength, highlightsWidth);
        // A copy is needed because entries are looked up at remapped positions while levels is
        // being rewritten.
        const auto original = levels;
        std::uint8_t input = 0;
        for (int j = 0; j < 256; ++j) {
            input = std::max(input, remap[j]);
            levels[j] = original[input];
        }
    }

    // Only changes between neighbours are recorded, so adjacent clusters with equal levels share
    // one entry, while the flat ends can add 0 and 255. The list can therefore be shorter or
    // longer than the cluster list.
    table.distinctLevels.push_back(levels[0]);
    for (int j = 1; j < 256; ++j) {
        if (levels[j] != levels[j - 1]) table.distinctLevels.push_back(levels[j]);
    }
}

}  // namespace shaders
