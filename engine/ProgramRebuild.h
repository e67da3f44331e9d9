// The program rebuild: every program the frame may draw with found by its key in one fixed order,
// the steps of engine/ProgramRebuildSteps.def, the new keys built.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/RecordingStage.h"

namespace engine {
struct ProgramBuild;

class ProgramRebuild : public RecordingStage {
public:
    // `preparePrograms` is the frame's check: it rebuilds when the cache is dirty, when the size
    // chain asks for another size slot, or when a layer/sub-layer became active since the last
    // rebuild; false when nothing was built. `prepareAllPrograms` is the rebuild pass itself.
    bool preparePrograms();
    void prepareAllPrograms();
    // The key hashes of the programs the frame draws with for the settings and input now (the
    // programs found again first when something changed), sorted: the same in every run of this
    // executable, so they can say outside the process which programs a look has (the warm-ups).
    std::vector<std::uint64_t> programKeyHashes();

protected:
    ProgramRebuild() = default;
    ~ProgramRebuild() = default;
    // The records the pass units' program steps take (engine/passes/ProgramBuild.h).
    ProgramBuild programBuild();
};

}  // namespace engine
