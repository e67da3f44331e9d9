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
#include "shaders/StepPrograms.h"

#include <vector>

namespace shaders {

class GuidedFilterInputProgram final : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Sampler image{*this, "img0", 0};
};
ProgramTexts guidedFilterInputProgramTexts(int budget, Precision precision);
GuidedFilterInputProgram* buildGuidedFilterInputProgram(ProgramSlot* slot, int budget, Precision precision);

// The coefficients along one axis; the horizontal pass (GuidedFilterRegularisedCoefficientsProgram)
// also adds "uEpsilon".
class GuidedFilterCoefficientsProgram : public AxisStepProgram {
public:
    using AxisStepProgram::AxisStepProgram;
    Sampler image{*this, "img0", 0};
};
class GuidedFilterRegularisedCoefficientsProgram final : public GuidedFilterCoefficientsProgram {
public:
    using GuidedFilterCoefficientsProgram::GuidedFilterCoefficientsProgram;
    Uniform1f epsilon{*this, "uEpsilon"};
};
// channels: the engine passes {0}; the pass always averages the two components (g, g*g).
ProgramTexts guidedFilterCoefficientsProgramTexts(bool vertical, const std::vector<int>& channels,
                                                  Precision img0Precision, int budget, Precision precision,
                                                  double boxWidth, double scale);
GuidedFilterCoefficientsProgram* buildGuidedFilterCoefficientsProgram(ProgramSlot* slot, bool vertical,
                                                                      const std::vector<int>& channels,
                                                                      Precision img0Precision, int budget,
                                                                      Precision precision, double boxWidth,
                                                                      double scale);

struct GuidedFilterApplyOptions {
    bool vertical = false;
    int iterations = 1;
    std::vector<int> channels{0};  // accepted like the coefficients pass's; the pass reads red
    double boxWidth = 1.0;
    double scale = 1.0;
    Precision img0Precision = Precision::Medium;
    Precision img1Precision = Precision::Medium;
    int budget = 8;
    Precision precision = Precision::High;
};
// The application along one axis; the horizontal pass also reads the source from img1 (unit 1).
class GuidedFilterApplyProgram final : public AxisStepProgram {
public:
    using AxisStepProgram::AxisStepProgram;
    Sampler coefficients{*this, "img0", 0};
};
ProgramTexts guidedFilterApplyProgramTexts(const GuidedFilterApplyOptions& options);
GuidedFilterApplyProgram* buildGuidedFilterApplyProgram(ProgramSlot* slot,
                                                        const GuidedFilterApplyOptions& options);

}  // namespace shaders
