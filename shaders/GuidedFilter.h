// The self-guided filter on luminance used by the noise reduction, in five passes:
// input (g, g*g), a separable box mean of it whose horizontal pass turns the means into the
// coefficients (a, b), and a separable box mean of (a, b) whose horizontal pass applies
// I <- a I + b to the luminance in img1's red, `iterations` times.
//
// The box is linear-sampled, of fractional width boxWidth * scale; a box of one texel or less
// reads the centre unchanged. The engine sets "uInvTextureDimension" (1 / the extent of img0
// along the pass's axis) and "uEpsilon" (horizontal coefficients pass, first value 0).
#pragma once

#include "shaders/ShaderText.h"

#include <vector>

namespace shaders {

ProgramTexts guidedFilterInputProgramTexts(int budget, int precision);
void buildGuidedFilterInputProgram(ProgramSlot* slot, int budget, int precision);

// channels: the engine passes {0}; the pass always averages the two components (g, g*g).
ProgramTexts guidedFilterCoefficientsProgramTexts(bool vertical, const std::vector<int>& channels,
                                                  int img0Precision, int budget, int precision,
                                                  double boxWidth, double scale);
void buildGuidedFilterCoefficientsProgram(ProgramSlot* slot, bool vertical, const std::vector<int>& channels,
                                          int img0Precision, int budget, int precision, double boxWidth,
                                          double scale);

ProgramTexts guidedFilterApplyProgramTexts(bool vertical, int iterations, const std::vector<int>& channels,
                                           double boxWidth, double scale, int img0Precision,
                                           int img1Precision, int budget, int precision);
void buildGuidedFilterApplyProgram(ProgramSlot* slot, bool vertical, int iterations,
                                   const std::vector<int>& channels, double boxWidth, double scale,
                                   int img0Precision, int img1Precision, int budget, int precision);

}  // namespace shaders
