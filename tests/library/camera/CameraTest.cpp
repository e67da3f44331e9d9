// The render view's live camera against the stand-in camera on llvmpipe: styled camera frames
// through the engine, the visible part of a frame, dropped late frames, stills (upright, squared,
// with their metadata and a position only while geotagging runs), focus, exposure and zoom with
// their edge cases, the volume-key shutter, a two-second recording with sound, and a camera that
// is unplugged while in use.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/MoxelGraphicsController.h"
#include "foundation/AppConstants.h"
#include "library/camera/CameraFocusIndicator.h"
#include "library/camera/LiveCamera.h"
#include "media/RealTimeVideoRecorder.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "platform/capture/StandInCaptureSource.h"
#include "platform/dispatch/Queue.h"
#include "platform/sensors/LocationUtility.h"
#include "platform/sensors/MotionUtility.h"
#include "platform/sensors/VolumeButtonController.h"
#include "render_view/GraphicsView.h"
#include "styles/StyleRegistry.h"
#include "tests/media/support/MovieProbe.h"
#include "tests/render_view/support/Pictures.h"

using engine::MoxelGraphicsController;

using namespace platform::capture;
using platform::dispatch::mainQueue;
using render_view::GraphicsView;
using library::LiveCamera;
using render_view::ManualFrameClock;
using library::VideoController;
using render_view_test::pumpMainQueue;

namespace {

// The frame and the still are both 4:3, the shape of the default 64x48 view, so cropping takes
// part only in tests that change a shape or an orientation. With pacing off, the tests deliver
// frames themselves through step(). The settle times of 0.02 s keep focus and exposure waits short
// in real time.
StandInOptions tinyCamera() {
    StandInOptions options;
    options.paced = false;
    options.frameSize = PresetSize{80, 60};
    options.stillSize = PresetSize{40, 30};
    options.focusSettleSeconds = 0.02;
    options.exposureSettleSeconds = 0.02;
    return options;
}


// Every test starts with a 64x48 view and a camera that is built but not started. Tests that need
// other options call makeView() again, which replaces the whole set, so pointers and references
// into the earlier view, camera or clock must not be kept across that call.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { makeView({0, 0, 64, 48}); }
    // LiveCamera was built on a reference to the view, so it is destroyed first. The main queue is
    // pumped after both are gone, so blocks they left behind run here and not inside the next
    // test. The volume-key controller is a process-wide singleton, and its action would otherwise
    // outlive the objects it calls.
    void TearDown() override {
        live.reset();
        view.reset();
        pumpMainQueue();
        platform::sensors::VolumeButtonController::sharedInstance().disable();
        platform::sensors::VolumeButtonController::sharedInstance().setAction(nullptr);
    }
    // The old camera and view go before the clock, queue and settings are replaced, because the
    // view was given raw pointers to the queue and the settings. The new view is created from
    // those same members, so they have to outlive it.
    void makeView(media::Rect frame, StandInOptions options = tinyCamera()) {
        live.reset();
        view.reset();
        clock = std::make_shared<ManualFrameClock>();
        queue = std::make_unique<parameters::AdjustmentController>();
        settings = std::make_unique<parameters::AdjustmentAnimationController>(queue.get());
        GraphicsView::Options o;
        o.frame = frame;
        o.clock = clock;
        o.animationSettings = settings.get();
        o.updateQueue = queue.get();
        o.registerAsAdjustmentTarget = false;
        view = std::make_unique<GraphicsView>(o);
        ASSERT_TRUE(view->renderer().hasDevice()) << "no OpenGL ES 3 context";
        live = std::make_unique<LiveCamera>(*view);
        auto source = std::make_unique<StandInCaptureSource>(options);
        // The raw pointer is taken before the move, since the video controller owns the source
        // afterwards. It is valid only while that controller lives, so it must not be used once
        // live has been reset.
        camera = source.get();
        live->setVideoController(std::make_unique<VideoController>(std::move(source)));
    }
    // One camera frame, then at least one display refresh, which draws it.
    void frame() {
        ASSERT_TRUE(camera->step());
        // The step is one percent longer than a 60 Hz period, so rounding cannot leave the clock
        // just short of the next refresh.
        clock->advance(1.01 / 60.0);
        // The empty block is a barrier: by the time it has completed, the renderer has got through
        // the work queued ahead of it, and the test can read the picture.
        view->renderer().executeBlockAndWaitForCompletion([] {});
    }
    // A running camera whose focus was asked for at a point and never settles there.
    void focusThatNeverSettles() {
        // Builds a second view and camera, since the options are fixed at construction. The camera
        // has to be running and to have delivered a frame before focus is requested. From then on
        // a wait for focus can end only by a time-out or by teardown.
        auto options = tinyCamera();
        options.focusNeverSettles = true;
        makeView({0, 0, 64, 48}, options);
        live->startVideoController();
        frame();
        camera->setFocus(PointOfInterest{0.3, 0.3}, FocusMode::AutoFocus);
    }

    std::shared_ptr<ManualFrameClock> clock;
    std::unique_ptr<parameters::AdjustmentController> queue;
    std::unique_ptr<parameters::AdjustmentAnimationController> settings;
    std::unique_ptr<GraphicsView> view;
    std::unique_ptr<LiveCamera> live;  // goes before the view
    // Borrowed from the video controller inside live, and replaced by each makeView().
    StandInCaptureSource* camera = nullptr;
};

// Mean absolute difference per byte, alpha included, over the length both bitmaps share. Bytes 10,
// 20 against 13, 19 give (3 + 1) / 2 = 2. Empty bitmaps give 0 and not a division by zero. Both
// images must be non-null, which callers assert first.
double meanDifference(const media::ImageRef& a, const media::ImageRef& b) {
    const auto& pa = a->bitmap()->data;
    const auto& pb = b->bitmap()->data;
    const std::size_t n = std::min(pa.size(), pb.size());
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
    return n ? sum / n : 0;
}

}  // namespace

TEST_F(CameraTest, LiveCameraRendersStyledFramesThatFollowTheCamera) {
    // The look is found by title in the style registry, and a null result has to stop the test
    // here because the next statement dereferences it.
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Original");
    ASSERT_NE(look, nullptr);
    view->setAdjustments(look->dictionary(), nullptr, true);
    int gotImage = 0, gotNext = 0, started = 0;
    live->setCameraImageHandlers([&] { ++gotImage; }, [&] { ++gotNext; });
    live->setCameraStartedBlock([&] { ++started; });

    live->startVideoController();
    EXPECT_TRUE(view->isAnimating());
    frame();
    const media::ImageRef first = view->drawCurrentImageToImage(false);
    // With the frame drawn above this makes nine steps, which is why the raw pattern below is
    // drawn for frame 9 at 9 / 30 = 0.3 s.
    for (int i = 0; i < 8; ++i) frame();
    const media::ImageRef later = view->drawCurrentImageToImage(false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(live->nativeVideoDimensions(), (media::Size{80, 60}));
    EXPECT_EQ(view->renderer().currentImageSize(), (media::Size{80, 60})) << "a 4:3 view sees the whole 4:3 frame";
    EXPECT_GT(meanDifference(first, later), 1.0) << "the picture moves with the camera";
    // What is shown is the engine's styled picture, not the camera's own.
    std::vector<std::uint8_t> raw(80 * 60 * 4);
    drawStandInPattern(9, 9 / 30.0, 80, 60, false, raw.data());
    double rawDifference = 0;
    const auto& shown = later->bitmap()->data;
    // Equal sizes are required before the loop, which indexes both buffers with the same offsets.
    ASSERT_EQ(shown.size(), raw.size());
    // Steps over whole pixels and compares three bytes of each, leaving alpha out because it would
    // dilute the mean. The sum covers 80 x 60 x 3 = 14400 samples, so a mean above 2 needs a total
    // above 28800.
    for (std::size_t i = 0; i < raw.size(); i += 4)
        for (int k = 0; k < 3; ++k) rawDifference += std::abs(int(shown[i + k]) - int(raw[i + k]));
    EXPECT_GT(rawDifference / (80 * 60 * 3), 2.0);
    EXPECT_EQ(gotImage, 1);
    EXPECT_EQ(gotNext, 1);
    EXPECT_EQ(started, 1);

    // A stop and a new start: the very first frame's notice is not sent again.
    live->stopVideoController();
    EXPECT_FALSE(view->isAnimating());
    live->startVideoController();
    frame();
    // The three counters separate two kinds of notice. The first handler fires once in the
    // camera's life and stays at 1, while the other handler and the started block fire again after
    // the restart and reach 2.
    EXPECT_EQ(gotImage, 1);
    EXPECT_EQ(gotNext, 2);
    EXPECT_EQ(started, 2);
}

TEST_F(CameraTest, TheVisiblePartIsTheViewsShapeUnlessRecording) {
    // The visible size is the largest part of the 80x60 frame that has the view's shape. A 48x48
    // view gives 60x60. A 30x40 view keeps the height of 60 and takes 60 x 30 / 40 = 45 in width.
    // With orientation 3 the 30:40 shape is turned to 40:30 in the frame's own axes, which fits
    // all of 80x60.
    struct Case {
        media::Rect viewFrame;
        int orientation;
        bool video;
        media::Size visible;
    };
    const Case cases[] = {
        {{0, 0, 48, 48}, 0, false, {60, 60}},  // square view: the centre square of the frame
        {{0, 0, 30, 40}, 0, false, {45, 60}},  // a portrait view of an upright webcam
        {{0, 0, 30, 40}, 3, false, {80, 60}},  // a phone's sideways frame: width and height trade places
        {{0, 0, 48, 48}, 0, true, {80, 60}},   // video mode: the whole frame
    };
    for (const auto& c : cases) {
        auto options = tinyCamera();
        options.sensorOrientation = c.orientation;
        makeView(c.viewFrame, options);
        // Video mode is switched on before the start, so the first frame already arrives under the
        // rule for recording, and the square view no longer crops it.
        if (c.video) live->recording().enableVideoCapture(true);
        live->startVideoController();
        frame();
        EXPECT_EQ(view->renderer().currentImageSize(), c.visible) << c.viewFrame.width << "x" << c.viewFrame.height;
        live->stopVideoController();
    }
}

TEST_F(CameraTest, AFrameArrivingBeforeThePreviousWasDrawnIsDropped) {
    live->startVideoController();
    frame();
    // Read after a fully drawn frame, so nothing is pending and the next step is sure to be
    // accepted. The generation then counts accepted frames: the first step adds one, the second
    // adds none, and after a refresh the third adds one. Without dropping, the last value would be
    // before + 3.
    const auto before = view->renderer().contentGeneration();
    ASSERT_TRUE(camera->step());  // drawn by no refresh yet...
    ASSERT_TRUE(camera->step());  // ...so this one is dropped
    EXPECT_EQ(view->renderer().contentGeneration(), before + 1);
    clock->advance(1.01 / 60.0);
    view->renderer().executeBlockAndWaitForCompletion([] {});
    ASSERT_TRUE(camera->step());
    EXPECT_EQ(view->renderer().contentGeneration(), before + 2);
}

TEST_F(CameraTest, ControlMappingsAndTheSquareMask) {
    struct Case {
        int in, out;
    };
    // Inputs 1 to 4 each have their own result, while 0 and 5 lie outside that range and fall back
    // to 2, the same result as input 2.
    for (const Case c : {Case{1, 3}, Case{2, 2}, Case{3, 0}, Case{4, 1}, Case{5, 2}, Case{0, 2}})
        EXPECT_EQ(library::CameraRecording::videoOrientationForOrientation(c.in), c.out) << c.in;

    // Hiding remembers whether the mask was on, and showing restores only what was remembered.
    // Showing before anything was hidden therefore changes nothing, while on, hide, show brings
    // the mask back.
    live->setSquareAspectRatioHidden(false);
    EXPECT_FALSE(live->squareMaskShown()) << "nothing remembered: nothing restored";
    live->setSquareAspectRatio(true);
    live->setSquareAspectRatioHidden(true);
    EXPECT_FALSE(live->squareMaskShown());
    live->setSquareAspectRatioHidden(false);
    EXPECT_TRUE(live->squareMaskShown());

    // A request to show the grid is honoured only if the grid setting is on and video mode is off.
    // The request is repeated after each change, so each expectation tests the request under the
    // new state.
    live->showGridView(true);
    EXPECT_FALSE(live->gridShown()) << "the grid setting is off";
    live->setGridSetting(true);
    live->showGridView(true);
    EXPECT_TRUE(live->gridShown());
    live->recording().enableVideoCapture(true);
    live->showGridView(true);
    EXPECT_FALSE(live->gridShown()) << "no grid in video mode";

    // In video mode the flash control drives the torch.
    live->setFlashMode(FlashMode::On);
    EXPECT_EQ(live->flashMode(), FlashMode::On);
    EXPECT_EQ(camera->torchMode(), TorchMode::On);
    EXPECT_EQ(camera->flashMode(), FlashMode::Off) << "the still's flash stays as it was";
}

TEST_F(CameraTest, SnapshotIsUprightWithMetadataAndAPositionOnlyWhileGeotagging) {
    auto options = tinyCamera();
    options.sensorOrientation = 3;  // a phone held upright: stills come sideways with EXIF 6
    makeView({0, 0, 64, 48}, options);
    library::installLocationServiceForStills();
    auto& location = platform::sensors::LocationUtility::sharedInstance();
    // Reports location as enabled and authorized, so the geotagging switch is the one condition
    // that varies between the cases. Starting and stopping do nothing because the test delivers
    // positions itself.
    struct FakeService : platform::sensors::LocationBackend {
        bool servicesEnabled() const override { return true; }
        platform::sensors::LocationAuthorization authorization() const override {
            return platform::sensors::LocationAuthorization::Authorized;
        }
        void startUpdatingLocation() override {}
        void stopUpdatingLocation() override {}
    };
    location.setBackend(std::make_shared<FakeService>());
    live->startVideoController();
    frame();

    struct Case {
        bool geotagging;
        bool square;
        media::Size size;
    };
    // The 40x30 still turned upright is 30x40, and squaring cuts it to its shorter side, 30x30.
    // The geotagged case runs first, so the later ones also show that a position received earlier
    // does not end up in a still taken with geotagging off.
    for (const Case c : {Case{true, false, {30, 40}}, Case{false, false, {30, 40}}, Case{false, true, {30, 30}}}) {
        location.setEnabled(c.geotagging);
        // A position is delivered in every case, even with geotagging off, so its absence from the
        // metadata comes from the switch and not from a lack of data.
        location.didUpdateLocation({48.85, 2.35, 35, 5, std::chrono::system_clock::now()});
        live->setSquareAspectRatio(c.square);
        media::ImageRef image;
        media::Metadata metadata;
        int snapped = 0, done = 0;
        live->snap(
            [&](const media::ImageRef& i, const media::Metadata& m) {
                image = i;
                metadata = m;
                ++snapped;
            },
            [&] { ++done; });
        // The counts are read straight after snap() without pumping the main queue, so with no
        // focus pending both callbacks have to run before snap() returns.
        EXPECT_EQ(snapped, 1);
        EXPECT_EQ(done, 1);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->imageOrientation(), media::ImageOrientation::Up);
        EXPECT_EQ(image->size(), c.size);
        EXPECT_EQ(metadata.orientation(), 1) << "the pixels are upright, and the metadata says so";
        EXPECT_TRUE(metadata.softwareMetadata().has_value());
        EXPECT_EQ(metadata.location().has_value(), c.geotagging) << "GPS only while geotagging runs";
    }
    // The location utility is shared by the whole process, so it is reset here to keep the fake
    // backend and the last position from reaching other tests.
    location.reset();
}

TEST_F(CameraTest, SnapAndSaveStoresTheOriginalFirstWhenKeepingOriginals) {
    live->startVideoController();
    frame();
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        std::vector<media::Size> saved;
        // The saver holds a reference to this iteration's vector, so it has to be replaced before
        // anything is saved in a later iteration or after the loop. It reports success through
        // done, which may be empty and is checked first.
        live->setAlbumSaver([&](const media::ImageRef& image, const media::Metadata&, std::function<void(bool)> done) {
            saved.push_back(image->size());
            if (done) done(true);
        });
        live->setSaveOriginal(keep);
        int snapDone = 0, saveDone = 0;
        // Adding the bool counts successful completions only. Keeping originals means two saves
        // but still a single save completion, so the caller is told once for the whole operation.
        live->snapAndSave([&](bool ok) { snapDone += ok; }, [&](bool ok) { saveDone += ok; });
        EXPECT_EQ(snapDone, 1);
        EXPECT_EQ(saveDone, 1);
        EXPECT_EQ(saved.size(), keep ? 2u : 1u);
    }
    // With the render view's HDR flag off the still alone is saved, unstyled, kept originals or not.
    view->toggleHDR();
    // Keeping originals is switched on deliberately: with the flag on it gave two saves above, so
    // a single save here shows that the flag being off takes precedence.
    live->setSaveOriginal(true);
    std::vector<media::ImageRef> saved;
    live->setAlbumSaver(
        [&](const media::ImageRef& image, const media::Metadata&, std::function<void(bool)> done) {
            saved.push_back(image);
            if (done) done(true);
        });
    int snapDone = 0, saveDone = 0;
    live->snapAndSave([&](bool ok) { snapDone += ok; }, [&](bool ok) { saveDone += ok; });
    EXPECT_EQ(snapDone, 1);
    EXPECT_EQ(saveDone, 1);
    EXPECT_EQ(saved.size(), 1u);
}

TEST_F(CameraTest, VolumeKeyTakesAPicture) {
    int pictures = 0;
    // The key press does not take the picture itself. It calls this block, which decides to snap,
    // and only a non-null image is counted.
    live->setCameraSnapRequestBlock([&] {
        live->snap([&](const media::ImageRef& image, const media::Metadata&) { pictures += image != nullptr; }, nullptr);
    });
    auto& keys = platform::sensors::VolumeButtonController::sharedInstance();
    EXPECT_FALSE(keys.volumeKeyPressed(true)) << "the keys are the program's until the camera starts";
    live->startVideoController();
    frame();
    // The return value says whether the press was consumed. It is true only between start and
    // stop, and the count staying at 1 after the stop shows that the later press did not reach the
    // snap block.
    EXPECT_TRUE(keys.volumeKeyPressed(true));
    EXPECT_EQ(pictures, 1);
    live->stopVideoController();
    EXPECT_FALSE(keys.volumeKeyPressed(true));
    EXPECT_EQ(pictures, 1);
}

TEST_F(CameraTest, ViewPointsMapToDevicePointsOfInterest) {
    // No frame yet: the display frame and the picture are taken to match.
    struct Case {
        media::Point view;
        double zoom;
        media::Point device;
    };
    // The expected values fit device x = y / 48 and device y = 1 - x / 64 on the 64x48 view. At
    // zoom 2 the middle half is visible, so the view's corner lies a quarter of the way in on both
    // axes, giving 0.25 and 1 - 0.25 = 0.75.
    const Case cases[] = {
        {{32, 24}, 1, {0.5, 0.5}},  // the centre
        {{0, 0}, 1, {0, 1}},        // top left: the view's axes turned
        {{32, 24}, 2, {0.5, 0.5}},  // zoom about the centre keeps the centre
        {{0, 0}, 2, {0.25, 0.75}},
    };
    live->enableZoom();
    for (const auto& c : cases) {
        live->handlePinch(c.zoom, true);
        const media::Point d = live->focus().viewPointToDevicePointOfInterest(c.view);
        EXPECT_NEAR(d.x, c.device.x, 1e-9) << c.view.x << "," << c.view.y << " zoom " << c.zoom;
        EXPECT_NEAR(d.y, c.device.y, 1e-9);
        // Zoom carries over from one pinch to the next, so it is cleared to keep each case
        // independent.
        live->resetZoom();
    }
}

TEST_F(CameraTest, PinchZoomStaysWithinLimitsAndNeverSendsNaN) {
    struct Case {
        double stillMax;
        double scale;
        double zoom;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The result is the pinch scale held between 1 and the smaller of 5 and the camera's still
    // limit: 10 against 153 gives 5, and 10 against 3 gives 3. A limit of 0 would pull the upper
    // bound below 1, so 1 wins. NaN compares false with every number, so comparisons alone cannot
    // be relied on to clamp it, and the zoom must stay as it was.
    const Case cases[] = {
        {4, 0.5, 1},    // below 1
        {4, 2, 2},
        {153, 10, 5},   // the view's own limit
        {3, 10, 3},     // the still crop's limit
        {0, 3, 1},      // a camera reporting no crop: no zoom, never 0
        {4, nan, 1},    // ignored
    };
    for (const auto& c : cases) {
        auto options = tinyCamera();
        options.stillMaxScaleAndCropFactor = c.stillMax;
        makeView({0, 0, 64, 48}, options);
        live->enableZoom();
        live->handlePinch(1.0, true);
        live->handlePinch(c.scale, false);
        EXPECT_DOUBLE_EQ(live->cameraZoomScale(), c.zoom) << c.stillMax << " " << c.scale;
        // The preview's zoom and the still's crop factor have to agree, or the saved picture would
        // show a different area than the screen did.
        EXPECT_DOUBLE_EQ(live->scaleAndCropFactor(), c.zoom);
    }
}

TEST_F(CameraTest, TapFocusesAndExposesThenAPanMovesTheExposure) {
    // The indicator is shared, so the test can go on reading the state that the live camera
    // changes.
    auto indicator = std::make_shared<library::HeadlessFocusIndicator>();
    live->setFocusIndicator(indicator);
    live->startVideoController();
    frame();
    live->focus().handleFocusTap({32, 24});
    EXPECT_TRUE(indicator->isPointFocusViewActive());
    EXPECT_EQ(camera->focusMode(), FocusMode::AutoFocus);
    const media::Point device = live->focus().viewPointToDevicePointOfInterest({32, 24});
    EXPECT_EQ(camera->focusPointOfInterest(), (PointOfInterest{device.x, device.y}));
    EXPECT_EQ(camera->exposurePointOfInterest(), (PointOfInterest{device.x, device.y}));
    // A quarter of the view's height upwards at the default rate: 0.025 x 0.25 above the middle.
    live->handleFocusPan({0, -12}, {64, 48});
    // The middle is 0.5 and 12 of 48 points is a quarter, so 0.5 + 0.00625 = 0.50625. If no
    // exposure value was set, the fallback of -1 fails the check without throwing.
    EXPECT_NEAR(live->focus().exposureValue().value_or(-1), 0.50625, 1e-9);
    // The camera receives the normalized value after conversion to its own bias scale, so the
    // expectation goes through the same conversion.
    EXPECT_NEAR(camera->exposureTargetBias(), live->focus().normalizeExposureTargetBias(0.50625), 1e-9);
    EXPECT_TRUE(mainQueue().runUntil([&] { return indicator->pendingDismissDelay == 0.5; }, std::chrono::seconds(10)))
        << "the tap's wait ended";
}

TEST_F(CameraTest, WaitsEndOnceWhateverTheCameraDoes) {
    struct Case {
        bool focusNever;
        bool exposureNever;
        bool tapResult;
    };
    const Case cases[] = {
        {false, false, true},
        {false, true, false},   // exposure never settles: the tap's wait ends after 2 s with NO
        {true, false, false},   // focus never settles: ended by the focus time-out
    };
    for (const auto& c : cases) {
        auto options = tinyCamera();
        options.focusNeverSettles = c.focusNever;
        options.exposureNeverSettles = c.exposureNever;
        makeView({0, 0, 64, 48}, options);
        live->startVideoController();
        frame();
        // Focus is started on the camera directly, so it is still moving when the waits below
        // begin. Without that there would be nothing pending to wait for.
        camera->setFocus(PointOfInterest{0.3, 0.3}, FocusMode::AutoFocus);
        std::vector<bool> tap, snapshot;
        live->focus().waitForPendingFocusAndExposure([&](bool ok) { tap.push_back(ok); });
        live->focus().waitForFocus([&](bool ok) { snapshot.push_back(ok); });  // deferred behind the tap's wait
        EXPECT_TRUE(tap.empty());
        EXPECT_TRUE(snapshot.empty());
        // The limit of 15 seconds covers both time-outs and is reached only if a wait fails to
        // end. The pump that follows gives a wrongly repeated callback the chance to arrive before
        // the sizes are checked.
        mainQueue().runUntil([&] { return !tap.empty() && !snapshot.empty(); }, std::chrono::seconds(15));
        pumpMainQueue();
        ASSERT_EQ(tap.size(), 1u) << c.focusNever << c.exposureNever;
        EXPECT_EQ(tap[0], c.tapResult);
        ASSERT_EQ(snapshot.size(), 1u) << "the snapshot waiting behind it runs";
        // The snapshot's wait reports true in all three cases, even where the tap's wait ended
        // with false, so a picture is not lost because focus or exposure failed to settle.
        EXPECT_TRUE(snapshot[0]);
    }
}

TEST_F(CameraTest, OverlappingWaitsEachEndOnceAndGiveTouchDeliveryBack) {
    enum class Wait { Snapshot, Tap };
    struct Case {
        const char* name;
        Wait first, second;
    };
    const Case cases[] = {
        {"a second snapshot during a snapshot's wait", Wait::Snapshot, Wait::Snapshot},
        {"a tap during a snapshot's wait", Wait::Snapshot, Wait::Tap},
        {"a second tap during a tap's wait", Wait::Tap, Wait::Tap},
        {"a snapshot during a tap's wait", Wait::Tap, Wait::Snapshot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = tinyCamera();
        options.focusSettleSeconds = 0.15;  // the second wait arrives while focus still moves
        makeView({0, 0, 64, 48}, options);
        live->startVideoController();
        frame();
        std::vector<bool> first, second;
        // Focus and exposure are both restarted before each wait, so the second wait also finds
        // the camera busy. The callbacks refer to the caller's vectors, which live until the end
        // of the iteration.
        auto start = [&](Wait kind, std::vector<bool>& ends) {
            camera->setFocus(PointOfInterest{0.3, 0.3}, FocusMode::AutoFocus);
            camera->setExposure(PointOfInterest{0.3, 0.3}, ExposureMode::AutoExpose);
            if (kind == Wait::Snapshot)
                live->focus().waitForFocus([&ends](bool ok) { ends.push_back(ok); });
            else
                live->focus().waitForPendingFocusAndExposure([&ends](bool ok) { ends.push_back(ok); });
        };
        start(c.first, first);
        // Lets the first wait's queued work run before the second request arrives, so the two
        // really overlap and are not merely queued together.
        pumpMainQueue();
        start(c.second, second);
        mainQueue().runUntil([&] { return !first.empty() && !second.empty(); }, std::chrono::seconds(10));
        pumpMainQueue();
        EXPECT_EQ(first.size(), 1u);
        EXPECT_EQ(second.size(), 1u);
        // Ignoring touches is state of the whole application, so overlapping waits have to balance
        // what they switch on and off. One unmatched start would leave the interface dead to
        // input, and would also spoil the next case.
        EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    }
}

TEST_F(CameraTest, ASnapshotWaitingWhenTheCameraGoesGivesTouchDeliveryBack) {
    focusThatNeverSettles();
    int snapped = 0;
    live->captureSnap({}, [&](const media::ImageRef&, const media::Metadata&) { ++snapped; }, {});
    // Touch delivery is suspended as soon as the snapshot begins to wait, which the test has to
    // confirm before teardown. Otherwise the later check for its return would prove nothing.
    EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    // Destroys the camera in the middle of the wait, in the same order as TearDown, which can
    // safely reset the empty pointers again. Work still queued must then restore touches without
    // using the destroyed objects or delivering a picture.
    live.reset();
    view.reset();
    EXPECT_TRUE(mainQueue().runUntil([] { return !foundation::ApplicationUtility::isIgnoringInteractionEvents(); },
                                     std::chrono::seconds(10)));
    pumpMainQueue();
    EXPECT_EQ(snapped, 0);
    EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
}

TEST_F(CameraTest, SnapshotWaitForFocusThatNeverSettlesEndsWithTheTimeOut) {
    focusThatNeverSettles();
    int willSnap = 0, snapped = 0, completed = 0;
    // Unlike the teardown case, the camera stays alive here, so the time-out has to lead to a real
    // picture. Each of the three callbacks must run exactly once, although the time-out and the
    // focus wait could both try to finish the snapshot.
    live->captureSnap([&] { ++willSnap; },
                      [&](const media::ImageRef& image, const media::Metadata&) { snapped += image != nullptr; },
                      [&] { ++completed; });
    EXPECT_TRUE(mainQueue().runUntil([&] { return completed > 0; }, std::chrono::seconds(10)));
    pumpMainQueue();
    EXPECT_EQ(willSnap, 1);
    EXPECT_EQ(snapped, 1);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
}

TEST_F(CameraTest, TwoSecondRecordingHasTheFramesAndSoundItWasGiven) {
    // The recorder factory has to be installed before recording begins, so that the engine can
    // create the writer the loop below looks for.
    media::installRealTimeVideoRecorderFactory();
    live->recording().enableVideoCapture(true);
    live->startVideoController();
    EXPECT_TRUE(camera->audioEnabled()) << "video mode turns the microphone on";
    EXPECT_EQ(camera->sessionPreset(), SessionPreset::HD1920x1080);
    EXPECT_FALSE(live->recording().endVideoCapture().has_value()) << "nothing recorded yet";
    frame();
    live->recording().beginVideoCapture();
    EXPECT_TRUE(live->recording().capturingVideo());
    constexpr int kFrames = 60;  // two seconds at the stand-in's 30 frames a second
    for (int i = 0; i < kFrames; ++i) {
        // A camera runs in real time: the next frame comes once the writer can take one.
        mainQueue().runUntil(
            [&] {
                // The recorder belongs to the engine, so it is queried through the renderer and
                // not touched directly from the test. The cast gives null if there is no recorder
                // or it is of another type, and that counts as ready, so the loop goes on without
                // using up the five-second limit.
                return view->renderer().ask([](MoxelGraphicsController& engine) {
                    auto* writer = dynamic_cast<media::HMRealTimeVideoRecorder*>(engine.activeRecorder());
                    return writer == nullptr || writer->readyForAnotherFrame();
                });
            },
            std::chrono::seconds(5));
        frame();
    }
    const auto movie = live->recording().endVideoCapture();
    ASSERT_TRUE(movie.has_value());
    const auto probe = media::test::probeMovie(*movie);
    ASSERT_TRUE(probe.has_value());
    // Video formats with subsampled colour need an even width.
    EXPECT_EQ(probe->width % 2, 0);
    // Every frame drawn, less the few still in the engine's read-back ring when recording ends,
    // at the camera's 30 frames a second.
    EXPECT_GE(probe->videoPackets, kFrames - 6);
    // With 60 frames given, between 54 and 61 packets are accepted.
    EXPECT_LE(probe->videoPackets, kFrames + 1);
    EXPECT_NEAR(probe->frameRate, 30.0, 0.5);
    // Duration follows the packet count and not the nominal two seconds: 60 packets mean 2.0 s and
    // 54 mean 1.8 s. This shows that timestamps come from the camera's rate and not from how long
    // the test took to run.
    EXPECT_NEAR(probe->duration, probe->videoPackets / 30.0, 0.05);
    EXPECT_TRUE(probe->hasAudio);
    EXPECT_GT(probe->sampleRate, 0);
    std::filesystem::remove(*movie);

    // Stopping in video mode keeps the mode; starting again puts the video preset back.
    live->stopVideoController();
    EXPECT_TRUE(live->recording().videoCaptureEnabled());
    EXPECT_FALSE(camera->audioEnabled());
    live->startVideoController();
    EXPECT_TRUE(camera->audioEnabled());
    EXPECT_EQ(camera->sessionPreset(), SessionPreset::HD1920x1080);
}

TEST_F(CameraTest, UnpluggedCameraGivesAnErrorStateNotACrash) {
    std::vector<CaptureErrorKind> errors;
    live->setCameraErrorHandler([&](const CaptureError& error) { errors.push_back(error.kind); });
    live->recording().enableVideoCapture(true);
    live->startVideoController();
    frame();
    live->recording().beginVideoCapture();
    frame();
    camera->simulateDisconnect();
    // Read without pumping the queue, so the error has to be reported before simulateDisconnect()
    // returns, and only once even though a recording was under way.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], CaptureErrorKind::Disconnected);
    EXPECT_TRUE(live->videoController().hasCameraError());
    EXPECT_FALSE(view->isAnimating());
    EXPECT_FALSE(live->recording().capturingVideo()) << "the recording under way was ended";
    EXPECT_FALSE(camera->step());

    // What a screen may still ask ends at once and without a picture.
    int snapped = 0;
    // Here the count goes up for a null image, so 1 means the callback did run and brought no
    // picture. A caller waiting for its result is therefore not left hanging.
    live->snap([&](const media::ImageRef& image, const media::Metadata&) { snapped += image == nullptr; }, nullptr);
    EXPECT_EQ(snapped, 1);
    // These calls have no expectations of their own. They only have to return with the device
    // gone, and the start at the end must not bring the lost camera back to a running state.
    live->swapFrontAndBackFacing();
    live->handlePinch(2.0, true);
    live->focus().handleFocusTap({10, 10});
    live->stopVideoController();
    live->startVideoController();
    EXPECT_FALSE(live->videoController().isRunning());
}
