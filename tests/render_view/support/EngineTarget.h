// An engine on a fresh off-screen device, driven on the test thread, as the adjustment target the
// tuning text and panel write through.
#pragma once

#include <memory>

#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/EngineAdjustmentTarget.h"

namespace test {

class EngineTarget : public parameters::EngineAdjustmentTarget {
public:
    EngineTarget() : EngineAdjustmentTarget(nullptr) {}
    bool start() {
        device_ = HM::Graphics::createDevice(nullptr, true, false, false, false);
        if (!device_ || !device_->makeCurrent()) return false;
        engine_ = std::make_unique<engine::MoxelGraphicsController>();
        setEngine(engine_.get());
        return true;
    }

private:
    std::unique_ptr<HM::Graphics::IDevice> device_;
    std::unique_ptr<engine::MoxelGraphicsController> engine_;
};

}  // namespace test
