// The xDoG of the Edge and Mask sub-layers: the gradient pass across the flow and the flow pass
// along it (kinds 4 and 5), the noise texture's smoothing along either eigenvector (kinds 9 and
// 10), the luminance the xDoG reads and the thresholded output form. The keys are the options
// records of the builders in shaders/XDoGPrograms.h and shaders/StreamlinePrograms.h.
#pragma once

#include <functional>
#include <vector>

#include "engine/LevelPasses.h"
#include "engine/passes/ProgramBuild.h"
#include "shaders/StreamlinePrograms.h"
#include "shaders/XDoGPrograms.h"

namespace shaders {
class ThresholdProgram;
}

namespace engine::passes {

// ---- Keys ----

// The Gaussian tap count of a sigma at a scale snapped to the size slot: 3, 5 or 7 taps give the
// kernel size for 7, 9 to 17 that size's own, anything else the kernel size for 19.
int snappedKernelSize(const SizeSlot& slot, double sigma, double scale);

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

// What the xDoG pairs of the lines and of the Baseline chain share: the gradient pass across the
// `minor` eigenvector (else the major) with its taps covering the surround Gaussian at the xDoG
// scale, and the flow pass along the other one with the sub-layer's integration settings.
shaders::GradientXDoGOptions gradientXDoGKey(const SubLayer& s, const XDoGChannels& lists, bool minor,
                                             const SizeSlot& slot, int budget, shaders::Precision precision);
shaders::FlowXDoGOptions flowXDoGKey(const SubLayer& s, const EngineParameters& params,
                                     const shaders::XDoGThreshold& threshold, const XDoGChannels& lists,
                                     bool gradientMinor, const SizeSlot& slot, int budget,
                                     shaders::Precision precision);

// The gradient pass of an Edge or Mask sub-layer (kind 4): the three-tone kinds read the setting's
// thresholding function, the lightness in alpha at "lowp" and no sharpening exponent.
shaders::GradientXDoGOptions lineGradientXDoGKey(const LineSubLayer& sub, const SizeSlot& slot, int budget,
                                                 shaders::Precision precision);
// Its flow pass (kind 5), along the other eigenvector, with the threshold read from uniforms.
shaders::FlowXDoGOptions lineFlowXDoGKey(const LineSubLayer& sub, const EngineParameters& params,
                                         const SizeSlot& slot, int budget, shaders::Precision precision);
// The noise texture's smoothing along the minor (kind 9) or the major (kind 10) eigenvector.
shaders::StreamlineIntegrationOptions noiseSmoothingKey(const LineSubLayer& sub,
                                                        const EngineParameters& params, bool minor,
                                                        const SizeSlot& slot, int budget,
                                                        shaders::Precision precision);

// ---- Program step ----

// Kinds 4, 5, 9 and 10 of an Edge (1) or Mask (2) sub-layer.
void buildLineXDoGPrograms(const ProgramBuild& build, const LineSubLayer& sub, int layer, int subLayer);

// ---- Draws ----

// The luminance the xDoG reads: entry 32 with the saturation exponent set, else entry 11.
HM::Graphics::IShaderProgram* xDoGLuminanceProgram(LevelPasses& p, bool saturation, float exponent);
// That luminance of `picture` into `target` at `level`.
void drawXDoGLuminance(LevelPasses& p, int level, bool saturation, float exponent,
                       HM::Graphics::ITexture2D* picture, HM::Graphics::ITexture2D* target,
                       const CMatrix4& matrix);
// The gradient pass of `picture` with `flow` into `gradientTarget`, then the flow pass of that
// into `target`, at `level` (the passes step by the level's texel size).
void drawXDoGPair(LevelPasses& p, shaders::GradientXDoGProgram* gradient,
                  HM::Graphics::IShaderProgram* flowPass, int level, HM::Graphics::ITexture2D* picture,
                  HM::Graphics::ITexture2D* flow, HM::Graphics::ITexture2D* gradientTarget,
                  HM::Graphics::ITexture2D* target, const CMatrix4& matrix);
// The xDoG of an Edge or Mask sub-layer (kinds 4 and 5) at level y; a three-tone flow pass reads
// the levels given.
struct ToneLevels {
    float edge0 = 0.0f;
    float edge1 = 0.0f;
    float midtone = 0.0f;
};
void drawLineXDoG(LevelPasses& p, const LineSubLayer& sub, int layer, int subLayer, int y,
                  const ToneLevels& tones, HM::Graphics::ITexture2D* picture, HM::Graphics::ITexture2D* flow,
                  HM::Graphics::ITexture2D* gradientTarget, HM::Graphics::ITexture2D* target,
                  const CMatrix4& matrix);
// The noise texture smoothed `sub.noiseIterations` times along the flow at `level`, alternating
// over the level's work pair from `writeIndex` (`pair(i)` leases texture i when first asked for).
// `current` starts as the noise texture and ends as the last result.
void drawNoiseSmoothing(LevelPasses& p, const LineSubLayer& sub, int layer, int subLayer, int level,
                        HM::Graphics::ITexture2D* flow,
                        const std::function<HM::Graphics::ITexture2D*(int)>& pair,
                        HM::Graphics::ITexture2D*& current, int& writeIndex, const CMatrix4& matrix);
// The thresholded output form: the response through the threshold at `edge` into `target`.
void drawThresholdedLines(LevelPasses& p, shaders::ThresholdProgram* threshold, float edge,
                          HM::Graphics::ITexture2D* response, HM::Graphics::ITexture2D* target,
                          const CMatrix4& matrix);

}  // namespace engine::passes
