// The programs of the line passes: the xDoG, shock and streamline programs of every enabled
// sub-layer. Each function finds the programs it is responsible for by their keys, for the engine's
// current settings, and builds those whose keys are new.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/EngineRecords.h"
#include "engine/passes/ProgramBuild.h"

namespace engine {

// Kinds 4 to 11 and 14 to 16 of every enabled sub-layer of every active layer.
void buildSubLayerLinePrograms(const ProgramBuild& build);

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
