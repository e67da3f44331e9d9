// What the engine's parameter registry (setAdjustment, getAdjustment, the two text conversions and
// the catalogue) stands on. The keys with their ranges, setters, getters and text forms form the
// parameter vocabulary, which the parameters library holds: the engine hands it the parameter
// records and the side effects a change may ask for (ParameterEffects.h), never itself. The library
// installs its vocabulary when the program starts; until one is installed every key is unknown to
// the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ParameterEffects.h"

namespace engine {

// One setting of a parameter named by its place in catalogue order: the normalised value.
struct ParameterSetting {
    std::uint16_t index;
    float value;
};

// Every key with its category path of one to four words, in catalogue order.
using ParameterCatalogue = std::vector<std::pair<std::string, std::vector<std::string>>>;

class ParameterRegistry {
public:
    virtual ~ParameterRegistry() = default;

    // Runs the key's setter on the records with the normalised value, asking the effects for what the
    // change needs; false for a key that is no parameter (nothing changes then).
    virtual bool set(const ParameterRecords& records, ParameterEffects& effects, const std::string& key,
                     float value) const = 0;
    // The same for the parameter at a place in catalogue order; false for a place past the end.
    // This default finds the key in the catalogue; a vocabulary that keeps its parameters by place
    // reaches them directly.
    virtual bool set(const ParameterRecords& records, ParameterEffects& effects, std::size_t index,
                     float value) const;
    // The key's normalised value as its getter reads it from the records (it never writes); empty for
    // an unknown key.
    virtual std::optional<float> get(const ParameterRecords& records, const std::string& key) const = 0;
    // The text form of a value; empty for an unknown key or a value without a text.
    virtual std::optional<std::string> describe(const std::string& key, float value) const = 0;
    // The normalised value of a text; 0 for an unknown key.
    virtual float parse(const std::string& key, const std::string& text) const = 0;
    virtual ParameterCatalogue catalogue() const = 0;
};

// Installs the process-wide vocabulary (it must live as long as the process); null removes it.
void installParameterRegistry(const ParameterRegistry* registry);
// The installed vocabulary, or null.
const ParameterRegistry* parameterRegistry();

}  // namespace engine
