// The parameter vocabulary bound to an engine: the engine's registry (setAdjustment and the rest,
// engine/ParameterRegistry.cpp) reaches the tables through it. It is installed while the program
// starts, in every program that links this library.
#include <iostream>
#include <mutex>
#include <set>

#include "engine/MoxelGraphicsController.h"
#include "engine/ParameterRegistry.h"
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

class VocabularyRegistry final : public engine::ParameterRegistry {
public:
    bool set(MoxelGraphicsController& engine, const std::string& key, float value) const override {
        const parameters::Parameter* parameter = parameters::findParameter(key);
        if (!parameter) return false;
        EngineEffects effects(engine);
        parameters::applySetter(*parameter, recordsOf(engine), effects, heldWithWarning(*parameter, value));
        return true;
    }
    std::optional<float> get(const MoxelGraphicsController& engine, const std::string& key) const override {
        const parameters::Parameter* parameter = parameters::findParameter(key);
        if (!parameter) return std::nullopt;
        // The getters only read; the records view is shared with the setters.
        return parameters::readGetter(*parameter, recordsOf(const_cast<MoxelGraphicsController&>(engine)));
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
