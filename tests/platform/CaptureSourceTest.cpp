// The capture-source interface through the stand-in camera: frame delivery (paced and stepped),
// sound, the device controls within their limits, focus and exposure adjustment, stills and a
// camera that goes away.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "platform/capture/CaptureSource.h"
#include "platform/capture/StandInCaptureSource.h"
#include "platform/dispatch/Queue.h"

using namespace platform::capture;
using platform::dispatch::mainQueue;
using namespace std::chrono_literals;

namespace {

// Without pacing, frames come only from step(), so a test decides how many there are. Frame and
// still sizes differ, so one cannot pass for the other, and the short settling times keep the
// waits on the main queue brief.
StandInOptions tinyOptions() {
    StandInOptions options;
    options.paced = false;
    options.frameSize = PresetSize{16, 12};
    options.stillSize = PresetSize{40, 30};
    options.focusSettleSeconds = 0.02;
    options.exposureSettleSeconds = 0.02;
    return options;
}

// Runs what waits on the main queue now, and what that queues, until nothing is left.
void drainMainQueue() {
    while (mainQueue().runPending() > 0) {
    }
}

}  // namespace

// The rate is kept when a range holds it, and moves only when it lies outside all of them. A rate
// in a gap, such as 12 between 1-10 and 15-30, and a device that lists no ranges both leave the
// request as it is.
TEST(CaptureSourceTest, FrameRateChoiceFollowsTheFormatRanges) {
    struct Case {
        std::vector<FrameRateRange> ranges;
        double wanted;
        double expected;
    };
    const Case cases[] = {
        {{{2, 24}}, 30, 24},            // above every range: the largest maximum
        {{{3, 30}}, 1, 3},              // below every range: the smallest minimum
        {{{1, 10}, {15, 30}}, 24, 24},  // a range holds it
        {{{1, 10}, {15, 30}}, 12, 12},  // between ranges: left as asked
        {{}, 25, 25},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(chooseFrameRate(c.ranges, c.wanted), c.expected) << c.wanted;
}

// Steps 30 frames by hand, with sound switched on after the first, so the frame and sound counts
// must differ by exactly one.
TEST(CaptureSourceTest, SteppedFramesCarryBgraPixelsTimesAndSound) {
    StandInCaptureSource source(tinyOptions());
    std::vector<double> times;
    std::vector<std::uint8_t> firstPixels;
    // Starts at a value no frame is expected to carry, so the check for 0 below also shows that
    // the handler set it.
    int orientation = -1;
    source.setFrameHandler([&](const VideoFrame& frame) {
        EXPECT_EQ(frame.width, 16);
        EXPECT_EQ(frame.height, 12);
        EXPECT_EQ(frame.bytesPerRow, 16u * 4);
        // The first frame's bytes are copied because they are examined only after the handler has
        // returned.
        if (firstPixels.empty()) firstPixels.assign(frame.pixels, frame.pixels + frame.bytesPerRow * frame.height);
        orientation = frame.orientation;
        times.push_back(frame.time.seconds());
    });
    std::size_t samples = 0;
    int audioBuffers = 0;
    // The assertion inside can only leave this handler, not the test; the failure is still
    // recorded.
    source.setAudioHandler([&](const AudioBuffer& audio) {
        ++audioBuffers;
        samples += audio.samples.size();
        for (float s : audio.samples) ASSERT_LE(std::fabs(s), 1.0f);
    });

    EXPECT_FALSE(source.step()) << "a stopped source delivers nothing";
    source.start();
    ASSERT_TRUE(source.step());
    EXPECT_EQ(audioBuffers, 0) << "no sound until audio is enabled";
    source.setAudioEnabled(true);
    for (int i = 0; i < 29; ++i) ASSERT_TRUE(source.step());

    ASSERT_EQ(times.size(), 30u);
    // Frame times must advance by a thirtieth of a second although the steps run as fast as the
    // loop does, so they cannot come from the wall clock.
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 1.0 / 30.0, 1e-3);
    EXPECT_EQ(orientation, 0);
    // Opaque pixels, not one flat colour.
    bool varied = false;
    // Four bytes a pixel, with alpha last. Comparing the first byte of each pixel with that of
    // pixel 0 is enough to tell a picture from a flat fill.
    for (std::size_t i = 0; i < firstPixels.size(); i += 4) {
        EXPECT_EQ(firstPixels[i + 3], 255);
        varied = varied || firstPixels[i] != firstPixels[0];
    }
    EXPECT_TRUE(varied);
    // 29 frames of sound at 48 kHz and 30 frames a second.
    EXPECT_EQ(audioBuffers, 29);
    // 48000 / 30 is 1600 samples a frame, 46400 for 29 frames; the 2 leaves room for rounding.
    EXPECT_NEAR(static_cast<double>(samples), 29.0 * 48000 / 30, 2.0);

    source.stop();
    EXPECT_FALSE(source.step());
}

// The frames are made on another thread but handed over through the main queue, so they arrive
// only while runUntil pumps it.
TEST(CaptureSourceTest, PacedSourceDeliversOnTheMainThreadUntilStopped) {
    auto options = tinyOptions();
    options.paced = true;
    options.frameRate = 60;
    StandInCaptureSource source(options);
    int frames = 0;
    bool onMain = true;
    source.setFrameHandler([&](const VideoFrame&) {
        ++frames;
        onMain = onMain && platform::dispatch::isMainThread();
    });
    source.start();
    EXPECT_TRUE(mainQueue().runUntil([&] { return frames >= 5; }, 5s));
    EXPECT_TRUE(onMain);
    source.stop();
    // Taken before the queue is drained: a frame already waiting there when stop() returned must
    // be discarded, not delivered late.
    const int atStop = frames;
    // stop() has joined the frame thread: every frame it made is on the main queue now.
    drainMainQueue();
    EXPECT_EQ(frames, atStop) << "no frame after stop";
}

// The source dies while a frame for it is still queued. Running that entry afterwards must neither
// call the handler nor touch the destroyed source.
TEST(CaptureSourceTest, SourceDestroyedWithAFrameOnTheMainQueueLeavesNothingBehind) {
    auto options = tinyOptions();
    options.paced = true;
    options.frameRate = 120;
    // Declared outside the block so that it outlives the source, whose handler refers to it.
    int frames = 0;
    {
        StandInCaptureSource source(options);
        source.setFrameHandler([&](const VideoFrame&) { ++frames; });
        source.start();
        // A frame waits on the main queue, unpumped, once the next one is dropped for it.
        const auto limit = std::chrono::steady_clock::now() + 5s;
        // Nothing pumps the main queue here, so a drop shows that an earlier frame is still
        // waiting. The time limit keeps a source that never drops from hanging the test.
        while (source.droppedFrames() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        EXPECT_GT(source.droppedFrames(), 0);
    }
    drainMainQueue();
    EXPECT_EQ(frames, 0);
}

// The same number is asked of zoom and bias, which have different limits: 1 to 4 for zoom, -2 to 2
// for bias. So 0.5 is raised to 1 as a zoom but kept as a bias, and infinity ends at the upper
// limit of both.
TEST(CaptureSourceTest, ControlsStayWithinTheDeviceLimits) {
    StandInCaptureSource source(tinyOptions());
    struct Case {
        double asked;
        double zoom;
        double bias;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The order matters at the end: the last row leaves zoom at 4 and bias at 2, which the NaN
    // check below expects to find unchanged.
    const Case cases[] = {
        {2.0, 2.0, 2.0}, {0.5, 1.0, 0.5}, {100.0, 4.0, 2.0}, {-3.0, 1.0, -2.0}, {inf, 4.0, 2.0},
    };
    for (const auto& c : cases) {
        source.setZoomFactor(c.asked);
        source.setExposureTargetBias(c.asked);
        EXPECT_DOUBLE_EQ(source.zoomFactor(), c.zoom) << c.asked;
        EXPECT_DOUBLE_EQ(source.exposureTargetBias(), c.bias) << c.asked;
    }
    // NaN never reaches the device: the last value stays.
    source.setZoomFactor(nan);
    source.setExposureTargetBias(nan);
    EXPECT_DOUBLE_EQ(source.zoomFactor(), 4.0);
    EXPECT_DOUBLE_EQ(source.exposureTargetBias(), 2.0);

    // The torch belongs to the back camera; the front one has none, and a swap resets zoom.
    EXPECT_TRUE(source.hasTorch());
    source.setTorchMode(TorchMode::On);
    EXPECT_EQ(source.torchMode(), TorchMode::On);
    // Zoom is still 4 and the torch on at this point, so the checks that follow see both being
    // reset by the swap.
    ASSERT_TRUE(source.setPosition(CameraPosition::Front));
    EXPECT_FALSE(source.hasTorch());
    EXPECT_EQ(source.torchMode(), TorchMode::Off);
    EXPECT_DOUBLE_EQ(source.zoomFactor(), 1.0);
    EXPECT_FALSE(source.isFocusPointOfInterestSupported());
    // Asking for a torch the camera does not have is ignored and leaves the mode off.
    source.setTorchMode(TorchMode::On);
    EXPECT_EQ(source.torchMode(), TorchMode::Off);
}

// A missing camera is replaced by the other one at construction, but a later switch to it is
// refused and keeps the current one.
TEST(CaptureSourceTest, MissingCamerasAreReportedAndNotSwitchedTo) {
    auto options = tinyOptions();
    options.frontCamera = false;
    StandInCaptureSource back(options, CameraPosition::Front);
    EXPECT_EQ(back.position(), CameraPosition::Back) << "the other camera when the wanted one is missing";
    EXPECT_FALSE(back.setPosition(CameraPosition::Front));
    EXPECT_EQ(back.position(), CameraPosition::Back);

    // The front camera is already switched off in these options, so the next source has no camera
    // at all: its position is unspecified and start() has no effect.
    options.backCamera = false;
    StandInCaptureSource none(options);
    EXPECT_EQ(none.position(), CameraPosition::Unspecified);
    EXPECT_FALSE(none.isConnected());
    none.start();
    EXPECT_FALSE(none.isRunning());
}

// Runs the same requests on a camera that settles and on one that never does; only the second half
// of the events may differ.
TEST(CaptureSourceTest, FocusAndExposureAdjustThenSettleUnlessTheyNeverDo) {
    for (bool never : {false, true}) {
        auto options = tinyOptions();
        options.focusNeverSettles = never;
        options.exposureNeverSettles = never;
        StandInCaptureSource source(options);
        // Pairs of (focus, adjusting): {true, true} means focus began to adjust, {false, false}
        // that exposure finished.
        std::vector<std::pair<bool, bool>> events;
        source.setAdjustingHandler([&](bool focus, bool adjusting) { events.emplace_back(focus, adjusting); });
        source.setFocus(PointOfInterest{0.25, 0.75}, FocusMode::AutoFocus);
        // A point outside the frame is pulled to its edge: 2.0 becomes 1.0 and -1.0 becomes 0.0.
        source.setExposure(PointOfInterest{2.0, -1.0}, ExposureMode::AutoExpose);
        EXPECT_TRUE(source.isAdjustingFocus());
        EXPECT_TRUE(source.isAdjustingExposure());
        EXPECT_EQ(source.focusPointOfInterest(), (PointOfInterest{0.25, 0.75}));
        EXPECT_EQ(source.exposurePointOfInterest(), (PointOfInterest{1.0, 0.0})) << "points are clamped";
        // As long as a camera that settles takes to settle both.
        StandInCaptureSource settling(tinyOptions());
        settling.setFocus(PointOfInterest{0.25, 0.75}, FocusMode::AutoFocus);
        settling.setExposure(PointOfInterest{0.25, 0.75}, ExposureMode::AutoExpose);
        EXPECT_TRUE(mainQueue().runUntil(
            [&] {
                return !settling.isAdjustingFocus() && !settling.isAdjustingExposure() &&
                       source.isAdjustingFocus() == never && source.isAdjustingExposure() == never;
            },
            10s));
        drainMainQueue();
        EXPECT_EQ(source.isAdjustingFocus(), never);
        EXPECT_EQ(source.isAdjustingExposure(), never);
        // Focus was asked first and both take equally long, so focus also finishes first.
        const std::vector<std::pair<bool, bool>> settled{{true, true}, {false, true}, {true, false}, {false, false}};
        const std::vector<std::pair<bool, bool>> stuck{{true, true}, {false, true}};
        EXPECT_EQ(events, never ? stuck : settled);
    }
}

TEST(CaptureSourceTest, StillArrivesOnceWithTheOrientationOfTheHeldDevice) {
    auto options = tinyOptions();
    options.sensorOrientation = 3;  // a phone's landscape sensor
    StandInCaptureSource source(options);
    source.start();
    struct Case {
        int deviceOrientation;
        int exif;
    };
    // With the sensor mounted at 3, a device held at 3 needs no turn and gives EXIF 1, while the
    // opposite hold, 4, gives 3, a half turn. Holds 1 and 2 give the two quarter turns, 6 and 8,
    // and 5 is treated like 1.
    for (const Case c : {Case{1, 6}, Case{2, 8}, Case{3, 1}, Case{4, 3}, Case{5, 6}}) {
        int calls = 0;
        StillImage still;
        source.captureStill(c.deviceOrientation, 1.0, [&](StillImage s) {
            ++calls;
            still = std::move(s);
        });
        // The queue has not run since the request, so a call by now would mean the handler was run
        // from inside captureStill().
        EXPECT_EQ(calls, 0) << "delivered later, like a device's capture";
        EXPECT_TRUE(mainQueue().runUntil([&] { return calls > 0; }, 10s));
        // Emptying the queue after the first delivery brings out a second one, which the count
        // below would catch.
        drainMainQueue();
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(still.ok()) << still.error;
        EXPECT_EQ(still.width, 40);
        EXPECT_EQ(still.height, 30);
        EXPECT_EQ(still.pixels.size(), 40u * 30 * 4);
        EXPECT_EQ(still.exifOrientation, c.exif) << c.deviceOrientation;
    }
    // A webcam's stills are upright whatever the device orientation says.
    StandInCaptureSource webcam(tinyOptions());
    EXPECT_EQ(webcam.stillOrientationFor(1), 1);
}

// The still is the picture the preview showed when the shutter went: the frame delivered last,
// at the still's size (the generator paints each frame's index), stepped and paced alike.
TEST(CaptureSourceTest, StillIsTheFrameOnScreen) {
    for (const bool paced : {false, true}) {
        auto options = tinyOptions();
        options.paced = paced;
        options.frameRate = 60;
        options.generator = [](std::int64_t index, double, int width, int height, std::uint8_t* bgra) {
            for (int i = 0; i < width * height; ++i) {
                // The frame index is split over the blue and green bytes and put together again
                // when read. Index 300 is stored as 44 and 1, and 44 | (1 << 8) is 300.
                bgra[i * 4 + 0] = static_cast<std::uint8_t>(index & 0xff);
                bgra[i * 4 + 1] = static_cast<std::uint8_t>((index >> 8) & 0xff);
                bgra[i * 4 + 2] = 0;
                bgra[i * 4 + 3] = 255;
            }
            return true;
        };
        StandInCaptureSource source(options);
        // No frame has index -1, so a test that never saw a frame cannot match a still by
        // accident.
        std::int64_t shown = -1;
        source.setFrameHandler([&](const VideoFrame& frame) {
            shown = frame.pixels[0] | (frame.pixels[1] << 8);
        });
        source.start();
        if (paced)
            ASSERT_TRUE(mainQueue().runUntil([&] { return shown >= 4; }, 10s));
        else
            for (int i = 0; i < 5; ++i) ASSERT_TRUE(source.step());
        // In the paced run the frame thread may go on making frames, but shown changes only while
        // the main queue runs. Nothing pumps it between this line and the capture, so this is the
        // frame on screen at the shutter.
        const std::int64_t atShutter = shown;
        StillImage still;
        bool arrived = false;
        source.captureStill(1, 1.0, [&](StillImage s) {
            still = std::move(s);
            arrived = true;
        });
        // Stopping right after the request must not cancel it: the still is expected to arrive
        // from a stopped source.
        source.stop();
        EXPECT_TRUE(mainQueue().runUntil([&] { return arrived; }, 10s));
        drainMainQueue();
        ASSERT_TRUE(still.ok()) << still.error;
        ASSERT_EQ(still.width, 40);
        // Checks the first and the last pixel, at offsets 0 and 4796 for 40 x 30, so a still
        // filled only in part or mixed from two frames shows up.
        for (const std::size_t at : {std::size_t{0}, (still.pixels.size() / 4 - 1) * 4})
            EXPECT_EQ(still.pixels[at] | (still.pixels[at + 1] << 8), atShutter) << (paced ? "paced" : "stepped");
    }
}

// Follows one camera through its loss: the error comes once, the source stops, later requests
// change nothing, and a still is answered with an error instead of being left without a reply.
TEST(CaptureSourceTest, UnpluggedCameraReportsAnErrorStopsAndFailsStills) {
    StandInCaptureSource source(tinyOptions());
    std::vector<CaptureError> errors;
    source.setErrorHandler([&](const CaptureError& error) { errors.push_back(error); });
    int frames = 0;
    source.setFrameHandler([&](const VideoFrame&) { ++frames; });
    source.start();
    ASSERT_TRUE(source.step());
    source.simulateDisconnect();
    // Checked without running the main queue, so the error has to be reported before
    // simulateDisconnect() returns. The count is fatal because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].kind, CaptureErrorKind::Disconnected);
    EXPECT_FALSE(errors[0].message.empty());
    EXPECT_FALSE(source.isConnected());
    EXPECT_FALSE(source.isRunning());
    EXPECT_FALSE(source.step());
    source.start();
    EXPECT_FALSE(source.isRunning()) << "a missing camera does not start again";
    EXPECT_FALSE(source.setPosition(CameraPosition::Front));
    source.setZoomFactor(2.0);
    // Still the starting zoom; the 2.0 asked for after the loss was dropped.
    EXPECT_DOUBLE_EQ(source.zoomFactor(), 1.0);

    int stills = 0;
    source.captureStill(1, 1.0, [&](StillImage still) {
        ++stills;
        EXPECT_FALSE(still.ok());
        EXPECT_FALSE(still.error.empty());
    });
    EXPECT_TRUE(mainQueue().runUntil([&] { return stills > 0; }, 10s));
    drainMainQueue();
    EXPECT_EQ(stills, 1);
    // Only the one step before the loss delivered a frame, even though the main queue has been
    // drained since.
    EXPECT_EQ(frames, 1);
    source.simulateDisconnect();
    EXPECT_EQ(errors.size(), 1u) << "reported once";
}

TEST(CaptureSourceTest, StandInRequestOverridesTheInstalledFactory) {
    int made = 0;
    setCaptureSourceFactory([&](CameraPosition position) -> std::unique_ptr<CaptureSource> {
        ++made;
        auto options = tinyOptions();
        return std::make_unique<StandInCaptureSource>(options, position);
    });
    // Cleared first, because a value set in the environment the tests run in would bypass the
    // factory.
    unsetenv("QUILLORA_CAMERA");
    EXPECT_EQ(makeCaptureSource(CameraPosition::Front)->position(), CameraPosition::Front);
    EXPECT_EQ(made, 1);
    setenv("QUILLORA_CAMERA", "stand-in", 1);
    EXPECT_TRUE(standInRequested());
    EXPECT_EQ(makeCaptureSource()->name(), "stand-in");
    // Still 1: with the variable set, the factory was not called for the second source.
    EXPECT_EQ(made, 1);
    unsetenv("QUILLORA_CAMERA");
    // The factory refers to this test's local counter, so it has to be removed before the test
    // ends; a later makeCaptureSource() would otherwise use a counter that no longer exists.
    setCaptureSourceFactory(nullptr);
    EXPECT_EQ(makeCaptureSource()->name(), "stand-in") << "without a factory, the stand-in";
}
