// The engine's white-box tests reach its records (engine/EngineRecords.h) through this peer, to set
// up a state and to look at what a call did; production code never includes it.
#pragma once

#include "engine/LayerPass.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/passes/ProgramBuild.h"

class EngineTestPeer {
public:
    static engine::EngineState& state(engine::MoxelGraphicsController& e) { return e; }
    static const engine::EngineState& state(const engine::MoxelGraphicsController& e) { return e; }
    // What the engine hands the passes of a layer.
    static engine::LayerPass layerPass(engine::MoxelGraphicsController& e) { return e.layerPass(); }
    // What the engine hands each rebuild step.
    static engine::ProgramBuild programBuild(engine::MoxelGraphicsController& e) { return e.programBuild(); }
};

inline engine::EngineState& engineState(engine::MoxelGraphicsController& e) {
    return EngineTestPeer::state(e);
}
inline const engine::EngineState& engineState(const engine::MoxelGraphicsController& e) {
    return EngineTestPeer::state(e);
}
