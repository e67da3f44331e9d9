// The container's camera operations over the stand-in camera: enabling starts the camera and runs
// the completion with the first frame, once; the mode switch, the square mask and disabling; the
// blurred change between modes, the square mask's spring and the permission prompt, on a clock
// that moves only when the test says.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "library/camera/LiveCameraContainer.h"
#include "platform/capture/StandInCaptureSource.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "tests/ui/support/UiTestSupport.cpp"
#include "ui/Animation.h"
#include "ui/ViewUtility.h"

using namespace platform::capture;

namespace {

// An animation begins counting at the frame after it was started.
constexpr double kFrame = 1 / 60.0;

// Builds an unpaced source without a microphone, so no frame comes by itself and each test pushes
// its own with step(). The 16 by 12 frame keeps the 4:3 shape while giving the renderer little to
// do.
std::unique_ptr<StandInCaptureSource> standIn() {
    StandInOptions options;
    options.paced = false;
    options.microphone = false;
    options.frameSize = PresetSize{16, 12};
    return std::make_unique<StandInCaptureSource>(options);
}

// The container at the size, shown, its camera over the stand-in camera (which the camera then
// owns).
StandInCaptureSource* showWithStandIn(render_view::GraphicsContentView& container, library::LiveCameraContainer& live,
                                      int width, int height) {
    container.resize(width, height);
    container.show();
    auto source = standIn();
    // Taken before the move below, after which `source` is empty. The pointer doesn't own the
    // camera, so it is good only while the container keeps the controller built here.
    auto* camera = source.get();
    live.liveCamera().setVideoController(std::make_unique<library::VideoController>(std::move(source)));
    return camera;
}

}  // namespace

TEST(CameraContainerWidgetTest, EnablingStartsTheCameraAndCompletesWithTheFirstFrame) {
    uitest::FakeClock clock;
    render_view::GraphicsContentView container;
    library::LiveCameraContainer cameras(container);
    container.resize(80, 60);
    StandInOptions options;
    options.paced = false;
    options.frameSize = PresetSize{16, 12};
    auto source = std::make_unique<StandInCaptureSource>(options);
    auto* camera = source.get();
    auto& view = container.graphicsView()->view();
    // The controller has to be in place before enabling, since enabling starts whatever camera the
    // container then holds.
    cameras.liveCamera().setVideoController(std::make_unique<library::VideoController>(std::move(source)));
    int started = 0, changed = 0;
    // Set before enabling, so the count read further down takes in the enabling as well as the
    // mode change.
    cameras.cameraChanged = [&] { ++changed; };
    cameras.animateCameraEnabled(true, [&] { ++started; });
    EXPECT_TRUE(cameras.cameraEnabled());
    EXPECT_FALSE(container.zoomEnabled()) << "no picture zoom over the camera";
    ASSERT_TRUE(camera->step());
    // An empty block that is waited for serves as a barrier: work queued on the renderer by the
    // first frame is finished before the next frame is pushed.
    view.renderer().executeBlockAndWaitForCompletion([] {});
    // The second frame is what proves "once": a completion left in place after the first frame
    // would run again here and make the count 2.
    ASSERT_TRUE(camera->step());
    EXPECT_EQ(started, 1) << "the completion runs once, with the first frame";
    cameras.animateCameraMode(1);
    // The mode changes only when the blur is full. That takes 0.24 s counted from the first frame,
    // so 0.267 s in whole frames, and 0.3 s is just past it.
    clock.advance(0.3);  // under the blur
    EXPECT_EQ(cameras.cameraMode(), 1);
    EXPECT_EQ(changed, 2);
    cameras.setSquareAspectRatio(true);
    EXPECT_TRUE(cameras.squareAspectRatio());
    // Long enough for the blur that the square change began to come and go (about 0.52 s), so that
    // disabling starts with no transition under way.
    clock.advance(0.6);
    bool stopped = false;
    // The clock doesn't move between this call and the checks, so stopping the camera and running
    // the completion must both happen within the call.
    cameras.animateCameraEnabled(false, [&] { stopped = true; });
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(cameras.cameraEnabled());
    EXPECT_FALSE(camera->isRunning());
    EXPECT_TRUE(container.zoomEnabled());
}

TEST(CameraContainerWidgetTest, TheCameraViewStandsUprightInItsPortraitWrapper) {
    uitest::FakeClock clock;
    render_view::GraphicsContentView container;
    library::LiveCameraContainer cameras(container);
    showWithStandIn(container, cameras, 120, 80);  // a window wider than tall
    cameras.animateCameraEnabled(true);
    render_view::GraphicsViewWidget* view = container.graphicsView();
    // The wrapper exists only while the camera is enabled, so it is looked up after enabling and
    // not used once the camera is disabled.
    auto* wrapper = dynamic_cast<ui::PortraitAlignedView*>(view->parentWidget());
    ASSERT_NE(wrapper, nullptr) << "the render view is held by its portrait wrapper";
    EXPECT_EQ(container.contentView(), wrapper);
    // The view takes its size from the sorted sides of the 120 by 80 window, not from its
    // orientation: 80 wide and 120 high, which is taller than the window itself.
    EXPECT_EQ(view->size(), QSize(80, 120)) << "width the shorter side, height the longer";
    EXPECT_FALSE(view->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the camera";
    cameras.animateCameraEnabled(false);
    EXPECT_EQ(view->parentWidget(), &container) << "the wrapper gives the render view back";
    EXPECT_EQ(container.contentView(), nullptr);
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(CameraContainerWidgetTest, AModeChangeBlursThenRunsThenClears) {
    uitest::FakeClock clock;
    render_view::GraphicsContentView container;
    library::LiveCameraContainer cameras(container);
    StandInCaptureSource* camera = showWithStandIn(container, cameras, 80, 60);
    library::LiveCamera& live = cameras.liveCamera();
    live.setGridSetting(true);
    cameras.animateCameraEnabled(true);
    ASSERT_TRUE(camera->step());
    live.showSupplementaryViews(true);
    ASSERT_TRUE(live.gridShown());

    cameras.animateCameraMode(1);
    // A plain pointer to a view that the container removes when the transition ends. The loop
    // below therefore checks that the container still has a veil before reading through this
    // pointer.
    library::BlurTransitionView* veil = cameras.blurTransitionView();
    ASSERT_NE(veil, nullptr);
    EXPECT_FALSE(live.gridShown()) << "the supplementary views go first";
    EXPECT_EQ(veil->geometry(), container.graphicsView()->rect());
    // The clock moves in whole frames: the blur begins counting a frame after the start; the
    // clearing begins on the frame on which the blur ended.
    const auto curve = ui::TimingCurves::defaultCurve();
    // 0.24 s is 14.4 frames. Counting starts at frame 1, so the blur is due at 15.4 and is seen to
    // end on frame 16, about 0.267 s after the start.
    const double blurEnds = 16 * kFrame;  // the first frame at or after 0.24 s of counting
    // The share of the blur reached while it grows. At frame 6 five frames have counted: 0.083 /
    // 0.24, so the curve is read at about 0.35.
    auto in = [&](double at) { return curve((at - kFrame) / 0.24); };
    // The same curve run backwards from the frame on which the blur ended. At frame 18 two frames
    // have counted, so it is read at about 0.14 and the blur is still strong.
    auto out = [&](double at) { return 1 - curve((at - blurEnds) / 0.24); };
    // Table: time since the start, the blur and the black over it, the mode by then.
    struct Row {
        // `at` is measured from the start of the change, while the clock is moved by differences,
        // so the rows must stay in rising order.
        double at, blur, dim;
        int mode;
    };
    const Row rows[] = {
        {6 * kFrame, in(6 * kFrame), 0.3 * in(6 * kFrame), 0},     // blurring: the block waits
        {12 * kFrame, in(12 * kFrame), 0.3 * in(12 * kFrame), 0},
        {18 * kFrame, out(18 * kFrame), 0.3, 1},                  // blurred: the block has run
        {24 * kFrame, out(24 * kFrame), 0.3, 1},                  // the black stays till the end
    };
    double now = 0;
    for (const Row& row : rows) {
        clock.advance(row.at - now);
        now = row.at;
        ASSERT_NE(cameras.blurTransitionView(), nullptr) << row.at;
        EXPECT_NEAR(veil->blur(), row.blur, 0.03) << row.at;
        // While blurring, the black is 0.3 of the blur, so its tolerance is about 0.3 of the
        // blur's 0.03.
        EXPECT_NEAR(veil->dim(), row.dim, 0.01) << row.at;
        EXPECT_EQ(cameras.cameraMode(), row.mode) << row.at;
        EXPECT_EQ(veil->geometry(), container.graphicsView()->rect()) << "over the render view as it is now";
    }
    // Brings the time to 0.6 s. The clearing ends 0.24 s after frame 16, at about 0.51 s, so the
    // veil is already gone.
    clock.advance(0.2);
    EXPECT_EQ(cameras.blurTransitionView(), nullptr) << "the veil goes once clear";
    EXPECT_FALSE(live.gridShown()) << "the grid is not shown in video mode";

    // The square framing changes under the blur at once.
    cameras.animateCameraMode(0);
    clock.advance(0.6);
    EXPECT_TRUE(live.gridShown()) << "the supplementary views come back";
    // Unlike a mode change, which waits for the full blur, the new framing can be read back before
    // the clock moves, while the veil has only just been put up with no blur.
    cameras.setSquareAspectRatio(true);
    EXPECT_TRUE(cameras.squareAspectRatio()) << "begun immediately";
    EXPECT_NEAR(cameras.blurTransitionView()->blur(), 0.0, 1e-9);
    cameras.animateCameraEnabled(false);
}

// Drives the camera view directly, without a container, so there is no blur and the mask's
// movement is the only animation.
TEST(CameraContainerWidgetTest, TheSquareMaskSpringsToTheCentredSquareAndBack) {
    uitest::FakeClock clock;
    render_view::GraphicsView::Options options;
    options.registerAsAdjustmentTarget = false;
    render_view::GraphicsViewWidget widget(nullptr, options);
    // A 90 by 60 view has a centred square of side 60 with its left edge at (90 - 60) / 2 = 15,
    // the rectangle expected throughout.
    widget.resize(90, 60);
    library::LiveCameraView cameraView(widget);
    library::LiveCamera& live = cameraView.camera();
    live.setVideoController(std::make_unique<library::VideoController>(standIn()));
    EXPECT_FALSE(cameraView.squareMaskRect());

    const ui::SpringCurve spring(0.4, 0.6, 1.0);
    live.setSquareAspectRatio(true);
    ASSERT_TRUE(cameraView.squareMaskRect());
    EXPECT_EQ(*cameraView.squareMaskRect(), QRectF(0, 0, 90, 60)) << "the mask starts over the whole view";
    // Table: time, the share of the way the spring has come (it overshoots on the way).
    double now = 0;
    for (const double at : {0.1, 0.2, 0.3}) {
        clock.advance(at - now);
        now = at;
        // The spring runs for 0.4 s from the first frame on. At 0.1 s that is 0.083 / 0.4, so the
        // spring is read at about 0.21.
        const double p = spring((at - kFrame) / 0.4);
        // Width is 90 - 30p and x is 15p. When p passes 1 the mask is for a while narrower than
        // 60. The width moves twice as fast as x, hence twice the tolerance below.
        const QRectF expected = ui::lerpRect(QRectF(0, 0, 90, 60), QRectF(15, 0, 60, 60), p);
        ASSERT_TRUE(cameraView.squareMaskRect()) << at;
        EXPECT_NEAR(cameraView.squareMaskRect()->width(), expected.width(), 0.8) << at;
        EXPECT_NEAR(cameraView.squareMaskRect()->x(), expected.x(), 0.4) << at;
    }
    EXPECT_GT(spring(0.5), 1.0) << "a damping of 0.6 overshoots";
    // Brings the time to 0.42 s, just past the end at 0.417 s. From there the rectangle must be
    // exact, with nothing of the overshoot left.
    clock.advance(0.12);
    EXPECT_EQ(*cameraView.squareMaskRect(), QRectF(15, 0, 60, 60)) << "landed on the centred square";

    live.setSquareAspectRatio(false);
    clock.advance(0.2);
    ASSERT_TRUE(cameraView.squareMaskRect()) << "the window opens before the mask goes";
    EXPECT_GT(cameraView.squareMaskRect()->width(), 60);
    // 0.45 s in all since the square was turned off, again past the 0.417 s that the spring needs.
    // Only then does the optional become empty.
    clock.advance(0.25);
    EXPECT_FALSE(cameraView.squareMaskRect()) << "gone at the end";

    // Hiding and showing the mask with the camera is at once.
    live.setSquareAspectRatio(true, false);
    // A single frame is enough because the second argument turned the animation off; with the
    // spring the mask would still be near the full view.
    clock.advance(1 / 60.0);
    EXPECT_EQ(*cameraView.squareMaskRect(), QRectF(15, 0, 60, 60));
    // Hiding leaves the square setting itself alone: showing again brings back the same rectangle
    // without setting the square anew.
    live.setSquareAspectRatioHidden(true);
    clock.advance(1 / 60.0);
    EXPECT_FALSE(cameraView.squareMaskRect());
    live.setSquareAspectRatioHidden(false);
    clock.advance(1 / 60.0);
    EXPECT_EQ(*cameraView.squareMaskRect(), QRectF(15, 0, 60, 60));
}

TEST(CameraContainerWidgetTest, WithoutCameraAccessThePromptOpensTheSettings) {
    uitest::FakeClock clock;
    render_view::GraphicsContentView container;
    library::LiveCameraContainer cameras(container);
    StandInCaptureSource* camera = showWithStandIn(container, cameras, 400, 500);
    int access = 2, opened = 0, completed = 0;
    // Reads `access` by reference, so the change to 3 further down takes effect at the next
    // enabling without a new callback.
    cameras.cameraAccess = [&] { return access; };
    cameras.openSettings = [&] { ++opened; };
    cameras.animateCameraEnabled(true, [&] { ++completed; });
    // No frame was pushed and the clock hasn't moved. Without access the completion can't wait for
    // a first frame, so it runs during the call.
    EXPECT_EQ(completed, 1) << "the completion runs once, after the prompt";
    EXPECT_FALSE(camera->isRunning()) << "no camera without access";
    library::CameraAccessButton* prompt = cameras.cameraAccessView();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->size(), QSize(270, 200));
    EXPECT_EQ(prompt->geometry().center(), container.rect().center());
    EXPECT_EQ(prompt->text(), QStringLiteral("To take photos, the app needs permission to access your camera.\n\nTap here "
                                             "to open Settings, then toggle on Camera to enable access."));
    EXPECT_TRUE(container.graphicsView()->isHidden()) << "the prompt takes the camera view's place";
    container.resize(600, 300);
    EXPECT_EQ(prompt->geometry().center(), container.rect().center()) << "kept centred";
    QTest::mouseClick(prompt, Qt::LeftButton, {}, prompt->rect().center());
    EXPECT_EQ(opened, 1);
    prompt->setFocus();
    QTest::keyClick(prompt, Qt::Key_Return);
    EXPECT_EQ(opened, 2) << "Enter presses it too";

    cameras.animateCameraEnabled(false, [&] { ++completed; });
    // The counter is shared with the enabling above, so 2 means one run for each call. Disabling
    // completes even though the camera never ran.
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(cameras.cameraAccessView(), nullptr);
    access = 3;
    cameras.animateCameraEnabled(true);
    EXPECT_EQ(cameras.cameraAccessView(), nullptr) << "with access, no prompt";
    // Running is checked right after enabling, before a frame is pushed: the start itself doesn't
    // wait for one.
    EXPECT_TRUE(camera->isRunning());
    cameras.animateCameraEnabled(false);
}
