#include "parameters/AdjustmentTarget.h"

#include <atomic>
#include <cassert>
#include <iostream>

#include "engine/MoxelGraphicsController.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"

using engine::MoxelGraphicsController;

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

void AdjustmentTarget::setAdjustmentRecord(const AdjustmentRecord& record) {
    for (const AdjustmentSetting& setting : record) setAdjustment(parameter(setting.id).key, setting.value);
}

void AdjustmentTarget::setAdjustments(const AdjustmentDictionary& dictionary,
                                      const AdjustmentNameSet* excluded, bool cache) {
    const AdjustmentRecord record = resolveAdjustments(dictionary, excluded, adjustmentDefaults());
    if (cache) beginAdjustmentRecord();
    setAdjustmentRecord(record);
    if (cache) endAdjustmentRecord();
}

AdjustmentRecord resolveAdjustments(const AdjustmentDictionary& dictionary, const AdjustmentNameSet* excluded,
                                    const AdjustmentDefaults& defaults) {
    const std::vector<Parameter>& all = vocabulary();
    // Per parameter: left alone, reset or set, and the value.
    std::vector<bool> isExcluded(all.size(), false), chosen(all.size(), false);
    std::vector<float> values(all.size(), 0.0f);
    if (excluded) {
        for (const std::string& name : *excluded)
            if (const std::optional<ParameterId> id = parameterId(name)) isExcluded[index(*id)] = true;
        const auto reset = [&](std::size_t i, float value) {
            if (isExcluded[i]) return;
            chosen[i] = true;
            values[i] = value;
        };
        if (defaults.size() == all.size()) {
            // Every catalogue key in catalogue order, as the render view and the engine capture them.
            for (std::size_t i = 0; i < all.size(); ++i) reset(i, defaults[i].second);
        } else {
            for (const auto& [key, value] : defaults)
                if (const std::optional<ParameterId> id = parameterId(key)) reset(index(*id), value);
        }
    }
    for (const auto& [key, value] : dictionary) {
        const Parameter* found = findParameter(key);
        if (found == nullptr) {
            if (excluded && excluded->contains(key)) continue;
            std::cerr << "error: the adjustment dictionary names \"" << key
                      << "\", which is no parameter; it is left out\n";
            assert(false && "an adjustment dictionary names no parameter");
            continue;
        }
        const std::size_t i = static_cast<std::size_t>(found - all.data());
        if (isExcluded[i]) continue;
        chosen[i] = true;
        const float* number = std::get_if<float>(&value);
        values[i] = number ? *number : parseValue(*found, std::get<std::string>(value));
    }
    AdjustmentRecord record;
    record.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        if (chosen[i]) record.push_back({static_cast<ParameterId>(i), values[i]});
    return record;
}

std::vector<engine::ParameterSetting> engineSettings(const AdjustmentRecord& record) {
    std::vector<engine::ParameterSetting> settings;
    settings.reserve(record.size());
    for (const AdjustmentSetting& setting : record)
        settings.push_back({static_cast<std::uint16_t>(index(setting.id)), setting.value});
    return settings;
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
