#include "parameters/EngineAdjustmentTarget.h"

#include "engine/MoxelGraphicsController.h"

namespace parameters {

void EngineAdjustmentTarget::setAdjustment(const std::string& key, float value) {
    engine_->setAdjustment(key, true, value);
}

void EngineAdjustmentTarget::setAdjustmentRecord(const AdjustmentRecord& record) {
    engine_->setAdjustments(engineSettings(record), true);
}

float EngineAdjustmentTarget::getAdjustment(const std::string& key) { return engine_->getAdjustment(key); }

std::optional<std::string> EngineAdjustmentTarget::adjustmentValueDescription(const std::string& key,
                                                                              float value) {
    return engine_->adjustmentValueDescription(key, value);
}

float EngineAdjustmentTarget::adjustmentValueForDescription(const std::string& key, const std::string& text) {
    return engine_->adjustmentValueForDescription(key, text);
}

const AdjustmentDefaults& EngineAdjustmentTarget::adjustmentDefaults() {
    if (!defaults_) defaults_ = captureAdjustmentDefaults(*engine_);
    return *defaults_;
}

}  // namespace parameters
