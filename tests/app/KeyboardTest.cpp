// The app from the keyboard alone (QTest key events sent to the focused widget, as a keyboard
// sends them): a photograph opened from the library's grid, an animation and a look picked on the
// pickers' strips, and a still saved through the share choosers; Esc closing each screen as its
// Back, Cancel or Done does; every Tab stop of the library marked; the window's Quit and Close keys.
#include "app/EditPickers.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/SettingsViewController.h"
#include "app/ShareScreens.h"
#include "app/WindowFrame.h"
#include "app/screens/CropViewController.h"
#include "library/camera/CameraNavigation.h"
#include "library/camera/PatternCameraSource.h"
#include "library/camera/PhotoCameraViewController.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "library/screens/PhotoCollectionView.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "media/ShareController.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentStyle.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/app/support/EditScreenStage.h"
#include "ui/ButtonView.h"
#include "ui/KeyboardControls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

namespace fs = std::filesystem;

struct Fixture : apptest::EditScreenStage {
    Fixture()
        : EditScreenStage(QSize(480, 640), [](const QTemporaryDir& dir) {
              qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
              qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
          }) {
        // One photograph in the picture folder: just wider than a thumbnail and short, so that it
        // draws quickly.
        const QString pictures = dir.filePath(QStringLiteral("Pictures"));
        QDir().mkpath(pictures);
        QImage image(300, 60, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, 60);
        sky.setColorAt(0, QColor(150, 200, 240));
        sky.setColorAt(1, QColor(40, 70, 120));
        p.fillRect(image.rect(), sky);
        p.setBrush(QColor(40, 30, 20));
        p.drawEllipse(QPointF(100, 33), 60, 15);
        p.end();
        image.save(pictures + QStringLiteral("/photo.png"));

        app::installWindowKeys(*root);
        root->show();
        QApplication::setActiveWindow(root.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }

    // The library up with the photograph in its grid.
    void startLibrary() {
        root->start();
        ASSERT_TRUE(apptest::waitFor([&] { return root->splashDidFinish(); }));
        ASSERT_TRUE(root->libraryScreen()->photoCollectionView());
        ASSERT_TRUE(apptest::waitFor([&] { return grid()->itemModel()->rowCount() == 1; }));
    }
    library::PhotoCollectionView* grid() const { return root->libraryScreen()->photoCollectionView(); }

    // A key pressed on the keyboard: to the widget with the focus, else to the window.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        ASSERT_TRUE(target);
        QTest::keyClick(target, key, modifiers);
    }
    // Tab until `target` has the focus (at most one round of a screen's controls).
    static testing::AssertionResult tabTo(const QWidget* target, int limit = 40) {
        QStringList stops;
        for (int i = 0; i < limit; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (focus == target) return testing::AssertionSuccess();
            stops << (focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') + focus->objectName()
                            : QStringLiteral("none"));
            press(Qt::Key_Tab);
            QApplication::processEvents();
        }
        if (QApplication::focusWidget() == target) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the Tab stops: " << stops.join(QStringLiteral(", ")).toStdString();
    }
    void waitForTheBoil() {
        edit->images().waitForImageLoading();
        ASSERT_TRUE(apptest::waitFor(
            [&] {
                ui::AnimatedImageView* output = edit->graphicsView()->graphicsView()->outputWidget();
                return output && output->isAnimating();
            },
            60000))
            << "the picture was never drawn";
    }
};

TEST(Keyboard, APhotoOpenedALookPickedAndAStillSavedWithTheKeyboardAlone) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());

    // The grid: Tab reaches it with its first cell current; Enter opens that photograph.
    QAbstractItemView* cells = f.grid()->collectionView();
    ASSERT_TRUE(Fixture::tabTo(cells)) << "Tab never reaches the grid";
    EXPECT_EQ(cells->currentIndex().row(), 0);
    Fixture::press(Qt::Key_Return);
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    ASSERT_NO_FATAL_FAILURE(f.waitForTheBoil());

    // The animation strip (open with the screen): Left to "Off", Enter picks it.
    app::EditPicker* animationPicker = f.edit->animationStyleViewController();
    ASSERT_EQ(f.edit->shownViewController(), animationPicker);
    const int animationBefore = animationPicker->selectedIndex();
    ASSERT_GE(animationBefore, 1);
    ASSERT_TRUE(Fixture::tabTo(animationPicker->collectionView())) << "Tab never reaches the animation strip";
    for (int i = 0; i < animationBefore; ++i) Fixture::press(Qt::Key_Left);
    Fixture::press(Qt::Key_Left);  // at the first entry already: stays there
    Fixture::press(Qt::Key_Return);
    EXPECT_EQ(animationPicker->selectedIndex(), 0);
    ASSERT_TRUE(apptest::waitFor([&] { return !f.animations().squiggleHasAnimation(); }, 5000));

    // The style button opens the style strip; Right twice and Space picks that look.
    ASSERT_TRUE(Fixture::tabTo(f.edit->styleButtonView())) << "Tab never reaches the style button";
    Fixture::press(Qt::Key_Return);
    app::EditPicker* stylePicker = f.edit->styleViewController();
    ASSERT_TRUE(apptest::waitFor([&] { return f.edit->shownViewController() == stylePicker; }));
    const int styleBefore = stylePicker->selectedIndex();
    ASSERT_TRUE(Fixture::tabTo(stylePicker->collectionView())) << "Tab never reaches the style strip";
    Fixture::press(Qt::Key_Right);
    Fixture::press(Qt::Key_Right);
    Fixture::press(Qt::Key_Space);
    EXPECT_EQ(stylePicker->selectedIndex(), styleBefore + 2);
    EXPECT_TRUE(apptest::waitFor([&] { return f.styles().style() == f.styles().styles()[styleBefore + 2].get(); }, 5000));

    // Share (once the look is drawn), then Share again (a still: no animation), then the sheet's
    // Save to Folder.
    ASSERT_TRUE(apptest::waitFor([&] { return f.edit->shareButton()->isEnabled(); }, 60000));
    ASSERT_TRUE(Fixture::tabTo(f.edit->shareButton())) << "Tab never reaches Share";
    Fixture::press(Qt::Key_Return);
    ASSERT_TRUE(apptest::waitFor([&] { return f.edit->shareFlow().shareDestinationsViewController() != nullptr; }));
    app::ButtonShareViewController* destinations = f.edit->shareFlow().shareDestinationsViewController();
    ASSERT_TRUE(Fixture::tabTo(destinations->button(app::ButtonShareViewController::Share)));
    Fixture::press(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(apptest::waitFor([&] { return f.edit->shareFlow().shareSheet() != nullptr; }));
    app::ShareSheet* sheet = f.edit->shareFlow().shareSheet();
    ASSERT_TRUE(apptest::waitFor([&] { return sheet->ready(); }, 60000));
    ASSERT_TRUE(Fixture::tabTo(sheet->entry(media::kShareActivitySaveToFolder)));
    Fixture::press(Qt::Key_Return);
    EXPECT_TRUE(apptest::waitFor([&] { return f.edit->shareFlow().completedShares() == 1; }));
    int stills = 0;
    for (const auto& entry : fs::directory_iterator(f.chosenFolder)) {
        const QImage saved(QString::fromStdString(entry.path().string()));
        if (saved.size() == QSize(300, 60)) ++stills;
    }
    EXPECT_EQ(stills, 1) << "the still was not saved at the photograph's size";
}

TEST(Keyboard, TheExamplesRowOpensTheExampleTheArrowsReached) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());
    library::PhotoCollectionViewHeader* header = f.grid()->header();
    ASSERT_TRUE(header);
    QString opened;
    f.root->examplePresetBlock = [&opened](const QString& name) { opened = name; };
    ASSERT_TRUE(Fixture::tabTo(header->scrollView()));
    Fixture::press(Qt::Key_Left);  // at the first example already: stays there
    Fixture::press(Qt::Key_Right);
    Fixture::press(Qt::Key_Return);
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    const QString second = header->images()[header->imageViews()[1]->property("tag").toInt() - 1];
    EXPECT_TRUE(second.startsWith(opened)) << opened.toStdString() << " opened, not " << second.toStdString();
}

TEST(Keyboard, EscDoesWhatEachScreensBackCancelOrDoneDoes) {
    struct Case {
        const char* screen;
        std::function<void(Fixture&)> bringUp;
        std::function<bool(Fixture&)> isUp;
    };
    auto editScreen = [](Fixture& f) {
        f.root->openPicture(app::OpenedPicture{app::imageFromQImage(QImage(300, 60, QImage::Format_RGB32)), {}, {}});
    };
    const Case cases[] = {
        {"the album list", [](Fixture& f) { f.root->libraryScreen()->titleViewTapped(); },
         [](Fixture& f) { return f.root->libraryScreen()->photoGroupCollectionViewShown(); }},
        {"the settings", [](Fixture& f) { f.root->presentSettings(true); },
         [](Fixture& f) { return f.root->settingsViewController() && f.root->settingsViewController()->isVisible(); }},
        {"the camera",
         [](Fixture& f) {
             f.root->cameraSourceProvider = [] {
                 return std::make_shared<library::PatternCameraSource>(library::PatternCameraSource::Options{});
             };
             f.root->presentCamera(true);
         },
         [](Fixture& f) { return f.root->cameraScreen() && f.root->cameraScreen()->isVisible(); }},
        {"the edit screen", editScreen, [](Fixture& f) { return f.root->isEditScreenOnTop(); }},
        {"the crop screen",
         [editScreen](Fixture& f) {
             editScreen(f);
             f.edit->images().waitForImageLoading();
             f.edit->presentCropViewController();
         },
         [](Fixture& f) { return f.edit->cropScreenShown(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(f.startLibrary());
        c.bringUp(f);
        ASSERT_TRUE(apptest::waitFor([&] { return c.isUp(f) && !f.root->screenStack()->isTransitioning(); }));
        Fixture::press(Qt::Key_Escape);
        EXPECT_TRUE(apptest::waitFor([&] { return !c.isUp(f); })) << "Esc left it up";
        if (std::string(c.screen) == "the crop screen") {
            EXPECT_TRUE(f.edit->cropViewController()->wasCanceled());
            EXPECT_TRUE(f.root->isEditScreenOnTop()) << "cancelling the crop leaves the edit screen";
        }
    }
}

TEST(Keyboard, EveryTabStopOfTheLibraryIsMarked) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());
    QWidget* ring = ui::focusRingOf(f.root.get());
    ASSERT_TRUE(ring);
    QWidget* first = nullptr;
    int stops = 0;
    QStringList names;
    for (int i = 0; i < 30; ++i) {
        Fixture::press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (focus == first) break;
        if (!first) first = focus;
        ++stops;
        names << focus->objectName();
        SCOPED_TRACE(focus->objectName().toStdString() + " (" + focus->metaObject()->className() + ")");
        EXPECT_TRUE(focus->isVisible());
        if (auto* view = qobject_cast<QAbstractItemView*>(focus)) {
            // A grid marks its current cell itself.
            EXPECT_TRUE(view->currentIndex().isValid());
            EXPECT_FALSE(ring->isVisible());
        } else if (auto* mark = focus->findChild<QWidget*>(QStringLiteral("focusMark"))) {
            // The examples' row marks the example the keyboard is on.
            EXPECT_TRUE(mark->isVisible());
            EXPECT_FALSE(ring->isVisible());
        } else {
            ASSERT_TRUE(ring->isVisible()) << "a Tab stop without a mark";
            const QRect around(ring->mapTo(f.root.get(), QPoint(0, 0)), ring->size());
            const QRect control(focus->mapTo(f.root.get(), QPoint(0, 0)), focus->size());
            EXPECT_TRUE(around.contains(control.intersected(f.root->rect())));
        }
    }
    // The title (the album list), Camera, Settings and the grid at least.
    EXPECT_GE(stops, 4);
    for (const char* name : {"titleButton", "camera", "settings", "photoCollection"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name << " is no Tab stop: " << names.join(QLatin1Char(' ')).toStdString();
    // The mouse puts the mark away.
    QTest::mouseClick(f.root->libraryScreen()->navigationBar(), Qt::LeftButton);
    EXPECT_FALSE(ring->isVisible());
}

TEST(Keyboard, TheWindowsQuitAndCloseKeys) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());
    auto* quit = f.root->findChild<QAction*>(QStringLiteral("quit"));
    ASSERT_TRUE(quit);
    QSignalSpy quitting(quit, &QAction::triggered);
    Fixture::press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitting.count(), 1);
    Fixture::press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(apptest::waitFor([&] { return !f.root->isVisible(); }));
}

}  // namespace
