// The Edge and Mask sub-layers: an xDoG response of the picture (optionally shock-filtered or
// noise-textured first) turned into soft, thresholded or vector lines and composited onto the
// layer's colour. The layer loop calls one iteration at a time; only the last one composites.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/LayerPass.h"
#include "engine/EngineRecords.h"

namespace engine {

// The levels of one iteration: the output level Y and the flow level F for input level `input`.
struct EdgeMaskLevels {
    int output = 0;
    int flow = 0;
};
EdgeMaskLevels edgeMaskLevels(const LineSubLayer& sub, int input);

// The identity of the values the line input of a sub-layer's first iteration is drawn from
// (ResultCache.h), for the line inputs that can be shared: a GPU4 shock chain from the prepared level
// pictures (no three-tone lines, no noise texture). The programs the chain draws with are compared
// where it is drawn (HeldLineInput). None when sharing is off, the prepared picture has no identity,
// or the line input is of another form.
std::optional<std::uint64_t> lineInputIdentity(const LayerPass& e, const LineSubLayer& sub,
                                               const CMatrix4& layerMatrix);

// Before the layers of a frame are drawn: the line inputs that more than one of the listed
// sub-layers (layer, 1 Edge or 2 Mask, placement) computes alike are marked to be held.
struct LineSubLayerUse {
    int layer = 0;
    int subLayer = 0;
    const LineSubLayer* sub = nullptr;
    CMatrix4 placement;
};
void planHeldLineInputs(const LayerPass& e, const std::vector<LineSubLayerUse>& uses);
// After the layers: nothing is held any more.
void dropHeldLineInputs(const LayerPass& e);

// One iteration of sub-layer `subLayer` (1 Edge, 2 Mask) of `layer`. `inputLevel` is the level
// the picture is read at, `levelInputs` the level pictures of this iteration's input. The last
// iteration composites onto the layer picture; earlier ones write the iteration texture.
void drawEdgeOrMaskIteration(
    const LayerPass& e, int layer, int subLayer, const LineSubLayer& sub, bool isMask, bool invertOutput,
    int inputLevel,
    const std::array<HM::Graphics::ITexture2D*, kEngineLevelCount>& levelInputs,
    int iteration, int lastIteration, const CMatrix4& layerMatrix);

}  // namespace engine
