// The root screen's camera button: without a camera it says so; with one the camera screen comes
// over the library, and a still taken and used goes to the edit screen, upright.
#include "app/MoxelAppSettings.h"
#include "app/MoxelViewController.h"
#include "library/camera/CameraNavigation.h"
#include "library/camera/PatternCameraSource.h"
#include "tests/app/support/AppTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

TEST(RootCamera, CameraButtonOpensTheCameraAndAUsedStillReachesTheEditScreen) {
    QTemporaryDir dir;
    // The library's index and thumbnails go to the temporary folder, never the user's.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    app::MoxelAppSettings settings{dir.filePath(QStringLiteral("config/settings.json"))};
    app::MoxelViewController root(settings);
    root.resize(400, 700);
    root.accessRequestDelay = 0.05;
    root.picturesFolder = dir.filePath(QStringLiteral("Pictures")).toStdString();
    root.show();
    root.start();
    ASSERT_TRUE(apptest::waitFor([&] { return root.splashDidFinish(); }));

    // No camera: the alert, and no camera screen.
    root.cameraSourceProvider = [] { return nullptr; };
    root.presentCamera(true);
    EXPECT_FALSE(root.cameraScreen());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w)) w->close();

    settings.saveOriginal = true;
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
    // With "Save Original" on, the camera's still is kept in the picture folder too.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QDirIterator files(dir.filePath(QStringLiteral("Pictures")), QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext();
    }, 5000)) << "no original was kept";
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
