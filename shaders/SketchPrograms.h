// The sketch pre-pass: a base pass that reduces the green and blue of a prepared image to one
// exposure-scaled value, and a high-pass pass that compares that value with a horizontally
// blurred image, shapes the difference with an S curve and mixes the input colour toward a
// brightening tone curve by it.
#pragma once

#include "shaders/ShaderText.h"
#include "shaders/StepPrograms.h"

#include <vector>

namespace shaders {

// Base pass: exp2(uExposure) * g * b of img0 in all four channels ("uExposure" first 0).
class SketchBaseProgram final : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Uniform1f exposure{*this, "uExposure"};
    Sampler image{*this, "img0", 0};
};
ProgramTexts sketchBaseProgramTexts(Precision img0Precision, int budget, Precision precision);
SketchBaseProgram* buildSketchBaseProgram(ProgramSlot* slot, Precision img0Precision, int budget,
                                          Precision precision);

// The "uExposure" value of an exposure setting x: 2x + 1.
float highPassExposureValue(float x);

// High-pass pass: img0 the input colour (or, with useTarget, the colour already in the target),
// img1 the base pass's result, img2 the image blurred along x (red). Uniforms
// "uInvTextureDimension" (img2's texel width), "uToneCurveStrength" (0.7), "uStrength" (1).
struct SketchHighPassOptions {
    int kernelSize = 3;
    bool useTarget = false;
    Precision img0Precision = Precision::Low;
    Precision img1Precision = Precision::Low;
    Precision img2Precision = Precision::Low;
    int budget = 8;
    double sigma = 1.0;
    double scale = 1.0;
    Precision precision = Precision::High;
};
// The combining pass: reads img1 and img2 (and img0 unless it reads its target).
class SketchHighPassProgram final : public AxisStepProgram {
public:
    using AxisStepProgram::AxisStepProgram;
    Uniform1f toneCurveStrength{*this, "uToneCurveStrength"};
    Uniform1f strength{*this, "uStrength"};
    Sampler base{*this, "img1", 1};
    Sampler blurred{*this, "img2", 2};
};
ProgramTexts sketchHighPassProgramTexts(const SketchHighPassOptions& options);
SketchHighPassProgram* buildSketchHighPassProgram(ProgramSlot* slot, const SketchHighPassOptions& options);

// Fewer than three merged weights become the two weights 0.5, 0.5 at offsets 0, 0.
void padShortLinearKernel(std::vector<double>& weights, std::vector<double>& offsets);

}  // namespace shaders
