// The smoothings of the line pictures: a sub-layer's distance-field smoothing (kinds 19 and 20, a
// Gaussian pair, or kind 19 alone along the flow) and the xDoG post-pass smoothing of the Edge and
// Mask sub-layers (kinds 21 and 22). The distance-field lines and the xDoG passes draw them.
#pragma once

#include <array>

#include "engine/passes/ProgramBuild.h"
#include "shaders/GaussianBlur.h"
#include "shaders/StreamlinePrograms.h"

namespace engine::passes {

// The tap count of a smoothing-dimension setting: 5..15 use the size slot's kernel size of that
// value, anything else the kernel size for 17.
int dimensionTaps(const SizeSlot& slot, int dimension);

// The distance-field smoothing settings of one sub-layer. With flow-field smoothing kind 19
// follows the flow; without it kinds 19 and 20 are the two directions of a Gaussian blur.
struct DistanceFieldSmoothing {
    bool on;
    bool flowField;
    int dimension;
    float sigma;
};
// Those of the Color, Edge and Mask sub-layers of a layer, in that order.
std::array<DistanceFieldSmoothing, 3> distanceFieldSmoothing(const Layer& layer);

// One direction of the Gaussian distance-field smoothing (kind 19 vertical, 20 horizontal).
shaders::GaussianBlurOptions distanceFieldSmoothingKey(const DistanceFieldSmoothing& smoothing,
                                                       const SizeSlot& slot, int budget,
                                                       shaders::Precision precision, bool vertical);
// The distance-field smoothing along the flow (kind 19), integrated as "NME Order" and "NME
// Adaptive On/Off" say.
shaders::StreamlineIntegrationOptions flowSmoothingKey(const DistanceFieldSmoothing& smoothing,
                                                       const EngineParameters& params, const SizeSlot& slot,
                                                       int budget, shaders::Precision precision);
// One direction of the post-pass smoothing of an Edge or Mask sub-layer, on alpha (kind 21
// vertical, 22 horizontal).
shaders::GaussianBlurOptions postPassSmoothingKey(const LineSubLayer& sub, const SizeSlot& slot, int budget,
                                                  shaders::Precision precision, bool vertical);

// Per active layer the Gaussian distance-field smoothings and the post-pass smoothings of the
// enabled sub-layers (the post-pass whatever its switch says), then per active layer the
// smoothings along the flow.
void buildSmoothingPrograms(const ProgramBuild& build);

}  // namespace engine::passes
