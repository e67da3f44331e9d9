// The program rebuild: every program the frame may draw with found by its key in one fixed order,
// the steps of engine/ProgramRebuildSteps.def, the new keys built.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineRecords.h"

namespace engine {
struct ProgramBuild;
class ParameterStore;

// Writes the programs; hands the parameter records to the steps (whose colour-adjustment steps load
// their stages' tone maps into the lookup textures, through the stages' own record), reads the input geometry and the frame's preparation count and white
// point, and asks the parameter store which layers are active.
class ProgramRebuild {
public:
    ProgramRebuild(Programs& programs, ParameterState& parameters, const InputGeometry& geometry,
                   const FrameModes& modes, ParameterStore& store)
        : programs_(programs), parameters_(parameters), geometry_(geometry), modes_(modes), store_(store) {}
    ProgramRebuild(const ProgramRebuild&) = delete;
    ProgramRebuild& operator=(const ProgramRebuild&) = delete;

    // `preparePrograms` is the frame's check: it rebuilds when the cache is dirty, when the size
    // chain asks for another size slot, or when a layer/sub-layer became active since the last
    // rebuild; false when nothing was built. `prepareAllPrograms` is the rebuild pass itself.
    bool preparePrograms();
    void prepareAllPrograms();
    // The key hashes of the programs the frame draws with for the settings and input now (the
    // programs found again first when something changed), sorted: the same in every run of this
    // executable, so they can say outside the process which programs a look has (the warm-ups).
    std::vector<std::uint64_t> programKeyHashes();

    // The records the pass units' program steps take (engine/passes/ProgramBuild.h).
    ProgramBuild programBuild();

private:
    Programs& programs_;
    ParameterState& parameters_;
    const InputGeometry& geometry_;
    const FrameModes& modes_;
    ParameterStore& store_;
};

}  // namespace engine
