// The camera screen over the program's capture source (the stand-in camera, stepped by hand): the
// live picture, the tap's focus and exposure point, the exposure bias and flash reaching the
// camera with the screen's values, a still from a sensor lying on its side handed over upright,
// and the camera going away.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "library/camera/CaptureSourceCamera.h"
#include "library/camera/PhotoCameraViewController.h"
#include "platform/capture/StandInCaptureSource.h"
#include "platform/dispatch/Queue.h"

namespace library {
namespace {

namespace cap = platform::capture;

// One application for the program, never destroyed: Qt's own statics are gone by the time
// static objects are destroyed at exit.
void application() {
    static int argc = 1;
    static char name[] = "capture-camera-test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

struct Rig {
    cap::StandInCaptureSource* standIn = nullptr;
    std::shared_ptr<CaptureSourceCamera> camera;
    std::unique_ptr<PhotoCameraViewController> screen;
    int selected = 0;
    media::ImageRef image;

    explicit Rig(cap::StandInOptions options = defaults()) {
        application();
        auto source = std::make_unique<cap::StandInCaptureSource>(options);
        standIn = source.get();
        camera = std::make_shared<CaptureSourceCamera>(std::move(source));
        screen = std::make_unique<PhotoCameraViewController>();
        screen->resize(375, 667);
        screen->setCameraSource(camera);
        QObject::connect(screen.get(), &library::PhotoCameraViewController::stillSelected, screen.get(),
                         [this](const media::ImageRef& still, const std::shared_ptr<media::Metadata>&) {
                             ++selected;
                             image = still;
                         });
        screen->show();
        screen->viewWillAppear();
    }
    static cap::StandInOptions defaults() {
        cap::StandInOptions options;
        options.paced = false;
        options.microphone = false;
        options.hasFlash = true;
        options.frameSize = cap::PresetSize{64, 48};
        options.stillSize = {320, 240};
        options.sensorOrientation = 3;
        return options;
    }
};

TEST(CaptureSourceCamera, ScreenValuesReachTheCameraAndStillsComeUpright) {
    Rig rig;
    ASSERT_TRUE(rig.standIn->isRunning());
    ASSERT_TRUE(rig.standIn->step());
    EXPECT_FALSE(rig.screen->cameraPreview()->frame().isNull()) << "the live picture shows";
    EXPECT_EQ(rig.screen->cameraPreview()->frame().size(), QSize(48, 64)) << "turned upright";

    // A tap focuses and meters once at the point, then holds.
    rig.screen->handleTap(QPointF(187, 250));
    EXPECT_EQ(rig.standIn->focusMode(), cap::FocusMode::AutoFocus);
    EXPECT_EQ(rig.standIn->exposureMode(), cap::ExposureMode::AutoExpose);
    const QPointF q = rig.screen->focus()->viewPointToDevicePointOfInterest(QPointF(187, 250));
    EXPECT_NEAR(rig.standIn->focusPointOfInterest().x, q.x(), 1e-9);
    EXPECT_NEAR(rig.standIn->focusPointOfInterest().y, q.y(), 1e-9);
    // The drag far up: the camera's largest bias.
    rig.screen->focus()->handlePan(-1e7, true);
    EXPECT_EQ(rig.standIn->exposureTargetBias(), rig.standIn->maxExposureTargetBias());
    // Flash: off, auto, on.
    rig.screen->cameraFlashTouched();
    EXPECT_EQ(rig.standIn->flashMode(), cap::FlashMode::Auto);
    rig.screen->cameraFlashTouched();
    EXPECT_EQ(rig.standIn->flashMode(), cap::FlashMode::On);

    rig.screen->cameraTouched();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.selected == 1; }, 5000));
    ASSERT_TRUE(rig.image);
    EXPECT_EQ(rig.image->imageOrientation(), media::ImageOrientation::Up);
    EXPECT_LT(rig.image->size().width, rig.image->size().height) << "a portrait still from the sensor on its side";
    EXPECT_FALSE(rig.standIn->isRunning());
}

TEST(CaptureSourceCamera, CameraGoingAwayIsTheScreensErrorState) {
    Rig rig;
    rig.standIn->simulateDisconnect();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.screen->cameraFailed(); }, 2000));
    EXPECT_FALSE(rig.screen->views().cameraButton()->isEnabled());
    EXPECT_TRUE(rig.screen->views().dismissButton()->isEnabled());
    rig.screen->cameraTouched();
    // Whatever the touch queued has run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    while (platform::dispatch::mainQueue().runPending() > 0) {
    }
    EXPECT_EQ(rig.selected, 0);
}

}  // namespace
}  // namespace library
