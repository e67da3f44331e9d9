// The processor-side analyses behind the quantised colours and the three-tone lines: a picture
// reduced to level 1 and read back, then the tone table, the hue clusters or the automatic
// three-tone levels computed from it and uploaded to the lookup textures.
#pragma once

#include "engine/LayerPass.h"
#include "graphics/Graphics.h"

namespace engine::passes {

// The analyses of the base picture (its L* in alpha) at level 1: the tone table when `tones`, the
// hue clusters when `hues`; each clears its dirty flag. Nothing is read back when neither is asked.
void analyseBasePicture(const LayerPass& pass, bool tones, bool hues);

// Reduces `source` (level-0 size) to level 1, reads it back and recomputes the automatic
// three-tone levels; clears threeToneLevelsDirty.
void updateAutoThreeToneLevels(const LayerPass& pass, HM::Graphics::ITexture2D* source);

}  // namespace engine::passes
