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

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace HM::Graphics;

// The driver first picked cannot render into half floats; llvmpipe chosen as the fall-back can.
void withoutHalfFloatTargets(CDeviceCapabilities& capabilities) {
    if (!platform::GLContext::softwareChosen()) capabilities.halfFloatRenderable = false;
}

// Runs `check` in a process of this program's own, started afresh: the driver is chosen once a
// process, so a case that chooses it cannot follow another case in the same process. `check` tells
// what went wrong, or nothing.
void inAFreshProcess(const std::function<std::string()>& check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string wrong = check();
            if (!wrong.empty()) std::fprintf(stderr, "%s\n", wrong.c_str());
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// QUILLORA_GL=software: llvmpipe, whichever driver Mesa's own variables ask for.
TEST(DriverChoice, SoftwareMeansLlvmpipe) {
    if (std::getenv("QUILLORA_GL") != nullptr) GTEST_SKIP() << "QUILLORA_GL chooses the driver already";
    inAFreshProcess([]() -> std::string {
        ::setenv("QUILLORA_GL", "software", 1);
        ::setenv("GALLIUM_DRIVER", "softpipe", 1);
        std::unique_ptr<IDevice> device = createDevice(nullptr, true, false, false, false);
        ::unsetenv("QUILLORA_GL");
        if (device == nullptr) return "no device";
        if (!platform::GLContext::softwareChosen()) return "llvmpipe not chosen";
        if (!holds(capabilitiesOf(*device).renderer, "llvmpipe"))
            return "drawn on " + capabilitiesOf(*device).renderer;
        if (driverProblemCount() != 0) return "a problem said: " + driverProblem();
        return "";
    });
}

TEST(DriverFallback, AMissingNeedIsNamedOnceAndTheContextComesFromLlvmpipe) {
    if (std::getenv("QUILLORA_GL") != nullptr) GTEST_SKIP() << "QUILLORA_GL chooses the driver already";
    inAFreshProcess([]() -> std::string {
        setCapabilityFilter(withoutHalfFloatTargets);

        // Told to use the driver picked, whatever it lacks: no device.
        ::setenv("QUILLORA_GL", "hardware", 1);
        if (createDevice(nullptr, true, false, false, false) != nullptr)
            return "a device where the driver lacks a need";
        ::unsetenv("QUILLORA_GL");
        if (driverProblemCount() != 1)
            return "the refusal said " + std::to_string(driverProblemCount()) + " times";
        if (platform::GLContext::softwareChosen()) return "llvmpipe chosen though forbidden";
        const std::string refused = driverProblem();
        if (!holds(refused, "half-float") || !holds(refused, "QUILLORA_GL=hardware"))
            return "refused as: " + refused;

        // Otherwise: llvmpipe, said once more, and every later device there without a word.
        std::unique_ptr<IDevice> device = createDevice(nullptr, true, false, false, false);
        if (device == nullptr) return "no device on llvmpipe";
        if (!platform::GLContext::softwareChosen()) return "llvmpipe not chosen";
        if (driverProblemCount() != 2)
            return "the fall-back said " + std::to_string(driverProblemCount() - 1) + " times";
        const std::string message = driverProblem();
        const std::string picked = message.substr(0, message.find(" lacks"));
        if (!holds(picked, "OpenGL ES driver \"") || !holds(message, "half-float") ||
            !holds(message, "llvmpipe instead"))
            return "the fall-back said as: " + message;
        const CDeviceCapabilities& capabilities = capabilitiesOf(*device);
        if (!holds(capabilities.renderer, "llvmpipe")) return "drawn on " + capabilities.renderer;
        if (!capabilities.halfFloatRenderable) return "no half-float targets on llvmpipe";
        if (!holds(platform::GLContext::rendererDescription(), "llvmpipe"))
            return "described as " + platform::GLContext::rendererDescription();

        std::unique_ptr<IDevice> another = createDevice(nullptr, true, false, false, false);
        if (another == nullptr) return "no second device";
        if (driverProblemCount() != 2) return "the second device said something";
        if (!holds(capabilitiesOf(*another).renderer, "llvmpipe"))
            return "the second drawn on " + capabilitiesOf(*another).renderer;
        another.reset();
        device.reset();
        setCapabilityFilter(nullptr);
        return "";
    });
}

}  // namespace
