// The live camera in the render view's Qt widget: the square mask and the grid are drawn over the
// picture, and a click focuses and exposes where it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <QApplication>
#include <QImage>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPainter>
#include <QTest>

#include "library/camera/CameraFocusIndicator.h"
#include "library/camera/CameraViews.h"
#include "library/camera/LiveCameraView.h"
#include "platform/capture/StandInCaptureSource.h"
#include "render_view/widgets/GraphicsViewWidget.h"

using namespace platform::capture;

namespace {

struct CameraWidgetTest : ::testing::Test {
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "camera-widget-test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
};

// The live camera on a render view widget of `width` x `height`, fed by a stand-in source that hands
// out frames unpaced (and of `frameSize` where given).
struct CameraOnWidget {
    static render_view::GraphicsView::Options viewOptions() {
        render_view::GraphicsView::Options options;
        options.registerAsAdjustmentTarget = false;
        return options;
    }
    CameraOnWidget(int width, int height, std::optional<PresetSize> frameSize = std::nullopt)
        // The widget is sized before the camera's view is made on it.
        : widget(nullptr, viewOptions()), cameraView((widget.resize(width, height), widget)) {
        StandInOptions camera;
        camera.paced = false;
        if (frameSize) camera.frameSize = *frameSize;
        auto source = std::make_unique<StandInCaptureSource>(camera);
        stand = source.get();
        view().setVideoController(std::make_unique<library::VideoController>(std::move(source)));
    }
    library::LiveCamera& view() { return cameraView.camera(); }

    render_view::GraphicsViewWidget widget;
    library::LiveCameraView cameraView;
    StandInCaptureSource* stand = nullptr;
};

}  // namespace

TEST_F(CameraWidgetTest, SquareMaskAndGridAreDrawnOverThePicture) {
    CameraOnWidget camera(90, 60);
    auto& view = camera.view();
    view.setSquareAspectRatio(true);
    view.setGridSetting(true);
    view.showGridView(true);

    QImage picture(90, 60, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 40, 40));
    QPainter painter(&picture);
    library::paintCameraOverlays(painter, view, QRectF(0, 0, 90, 60));
    painter.end();
    EXPECT_EQ(picture.pixelColor(5, 30), QColor(Qt::black)) << "outside the centred square";
    EXPECT_EQ(picture.pixelColor(84, 30), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(25, 10), QColor(200, 40, 40)) << "inside, off the grid lines";
    // The camera screen's grid: its first line at 0.328 of the 60-wide square, 34.7 points in.
    const int lineGreen = std::max(picture.pixelColor(34, 5).green(), picture.pixelColor(35, 5).green());
    EXPECT_GT(lineGreen, 40) << "a grid line lightens the picture";
    EXPECT_EQ(picture.pixelColor(37, 5), QColor(200, 40, 40)) << "beside the line";
}

TEST_F(CameraWidgetTest, ClickFocusesWhereItLands) {
    CameraOnWidget camera(80, 60, PresetSize{16, 12});
    auto& view = camera.view();
    view.startVideoController();
    QTest::mouseClick(&camera.widget, Qt::LeftButton, {}, QPoint(20, 15));
    // The camera screen's indicators show where the click landed.
    library::FocusViewController* indicators = camera.cameraView.focusIndicators();
    ASSERT_NE(indicators, nullptr);
    EXPECT_TRUE(indicators->isPointFocusViewActive());
    EXPECT_EQ(indicators->pointFocusCenter(), QPointF(20, 15));
    EXPECT_EQ(camera.stand->focusMode(), FocusMode::AutoFocus);
    view.stopVideoController();
}

TEST_F(CameraWidgetTest, ATouchpadPinchZoomsTheCameraOnlyWhileItShows) {
    CameraOnWidget camera(80, 60);
    auto& view = camera.view();
    auto pinch = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(40, 30), QPointF(40, 30),
                                  QPointF(40, 30), value, QPointF());
        return QApplication::sendEvent(&camera.widget, &event);
    };
    // Table: the camera showing or not, the zoom after a pinch opening by 50% then 20% more.
    struct Case {
        bool showing;
        double zoom;
    } cases[] = {{true, 1.8}, {false, 1.0}};
    for (const Case& c : cases) {
        if (c.showing) view.startVideoController();
        pinch(Qt::BeginNativeGesture, 0);
        // Taken by the camera while it shows; otherwise the container's to zoom the picture.
        EXPECT_EQ(pinch(Qt::ZoomNativeGesture, 0.5), c.showing) << "showing " << c.showing;
        pinch(Qt::ZoomNativeGesture, 0.2);
        pinch(Qt::EndNativeGesture, 0);
        EXPECT_NEAR(view.cameraZoomScale(), c.zoom, 1e-9) << "showing " << c.showing;
        if (c.showing) view.stopVideoController();
    }
}

TEST_F(CameraWidgetTest, TheSquareMaskCoversTheWidgetAfterItsResize) {
    CameraOnWidget camera(60, 40);
    camera.view().setSquareAspectRatio(true, false);
    camera.widget.resize(120, 60);
    // The mask's spring of no length lands on the centred square of the new size.
    EXPECT_TRUE(QTest::qWaitFor([&] { return camera.cameraView.squareMaskRect() == QRectF(30, 0, 60, 60); }, 10000));
    const QImage shown = camera.widget.grab().toImage();
    EXPECT_EQ(shown.pixelColor(110, 30), QColor(Qt::black)) << "masked out at the new right-hand side";
}
