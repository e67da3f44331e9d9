// The artistic control of the Baseline shock chain (entry ArtisticControl): how far a shocked level
// is mixed back towards its input, stepping along the flow. Its key is the options record of
// shaders/ArtisticControl.h.
#pragma once

#include "engine/LevelPasses.h"
#include "engine/passes/ProgramBuild.h"
#include "shaders/ArtisticControl.h"

namespace engine::passes {

// The key: the size slot's 5-tap kernel, the lightness of the picture in the working colour space
// with the white point given, maximum-norm eigenvectors at "highp".
shaders::ArtisticControlOptions artisticControlKey(const SizeSlot& slot, shaders::WhitePoint whitePoint,
                                                   int budget, shaders::Precision precision);

void buildArtisticControlPrograms(const ProgramBuild& build);

// The control of strength `control` over `picture` (the shocked level) with `flow` into `target` at
// `level`.
void drawArtisticControl(LevelPasses& p, int level, float control, HM::Graphics::ITexture2D* picture,
                         HM::Graphics::ITexture2D* flow, HM::Graphics::ITexture2D* target);

}  // namespace engine::passes
