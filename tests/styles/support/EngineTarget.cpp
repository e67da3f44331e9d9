/*
 * Makes an off-screen device current before building the engine on it, then hands the engine to
 * the adjustment target; engine() may be used only after start() has returned true.
 */
#include "tests/styles/support/EngineTarget.h"

#include "tests/support/ProgramCache.h"

using engine::MoxelGraphicsController;

namespace styles_test {

bool EngineTarget::start() {
    device_ = HM::Graphics::createDevice(nullptr, true, false, false, false);
    if (!device_ || !device_->makeCurrent()) return false;
    engine_ = std::make_unique<MoxelGraphicsController>();
    setEngine(engine_.get());
    return true;
}

EngineTarget::~EngineTarget() {
    // start() can fail before an engine exists.
    if (engine_ && device_) device_->makeCurrent();
    engine_.reset();
}

void usePrivateProgramCache() {
    quillora_test::useTestProgramCache(quillora_test::ProgramCacheScope::Process);
}

void useRunProgramCache() {
    quillora_test::useTestProgramCache(quillora_test::ProgramCacheScope::Run);
}

}  // namespace styles_test
