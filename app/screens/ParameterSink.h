// Where a screen writes engine parameters: by name, as a normalised number or through the
// parameter's text form. The render view answers for the engine; tests use a fake.
#pragma once

#include <optional>
#include <string>

namespace screens {

class ParameterSink {
public:
    virtual ~ParameterSink() = default;
    virtual void setParameter(const std::string& name, float value) = 0;
    virtual float parameter(const std::string& name) = 0;
    // The text goes through the parameter's text-to-value conversion.
    virtual void setParameterText(const std::string& name, const std::string& text) = 0;
    virtual std::optional<std::string> parameterText(const std::string& name) = 0;

    // The sink over the registered render view (parameters::adjustmentTarget()); with no render
    // view registered every write is dropped and every read answers 0 or nothing.
    static ParameterSink& renderView();
};

}  // namespace screens
