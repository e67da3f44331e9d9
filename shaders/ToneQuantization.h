// Tone quantisation on the processor: the 256-entry table that maps every 8-bit input value to
// one of a few output levels placed where the picture's tones crowd together. A histogram of
// the alpha bytes (optionally weighted by a mask) is grouped into clusters of neighbouring bins
// by a Ward-like merge cost; each cluster gets the level that the level curve gives its mean.
// The histogram, clustering and level curve are shared with the automatic three-tone levels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace shaders {

struct ToneQuantizationTable {
    std::array<std::uint8_t, 256> levels{};    // output level for each input value 0 to 255
    std::vector<std::uint8_t> distinctLevels;  // run values of levels, in input order
    int entryCount = 256;
};

struct ToneHistogram {
    std::array<double, 256> bins{};
    double total = 0.0;  // summed weight of all counted pixels
};

// One run of bins; a cluster list is kept in bin order.
struct ToneCluster {
    double weight = 0.0;     // share of the total weight
    double mean = 0.0;       // weighted mean bin index
    double mergeCost = 0.0;  // cost of merging with the predecessor
    int firstBin = 0;
    int lastBin = 0;
    std::uint8_t level = 0;
};

// Counts the alpha byte of each of the width x height RGBA pixels. Without a mask every pixel
// counts 1; with one, pixel k weighs mask[offset + k * step] / 255 and a zero skips it.
void buildToneHistogram(ToneHistogram& histogram, int width, int height, const std::uint8_t* pixels,
                        int maskStep, int maskOffset, const std::uint8_t* mask);

// The computed cost of merging cluster with its predecessor; also stored in cluster.mergeCost.
double toneClusterMergeCost(ToneCluster& cluster, const ToneCluster& predecessor,
                            const std::array<double, 256>& binShares);

// Groups the occupied bins into at most levelCount clusters (bin order). While minimumSpacing is
// above 0, merging goes on until the means of neighbouring clusters differ by more than it.
// At least one merge is made whenever two or more occupied bins exist. An empty histogram
// gives no cluster.
void clusterToneHistogram(std::vector<ToneCluster>& clusters, int levelCount, const ToneHistogram& histogram,
                          double minimumSpacing);

// The picture a tone analysis reads: width x height RGBA pixels whose alpha bytes count. Without
// a mask every pixel counts 1; with one, pixel k weighs mask[maskOffset + k * maskStep] / 255 and
// a zero skips it.
struct TonePicture {
    int width = 0;
    int height = 0;
    const std::uint8_t* pixels = nullptr;
    int maskStep = 1;
    int maskOffset = 0;
    const std::uint8_t* mask = nullptr;
};

// The level curve's settings (see buildLevelCurve); the defaults give the identity.
struct LevelCurveSettings {
    float inputLow = 0.0f;
    float inputHigh = 1.0f;
    float exponent = 1.0f;
    float darkRollOff = 0.0f;
    float lightRollOff = 1.0f;
};

// The level curve: the input range [inputLow, inputHigh] stretched onto a curve with the given
// exponent, a dark roll-off (active in (0, 1]) and a light roll-off (active in [0, 1)).
void buildLevelCurve(std::array<int, 256>& curve, float inputLow, float inputHigh, float exponent,
                     float darkRollOff, float lightRollOff);

struct ToneQuantizationOptions {
    int levelCount = 2;
    TonePicture picture{};
    LevelCurveSettings curve{};
    // The logistic highlights curve; a strength of 1 leaves it off.
    float highlightsStrength = 1.0f;
    float highlightsWidth = 0.0f;
    double minimumSpacing = 0.0;  // see clusterToneHistogram
};

// Fills table for the picture. The highlights strength and width bend the input through the
// logistic highlights curve before the level lookup when strength < 1 and width > 1e-6. A
// picture without any weight (no pixel, or every pixel masked out) has no clusters; its table is
// the level curve itself.
void buildToneQuantizationTable(ToneQuantizationTable& table, const ToneQuantizationOptions& options);

}  // namespace shaders
