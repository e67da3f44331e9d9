// The orientation field: the structure tensor (gx^2, gy^2, gx*gy, validity) per pixel, the
// passes that reduce, merge, fill and smooth it, three views of it (packed minor eigenvector,
// eigenvector hue, noise-perturbed eigenvector) and the functions that turn a tensor into its
// eigenvalues and anisotropy.
//
// Channel source of the tensor pass (TensorSource): alpha, red, Rec. 601 luma of rgb, luminance of
// rgb by the colour-space flags (Display P3, D65), each of r, g, b (the tensor is their sum).
#pragma once

#include "shaders/ShaderText.h"
#include "shaders/StepPrograms.h"

#include <string>

namespace shaders {

// What the tensor pass differentiates; the values are the builder's channel source codes.
enum class TensorSource : int {
    Alpha = 0,
    Red = 1,
    Luma = 2,       // Rec. 601 luma of rgb
    Luminance = 3,  // luminance of rgb by the colour-space flags
    EachOfRgb = 4,  // r, g and b apart, the tensor their sum
};

// The program slots of one structure-tensor set, in the set's order. A null pointer (like a slot
// that already holds a program) is left alone.
struct StructureTensorSlots {
    ProgramSlot* tensor = nullptr;                // minimum-gradient flag of the set, validity on
    ProgramSlot* tensorMergedFromImg1 = nullptr;  // invalid texels take the tensor in img1
    ProgramSlot* tensorMergedInPlace = nullptr;   // invalid texels keep the tensor in the target
    ProgramSlot* reduction = nullptr;             // half-size mean of the valid texels
    ProgramSlot* merge = nullptr;                 // in-place merge
    ProgramSlot* holeFill = nullptr;
    ProgramSlot* verticalGaussian = nullptr;
    ProgramSlot* horizontalGaussian = nullptr;
    ProgramSlot* anisotropicInPlace = nullptr;   // unsmoothed tensor from the target
    ProgramSlot* anisotropicFromImg1 = nullptr;  // unsmoothed tensor from img1
    ProgramSlot* minorEigenvector = nullptr;
    ProgramSlot* eigenvectorNoise = nullptr;
    ProgramSlot* eigenvectorHue = nullptr;
};

// Builds every empty slot of the set. kernelSize -1 derives the Gaussian size from sigma and
// scale. The colour-space flags act only with the Luminance source.
struct StructureTensorSetOptions {
    double sigma = 1.0;
    double scale = 1.0;
    float validityThreshold = 0.0f;
    float noiseAmount = 0.5f;
    int kernelSize = -1;
    bool displayP3 = false;
    bool d65 = true;
    int budget = 8;
    Precision img0Precision = Precision::Low;
    Precision precision = Precision::High;
    bool minimumGradient = false;
    TensorSource channelSource = TensorSource::Alpha;
    // The flow field's last passes (the anisotropic smoothing reading the unsmoothed tensor from
    // img1, the horizontal Gaussian) cut what they write to half floats toward zero: they write the
    // engine's wide flow fields.
    bool cutToHalf = false;
};
void buildStructureTensorPrograms(const StructureTensorSlots& slots,
                                  const StructureTensorSetOptions& options);

// The tensor pass: eight taps around the pixel (nine when merging from img1); the budget must
// cover them. The engine sets "uInvTextureDimensions".
struct StructureTensorPassOptions {
    bool minimumGradient = false;
    TensorSource channelSource = TensorSource::Alpha;
    bool validity = true;
    bool merge = false;
    bool mergeInPlace = false;
    bool displayP3 = false;
    bool d65 = true;
    float validityThreshold = 0.0f;
    int budget = 8;
    Precision img0Precision = Precision::Low;
    Precision precision = Precision::High;
};
// The tensor pass; the form merging from img1 also reads img1 (unit 1).
class StructureTensorProgram final : public TexelStepProgram {
public:
    using TexelStepProgram::TexelStepProgram;
    Sampler image{*this, "img0", 0};
};
ProgramTexts structureTensorProgramTexts(const StructureTensorPassOptions& options);
StructureTensorProgram* buildStructureTensorProgram(ProgramSlot* slot,
                                                    const StructureTensorPassOptions& options);

// Drawn into a target of half the input's size; "uImg0HalfInvTextureDimensions" = half img0's
// texel size.
class TensorReductionProgram final : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Uniform2f halfInverseTextureDimensions{*this, "uImg0HalfInvTextureDimensions"};
    Sampler image{*this, "img0", 0};
};
ProgramTexts tensorReductionProgramTexts(int budget, Precision img0Precision, Precision precision);
TensorReductionProgram* buildTensorReductionProgram(ProgramSlot* slot, int budget, Precision img0Precision,
                                                    Precision precision);

// The coarser level's tensor in img0; the form not merging in place also reads img1 (unit 1).
class TensorMergeProgram final : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Sampler coarser{*this, "img0", 0};
};
ProgramTexts tensorMergeProgramTexts(bool inPlace, int budget, Precision samplerPrecision,
                                     Precision precision);
TensorMergeProgram* buildTensorMergeProgram(ProgramSlot* slot, bool inPlace, int budget,
                                            Precision samplerPrecision, Precision precision);

class TensorHoleFillProgram final : public TexelStepProgram {
public:
    using TexelStepProgram::TexelStepProgram;
    Sampler image{*this, "img0", 0};
};
ProgramTexts tensorHoleFillProgramTexts(int budget, Precision img0Precision, Precision precision);
TensorHoleFillProgram* buildTensorHoleFillProgram(ProgramSlot* slot, int budget, Precision img0Precision,
                                                  Precision precision);

// A fixed number of hole-fill steps in one pass (2 to kHoleFillStepsMaximum), each exactly as the
// single step computes it and the target stores it: for small levels, where a pass costs far more
// than its pixels. Texels are addressed by the fragment's position, so the pass is drawn with the
// full-target quad; the values between steps are cut as a driver that stores half floats toward
// zero cuts them. The code llvmpipe generates for it roughly doubles with each step more (on a
// loaded machine about 70, 140, 290 and 580 ms for 2 to 5 steps), and is made for every pattern of power-of-two sides
// it is drawn on.
inline constexpr int kHoleFillStepsMaximum = 3;
class TensorHoleFillStepsProgram final : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Sampler image{*this, "img0", 0};
};
ProgramTexts tensorHoleFillStepsProgramTexts(int steps);
TensorHoleFillStepsProgram* buildTensorHoleFillStepsProgram(ProgramSlot* slot, int steps);

// Horizontal Gaussian smoothing of the tensor that keeps strongly oriented tensors ("uEdges":
// the anisotropy range over which the unsmoothed tensor takes over, first value (0, 1)). A
// kernel of fewer than two merged taps leaves the tensor unsmoothed.
// The form reading the unsmoothed tensor from img1 also reads img1 (unit 1).
class AnisotropicSmoothingProgram final : public AxisStepProgram {
public:
    using AxisStepProgram::AxisStepProgram;
    Uniform2f edges{*this, "uEdges"};
    Sampler image{*this, "img0", 0};
};
// With `cutToHalf` (the form reading img1 only) each channel written is first cut to a half float
// toward zero (halfTowardZeroSource), so that a 32-bit float target holds what a half-float target
// storing toward zero would; that program is written in OpenGL ES 3.00 for the bit operations.
ProgramTexts anisotropicSmoothingProgramTexts(bool fromImg1, int kernelSize, Precision samplerPrecision,
                                              int budget, Precision precision, double sigma, double scale,
                                              bool cutToHalf = false);
AnisotropicSmoothingProgram* buildAnisotropicSmoothingProgram(ProgramSlot* slot, bool fromImg1,
                                                              int kernelSize, Precision samplerPrecision,
                                                              int budget, Precision precision, double sigma,
                                                              double scale, bool cutToHalf = false);


ProgramTexts minorEigenvectorProgramTexts(int budget, Precision precision);
void buildMinorEigenvectorProgram(ProgramSlot* slot, int budget, Precision precision);

ProgramTexts eigenvectorHueProgramTexts(int budget, Precision precision);
void buildEigenvectorHueProgram(ProgramSlot* slot, int budget, Precision precision);

ProgramTexts eigenvectorNoiseProgramTexts(float noiseAmount, int budget, Precision precision);
void buildEigenvectorNoiseProgram(ProgramSlot* slot, float noiseAmount, int budget, Precision precision);

// "vec2 structureTensorToEigenvalues(vec3 egf)" and "float structureTensorAnisotropy(vec3 egf)"
// (which calls the first: splice both, eigenvalues first).
const std::string& structureTensorToEigenvaluesSource();
const std::string& structureTensorAnisotropySource();

}  // namespace shaders
