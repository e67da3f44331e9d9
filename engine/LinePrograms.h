// The programs of the flow-field machinery: noise reduction, the structure tensor sets, the
// flow-field smoothing and morphology programs, and the sketch pre-pass programs. Each function finds the
// programs it is responsible for by their keys, for the engine's current settings, and builds those
// whose keys are new.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/passes/ProgramBuild.h"

namespace engine {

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

// Kind 19 along the flow for sub-layers with flow-field smoothing, and the four 3-tap
// minimum/maximum filters and the thinning sub-iteration (entries 491 to 495).
void buildFlowSmoothingAndMorphologyPrograms(const ProgramBuild& build);
// The sketch base (498) and high-pass (500) programs with the high-pass blur's tap count and scale.
void buildSketchPrograms(const ProgramBuild& build, int taps, double scale);

}  // namespace engine
