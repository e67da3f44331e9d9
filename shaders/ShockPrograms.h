// Shock filters: each pixel takes the brightest or darkest colour found a few steps away along
// the flow, chosen by the sign of a second-derivative response, so soft transitions become steps.
//
// - The shock filter reads the flow input in img0 (tensor "mediump" or packed eigenvectors
//   "lowp"), the signed response in img1's red ("mediump") and the picture in img2 ("lowp"),
//   and compares five samples along an eigenvector by their luma.
// - The directional shock computes the response itself (the luminance in img0's alpha convolved
//   along the gradient with a second derivative of a Gaussian) and searches a small neighbourhood.
// Both write (colour, luma) and need "uInvTextureDimensions" = (1/width, 1/height) per draw.
#pragma once

#include "shaders/ShaderText.h"
#include "shaders/StepPrograms.h"

#include <utility>
#include <vector>

namespace shaders {

// For each of `compared` samples, the taps (index, weight) that area-average `taps` taps at
// `scale` taps per sample, centred; weights of one sample sum to 1. Taps outside 0 .. taps - 1
// are left out.
std::vector<std::vector<std::pair<int, float>>> shockResampleWeights(int compared, int taps, double scale);

// compared: the engine passes 5 (the only count the text knows); taps: odd, at least 5 (the
// scaled kernel size for 5), resampled to five samples when not 5; outputKind: the engine's
// RgbLuminance.
// swap exchanges brightest and darkest; major samples along the major eigenvector. With
// tauS > 0 only pixels whose |response| exceeds tauS change.
struct ShockFilterOptions {
    int compared = 5;
    int taps = 5;
    OutputKind outputKind = OutputKind::RgbLuminance;
    bool swap = false;
    bool major = false;
    double scale = 1.0;
    float tauS = 0.0f;
    bool tensorInput = true;
    int budget = 8;
    Precision precision = Precision::High;
};
// The shock filter: the flow in img0, the xDoG response in img1, the picture in img2.
class ShockFilterProgram final : public TexelStepProgram {
public:
    using TexelStepProgram::TexelStepProgram;
    Sampler flow{*this, "img0", 0};
    Sampler response{*this, "img1", 1};
    Sampler image{*this, "img2", 2};
};
ProgramTexts shockFilterProgramTexts(const ShockFilterOptions& options);
ShockFilterProgram* buildShockFilterProgram(ProgramSlot* slot, const ShockFilterOptions& options);

// searchSize: the engine passes 5 (a search half-width of 2 pixels); sigmaG the deviation of the
// second-derivative kernel in pixels (above 0); tauS the threshold on the response.
class DirectionalShockProgram final : public TexelStepProgram {
public:
    using TexelStepProgram::TexelStepProgram;
    Sampler image{*this, "img0", 0};
    Sampler flow{*this, "img1", 1};
};
ProgramTexts directionalShockProgramTexts(int searchSize, bool tensorInput, float sigmaG, float tauS,
                                          int budget, Precision precision);
DirectionalShockProgram* buildDirectionalShockProgram(ProgramSlot* slot, int searchSize, bool tensorInput,
                                                      float sigmaG, float tauS, int budget,
                                                      Precision precision);

}  // namespace shaders
