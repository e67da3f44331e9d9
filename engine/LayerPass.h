// What the passes of a layer work on (the layer loop, the Color, Edge and Mask sub-layers, the shock
// chains): the engine for its verbs (the level pictures and flow fields, the line-boil uniforms),
// the work textures for the leases of those made on use, and the records they read and write. The
// engine makes one for each call into them (MoxelGraphicsController::layerPass).
#pragma once

#include "engine/EngineRecords.h"

class MoxelGraphicsController;

namespace engine {

struct LayerPass {
    MoxelGraphicsController& engine;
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

}  // namespace engine
