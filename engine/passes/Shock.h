// The two shock chains that flatten a picture into cartoon-like patches before colour or lines
// are drawn from it: "Baseline", a coarse-to-fine chain of xDoG and shock passes over the pyramid
// levels, and "GPU4", an iterated chain of flow-aligned smoothing and directional shock at one
// level. The picture forms leave their result in the engine's base picture (level-0 size); the
// line forms work in the 8-bit work pair of a level and hand the current picture, the write index
// and the flow input back to the Edge/Mask iteration. The Baseline chain's programs are the shock
// pair (kinds 6 to 8: an xDoG pair and the shock filter), the GPU4 chain's the streamline
// integrations, its Gaussian pair, the directional shock and the darken-brighten (kinds 11 to 16);
// their keys are the options records (or the arguments) of the builders in shaders/.
#pragma once

#include "engine/EngineParameters.h"
#include "engine/LayerPass.h"
#include "engine/passes/ProgramBuild.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"
#include "shaders/DarkenBrighten.h"
#include "shaders/GaussianBlur.h"
#include "shaders/ShockPrograms.h"
#include "shaders/StreamlinePrograms.h"
#include "shaders/XDoGPrograms.h"

namespace engine::passes {

// The shock settings of a sub-layer as the chains read them (Color, Edge and Mask alike): the
// record the three sub-layers share, with its defaults.
using ShockSettings = SubLayer;

// ---- Keys ----

// The gradient pass of the Baseline shock pair (kind 6): never three-tone, across the minor
// eigenvector when `gradientMinor`, in the rescaled form at "highp".
shaders::GradientXDoGOptions shockGradientXDoGKey(const ShockSettings& s, bool gradientMinor,
                                                  const SizeSlot& slot, int budget,
                                                  shaders::Precision precision);
// Its flow pass (kind 7), along the other eigenvector.
shaders::FlowXDoGOptions shockFlowXDoGKey(const ShockSettings& s, const EngineParameters& params,
                                          bool gradientMinor, const SizeSlot& slot, int budget,
                                          shaders::Precision precision);
// The shock filter (kind 8).
shaders::ShockFilterOptions shockFilterKey(const ShockSettings& s, const SizeSlot& slot, int budget,
                                           shaders::Precision precision);

// The tap count of the streamline smoothing of the GPU4 shock chain: floor(4 sigma), made odd by
// adding one (the processing scale does not enter).
int shockStreamlineTaps(float sigma);
// A streamline integration of the GPU4 chain (kinds 11 and 16 differ only in their sigma).
shaders::StreamlineIntegrationOptions shockStreamlineKey(float sigma, const EngineParameters& params,
                                                         const SizeSlot& slot, int budget,
                                                         shaders::Precision precision);
// The directional shock (kind 14): its builder's arguments.
struct DirectionalShockKey {
    int searchSize;
    bool tensorInput;
    float sigmaG;
    float tauS;
    int budget;
    shaders::Precision precision;
    bool operator==(const DirectionalShockKey&) const = default;
};
DirectionalShockKey directionalShockKey(const ShockSettings& s, int budget, shaders::Precision precision);
// The darken-brighten tone mapping of the chain (kind 15).
shaders::DarkenBrightenOptions darkenBrightenKey(const ShockSettings& s, const SizeSlot& slot, int budget,
                                                 shaders::Precision precision);
// One direction of the artistic smoothing's Gaussian pair (kinds 12 and 13) on alpha.
shaders::GaussianBlurOptions shockGaussianKey(const ShockSettings& s, bool vertical, const SizeSlot& slot,
                                              int budget, shaders::Precision precision);

// ---- Program steps ----

// The Gaussian pairs of every enabled sub-layer of every active layer.
void buildShockGaussianPrograms(const ProgramBuild& build);
// The Baseline shock pair of a sub-layer (0 Color, 1 Edge, 2 Mask).
void buildShockPairPrograms(const ProgramBuild& build, const ShockSettings& s, int layer, int subLayer,
                            bool gradientMinor);
// The GPU4 chain's streamline integrations, directional shock and darken-brighten of a sub-layer.
void buildShockChainPrograms(const ProgramBuild& build, const ShockSettings& s, int layer, int subLayer);

// ---- Draws ----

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

}  // namespace engine::passes
