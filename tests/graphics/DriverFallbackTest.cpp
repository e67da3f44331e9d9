// A driver that lacks something the engine cannot draw without (a stand-in record here): the
// device says so once, naming the driver and what it lacks, and its context comes from llvmpipe
// instead, unless QUILLORA_GL=hardware forbids falling back; then there is no device at all,
// never one that draws blank pages.
#include "graphics/Device.h"
#include "graphics/Graphics.h"
#include "platform/gl/Context.h"
#include "platform/gl/GL.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

using namespace HM::Graphics;

// The driver first picked cannot render into half floats; llvmpipe chosen as the fall-back can.
void withoutHalfFloatTargets(CDeviceCapabilities& capabilities) {
    if (!platform::GLContext::softwareChosen()) capabilities.halfFloatRenderable = false;
}

// QUILLORA_GL=software: llvmpipe, whichever driver Mesa's own variables ask for. (Each case runs in
// a process of its own under ctest: the driver is chosen once per process.)
TEST(DriverChoice, SoftwareMeansLlvmpipe) {
    if (platform::GLContext::current() != nullptr || std::getenv("QUILLORA_GL") != nullptr)
        GTEST_SKIP() << "the driver is chosen already";
    ::setenv("QUILLORA_GL", "software", 1);
    ::setenv("GALLIUM_DRIVER", "softpipe", 1);
    std::unique_ptr<IDevice> device = createDevice(nullptr, true, false, false, false);
    ::unsetenv("QUILLORA_GL");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(platform::GLContext::softwareChosen());
    EXPECT_NE(capabilitiesOf(*device).renderer.find("llvmpipe"), std::string::npos) << capabilitiesOf(*device).renderer;
    EXPECT_EQ(driverProblemCount(), 0);
}

TEST(DriverFallback, AMissingNeedIsNamedOnceAndTheContextComesFromLlvmpipe) {
    if (std::getenv("QUILLORA_GL") != nullptr) GTEST_SKIP() << "QUILLORA_GL chooses the driver already";
    if (platform::GLContext::softwareChosen()) GTEST_SKIP() << "this process draws on llvmpipe already";
    setCapabilityFilter(withoutHalfFloatTargets);

    // Told to use the driver picked, whatever it lacks: no device.
    ::setenv("QUILLORA_GL", "hardware", 1);
    EXPECT_EQ(createDevice(nullptr, true, false, false, false), nullptr);
    ::unsetenv("QUILLORA_GL");
    EXPECT_EQ(driverProblemCount(), 1);
    EXPECT_FALSE(platform::GLContext::softwareChosen());
    const std::string refused = driverProblem();
    EXPECT_NE(refused.find("half-float"), std::string::npos) << refused;
    EXPECT_NE(refused.find("QUILLORA_GL=hardware"), std::string::npos) << refused;

    // Otherwise: llvmpipe, said once more, and every later device there without a word.
    std::unique_ptr<IDevice> device = createDevice(nullptr, true, false, false, false);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(platform::GLContext::softwareChosen());
    EXPECT_EQ(driverProblemCount(), 2);
    const std::string message = driverProblem();
    const std::string picked = message.substr(0, message.find(" lacks"));
    EXPECT_NE(picked.find("OpenGL ES driver \""), std::string::npos) << message;
    EXPECT_NE(message.find("half-float"), std::string::npos) << message;
    EXPECT_NE(message.find("llvmpipe instead"), std::string::npos) << message;
    const CDeviceCapabilities& capabilities = capabilitiesOf(*device);
    EXPECT_NE(capabilities.renderer.find("llvmpipe"), std::string::npos) << capabilities.renderer;
    EXPECT_TRUE(capabilities.halfFloatRenderable);
    EXPECT_NE(platform::GLContext::rendererDescription().find("llvmpipe"), std::string::npos);

    std::unique_ptr<IDevice> another = createDevice(nullptr, true, false, false, false);
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(driverProblemCount(), 2);
    EXPECT_NE(capabilitiesOf(*another).renderer.find("llvmpipe"), std::string::npos);
    another.reset();
    device.reset();
    setCapabilityFilter(nullptr);
}

}  // namespace
