// The root screen's camera button: without a camera it says so; with one the camera screen comes
// over the library, and a still taken and used goes to the edit screen, upright.
#include "app/MoxelAppSettings.h"
#include "app/MoxelViewController.h"
#include "app/OpenedFiles.h"
#include "app/ScreenStack.h"
#include "library/camera/CameraNavigation.h"
#include "library/camera/CameraSession.h"
#include "library/screens/PhotoCollectionNavigationController.h"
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
    ASSERT_TRUE(apptest::waitFor([&] { return !root.screenStack()->isTransitioning(); }));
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
    // The edit screen comes over the camera; its Back returns to the camera.
    ASSERT_TRUE(apptest::waitFor([&] { return root.isEditScreenOnTop() && !root.screenStack()->isTransitioning(); }));
    EXPECT_FALSE(root.cameraScreen()->isVisible());
    EXPECT_EQ(root.pictureScreen()->picture().size(), QSize(320, 240));
    root.popEditScreen();
    ASSERT_TRUE(apptest::waitFor([&] { return !root.screenStack()->isTransitioning(); }));
    EXPECT_EQ(root.screenStack()->top(), static_cast<ui::Screen*>(root.cameraScreen()));
    EXPECT_TRUE(root.cameraScreen()->isVisible());
    EXPECT_FALSE(root.isEditScreenOnTop());

    // Closing the camera returns to the library.
    root.cameraScreen()->photoCameraViewController()->cameraDismissTouched();
    ASSERT_TRUE(apptest::waitFor([&] { return !root.screenStack()->isTransitioning(); }));
    EXPECT_FALSE(root.cameraScreen()->isVisible());
    EXPECT_EQ(root.screenStack()->top(), static_cast<ui::Screen*>(root.libraryScreen()));
}

// The camera and the settings spring up from below and slide down again; asked for without
// animation they are there at once. The camera starts with the front camera.
TEST(RootCamera, TheCameraAndTheSettingsComeUpAndGoDownWithTheirBounce) {
    TemporaryRoot t;
    app::MoxelViewController& root = *t.root;
    root.cameraSourceProvider = [] { return std::make_shared<library::PatternCameraSource>(); };
    root.show();
    app::ScreenStack* stack = root.screenStack();
    struct Case {
        const char* what;
        std::function<void(bool)> present;
        std::function<ui::Screen*()> screen;
        std::function<void()> dismiss;
    };
    const Case cases[] = {
        {"camera", [&](bool animated) { root.presentCamera(animated); }, [&] { return root.cameraScreen(); },
         [&] { root.cameraScreen()->photoCameraViewController()->cameraDismissTouched(); }},
        {"settings", [&](bool animated) { root.presentSettings(animated); },
         [&]() -> ui::Screen* { return root.settingsViewController(); },
         [&] { emit root.settingsViewController()->dismissRequested(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.present(true);
        ui::Screen* screen = c.screen();
        ASSERT_TRUE(screen);
        // It starts below and rises to the top.
        EXPECT_TRUE(stack->isTransitioning());
        EXPECT_GT(screen->y(), stack->height() / 2);
        ASSERT_TRUE(apptest::waitFor([&] { return !stack->isTransitioning(); }, 3000));
        EXPECT_EQ(screen->geometry(), stack->rect());
        EXPECT_TRUE(screen->isVisible());
        // Going, it slides down before it is hidden.
        c.dismiss();
        EXPECT_TRUE(stack->isTransitioning());
        ASSERT_TRUE(apptest::waitFor([&] { return screen->y() > 0; }, 3000));
        EXPECT_TRUE(screen->isVisible());
        ASSERT_TRUE(apptest::waitFor([&] { return !stack->isTransitioning(); }, 3000));
        EXPECT_FALSE(screen->isVisible());
        EXPECT_EQ(stack->top(), static_cast<ui::Screen*>(root.libraryScreen()));
        // Without animation: there at once.
        c.present(false);
        EXPECT_FALSE(stack->isTransitioning());
        EXPECT_EQ(stack->top(), screen);
        EXPECT_EQ(screen->geometry(), stack->rect());
        c.dismiss();
        ASSERT_TRUE(apptest::waitFor([&] { return !stack->isTransitioning(); }, 3000));
    }
    library::CameraSession* session = root.cameraScreen()->photoCameraViewController()->session();
    EXPECT_EQ(session->currentDevice(), session->cameraWithPosition(library::CameraPosition::Front));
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
