// The Edge and Mask sub-layers: an xDoG response of the picture (optionally shock-filtered or
// noise-textured first) turned into soft, thresholded or vector lines and composited onto the
// layer's colour. The layer loop calls one iteration at a time; only the last one composites.
#pragma once

#include <array>

#include "engine/LayerPass.h"
#include "engine/MoxelGraphicsController.h"

namespace engine {

// The levels of one iteration: the output level Y and the flow level F for input level `input`.
struct EdgeMaskLevels {
    int output = 0;
    int flow = 0;
};
EdgeMaskLevels edgeMaskLevels(const LineSubLayer& sub, int input);

// One iteration of sub-layer `subLayer` (1 Edge, 2 Mask) of `layer`. `inputLevel` is the level
// the picture is read at, `levelInputs` the level pictures of this iteration's input. The last
// iteration composites onto the layer picture; earlier ones write the iteration texture.
void drawEdgeOrMaskIteration(
    const LayerPass& e, int layer, int subLayer, const LineSubLayer& sub, bool isMask, bool invertOutput,
    int inputLevel,
    const std::array<HM::Graphics::ITexture2D*, MoxelGraphicsController::kLevelCount>& levelInputs,
    int iteration, int lastIteration, const CMatrix4& layerMatrix);

}  // namespace engine
