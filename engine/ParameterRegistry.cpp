// The engine's parameter registry: set and read parameters by key, their text forms and the
// catalogue, through the vocabulary the parameters library installs.
#include "engine/ColorAdjustmentChanges.h"
#include "engine/ParameterRegistry.h"

#include <atomic>

namespace engine {
namespace {

constinit std::atomic<const ParameterRegistry*> gRegistry{nullptr};

}  // namespace

void installParameterRegistry(const ParameterRegistry* registry) {
    gRegistry.store(registry, std::memory_order_release);
}

const ParameterRegistry* parameterRegistry() {
    return gRegistry.load(std::memory_order_acquire);
}

bool ParameterRegistry::set(const ParameterRecords& records, ParameterEffects& effects, std::size_t index,
                            float value) const {
    const ParameterCatalogue list = catalogue();
    return index < list.size() && set(records, effects, list[index].first, value);
}

void ParameterEffects::carryOutStageChange(ColorAdjustmentStage& stage, const StageChange& change) {
    if (change.mark && stage.stageIndex == 0) {
        markToneTable();
        setHueClustersDirty(true);
    }
}

}  // namespace engine
