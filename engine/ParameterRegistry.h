// What the engine's parameter registry (setAdjustment, getAdjustment, the two text conversions and
// the catalogue) stands on. The keys with their ranges, setters, getters and text forms form the
// parameter vocabulary, which the parameters library holds: it is built on the engine and reaches
// it through the engine's public records and program cache. The library installs its vocabulary
// when the program starts; until one is installed every key is unknown to the engine.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class MoxelGraphicsController;

namespace engine {

// Every key with its category path of one to four words, in catalogue order.
using ParameterCatalogue = std::vector<std::pair<std::string, std::vector<std::string>>>;

class ParameterRegistry {
public:
    virtual ~ParameterRegistry() = default;

    // Runs the key's setter on the engine with the normalised value; false for a key that is no
    // parameter (nothing changes then).
    virtual bool set(MoxelGraphicsController& engine, const std::string& key, float value) const = 0;
    // The key's normalised value as its getter reads it from the engine; empty for an unknown key.
    virtual std::optional<float> get(const MoxelGraphicsController& engine, const std::string& key) const = 0;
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
