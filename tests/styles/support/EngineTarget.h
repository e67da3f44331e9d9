// An engine on a fresh off-screen graphics device, and the style model's view of it: an
// AdjustmentTarget that runs every operation at once on the test thread.
#pragma once

#include <memory>

#include "engine/MoxelGraphicsController.h"
#include "graphics/Graphics.h"
#include "parameters/EngineAdjustmentTarget.h"

namespace styles_test {

class EngineTarget : public parameters::EngineAdjustmentTarget {
public:
    EngineTarget() : EngineAdjustmentTarget(nullptr) {}
    // False when no OpenGL ES 3 device could be made current.
    bool start();

    MoxelGraphicsController& engine() { return *engine_; }

private:
    std::unique_ptr<HM::Graphics::IDevice> device_;
    std::unique_ptr<MoxelGraphicsController> engine_;
};

}  // namespace styles_test
