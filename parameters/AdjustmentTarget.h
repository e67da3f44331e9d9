// What the style, animation and adjustment models need of the render view: setting and reading
// engine parameters by name, the text conversions, the captured defaults, a redraw, the frame hooks
// of the latest-only queue and the line-boil frame-sequence controls. The render view implements
// this interface and registers itself; until one is registered every model operation leaves the
// engine alone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/ParameterRegistry.h"
#include "parameters/ParameterId.h"

namespace engine {
class MoxelGraphicsController;
}

namespace parameters {

// One dictionary value: a normalised number used as it is, or a text in the parameter's own units
// (or an option name) that the engine's text-to-value conversion turns into the normalised value.
using AdjustmentValue = std::variant<float, std::string>;
// A parameter dictionary: parameter name to value. The order of entries carries no meaning.
using AdjustmentDictionary = std::map<std::string, AdjustmentValue, std::less<>>;
using AdjustmentNameSet = std::set<std::string, std::less<>>;
// Every catalogue key with its default, in catalogue order.
using AdjustmentDefaults = std::vector<std::pair<std::string, float>>;

// One setting of a dictionary resolved to its parameter: the normalised value.
struct AdjustmentSetting {
    ParameterId id;
    float value;
};
// A dictionary resolved once: every setting it makes, in catalogue order (so that a key that gates
// another is always set before the key it gates).
using AdjustmentRecord = std::vector<AdjustmentSetting>;

// Resolves a dictionary on the calling thread, each name looked up once and each text converted.
// With `excluded` given, every catalogue key that is neither a key of the dictionary nor excluded
// goes back to its default (`defaults`, see AdjustmentTarget::adjustmentDefaults); every dictionary
// entry that is not excluded is set. A name that is no parameter and not excluded is a fault of
// the dictionary: it is reported on standard error (and stops a debug build) and sets nothing.
AdjustmentRecord resolveAdjustments(const AdjustmentDictionary& dictionary, const AdjustmentNameSet* excluded,
                                    const AdjustmentDefaults& defaults);
// The record as the engine takes it (MoxelGraphicsController::setAdjustments).
std::vector<engine::ParameterSetting> engineSettings(const AdjustmentRecord& record);

class AdjustmentTarget {
public:
    virtual ~AdjustmentTarget() = default;

    // Queues the engine's setter for the key, with the engine marked for redraw. A name that is no
    // parameter changes nothing in the engine.
    virtual void setAdjustment(const std::string& key, float value) = 0;
    // The key's normalised value, read after every setting queued before (0 for an unknown key).
    virtual float getAdjustment(const std::string& key) = 0;
    // The engine's value-to-text and text-to-value conversions, on the calling thread.
    virtual std::optional<std::string> adjustmentValueDescription(const std::string& key, float value) = 0;
    virtual float adjustmentValueForDescription(const std::string& key, const std::string& text) = 0;
    // The defaults, captured once from the engine (see captureAdjustmentDefaults) and kept.
    virtual const AdjustmentDefaults& adjustmentDefaults() = 0;
    // One redraw of the current picture, after the settings queued before it.
    virtual void reconstructAndDrawView(bool rebuildIntermediates) = 0;
    // Hooks run on the renderer queue at the start and at the end of every frame drawn.
    virtual void setGraphicsWillBeginRender(std::function<void()> hook) = 0;
    virtual void setGraphicsDidFinishRender(std::function<void()> hook) = 0;
    // Retimes the line-boil frame sequence being shown.
    virtual void setSquiggleFramerate(double framesPerSecond) = 0;
    // Marks the line-boil frame cache for rebuild at the next frame-sequence build.
    virtual void squiggleCacheShouldUpdate() = 0;
    virtual float strength() = 0;

    // Called around a cached apply (setAdjustments with `cache` on): the render view keeps the
    // values set in between as the last applied dictionary.
    virtual void beginAdjustmentRecord() {}
    virtual void endAdjustmentRecord() {}

    // Hands every setting of the record to the engine, in its order, with the engine marked for
    // redraw. This default sets them one by one by name; the render view hands the whole record
    // over at once.
    virtual void setAdjustmentRecord(const AdjustmentRecord& record);

    // The text through the text-to-value conversion, then setAdjustment.
    void setAdjustmentWithDescription(const std::string& key, const std::string& text);

    // Applies a dictionary: resolved on the calling thread (resolveAdjustments, against this
    // target's defaults), then handed over as one record. Without `excluded` nothing is reset and
    // every entry is set.
    void setAdjustments(const AdjustmentDictionary& dictionary, const AdjustmentNameSet* excluded,
                        bool cache);
};

// The registered render view, or null. The render view registers itself when its renderer is set
// up and unregisters (null) before it goes away.
AdjustmentTarget* adjustmentTarget();
void setAdjustmentTarget(AdjustmentTarget* target);
// Counts registrations, so that a queue can tell a newly registered render view from the old one.
std::uint64_t adjustmentTargetGeneration();

// Every catalogue key's normalised value on this engine, in catalogue order (run where the engine
// lives: on the renderer queue).
AdjustmentDefaults captureAdjustmentDefaults(const engine::MoxelGraphicsController& engine);

}  // namespace parameters
