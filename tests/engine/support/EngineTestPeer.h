// The engine's white-box tests reach its records (engine/EngineRecords.h) through this peer, to set
// up a state and to look at what a call did; production code never includes it.
#pragma once

#include "engine/MoxelGraphicsController.h"

class EngineTestPeer {
public:
    static engine::EngineState& state(MoxelGraphicsController& e) { return e; }
    static const engine::EngineState& state(const MoxelGraphicsController& e) { return e; }
};

inline engine::EngineState& engineState(MoxelGraphicsController& e) {
    return EngineTestPeer::state(e);
}
inline const engine::EngineState& engineState(const MoxelGraphicsController& e) {
    return EngineTestPeer::state(e);
}
