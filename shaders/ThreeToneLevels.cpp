/*
 * Measures a picture's alpha histogram as two edges and a midtone. The picture is binned, the bins
 * are grouped into clusters, and the number of clusters found selects the formulas. Measured
 * values take their exponent first; then all three go through the level curve, so the fallback
 * edges 0 and 1 are bent by the curve as well.
 */
#include "shaders/ThreeToneLevels.h"

#include <cmath>
#include <vector>

namespace shaders {
namespace {

constexpr float kOneOver510 = 0.0019607844f;
constexpr float kOneOver255 = 0.003921569f;

// The tone edge halfway between the last occupied bin of `lower` and the first of `upper`.
float edgeBetween(const ToneCluster& lower, const ToneCluster& upper, float edgeExponent) {
    // Dividing the sum by 510 averages the two bins and scales to 0 to 1 in one step: bins 99 and
    // 156 give 255 / 510 = 0.5.
    return std::pow(static_cast<float>(lower.lastBin + upper.firstBin) * kOneOver510, edgeExponent);
}

float midtoneOf(double meanBin, float midtoneExponent) {
    return std::pow(static_cast<float>(meanBin) * kOneOver255, midtoneExponent);
}

}  // namespace

void computeAutoThreeToneLevels(ToneQuantizationTable& scratch, const AutoThreeToneOptions& options,
                                float& edge0, float& edge1, float& midtone) {
    const TonePicture& picture = options.picture;
    const float edgeExponent = options.edgeExponent;
    const float midtoneExponent = options.midtoneExponent;
    scratch.entryCount = 256;
    ToneHistogram histogram;
    buildToneHistogram(histogram, picture.width, picture.height, picture.pixels, picture.maskStep,
                       picture.maskOffset, picture.mask);
    std::vector<ToneCluster> c;
    clusterToneHistogram(c, options.clusterCount, histogram, 0.0);

    float e0 = 0.0f, e1 = 1.0f, m = 0.0f;
    // The count found can be below clusterCount: clustering merges at least once, so three
    // occupied bins with clusterCount 3 arrive as two clusters.
    switch (c.size()) {
        case 2:
            e0 = edgeBetween(c[0], c[1], edgeExponent);
            // Both weights are shares of the whole and sum to 1, so this is already the mean.
            m = midtoneOf(c[0].weight * c[0].mean + c[1].weight * c[1].mean, midtoneExponent);
            break;
        case 3:
            e0 = edgeBetween(c[0], c[1], edgeExponent);
            e1 = edgeBetween(c[1], c[2], edgeExponent);
            m = midtoneOf(c[1].mean, midtoneExponent);
            break;
        case 4:
        case 5:  // a fifth cluster is not used
            e0 = edgeBetween(c[0], c[1], edgeExponent);
            e1 = edgeBetween(c[2], c[3], edgeExponent);
            // The middle clusters hold only part of the weight, hence the division: shares 0.2 and
            // 0.3 with means 100 and 150 give 65 / 0.5 = 130.
            m = midtoneOf((c[1].weight * c[1].mean + c[2].weight * c[2].mean) / (c[1].weight + c[2].weight),
                          midtoneExponent);
            break;
        default:
            // No cluster at all: nothing to measure, so the midtone is the middle grey.
            m = midtoneOf(c.empty() ? 127.5 : c[0].mean, midtoneExponent);
            break;
    }

    std::array<int, 256> curve{};
    const LevelCurveSettings& k = options.curve;
    buildLevelCurve(curve, k.inputLow, k.inputHigh, k.exponent, k.darkRollOff, k.lightRollOff);
    auto throughCurve = [&](float x) {
        // Clamp in float first; NaN gives the curve's first entry.
        const float index = x * 255.0f + 0.5f;
        const int i = index > 0.0f ? (index < 255.0f ? static_cast<int>(index) : 255) : 0;
        return static_cast<float>(curve[i]) * kOneOver255;
    };
    edge0 = throughCurve(e0);
    edge1 = throughCurve(e1);
    midtone = throughCurve(m);
}

}  // namespace shaders
