/*
 * Keeps the main thread's view of the engine's parameters in step with the engine without waiting
 * for it. A setting goes into the mirror, takes a stamp, and travels to the renderer queue in a
 * block that records the stamp once the engine has taken it. A value the engine writes itself
 * comes back through the main queue with the last stamp taken, and is kept only when no newer
 * setting is on its way. The mirror, the cache and mainWrites_ belong to the main thread,
 * engineTook_ to the renderer queue.
 */
#include "render_view/RendererParameters.h"

#include <optional>
#include <utility>

#include "engine/MoxelGraphicsController.h"
#include "engine/ParameterRegistry.h"
#include "render_view/RendererCore.h"

using engine::MoxelGraphicsController;

namespace render_view {

void RendererParameters::takeOver(const MoxelGraphicsController& engine) {
    mirror_ = parameters::ParameterMirror(engine.parameterState());
    defaults_ = parameters::captureAdjustmentDefaults(engine);
    // emplace leaves a name that is already present untouched, so this counts on an empty
    // dictionary.
    for (const auto& [key, value] : defaults_) defaultDictionary_.emplace(key, value);
}

float RendererParameters::value(const std::string& key) const {
    const std::optional<parameters::ParameterId> id = parameters::parameterId(key);
    return id ? mirror_.value(*id) : 0.0f;
}

std::uint64_t RendererParameters::stamp(parameters::ParameterId id) {
    // The first setting of a parameter gets stamp 1; 0 in both counts means that none was handed
    // over or taken yet.
    return ++mainWrites_[parameters::index(id)];
}

void RendererParameters::set(const std::string& key, float value, bool reconstructOutput) {
    if (const std::optional<parameters::ParameterId> id = parameters::parameterId(key)) {
        set(*id, value, reconstructOutput);  // cached by its name there
        return;
    }
    // Even a name the engine doesn't know is recorded while caching.
    if (caching_) cache_[key] = value;
    // No parameter: the engine changes nothing, but a redraw may still be asked for.
    core_.changed();
    core_.post([reconstructOutput](MoxelGraphicsController& engine) {
        engine.setAdjustments({}, reconstructOutput);
    });
}

void RendererParameters::set(parameters::ParameterId id, float value, bool reconstructOutput) {
    apply({{id, value}}, reconstructOutput);
}

// The settings and the stamps are matched by position, so both must follow the record's order. If
// a parameter occurs twice, the later entry wins in the mirror and in the stamps.
void RendererParameters::apply(const parameters::AdjustmentRecord& record, bool reconstructOutput) {
    if (record.empty()) return;
    // The engine takes the settings by their place in the catalogue (no name looked up again), each
    // with its stamp.
    std::vector<engine::ParameterSetting> settings = parameters::engineSettings(record);
    std::vector<std::uint64_t> stamps;
    stamps.reserve(record.size());
    for (const parameters::AdjustmentSetting& setting : record) {
        if (caching_) cache_[parameters::parameter(setting.id).key] = setting.value;
        mirror_.set(setting.id, setting.value);
        stamps.push_back(stamp(setting.id));
    }
    core_.changed();
    core_.post([this, settings = std::move(settings), stamps = std::move(stamps),
                reconstructOutput](MoxelGraphicsController& engine) {
        engine.setAdjustments(settings, reconstructOutput);
        for (std::size_t i = 0; i < settings.size(); ++i) engineTook_[settings[i].index] = stamps[i];
    });
}

void RendererParameters::engineSet(parameters::ParameterId id, float value) {
    // Read here because engineTook_ belongs to this queue. If the main thread has stamped 3
    // settings and the engine took 2, the 2 sent along fails the comparison and the mirror keeps
    // the third.
    const std::uint64_t took = engineTook_[parameters::index(id)];
    main_.post([this, id, value, took] {
        // A setting the main thread queued after the engine's own write replaces that write in the
        // engine too: the mirror keeps it.
        if (mainWrites_[parameters::index(id)] == took) mirror_.set(id, value);
    });
}

double RendererParameters::defaultOf(const std::string& key) const {
    const auto found = defaultDictionary_.find(key);
    return found == defaultDictionary_.end() ? 0.0 : static_cast<double>(found->second);
}

void RendererParameters::resetToDefault(const std::string& key) {
    set(key, static_cast<float>(defaultOf(key)), true);
}

void RendererParameters::resetToDefaults(const parameters::AdjustmentNameSet& excluded) {
    // With no adjustments given, the values come from the defaults alone.
    apply(parameters::resolveAdjustments({}, &excluded, defaults_), true);
}

void RendererParameters::beginCaching() {
    caching_ = true;
    cache_.clear();
}

// Returns a copy; the recorded values stay readable until the next beginCaching clears them.
std::map<std::string, float, std::less<>> RendererParameters::endCaching() {
    caching_ = false;
    return cache_;
}

double RendererParameters::cachedValue(const std::string& key) const {
    const auto found = cache_.find(key);
    return found == cache_.end() ? 0.0 : static_cast<double>(found->second);
}

}  // namespace render_view
