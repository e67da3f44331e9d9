#include "tests/styles/support/EngineTarget.h"

namespace styles_test {

bool EngineTarget::start() {
    device_ = HM::Graphics::createDevice(nullptr, true, false, false, false);
    if (!device_ || !device_->makeCurrent()) return false;
    engine_ = std::make_unique<MoxelGraphicsController>();
    return true;
}

void EngineTarget::setAdjustment(const std::string& key, float value) {
    engine_->setAdjustment(key, false, value);
}

float EngineTarget::getAdjustment(const std::string& key) {
    return engine_->getAdjustment(key);
}

std::optional<std::string> EngineTarget::adjustmentValueDescription(const std::string& key, float value) {
    return engine_->adjustmentValueDescription(key, value);
}

float EngineTarget::adjustmentValueForDescription(const std::string& key, const std::string& text) {
    return engine_->adjustmentValueForDescription(key, text);
}

const parameters::AdjustmentDefaults& EngineTarget::adjustmentDefaults() {
    if (!defaults_) defaults_ = parameters::captureAdjustmentDefaults(*engine_);
    return *defaults_;
}

}  // namespace styles_test
