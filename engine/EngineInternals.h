// For the files of engine/ only: the engine's records behind an engine reference, for the pass
// functions that do not take the records they use yet. Code outside engine/ reads through the
// engine's const accessors and changes through its verbs.
#pragma once

#include "engine/MoxelGraphicsController.h"

namespace engine {

struct Internals {
    static EngineState& state(MoxelGraphicsController& e) { return e; }
    static const EngineState& state(const MoxelGraphicsController& e) { return e; }
};

inline EngineState& stateOf(MoxelGraphicsController& e) {
    return Internals::state(e);
}
inline const EngineState& stateOf(const MoxelGraphicsController& e) {
    return Internals::state(e);
}

}  // namespace engine
