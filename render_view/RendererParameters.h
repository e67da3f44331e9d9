// The renderer core's parameter part: the main thread's mirror of the engine's parameter records,
// the write stamps that let a setting the engine makes itself reach the mirror only when no later
// setting of the main thread replaced it, the defaults captured with the engine and the values
// written during a cached application. It hands every setting to the engine through its core.
//
// Threads: main thread, unless an operation says otherwise; the engine's side of each setting runs
// on the renderer queue, in a block given to the core's post.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "parameters/AdjustmentTarget.h"
#include "parameters/ParameterMirror.h"

namespace engine {
class MoxelGraphicsController;
}

namespace render_view {

class MainHandOff;
class RendererCore;

class RendererParameters {
public:
    RendererParameters(RendererCore& core, const MainHandOff& main) : core_(core), main_(main) {}
    RendererParameters(const RendererParameters&) = delete;
    RendererParameters& operator=(const RendererParameters&) = delete;

    // Starts from the engine's records and captures its defaults (renderer queue, at set-up, while
    // the main thread waits for it).
    void takeOver(const engine::MoxelGraphicsController& engine);

    // ---- Values ----
    // From the mirror, without waiting; 0 for a name that is no parameter.
    float value(const std::string& key) const;
    float value(parameters::ParameterId id) const { return mirror_.value(id); }
    const parameters::ParameterMirror& mirror() const { return mirror_; }
    // The mirror takes a value the engine's own control wrote (the engine is told separately).
    void mirrorOnly(parameters::ParameterId id, float value) { mirror_.set(id, value); }

    // ---- Settings ----
    // A name that is no parameter changes nothing, but the engine is still marked for redraw.
    void set(const std::string& key, float value, bool reconstructOutput);
    void set(parameters::ParameterId id, float value, bool reconstructOutput);
    // Every setting of the record into the mirror, then to the engine in one block (none for an
    // empty record).
    void apply(const parameters::AdjustmentRecord& record, bool reconstructOutput);
    // A setting the engine made itself (renderer queue): the mirror takes it on the main queue.
    void engineSet(parameters::ParameterId id, float value);

    // ---- Defaults ----
    const parameters::AdjustmentDefaults& defaults() const { return defaults_; }
    const std::map<std::string, float, std::less<>>& defaultDictionary() const { return defaultDictionary_; }
    double defaultOf(const std::string& key) const;  // 0 for an unknown name
    void resetToDefault(const std::string& key);
    // Every catalogue parameter but the excluded ones back to its default, in catalogue order (so
    // that a switch is reset before the settings it gates).
    void resetToDefaults(const parameters::AdjustmentNameSet& excluded = {});

    // ---- The values written during a cached application ----
    void beginCaching();
    std::map<std::string, float, std::less<>> endCaching();
    const std::map<std::string, float, std::less<>>& cached() const { return cache_; }
    double cachedValue(const std::string& key) const;  // 0 when none

private:
    // The main thread's count of settings of the parameter handed to the engine, stamped.
    std::uint64_t stamp(parameters::ParameterId id);

    RendererCore& core_;
    const MainHandOff& main_;

    // How many settings of each parameter the main thread has handed to the engine, and (renderer
    // queue) the count at the last one the engine took.
    std::vector<std::uint64_t> mainWrites_ = std::vector<std::uint64_t>(parameters::kParameterCount);
    std::vector<std::uint64_t> engineTook_ = std::vector<std::uint64_t>(parameters::kParameterCount);

    parameters::ParameterMirror mirror_;
    parameters::AdjustmentDefaults defaults_;
    std::map<std::string, float, std::less<>> defaultDictionary_;
    bool caching_ = false;
    std::map<std::string, float, std::less<>> cache_;
};

}  // namespace render_view
