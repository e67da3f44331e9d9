// What the passes of a layer work on (the layer loop, the Color, Edge and Mask sub-layers, the shock
// chains): the work textures for the leases of those made on use, and the records they read and
// write. The engine makes one for each call into them (FrameRenderer::layerPass). Layer
// activity, which they read besides their own passes, is told by the free functions below, over the
// same records. The level pictures, the flow fields, the face-feature mask and the line-boil
// uniforms are draws of their units (engine/passes/LevelPictures.h, engine/passes/StructureTensor.h,
// engine/passes/Squiggle.h).
#pragma once

#include <array>

#include "engine/EngineRecords.h"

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

}  // namespace engine
