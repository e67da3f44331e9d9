// The camera session over the stand-in camera: presets, the flash cycle, camera swaps told to
// the delegate only once the new camera's first frame is through, stills that always end, and a
// session without a camera.
#include <gtest/gtest.h>

#include "library/camera/VideoController.h"
#include "platform/capture/StandInCaptureSource.h"
#include "platform/dispatch/Queue.h"

using namespace platform::capture;
using platform::dispatch::mainQueue;
using library::StillImageCapture;
using library::VideoController;

namespace {

// Unpaced, so the tests bring on a frame by calling step(). The 8x6 sizes are not square, which
// lets a quarter turn show as 6x8.
StandInOptions tiny() {
    StandInOptions options;
    options.paced = false;
    options.frameSize = PresetSize{8, 6};
    options.stillSize = PresetSize{8, 6};
    options.hasFlash = true;
    return options;
}

// Keeps both kinds of call in one list, so that their order and any repeat are compared along with
// the direction.
struct SwapRecorder : library::VideoControllerDelegate {
    std::vector<std::string> events;
    void videoControllerWillSwapFrontAndBack(VideoController&, bool front) override {
        events.push_back(front ? "will front" : "will back");
    }
    void videoControllerDidSwapFrontAndBack(VideoController&, bool front) override {
        events.push_back(front ? "did front" : "did back");
    }
};

}  // namespace

TEST(VideoControllerTest, PresetsAndTheFlashCycle) {
    auto source = std::make_unique<StandInCaptureSource>(tiny());
    // The controller takes over the source, so this plain pointer is good only while the
    // controller lives.
    auto* camera = source.get();
    VideoController controller(std::move(source));
    ASSERT_TRUE(controller.hasSession());
    EXPECT_EQ(controller.sessionPreset(), SessionPreset::Photo);
    // Taken as the starting point because setting up the controller may already have counted.
    const int configured = controller.configurationCount();
    controller.setSessionPreset(SessionPreset::Photo);
    EXPECT_EQ(controller.configurationCount(), configured) << "the preset already set changes nothing";
    controller.setSessionPresetAndEnableAudio(SessionPreset::HD1920x1080, true);
    EXPECT_EQ(camera->sessionPreset(), SessionPreset::HD1920x1080);
    EXPECT_TRUE(controller.audioEnabled());

    // off -> auto -> on -> off
    std::vector<std::optional<FlashMode>> modes{controller.flashMode()};
    // The starting mode is recorded first, so three toggles give four entries and the last one
    // shows the cycle closing.
    for (int i = 0; i < 3; ++i) {
        controller.toggleFlashMode();
        modes.push_back(controller.flashMode());
    }
    EXPECT_EQ(modes, (std::vector<std::optional<FlashMode>>{FlashMode::Off, FlashMode::Auto, FlashMode::On, FlashMode::Off}));
}

TEST(VideoControllerTest, SwapIsToldOnlyAfterTheNewCamerasFirstFrame) {
    auto source = std::make_unique<StandInCaptureSource>(tiny());
    auto* camera = source.get();
    VideoController controller(std::move(source));
    SwapRecorder delegate;
    controller.setDelegate(&delegate);
    int frames = 0;
    controller.setTarget([&](const VideoFrame&) { ++frames; });
    controller.start();
    controller.swapFrontAndBackCameras(false);
    // The swap itself takes effect within the call: the position is already Front before the queue
    // runs or a frame arrives.
    EXPECT_TRUE(controller.isFrontFacing());
    EXPECT_EQ(camera->position(), CameraPosition::Front);
    // No frame has come from the new camera yet, so running the queue must bring the "will" event
    // alone.
    mainQueue().runPending();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"will front"}));
    ASSERT_TRUE(camera->step());
    EXPECT_EQ(frames, 1);
    mainQueue().runPending();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"will front", "did front"}));
    // A later frame must not announce the same swap again, so the list stays at two.
    ASSERT_TRUE(camera->step());
    mainQueue().runPending();
    EXPECT_EQ(delegate.events.size(), 2u);
}

// Without a camera the modes are nullopt rather than Off, which tells having no flash from having
// one switched off.
TEST(VideoControllerTest, WithoutACameraNothingRunsAndStillsEndWithAnError) {
    auto options = tiny();
    options.backCamera = options.frontCamera = false;
    VideoController controller(std::make_unique<StandInCaptureSource>(options));
    EXPECT_FALSE(controller.hasSession());
    controller.start();
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(controller.flashMode(), std::nullopt);
    EXPECT_EQ(controller.torchMode(), std::nullopt);
    controller.toggleFlashMode();
    EXPECT_EQ(controller.flashMode(), std::nullopt) << "no flash: nothing";
    int calls = 0;
    controller.captureStillImage([&](StillImageCapture still) {
        ++calls;
        EXPECT_EQ(still.image, nullptr);
        EXPECT_FALSE(still.error.empty());
    }, 1);
    // The count is read after the queue has run, so it covers a completion delivered there as well
    // as one run inside the call.
    mainQueue().runPending();
    EXPECT_EQ(calls, 1);
}

// Device orientations 1 and 2 give a 6x8 still from the 8x6 picture, while 3 and 4 keep 8x6. The
// turn has to be in the pixels, since the image says Up and the metadata says 1 each time.
TEST(VideoControllerTest, StillsAreUprightWhateverTheSensorOrientation) {
    auto options = tiny();
    options.sensorOrientation = 3;
    VideoController controller(std::make_unique<StandInCaptureSource>(options));
    controller.start();
    struct Case {
        int deviceOrientation;
        media::Size size;
    };
    for (const Case c : {Case{1, {6, 8}}, Case{2, {6, 8}}, Case{3, {8, 6}}, Case{4, {8, 6}}}) {
        // Fresh for each orientation, so the still before it cannot pass for this one.
        std::optional<StillImageCapture> got;
        controller.captureStillImage([&](StillImageCapture still) { got = std::move(still); }, c.deviceOrientation);
        // Runs the main queue until the completion has filled the optional, for two seconds at
        // most; the assertion below stops the test before an empty one is read.
        mainQueue().runUntil([&] { return got.has_value(); }, std::chrono::seconds(2));
        ASSERT_TRUE(got.has_value());
        ASSERT_NE(got->image, nullptr) << got->error;
        EXPECT_EQ(got->image->imageOrientation(), media::ImageOrientation::Up);
        EXPECT_EQ(got->image->size(), c.size) << c.deviceOrientation;
        EXPECT_EQ(got->metadata.orientation(), 1);
    }
}
