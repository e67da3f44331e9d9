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

// The level curve: the input range [inputLow, inputHigh] stretched onto a curve with the given
// exponent, a dark roll-off (active in (0, 1]) and a light roll-off (active in [0, 1)).
void buildLevelCurve(std::array<int, 256>& curve, float inputLow, float inputHigh, float exponent,
                     float darkRollOff, float lightRollOff);

// Fills table for the picture. The highlights strength and width bend the input through the
// logistic highlights curve before the level lookup when strength < 1 and width > 1e-6. A
// picture without any weight (no pixel, or every pixel masked out) has no clusters; its table is
// the level curve itself.
void buildToneQuantizationTable(ToneQuantizationTable& table, int levelCount, int width, int height,
                                const std::uint8_t* pixels, float inputLow, float inputHigh, float exponent,
                                float darkRollOff, float lightRollOff, float highlightsStrength,
                                float highlightsWidth, double minimumSpacing, int maskStep, int maskOffset,
                                const std::uint8_t* mask);

}  // namespace shaders
