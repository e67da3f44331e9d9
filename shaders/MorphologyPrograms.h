// Morphology on the black-and-white line images of the Edge and Mask channels (dark lines on a
// light ground in red): one sub-iteration of two-pass parallel thinning, which peels boundary
// pixels of dark strokes until one-pixel skeletons remain, and a minimum or maximum filter along
// one axis (a minimum widens dark lines, a maximum thins them).
//
// Both write the result in red and complete the colour with the output suffix the engine passes
// (".gba = vec3(1.0, 0.0, 0.0)").
#pragma once

#include "shaders/ShaderText.h"
#include "shaders/StepPrograms.h"

#include <string>
#include <vector>

namespace shaders {

// A pixel is foreground (part of a line) when its channel value is at most 0.5; the output is
// 0.0 (kept foreground) or 1.0 (background). The engine sets "uInvTextureDimensions" =
// (1/width, 1/height) and "uSubiteration" (0.0 for the first sub-iteration, 1.0 for the second)
// per draw. The varying budget must cover nine coordinates.
class ThinningProgram final : public TexelStepProgram {
public:
    using TexelStepProgram::TexelStepProgram;
    Uniform1f subiteration{*this, "uSubiteration"};
    Sampler image{*this, "img0", 0};
};
ProgramTexts thinningProgramTexts(const std::vector<int>& channels, const std::string& outputSuffix,
                                  int budget, Precision img0Precision, Precision precision);
ThinningProgram* buildThinningProgram(ProgramSlot* slot, const std::vector<int>& channels,
                                      const std::string& outputSuffix, int budget, Precision img0Precision,
                                      Precision precision);

// The minimum (or maximum) of `taps` texels one apart along y (vertical) or x; the engine
// passes 3 taps and sets "uInvTextureDimension" = 1/height (vertical) or 1/width per draw.
class MinMaxFilterProgram final : public AxisStepProgram {
public:
    using AxisStepProgram::AxisStepProgram;
    Sampler image{*this, "img0", 0};
};
ProgramTexts minMaxFilterProgramTexts(int taps, bool minimum, bool vertical, const std::vector<int>& channels,
                                      const std::string& outputSuffix, int budget, Precision precision);
MinMaxFilterProgram* buildMinMaxFilterProgram(ProgramSlot* slot, int taps, bool minimum, bool vertical,
                                              const std::vector<int>& channels,
                                              const std::string& outputSuffix, int budget,
                                              Precision precision);

}  // namespace shaders
