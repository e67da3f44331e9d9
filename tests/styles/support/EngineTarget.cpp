#include "tests/styles/support/EngineTarget.h"

namespace styles_test {

bool EngineTarget::start() {
    device_ = HM::Graphics::createDevice(nullptr, true, false, false, false);
    if (!device_ || !device_->makeCurrent()) return false;
    engine_ = std::make_unique<MoxelGraphicsController>();
    setEngine(engine_.get());
    return true;
}

}  // namespace styles_test
