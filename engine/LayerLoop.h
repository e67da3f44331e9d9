// The steps of the layer loop around the sub-layer passes: where a layer's passes are placed
// (the whole picture or the detected face features), its Edge and Mask iterations, the stamp of
// inverted features, and the line-boil cache and displacement.
#pragma once

#include "engine/LayerPass.h"
#include "graphics/Matrix.h"


namespace engine {

// What the loop counts over the active layers before drawing them.
struct LayerCounts {
    int colorLayers = 0;  // Color on, unless the Mask takes its colour from a save slot
    int edgeLayers = 0;   // Edge on
};
LayerCounts countLayers(const LayerPass& e);

// Whether the layer's Mask sub-layer takes part.
bool maskInUse(const LayerPass& e, int layer);

// The position matrix of the layer's sub-layer passes: the quad matrix, or the matrix of the face
// features the layer is masked to.
CMatrix4 layerPlacementMatrix(const LayerPass& e, int layer);

// The Edge iterations and then the Mask iterations of a layer into the layer picture.
void drawLineSubLayers(const LayerPass& e, int layer, const CMatrix4& placement);

// With inverted features: the layer picture keeps only what lies outside the features.
void stampInvertedFeatures(const LayerPass& e, int layer);

// Copies the layer picture into the layer's cache texture (made on first use).
void cacheLayerPicture(const LayerPass& e, int layer);

// The line-boil step of a layer from its cache texture into the layer picture: displaced along
// the flow when the layer boils, else copied back unchanged. k counts the layers drawn before.
// With blendOnto (the layer's blend is the plain one, over the whole composite), the last
// displacement of a boiling layer without feature masks is blended straight onto the composite
// (the layer picture is then left as it was): true when it was, and the layer is then blended.
bool displaceLayer(const LayerPass& e, int layer, int k, const LayerCounts& counts, bool blendOnto);

}  // namespace engine
