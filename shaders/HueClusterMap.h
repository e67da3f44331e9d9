// The picture's dominant hues, found on the processor: a weighted histogram of CIE Luv hue
// angles whose occupied bins are merged, as clusters on the colour circle, by a Ward-like
// angular cost until the requested number remains (and, optionally, until neighbours are at
// least a given angle apart). Every bin of the circle is then given to one cluster, whose hue
// vector becomes the data of the engine's hue map texture.
#pragma once

#include "graphics/Vector.h"

#include <cstdint>
#include <vector>

namespace shaders {

struct HueClusterMap {
    std::vector<CVector2<float>> binVectors;      // binCount vectors: the owning cluster's vector
    std::vector<CVector2<float>> clusterVectors;  // one per cluster, in circle order
    std::vector<std::int32_t> binClusters;        // binCount indices into clusterVectors
    int colorSpace = 1;                           // 1: Luv, the only space this system uses
    int binCount = 256;
};

struct HueHistogram {
    std::vector<double> weight;           // summed pixel weights per bin
    std::vector<CVector2<double>> uvSum;  // weighted sums of (u, v) per bin
    std::vector<double> luminanceSum;     // weighted sums of linear luminance per bin
    double totalWeight = 0.0;
};

// One arc of the circle. An arc that crosses bin 0 has firstBin > lastBin.
struct HueCluster {
    double weight = 0.0;                   // share of the total weight
    CVector2<double> direction{0.0, 0.0};  // weight-averaged, not renormalised
    double mergeCost = 0.0;                // cost of merging with the predecessor
    int firstBin = 0;
    int lastBin = 0;
};

// Per pixel (RGBA bytes, alpha ignored): the Luv hue angle picks the bin, and the weight is a
// saturation step (0 for greys, 1 for pure colours) times a lightness bump (0 at black and
// white, 1 at mid lightness); a weight never falls below 0, and a grey (R = G = B) weighs 0. Hue is measured
// in CIE Luv and luminance as linear Y, with the D65 white when whiteFlag is set (the engine passes colour
// space 1, luminance flag 1 and white flag 1, the only forms this system uses).
void buildHueHistogram(HueHistogram& histogram, int binCount, int colorSpace, int luminanceFlag,
                       int whiteFlag, int pixelCount, const std::uint8_t* pixels);

// The computed cost of merging cluster with its predecessor; also stored in cluster.mergeCost.
double hueClusterMergeCost(HueCluster& cluster, const HueCluster& predecessor,
                           const std::vector<double>& binWeights,
                           const std::vector<CVector2<double>>& binDirections);

// cluster absorbs predecessor (the caller removes predecessor from the list).
void mergeHueClusters(HueCluster& cluster, const HueCluster& predecessor);

// Refills map for the width x height RGBA picture. vectorMode 1 gives unit hue directions,
// 2 (with colour space 1) directions scaled by chroma relative to the gamut's maximum, any other
// the mean (u, v) of the cluster. A picture without coloured pixels gives binCount zero vectors
// and no clusters (clusterVectors and binClusters stay empty).
// The defaults are the engine's forms (see buildHueHistogram); minimumAngleDegrees above 0 goes on
// merging while neighbouring clusters are closer than it.
struct HueClusterOptions {
    int binCount = 256;
    int targetClusterCount = 1;
    int colorSpace = 1;
    int luminanceFlag = 1;
    int whiteFlag = 1;
    int vectorMode = 1;
    double minimumAngleDegrees = 0.0;
};
void buildHueClusterMap(HueClusterMap& map, const HueClusterOptions& options, int width, int height,
                        const std::uint8_t* pixels);

}  // namespace shaders
