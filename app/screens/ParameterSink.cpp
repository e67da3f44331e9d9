/*
 * Passes named parameter reads and writes on to the current adjustment target. The target is
 * looked up on each call and not stored, so the sink follows a change of target.
 */
#include "app/screens/ParameterSink.h"

#include "parameters/AdjustmentTarget.h"

namespace screens {

namespace {

class RenderViewSink : public ParameterSink {
public:
    void setParameter(const std::string& name, float value) override {
        if (auto* target = parameters::adjustmentTarget()) target->setAdjustment(name, value);
    }
    float parameter(const std::string& name) override {
        auto* target = parameters::adjustmentTarget();
        return target ? target->getAdjustment(name) : 0.0f;
    }
    void setParameterText(const std::string& name, const std::string& text) override {
        if (auto* target = parameters::adjustmentTarget()) target->setAdjustmentWithDescription(name, text);
    }
    // Two steps on one target: the current number is read, then turned into its description.
    std::optional<std::string> parameterText(const std::string& name) override {
        auto* target = parameters::adjustmentTarget();
        if (!target) return std::nullopt;
        return target->adjustmentValueDescription(name, target->getAdjustment(name));
    }
};

}  // namespace

ParameterSink& ParameterSink::renderView() {
    // Built on the first call and shared by all callers; it holds no state of its own.
    static RenderViewSink sink;
    return sink;
}

}  // namespace screens
