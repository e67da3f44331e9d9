// The engine's white-box tests reach its records (engine/EngineRecords.h) one by one through these
// functions, to set up a state and to look at what a call did, and the records the pass units take
// from its stages; production code never includes it.
#pragma once

#include "engine/LayerPass.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/passes/ProgramBuild.h"

class EngineRecordAccess {
public:
    using Engine = engine::MoxelGraphicsController;
    static engine::ParameterState& parameters(Engine& e) { return e.parameters_; }
    static engine::DerivedData& derived(Engine& e) { return e.derived_; }
    static engine::Programs& programs(Engine& e) { return e.programs_; }
    static engine::RecordingRing& recording(Engine& e) { return e.ring_; }
    static engine::InputSlot& input(Engine& e) { return e.input_; }
    static engine::InputGeometry& geometry(Engine& e) { return e.geometry_; }
    static engine::FaceRecords& faces(Engine& e) { return e.faces_; }
    static engine::FrameModes& modes(Engine& e) { return e.modes_; }
    static engine::WorkTextures& work(Engine& e) { return e.work_; }
    static engine::LookupTextures& lookups(Engine& e) { return e.lookups_; }
    static engine::Framebuffers& objects(Engine& e) { return e.objects_; }
    // What the frame renderer hands the passes of a layer.
    static engine::LayerPass layerPass(Engine& e) { return e.frameRenderer_.layerPass(); }
    // What the program rebuild hands each rebuild step.
    static engine::ProgramBuild programBuild(Engine& e) { return e.programRebuild_.programBuild(); }
};

// One function per record, for an engine and for a const engine (which reads it only).
#define QUILLORA_ENGINE_RECORD(Record, function, access)                                    \
    inline engine::Record& function(engine::MoxelGraphicsController& e) {                   \
        return EngineRecordAccess::access(e);                                               \
    }                                                                                       \
    inline const engine::Record& function(const engine::MoxelGraphicsController& e) {       \
        return EngineRecordAccess::access(const_cast<engine::MoxelGraphicsController&>(e)); \
    }
QUILLORA_ENGINE_RECORD(ParameterState, parametersOf, parameters)
QUILLORA_ENGINE_RECORD(DerivedData, derivedOf, derived)
QUILLORA_ENGINE_RECORD(Programs, programsOf, programs)
QUILLORA_ENGINE_RECORD(RecordingRing, recordingOf, recording)
QUILLORA_ENGINE_RECORD(InputSlot, inputOf, input)
QUILLORA_ENGINE_RECORD(InputGeometry, geometryOf, geometry)
QUILLORA_ENGINE_RECORD(FaceRecords, facesOf, faces)
QUILLORA_ENGINE_RECORD(FrameModes, modesOf, modes)
QUILLORA_ENGINE_RECORD(WorkTextures, workOf, work)
QUILLORA_ENGINE_RECORD(LookupTextures, lookupsOf, lookups)
QUILLORA_ENGINE_RECORD(Framebuffers, objectsOf, objects)
#undef QUILLORA_ENGINE_RECORD

inline engine::LayerPass layerPassOf(engine::MoxelGraphicsController& e) {
    return EngineRecordAccess::layerPass(e);
}
inline engine::ProgramBuild programBuildOf(engine::MoxelGraphicsController& e) {
    return EngineRecordAccess::programBuild(e);
}
