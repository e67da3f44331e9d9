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
// fresh temporary folder that is removed when the process ends, whatever folder the caller named
// (tests/support/ProgramCache.h): for the warm-ups' cases, which count, damage and empty the
// cache's entries and markers. Call before the first device is made.
void usePrivateProgramCache();
// The same, in the test run's program cache when ctest gives one (shared by the sweeps of every
// process of the run, emptied at its start): for a sweep that draws many looks in turn, whose
// checks compare what it draws itself. A program the looks share is then compiled once for the
// run rather than once per process; the programs, draws and checks stay the same.
void useRunProgramCache();

}  // namespace styles_test
