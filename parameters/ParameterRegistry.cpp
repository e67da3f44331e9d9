// The parameter vocabulary bound to an engine: the engine's registry (setAdjustment and the rest,
// engine/ParameterRegistry.cpp) reaches the tables through it. It is installed while the program
// starts, in every program that links this library.
#include <iostream>
#include <mutex>
#include <set>

#include "engine/ParameterRegistry.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"

namespace {

// Stored data (presets, dictionaries, archives) may carry a value outside its parameter's range:
// it is held to the range, with one warning per key so that an animation does not flood the log.
float heldWithWarning(const parameters::Parameter& parameter, float value) {
    if (parameters::isWithinRange(parameter, value)) return value;
    const float held = parameters::heldToRange(parameter, value);
    static std::mutex mutex;
    static std::set<std::string> warned;
    std::lock_guard lock(mutex);
    if (warned.insert(parameter.key).second) {
        std::cerr << "warning: the value of \"" << parameter.key << "\" lies outside its range "
                  << parameters::rangeText(parameter) << "; held to the range\n";
    }
    return held;
}

class VocabularyRegistry final : public engine::ParameterRegistry {
public:
    bool set(const engine::ParameterRecords& records, engine::ParameterEffects& effects,
             const std::string& key, float value) const override {
        const parameters::Parameter* parameter = parameters::findParameter(key);
        if (!parameter) return false;
        parameters::applySetter(*parameter, records, effects, heldWithWarning(*parameter, value));
        return true;
    }
    bool set(const engine::ParameterRecords& records, engine::ParameterEffects& effects, std::size_t index,
             float value) const override {
        const std::vector<parameters::Parameter>& all = parameters::vocabulary();
        if (index >= all.size()) return false;
        parameters::applySetter(all[index], records, effects, heldWithWarning(all[index], value));
        return true;
    }
    std::optional<float> get(const engine::ParameterRecords& records, const std::string& key) const override {
        const parameters::Parameter* parameter = parameters::findParameter(key);
        if (!parameter) return std::nullopt;
        return parameters::readGetter(*parameter, records);
    }
    std::optional<std::string> describe(const std::string& key, float value) const override {
        return parameters::describeValue(key, value);
    }
    float parse(const std::string& key, const std::string& text) const override {
        return parameters::parseValue(key, text);
    }
    engine::ParameterCatalogue catalogue() const override { return parameters::catalogue(); }
};

const VocabularyRegistry kRegistry;
const bool kInstalled = (engine::installParameterRegistry(&kRegistry), true);

}  // namespace

// Named by the library's link options (CMakeLists.txt) so that every program linking the library
// takes this file, and with it the installation above, even when it calls no function of it.
extern "C" {
extern const bool quillora_parameter_registry_installed;
const bool quillora_parameter_registry_installed = kInstalled;
}
