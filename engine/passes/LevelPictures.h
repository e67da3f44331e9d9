// The level pictures: the working picture's colour at the coarser levels of the size chain with
// the luma (or the lightness) in their alpha, what the flow fields and the line passes of a level
// read. They draw with the linearise, mediump copy and display-colour programs of the literal
// programs (LiteralPrograms.h) and have no programs of their own.
#pragma once

#include <array>

#include "engine/EngineRecords.h"

namespace engine {
struct LayerPass;
}

namespace engine::passes {

// The level pictures 1 .. count - 1 from levels[0] (the luma in their alpha).
void buildLevelPictures(const LayerPass& e,
                        const std::array<HM::Graphics::ITexture2D*, kEngineLevelCount>& levels, int count);
// `source` at a level into `target` at another; lightness form 0 plain lightness (entry 8), 1 L*
// (entry 9).
void makeLevelPicture(const LayerPass& e, int lightnessForm, int sourceLevel, int targetLevel,
                      HM::Graphics::ITexture2D* source, HM::Graphics::ITexture2D* target,
                      const CMatrix4& projection);

}  // namespace engine::passes
