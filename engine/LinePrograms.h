// The programs of the flow-field machinery and the line passes: noise reduction, the structure
// tensor sets, the flow-field smoothing and morphology programs, the xDoG, shock and streamline
// programs of every enabled sub-layer, and the sketch pre-pass programs. Each function finds the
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
// Kinds 4 to 11 and 14 to 16 of every enabled sub-layer of every active layer.
void buildSubLayerLinePrograms(const ProgramBuild& build);
// The sketch base (498) and high-pass (500) programs with the high-pass blur's tap count and scale.
void buildSketchPrograms(const ProgramBuild& build, int taps, double scale);

// The Gaussian tap count of a sigma at a scale snapped to the size slot: 3, 5 or 7 taps give the
// kernel size for 7, 9 to 17 that size's own, anything else the kernel size for 19.
int snappedKernelSize(const SizeSlot& slot, double sigma, double scale);
// The tap count of the streamline smoothing of the GPU4 shock chain: floor(4 sigma), made odd by
// adding one (the processing scale does not enter).
int shockStreamlineTaps(float sigma);

// The channel lists of a gradient xDoG pass and its flow pass. Per-channel output is chosen only
// when the output list has as many channels as the input: a three-tone pass with saturation reads
// two channels but writes one, and writing a two-channel response into one channel would not
// compile.
struct XDoGChannels {
    std::vector<int> input;
    std::vector<int> output;
    bool perChannelOutput = false;
};
XDoGChannels xDoGChannels(bool saturation, bool separate, bool threeToneForm);

}  // namespace engine
