// Automatic three-tone levels: two tone edges and a midtone derived from the picture's tone
// clusters (the histogram and clustering of the tone quantisation), each passed through the
// brightness exponents and the level curve of the settings.
#pragma once

#include "shaders/ToneQuantization.h"

#include <cstdint>

namespace shaders {

struct AutoThreeToneOptions {
    int clusterCount = 3;
    TonePicture picture{};
    LevelCurveSettings curve{};
    float edgeExponent = 1.0f;
    float midtoneExponent = 1.0f;
};

// Writes edge0, edge1 and midtone (each 0 to 1). The picture and curve mean the same as for
// buildToneQuantizationTable; scratch only supplies the entry count (256). Cluster counts 2 to 5
// place the edges in the gaps between clusters; any other count, or a single cluster, gives
// edges 0 and 1 and the first cluster's mean as midtone. A picture without any weight (no pixel,
// or every pixel masked out) gives edges 0 and 1 and the middle grey 0.5 as midtone, through the
// midtone exponent and the curve like any other result.
void computeAutoThreeToneLevels(ToneQuantizationTable& scratch, const AutoThreeToneOptions& options,
                                float& edge0, float& edge1, float& midtone);

}  // namespace shaders
