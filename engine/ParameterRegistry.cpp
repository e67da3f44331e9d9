// The engine's parameter registry: set and read parameters by key, their text forms and the
// catalogue, through the vocabulary the parameters library installs.
#include "engine/ParameterRegistry.h"

#include <atomic>

#include "engine/MoxelGraphicsController.h"

namespace engine {
namespace {

constinit std::atomic<const ParameterRegistry*> gRegistry{nullptr};

}  // namespace

void installParameterRegistry(const ParameterRegistry* registry) {
    gRegistry.store(registry, std::memory_order_release);
}

const ParameterRegistry* parameterRegistry() {
    return gRegistry.load(std::memory_order_acquire);
}

bool ParameterRegistry::set(const ParameterRecords& records, ParameterEffects& effects, std::size_t index,
                            float value) const {
    const ParameterCatalogue list = catalogue();
    return index < list.size() && set(records, effects, list[index].first, value);
}

void ParameterEffects::carryOutStageChange(ColorAdjustmentStage& stage, const StageChange& change) {
    if (change.mark && stage.stageIndex == 0) {
        markToneTable();
        setHueClustersDirty(true);
    }
}

}  // namespace engine

// What a parameter change asks of this engine: its derived-data flags and its colour stages' programs.
class MoxelGraphicsController::Effects final : public engine::ParameterEffects {
public:
    explicit Effects(MoxelGraphicsController& engine) : engine_(engine) {}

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

engine::ParameterRecords MoxelGraphicsController::parameterRecords() {
    return {params, caPre, caPost, layers};
}

void MoxelGraphicsController::setAdjustment(const std::string& key, bool markForRender, float value) {
    if (const engine::ParameterRegistry* registry = engine::parameterRegistry()) {
        Effects effects(*this);
        registry->set(parameterRecords(), effects, key, value);
    }
    // Whether or not it asks for a frame, a parameter may change what the next frame prepares.
    ++preparationEpoch;
    if (markForRender) frameDirty = true;  // whether or not the key was known
}

void MoxelGraphicsController::setAdjustments(std::span<const engine::ParameterSetting> settings,
                                             bool markForRender) {
    if (const engine::ParameterRegistry* registry = engine::parameterRegistry()) {
        Effects effects(*this);
        const engine::ParameterRecords records = parameterRecords();
        for (const engine::ParameterSetting& setting : settings)
            registry->set(records, effects, setting.index, setting.value);
    }
    ++preparationEpoch;
    if (markForRender) frameDirty = true;
}

float MoxelGraphicsController::getAdjustment(const std::string& key) const {
    const engine::ParameterRegistry* registry = engine::parameterRegistry();
    // The getters only read; the records view is shared with the setters.
    return registry ? registry->get(const_cast<MoxelGraphicsController&>(*this).parameterRecords(), key)
                          .value_or(0.0f)
                    : 0.0f;
}

std::optional<std::string> MoxelGraphicsController::adjustmentValueDescription(const std::string& key,
                                                                               float value) const {
    const engine::ParameterRegistry* registry = engine::parameterRegistry();
    return registry ? registry->describe(key, value) : std::nullopt;
}

float MoxelGraphicsController::adjustmentValueForDescription(const std::string& key,
                                                             const std::string& text) const {
    const engine::ParameterRegistry* registry = engine::parameterRegistry();
    return registry ? registry->parse(key, text) : 0.0f;
}

std::vector<std::pair<std::string, std::vector<std::string>>> MoxelGraphicsController::adjustmentCatalog() {
    const engine::ParameterRegistry* registry = engine::parameterRegistry();
    return registry ? registry->catalogue() : engine::ParameterCatalogue{};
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
