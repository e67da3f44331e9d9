// The sketch pre-pass: the exposure-scaled base of the level-0 input, its blur along y and the
// high-pass pass that mixes the input toward a brightening tone curve by the difference.
#pragma once

#include "engine/LayerPass.h"
#include "engine/PassRunners.h"
#include "engine/passes/ProgramBuild.h"
#include "shaders/GaussianBlur.h"
#include "shaders/SketchPrograms.h"

namespace engine::passes {

// The scale of the high-pass blur: it follows the input's width, its sigma being given for a
// 750-pixel picture.
double sketchBlurScale(const SizeSlot& slot, int imageWidth);
// The high-pass blur along y: the Gaussian of "SK High-Pass Sigma" at that scale, at least 3 taps.
shaders::GaussianBlurOptions sketchBlurKey(const EngineParameters& params, const SizeSlot& slot,
                                           int imageWidth, int budget, shaders::Precision precision);
// The high-pass pass with the blur's tap count and scale, reading its target.
shaders::SketchHighPassOptions sketchHighPassKey(const EngineParameters& params, const SizeSlot& slot,
                                                 int imageWidth, int budget, shaders::Precision precision);

// The blur, the base and the high-pass programs, with their exposure and strengths.
void buildSketchPrograms(const ProgramBuild& build);

// The sketch pre-pass: base, vertical blur, combine. No viewport is set and no template changed.
struct SketchPrograms {
    HM::Graphics::IShaderProgram* base = nullptr;
    HM::Graphics::IShaderProgram* vertical = nullptr;
    HM::Graphics::IShaderProgram* combine = nullptr;
};
void runSketchPasses(const PassContext& pass, const SketchPrograms& programs,
                     const CVector2<float>& inverseDimensions, HM::Graphics::ITexture2D* source,
                     const TexturePair& pair, HM::Graphics::ITexture2D* extra,
                     HM::Graphics::ITexture2D* target);

// The pre-pass over the level-0 input, in place.
void drawSketchPrePass(const LayerPass& e);

}  // namespace engine::passes
