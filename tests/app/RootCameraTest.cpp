// The root screen's camera button: without a camera it says so; with one the camera screen comes
// over the library, and a still taken and used goes to the edit screen, upright.
#include "app/MoxelAppSettings.h"
#include "app/MoxelViewController.h"
#include "app/OpenedFiles.h"
#include "app/ScreenStack.h"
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

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

// A root screen whose settings, picture folder, index and thumbnails are in a temporary folder,
// never the user's.
struct TemporaryRoot {
    QTemporaryDir dir;
    app::MoxelAppSettings settings{dir.filePath(QStringLiteral("config/settings.json"))};
    std::unique_ptr<app::MoxelViewController> root;
    TemporaryRoot() {
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        root = std::make_unique<app::MoxelViewController>(settings);
        root->resize(400, 700);
        root->accessRequestDelay = 0.05;
        root->picturesFolder = dir.filePath(QStringLiteral("Pictures")).toStdString();
    }
};

TEST(RootCamera, CameraButtonOpensTheCameraAndAUsedStillReachesTheEditScreen) {
    TemporaryRoot t;
    QTemporaryDir& dir = t.dir;
    app::MoxelAppSettings& settings = t.settings;
    app::MoxelViewController& root = *t.root;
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

// The real screens' appearance as the stack runs it: a picture pushed, the camera presented over
// it, the camera dismissed, the picture popped. Each line is "screen hook" in the order run.
TEST(RootCamera, TheStackRunsTheScreensAppearanceInOneOrder) {
    TemporaryRoot t;
    app::MoxelViewController& root = *t.root;
    root.cameraSourceProvider = [] { return std::make_shared<library::PatternCameraSource>(); };
    root.pictureScreen()->setObjectName(QStringLiteral("picture"));
    root.show();
    std::vector<std::string> log;
    QObject::connect(root.screenStack(), &app::ScreenStack::hookRan, [&](ui::Screen* screen, ui::Screen::Phase phase) {
        static const char* const kHooks[] = {"did disappear", "will appear", "did appear", "will disappear"};
        log.push_back(screen->objectName().toStdString() + " " + kHooks[static_cast<int>(phase)]);
    });
    const auto change = [&](const std::function<void()>& act) {
        log.clear();
        act();
        EXPECT_TRUE(apptest::waitFor([&] { return !root.screenStack()->isTransitioning(); }, 3000));
        std::string text;
        for (const std::string& line : log) text += line + "\n";
        return text;
    };
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    EXPECT_EQ(change([&] { root.openPicture(app::OpenedPicture{app::imageFromQImage(red), nullptr, {}}); }),
              "library will disappear\npicture will appear\nlibrary did disappear\npicture did appear\n")
        << "push";
    EXPECT_EQ(change([&] { root.presentCamera(true); }),
              "picture will disappear\nphotoCameraNavigation will appear\nphotoCamera will appear\n"
              "picture did disappear\nphotoCameraNavigation did appear\nphotoCamera did appear\n")
        << "presentation";
    EXPECT_EQ(change([&] { emit root.cameraScreen()->photoCameraViewController()->dismissRequested(); }),
              "photoCameraNavigation will disappear\nphotoCamera will disappear\npicture will appear\n"
              "photoCameraNavigation did disappear\nphotoCamera did disappear\npicture did appear\n")
        << "dismissal";
    EXPECT_EQ(change([&] { root.popEditScreen(); }),
              "picture will disappear\nlibrary will appear\npicture did disappear\nlibrary did appear\n")
        << "pop";
}

}  // namespace
