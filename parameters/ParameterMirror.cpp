#include "parameters/ParameterMirror.h"

#include "engine/ColorAdjustmentChanges.h"
#include "engine/EngineRecords.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterText.h"

namespace parameters {

namespace {

// A setter's side effects belong to the engine; the copy keeps values only.
class NoEffects final : public engine::ParameterEffects {
public:
    void setHueClustersDirty(bool) override {}
    void markToneTable() override {}
    void markThreeToneLevels() override {}
    void markThreeToneGradient() override {}
    void markSquiggleSettings() override {}
    void markFeatureMask() override {}
    bool isLayerActive(int) const override { return false; }
    bool isColorChangeActive(const ColorSubLayer&) const override { return false; }
    void carryOutStageChange(ColorAdjustmentStage&, const engine::StageChange&) override {}
};

ParameterRecords recordsOf(engine::ParameterState& state) {
    return {state.params, state.caPre, state.caPost, state.layers};
}

}  // namespace

ParameterMirror::ParameterMirror() : state_(std::make_unique<engine::ParameterState>()) {}

ParameterMirror::ParameterMirror(const engine::ParameterState& state)
    : state_(std::make_unique<engine::ParameterState>(state)) {}

ParameterMirror::~ParameterMirror() = default;

ParameterMirror::ParameterMirror(const ParameterMirror& other)
    : state_(std::make_unique<engine::ParameterState>(*other.state_)) {}

ParameterMirror& ParameterMirror::operator=(const ParameterMirror& other) {
    if (this != &other) *state_ = *other.state_;
    return *this;
}

void ParameterMirror::set(ParameterId id, float value) {
    NoEffects effects;
    // Held to the parameter's range as the engine's registry holds it (the engine warns).
    const Parameter& p = parameter(id);
    applySetter(p, recordsOf(*state_), effects, isWithinRange(p, value) ? value : heldToRange(p, value));
}

float ParameterMirror::value(ParameterId id) const {
    // The getters only read; the records view is shared with the setters.
    return readGetter(parameter(id), recordsOf(const_cast<engine::ParameterState&>(*state_)));
}

}  // namespace parameters
