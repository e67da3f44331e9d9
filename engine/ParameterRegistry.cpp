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

}  // namespace engine

void MoxelGraphicsController::setAdjustment(const std::string& key, bool markForRender, float value) {
    if (const engine::ParameterRegistry* registry = engine::parameterRegistry()) registry->set(*this, key, value);
    // Whether or not it asks for a frame, a parameter may change what the next frame prepares.
    ++preparationEpoch;
    if (markForRender) frameDirty = true;  // whether or not the key was known
}

float MoxelGraphicsController::getAdjustment(const std::string& key) const {
    const engine::ParameterRegistry* registry = engine::parameterRegistry();
    return registry ? registry->get(*this, key).value_or(0.0f) : 0.0f;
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
