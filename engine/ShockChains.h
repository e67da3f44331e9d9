// The two shock chains that flatten a picture into cartoon-like patches before colour or lines
// are drawn from it: "Baseline", a coarse-to-fine chain of xDoG and shock passes over the pyramid
// levels, and "GPU4", an iterated chain of flow-aligned smoothing and directional shock at one
// level. The picture forms leave their result in the engine's base picture (level-0 size); the
// line forms work in the 8-bit work pair of a level and hand the current picture, the write index
// and the flow input back to the Edge/Mask iteration.
#pragma once

#include "engine/EngineParameters.h"
#include "engine/LayerPass.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"

class MoxelGraphicsController;

namespace engine {

// The shock settings of a sub-layer as the chains read them (Color, Edge and Mask alike): the
// record the three sub-layers share, with its defaults.
using ShockSettings = SubLayer;

// The picture and flow handed along the line passes of one Edge/Mask iteration: `current` holds
// the picture, `writeIndex` names the texture of the level's work pair written next, `flow` the
// flow input of the xDoG passes (none until computed). `held` is the lease of `current` where a
// pass handed on a work texture no other holder keeps.
struct LineState {
    HM::Graphics::ITexture2D* current = nullptr;
    int writeIndex = 0;
    WorkTextureLease flow;
    WorkTextureLease held;
};

// One Baseline level n: flow field, luminance, the xDoG pair and `iterations` shock passes into
// the level's work pair starting at `writeIndex`. Returns the lease of the last shock result (none
// when no iteration runs: the result is the input).
WorkTextureLease runBaselineShockLevel(const LayerPass& e, int layer, int subLayer, int level, int iterations,
                                       float saturationExponent, bool saturation,
                                       HM::Graphics::ITexture2D* input, int& writeIndex);
// The Baseline chain from level 3 down to "Shock Last Mipmap" into the base picture. Returns the
// flow field of the finest level processed (none when no level was processed).
WorkTextureLease runBaselineShockPicture(const LayerPass& e, int layer, int subLayer, const ShockSettings& s,
                                         const CMatrix4& layerMatrix);
// The Baseline shock for lines at output level y with the flow at level f.
void runBaselineShockLines(const LayerPass& e, int layer, int subLayer, const ShockSettings& s, int y, int f,
                           LineState& state, const CMatrix4& layerMatrix);
// The GPU4 chain into the base picture. Returns the flow field it used last.
WorkTextureLease runGPU4ShockPicture(const LayerPass& e, int layer, int subLayer, const ShockSettings& s,
                                     const CMatrix4& layerMatrix);
// The GPU4 chain for lines at level y with the flow at level f, in the level's work pair only.
void runGPU4ShockLines(const LayerPass& e, int layer, int subLayer, const ShockSettings& s, int y, int f,
                       LineState& state, const CMatrix4& layerMatrix);

}  // namespace engine
