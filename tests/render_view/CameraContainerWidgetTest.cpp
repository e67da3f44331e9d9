// The container's camera operations over the stand-in camera: enabling starts the camera and runs
// the completion with the first frame, once; the mode switch, the square mask and disabling.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/capture/StandInCaptureSource.h"
#include "render_view/widgets/GraphicsContentView.h"

using namespace platform::capture;

TEST(CameraContainerWidgetTest, EnablingStartsTheCameraAndCompletesWithTheFirstFrame) {
    static int argc = 1;
    static char name[] = "camera-container-test";
    static char* argv[] = {name, nullptr};
    // Made only if none exists yet and never deleted, so tests sharing the process can go on using
    // it.
    if (!QApplication::instance()) new QApplication(argc, argv);
    render_view::GraphicsContentView container;
    container.resize(80, 60);
    StandInOptions options;
    // The test delivers the frames itself through step(), which fixes when each one arrives.
    options.paced = false;
    options.frameSize = PresetSize{16, 12};
    auto source = std::make_unique<StandInCaptureSource>(options);
    // Taken before the move below: the video controller then owns the source, and this pointer
    // only borrows it.
    auto* camera = source.get();
    auto& view = container.graphicsView()->view();
    container.graphicsView()->liveCamera().setVideoController(std::make_unique<render_view::VideoController>(std::move(source)));
    int started = 0, changed = 0;
    container.cameraChanged = [&] { ++changed; };
    container.animateCameraEnabled(true, [&] { ++started; });
    EXPECT_TRUE(container.cameraEnabled());
    EXPECT_FALSE(container.zoomEnabled()) << "no picture zoom over the camera";
    ASSERT_TRUE(camera->step());
    // Waiting on an empty block lets the renderer finish what the first frame queued, so the
    // second step would reveal a completion that runs again.
    view.renderer().executeBlockAndWaitForCompletion([] {});
    ASSERT_TRUE(camera->step());
    EXPECT_EQ(started, 1) << "the completion runs once, with the first frame";
    container.animateCameraMode(1);
    EXPECT_EQ(container.cameraMode(), 1);
    // Counted from before the enabling, so the 2 covers that and the mode switch.
    EXPECT_EQ(changed, 2);
    container.setSquareAspectRatio(true);
    EXPECT_TRUE(container.squareAspectRatio());
    bool stopped = false;
    container.animateCameraEnabled(false, [&] { stopped = true; });
    // Checked with no frame or wait in between: the completion of disabling must run before the
    // call returns.
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(container.cameraEnabled());
    EXPECT_FALSE(camera->isRunning());
    EXPECT_TRUE(container.zoomEnabled());
}
