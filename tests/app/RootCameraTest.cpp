// The root screen's camera button: without a camera it says so; with one the camera screen comes
// over the library, and a still taken and used goes to the edit screen, upright.
#include "app/MoxelAppSettings.h"
#include "app/MoxelViewController.h"
#include "library/camera/CameraNavigation.h"
#include "library/camera/PatternCameraSource.h"
#include "tests/app/support/AppTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(RootCamera, CameraButtonOpensTheCameraAndAUsedStillReachesTheEditScreen) {
    QTemporaryDir dir;
    app::MoxelAppSettings settings{dir.filePath(QStringLiteral("config/settings.json"))};
    app::MoxelViewController root(settings);
    root.resize(400, 700);
    root.picturesFolder = dir.filePath(QStringLiteral("Pictures")).toStdString();
    root.show();

    // No camera: the alert, and no camera screen.
    root.cameraSourceProvider = [] { return nullptr; };
    root.presentCamera(true);
    EXPECT_FALSE(root.cameraScreen());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w)) w->close();

    library::PatternCameraSource::Options options;
    options.stillSize = QSize(320, 240);
    options.stillOrientation = media::ImageOrientation::Right;
    root.cameraSourceProvider = [options] { return std::make_shared<library::PatternCameraSource>(options); };
    root.presentCamera(true);
    ASSERT_TRUE(root.cameraScreen());
    EXPECT_TRUE(root.cameraScreen()->isVisible());
    library::PhotoCameraViewController* camera = root.cameraScreen()->photoCameraViewController();
    camera->cameraTouched();
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->confirmShowing(); }, 3000));
    EXPECT_FALSE(camera->cameraShowing()) << "the still shows over the preview";
    camera->cameraConfirmTouched();
    EXPECT_FALSE(root.cameraScreen()->isVisible());
    EXPECT_TRUE(root.isEditScreenOnTop());
    EXPECT_EQ(root.pictureScreen()->picture().size(), QSize(320, 240));

    // Closing the camera returns to where it was opened.
    root.popEditScreen();
    root.presentCamera(true);
    EXPECT_TRUE(root.cameraScreen()->isVisible());
    root.cameraScreen()->photoCameraViewController()->cameraDismissTouched();
    EXPECT_FALSE(root.cameraScreen()->isVisible());
    EXPECT_FALSE(root.isEditScreenOnTop());
}

}  // namespace
