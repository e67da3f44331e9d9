// What the passes of a layer work on (the layer loop, the Color, Edge and Mask sub-layers, the shock
// chains): the work textures for the leases of those made on use, and the records they read and
// write. The engine makes one for each call into them (MoxelGraphicsController::layerPass). The
// verbs they use besides their own passes (the level pictures and flow fields, the face-feature
// mask, the line-boil uniforms) are the free functions below, over the same records; the engine's
// members of the same names call them.
#pragma once

#include <array>

#include "engine/EngineRecords.h"

namespace shaders {
class SquiggleProgram;
}

namespace engine {

struct LayerPass {
    const ParameterState& parameters;
    DerivedData& derived;
    const Programs& programs;
    const InputGeometry& chain;
    WorkTextures& work;
    const LookupTextures& lookups;
    const Framebuffers& objects;
    const FrameModes& modes;
    const FaceRecords& faces;
};

// A layer draws: its strength is above 0, it has something to draw, and when it is limited to face
// features one of them is known (or it inverts or does not mask to them).
bool isLayerActive(const ParameterState& parameters, const FaceRecords& faces, int layer);
// The layer's "Face/Eyes/Mouth On/Off" meet a known feature.
bool layerUsesFeatures(const ParameterState& parameters, const FaceRecords& faces, int layer);
// Features are known and a "Squiggle Original" feature switch is on.
bool lineBoilUsesFeatures(const ParameterState& parameters, const FaceRecords& faces);
// Repaints the single-channel feature mask when it is stale.
void drawFaceFeatureMask(const LayerPass& e);
// The displacement uniforms for layer index k (with the feature-mask range when features).
void setLineBoilUniforms(const ParameterState& parameters, const DerivedData& derived,
                         const InputGeometry& chain, shaders::SquiggleProgram* program, bool features,
                         int passCount, int layerIndex);
// The level pictures 1 .. count - 1 from levels[0] (the luma in their alpha).
void buildLevelPictures(const LayerPass& e,
                        const std::array<HM::Graphics::ITexture2D*, kEngineLevelCount>& levels, int count);
// `source` at a level into `target` at another; lightness form 0 plain lightness (entry 8), 1 L*
// (entry 9).
void makeLevelPicture(const LayerPass& e, int lightnessForm, int sourceLevel, int targetLevel,
                      HM::Graphics::ITexture2D* source, HM::Graphics::ITexture2D* target,
                      const CMatrix4& projection);

}  // namespace engine
