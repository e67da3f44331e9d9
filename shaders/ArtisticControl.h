// Two single-pass programs that prepare inputs of the line passes.
//
// Artistic control: the standard deviation of n luminance samples (alpha of img0) taken at
// whole steps along the major eigenvector of img1 (the structure tensor, mediump, or a packed
// minor-eigenvector texture, lowp): h = n / 2 behind the pixel and n - 1 - h ahead, scaled by
// "uArtisticControl" (3 when built) and, with the clamp flag, clamped to 0 to 1; written to all
// four channels. "uInvTextureDimensions" (0, 0 when built) is one texel of img0. The luminance
// type, colour space and white are accepted for the engine's call shape: the luminance is always
// the unconverted alpha (the engine's type 6). maxNorm rescales the eigenvector to unit maximum
// norm (one texel along the dominant axis per step).
//
// xDoG saturation: (Y, Y^((2 - s)^uSaturationExponent), 0, 0) with Y the linear luminance of img0
// and s = C / sqrt(I^2 + C^2) its IPT saturation (0 for neutral colours); "uSaturationExponent"
// is 1 when built.
#pragma once

#include "graphics/TypedProgram.h"
#include "shaders/ShaderText.h"
#include "shaders/StepPrograms.h"

#include <string>

namespace shaders {

struct ArtisticControlOptions {
    int samples = 1;
    int luminanceType = 6;
    bool clampResult = false;
    bool fromTensor = true;
    int colorSpace = 0;
    WhitePoint white = WhitePoint::D50;
    int budget = 8;
    Precision img0Precision = Precision::Low;
    Precision precision = Precision::High;
    bool maxNorm = false;
};
ProgramTexts artisticControlProgramTexts(const ArtisticControlOptions& options);
class ArtisticControlProgram final : public TexelStepProgram {
public:
    using TexelStepProgram::TexelStepProgram;
    Images images{*this, {0, 1}};
    Uniform1f artisticControl{*this, "uArtisticControl"};
};
ArtisticControlProgram* buildArtisticControlProgram(ProgramSlot* slot, const ArtisticControlOptions& options);

// "float xDoGSaturation(float gray, float saturation)": gray^((2 - saturation)^uSaturationExponent)
// with the exponent flag, gray^(2 - saturation) without.
std::string xDoGSaturationSource(bool exponent);

ProgramTexts xDoGSaturationProgramTexts(int budget, Precision img0Precision, Precision precision);
class XDoGSaturationProgram final : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Images images{*this, {0}};
    Uniform1f saturationExponent{*this, "uSaturationExponent"};
};
XDoGSaturationProgram* buildXDoGSaturationProgram(ProgramSlot* slot, int budget, Precision img0Precision,
                                                  Precision precision);

}  // namespace shaders
