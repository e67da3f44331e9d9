#include "parameters/AdjustmentTarget.h"

#include <atomic>
#include <set>
#include <string_view>

#include "engine/MoxelGraphicsController.h"
#include "parameters/ParameterVocabulary.h"

namespace parameters {

namespace {
// The render view that finished set-up last: the one process-wide reference the parameter models
// outside an edit session reach the render view by.
std::atomic<AdjustmentTarget*> gTarget{nullptr};
std::atomic<std::uint64_t> gGeneration{0};
}  // namespace

AdjustmentTarget* adjustmentTarget() {
    return gTarget.load(std::memory_order_acquire);
}

void setAdjustmentTarget(AdjustmentTarget* target) {
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
    gTarget.store(target, std::memory_order_release);
}

std::uint64_t adjustmentTargetGeneration() {
    return gGeneration.load(std::memory_order_acquire);
}

void AdjustmentTarget::setAdjustmentWithDescription(const std::string& key, const std::string& text) {
    setAdjustment(key, adjustmentValueForDescription(key, text));
}

void AdjustmentTarget::setAdjustments(const AdjustmentDictionary& dictionary,
                                      const AdjustmentNameSet* excluded, bool cache) {
    if (cache) beginAdjustmentRecord();
    const auto isExcluded = [excluded](const std::string& key) {
        return excluded && excluded->contains(key);
    };
    const auto setEntry = [this](const std::string& key, const AdjustmentValue& value) {
        if (const float* number = std::get_if<float>(&value)) {
            setAdjustment(key, *number);
        } else {
            setAdjustmentWithDescription(key, std::get<std::string>(value));
        }
    };

    // Catalogue keys first, in catalogue order: each is either set from the dictionary or reset.
    std::set<std::string_view> done;
    for (const auto& [key, defaultValue] : adjustmentDefaults()) {
        if (isExcluded(key)) continue;
        if (auto entry = dictionary.find(key); entry != dictionary.end()) {
            setEntry(key, entry->second);
            done.insert(entry->first);
        } else if (excluded) {
            setAdjustment(key, defaultValue);
        }
    }
    // Then the names that are no catalogue key (the engine ignores them).
    for (const auto& [key, value] : dictionary) {
        if (!isExcluded(key) && !done.contains(key)) setEntry(key, value);
    }
    if (cache) endAdjustmentRecord();
}

AdjustmentDefaults captureAdjustmentDefaults(const MoxelGraphicsController& engine) {
    AdjustmentDefaults defaults;
    defaults.reserve(vocabulary().size());
    for (const Parameter& parameter : vocabulary()) {
        defaults.emplace_back(parameter.key, engine.getAdjustment(parameter.key));
    }
    return defaults;
}

}  // namespace parameters
