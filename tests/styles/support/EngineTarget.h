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
    // The engine goes with its own device current (a test may have made another target's current
    // since), so that it releases its textures, framebuffers and programs.
    ~EngineTarget() override;
    // False when no OpenGL ES 3 device could be made current.
    bool start();

    engine::MoxelGraphicsController& engine() { return *engine_; }

private:
    std::unique_ptr<HM::Graphics::IDevice> device_;
    std::unique_ptr<engine::MoxelGraphicsController> engine_;
};

// Gives this process a program cache of its own (Mesa's on-disk cache, as the app keeps one) in a
// fresh temporary folder that is removed when the process ends. A sweep that draws many looks in
// turn on one engine compiles the programs the looks share again for each look; with the cache
// the rasteriser's machine code for them is read back instead of made again. The programs, draws
// and checks stay the same. Call before the first device is made; a cache folder the caller chose
// stands.
void usePrivateProgramCache();

}  // namespace styles_test
