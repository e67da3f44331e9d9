// The engine's five parameter registries: set and get by key, the catalogue, and the two text
// conversions. The tables live in the parameter vocabulary; this file binds them to one engine.
#include <iostream>
#include <mutex>
#include <set>

#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"

namespace {

// What setters ask of the engine, on the engine's own program cache and derived-data flags.
class EngineEffects final : public parameters::ParameterEffects {
public:
    explicit EngineEffects(MoxelGraphicsController& engine) : engine_(engine) {}

    void releaseProgram(ProgramEntry entry) override { engine_.programCache.releaseProgramPair(entry); }
    void markProgramCacheDirty() override { engine_.programCache.markDirty(); }
    void setUniform(ProgramEntry entry, const char* name, float value) override {
        if (HM::Graphics::IShaderProgram* program = engine_.programCache.program(entry)) {
            program->setUniform1f(name, value);
        }
    }
    void setHueClustersDirty(bool dirty) override { engine_.hueClustersDirty = dirty; }
    void markToneTable() override { engine_.toneTableDirty = true; }
    void markThreeToneLevels() override { engine_.threeToneLevelsDirty = true; }
    void markThreeToneGradient() override { engine_.threeToneGradientDirty = true; }
    void markSquiggleSettings() override { engine_.squiggleSettingsDirty = true; }
    void markFeatureMask() override { engine_.featureMaskDirty = true; }
    bool isLayerActive(int layer) const override { return engine_.isLayerActive(layer); }
    bool isColorChangeActive(const ColorSubLayer& color) const override {
        return MoxelGraphicsController::isColorChangeActive(color);
    }
    void carryOutStageChange(ColorAdjustmentStage& stage, const engine::StageChange& change) override {
        engine::carryOutStageChange(stage, change);
    }

private:
    MoxelGraphicsController& engine_;
};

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

parameters::ParameterRecords recordsOf(MoxelGraphicsController& engine) {
    return {engine.params, engine.caPre, engine.caPost, engine.layers};
}

}  // namespace

void MoxelGraphicsController::setAdjustment(const std::string& key, bool markForRender, float value) {
    if (const parameters::Parameter* parameter = parameters::findParameter(key)) {
        EngineEffects effects(*this);
        parameters::applySetter(*parameter, recordsOf(*this), effects, heldWithWarning(*parameter, value));
    }
    if (markForRender) frameDirty = true;  // whether or not the key was known
}

float MoxelGraphicsController::getAdjustment(const std::string& key) const {
    const parameters::Parameter* parameter = parameters::findParameter(key);
    if (!parameter) return 0.0f;
    // The getters only read; the records view is shared with the setters.
    return parameters::readGetter(*parameter, recordsOf(const_cast<MoxelGraphicsController&>(*this)));
}

std::optional<std::string> MoxelGraphicsController::adjustmentValueDescription(const std::string& key,
                                                                               float value) const {
    return parameters::describeValue(key, value);
}

float MoxelGraphicsController::adjustmentValueForDescription(const std::string& key,
                                                             const std::string& text) const {
    return parameters::parseValue(key, text);
}

std::vector<std::pair<std::string, std::vector<std::string>>> MoxelGraphicsController::adjustmentCatalog() {
    return parameters::catalogue();
}

void MoxelGraphicsController::setVignette(float value, bool markForRender) {
    // The control's three settings go through the registry like any parameter, without asking for
    // a frame each; one request at the end covers them all.
    const VignetteAdjustments settings = vignetteAdjustments(value);
    setAdjustment("CA Post Vignette Begin", false, settings.beginNormalized);
    setAdjustment("CA Post Vignette On/Off", false, settings.on ? 1.0f : 0.0f);
    setAdjustment("CA Post Vignette Black On/Off", false, settings.black ? 1.0f : 0.0f);
    if (markForRender) frameDirty = true;
}
