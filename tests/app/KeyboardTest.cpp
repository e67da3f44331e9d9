// The app from the keyboard alone (QTest key events sent to the focused widget, as a keyboard
// sends them): a photograph opened from the library's grid, an animation and a look picked on the
// pickers' strips, and a still saved through the share choosers; Esc closing each screen as its
// Back, Cancel or Done does; every Tab stop of the library marked; the window's Quit and Close keys.
#include "app/EditPickers.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/SettingsView.h"
#include "app/SettingsViewController.h"
#include "app/ShareScreens.h"
#include "app/WindowFrame.h"
#include "app/screens/CropView.h"
#include "app/screens/CropViewController.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "library/camera/CameraNavigation.h"
#include "library/camera/PatternCameraSource.h"
#include "library/camera/PhotoCameraViewController.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "library/screens/PhotoCollectionView.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "media/ShareController.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentObject.h"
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
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "ui/Alerts.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

namespace fs = std::filesystem;

// The running application on a stage of 480 by 640 pixels, driven by key events. The constructor
// gives the base a callback that sets up the environment, fills the picture folder, then shows and
// activates the window; the start helpers bring a screen up and wait until it can be used. The
// helpers that assert return from themselves alone on a failure, so a test wraps them in
// ASSERT_NO_FATAL_FAILURE to stop there too.
struct Fixture : apptest::EditScreenStage {
    Fixture()
        : EditScreenStage(QSize(480, 640), [](const QTemporaryDir& dir) {
              // Environment variables belong to the whole process, so each Fixture points them
              // anew at its own temporary directory. What one test stores under them is then not
              // found by the next.
              qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
              qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
          }) {
        // One photograph in the picture folder: just wider than a thumbnail and short, so that it
        // draws quickly.
        const QString pictures = dir.filePath(QStringLiteral("Pictures"));
        // The folder has to exist before the save, which writes a file but makes no folders.
        // startLibrary() waits for exactly one row in the grid, so a second picture put here would
        // make that wait run out.
        QDir().mkpath(pictures);
        apptest::skyPhoto().save(pictures + QStringLiteral("/photo.png"));

        app::installWindowKeys(*root);
        root->show();
        // Key events go to the focus widget or the active window, and Qt has neither for a window
        // that is not active. The check is an EXPECT because a constructor can't hold an ASSERT,
        // which returns from the function it stands in.
        QApplication::setActiveWindow(root.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }

    // The library up with the photograph in its grid.
    void startLibrary() {
        // Three stages in order: the splash ends, then the library has its collection view, then
        // the model has listed the one photograph. grid() is dereferenced in the last wait, which
        // is why the view is asserted before it.
        root->start();
        ASSERT_TRUE(apptest::waitFor([&] { return root->splashDidFinish(); }));
        ASSERT_TRUE(root->libraryScreen()->photoCollectionView());
        ASSERT_TRUE(apptest::waitFor([&] { return grid()->itemModel()->rowCount() == 1; }));
    }
    // Usable once startLibrary() has passed, since that is where the collection view is asserted
    // to exist.
    library::PhotoCollectionView* grid() const { return root->libraryScreen()->photoCollectionView(); }
    // The settings up over the library.
    void startSettings() {
        // The settings are presented over a library that is already up, as the test for Esc needs
        // something beneath the screen it closes.
        ASSERT_NO_FATAL_FAILURE(startLibrary());
        root->presentSettings(true);
        // Being visible is not enough: the stack may still be moving the screen into place, and a
        // key pressed meanwhile would meet a screen that is not settled. The null check comes
        // first because the controller is asked for before it is known to exist.
        ASSERT_TRUE(apptest::waitFor([&] {
            return root->settingsViewController() && root->settingsViewController()->isVisible() &&
                   !root->screenStack()->isTransitioning();
        }));
    }

    // A key pressed on the keyboard: to the widget with the focus, else to the window.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The target is looked up anew for each key, so a key that moves the focus or opens an
        // alert sends the next one to the new holder. Nothing is sent to a named widget, which is
        // what makes these tests fail when a control can't be reached from the keyboard.
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        ASSERT_TRUE(target);
        QTest::keyClick(target, key, modifiers);
    }
    // Tab until `target` has the focus (at most one round of a screen's controls).
    static testing::AssertionResult tabTo(const QWidget* target, int limit = 40) {
        // The focus is checked before each Tab, so a target that already has it costs no key at
        // all. With a limit of 2 the order is check, Tab, check, Tab, and then the check after the
        // loop, which sees where the last Tab landed. The class and object name of each widget
        // passed are kept for the failure message.
        QStringList stops;
        for (int i = 0; i < limit; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (focus == target) return testing::AssertionSuccess();
            stops << (focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') + focus->objectName()
                            : QStringLiteral("none"));
            press(Qt::Key_Tab);
            // Lets work that the Tab queued, such as posted events, run before the focus is read
            // again.
            QApplication::processEvents();
        }
        if (QApplication::focusWidget() == target) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the Tab stops: " << stops.join(QStringLiteral(", ")).toStdString();
    }
    void waitForTheBoil() {
        // The source picture has to be loaded before there is anything to draw. Drawing it comes
        // after and may take long on a slow machine, hence the wait of up to a minute.
        edit->document().images().waitForImageLoading();
        ASSERT_TRUE(apptest::waitFor(
            [&] {
                // Fetched again on each poll, as there may be no output widget at first; a pointer
                // taken once before the wait could stay null.
                ui::AnimatedImageView* output = edit->graphicsView()->graphicsView()->outputWidget();
                return output && output->isAnimating();
            },
            60000))
            << "the picture was never drawn";
    }
};

// One path through the whole application with no mouse and no direct setFocus(): the grid, the
// animation strip, the style strip, the share choosers and the folder. Each part starts where the
// one before left the focus, so the order of the parts matters.
TEST(Keyboard, APhotoOpenedALookPickedAndAStillSavedWithTheKeyboardAlone) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());

    // The grid: Tab reaches it with its first cell current; Enter opens that photograph.
    QAbstractItemView* cells = f.grid()->collectionView();
    ASSERT_TRUE(Fixture::tabTo(cells)) << "Tab never reaches the grid";
    // Enter opens the current cell, so the grid must have one as soon as Tab gives it the focus,
    // without an arrow key first.
    EXPECT_EQ(cells->currentIndex().row(), 0);
    Fixture::press(Qt::Key_Return);
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    ASSERT_NO_FATAL_FAILURE(f.waitForTheBoil());

    // The animation strip (open with the screen): Left to "Off", Enter picks it.
    app::EditPicker* animationPicker = f.picker(app::EditChild::Animation);
    ASSERT_NE(animationPicker, nullptr);
    ASSERT_EQ(f.shownChild(), animationPicker);
    const int animationBefore = animationPicker->selectedIndex();
    // The strip must start away from its first entry, or picking "Off" would change nothing and
    // the checks below would pass without the keys having worked.
    ASSERT_GE(animationBefore, 1);
    ASSERT_TRUE(Fixture::tabTo(animationPicker->collectionView())) << "Tab never reaches the animation strip";
    // One Left for each entry between the current one and the first: from index 2 two presses
    // reach 0, and the extra press after the loop must leave it at 0 instead of wrapping round to
    // the end.
    for (int i = 0; i < animationBefore; ++i) Fixture::press(Qt::Key_Left);
    Fixture::press(Qt::Key_Left);  // at the first entry already: stays there
    Fixture::press(Qt::Key_Return);
    EXPECT_EQ(animationPicker->selectedIndex(), 0);
    // The strip's own index is checked right after the key, but the animation setting is polled
    // for up to five seconds: the test does not ask that the change reach it inside the key event.
    ASSERT_TRUE(apptest::waitFor([&] { return !f.animations().squiggleHasAnimation(); }, 5000));

    // The style button opens the style strip; Right twice and Space picks that look.
    ASSERT_TRUE(Fixture::tabTo(f.edit->styleButtonView())) << "Tab never reaches the style button";
    // The strip is not in view until its button is pressed, so its collection view can take the
    // focus only after the wait below has seen it as the shown child.
    Fixture::press(Qt::Key_Return);
    app::EditPicker* stylePicker = f.edit->styleViewController();
    ASSERT_TRUE(apptest::waitFor([&] { return f.shownChild() == stylePicker; }));
    // Read before the arrows so that the expected look is relative to whatever the screen starts
    // with. From index 0 the two Rights lead to 2; the styles list needs two more entries after
    // the starting one.
    const int styleBefore = stylePicker->selectedIndex();
    ASSERT_TRUE(Fixture::tabTo(stylePicker->collectionView())) << "Tab never reaches the style strip";
    Fixture::press(Qt::Key_Right);
    Fixture::press(Qt::Key_Right);
    Fixture::press(Qt::Key_Space);
    EXPECT_EQ(stylePicker->selectedIndex(), styleBefore + 2);
    // Compares pointers, so the adjustment must hold the very object from the list and not an
    // equal copy.
    EXPECT_TRUE(apptest::waitFor([&] { return f.styles().style() == f.styles().styles()[styleBefore + 2].get(); }, 5000));

    // Share (once the look is drawn), then Share again (a still: no animation), then the sheet's
    // Save to Folder.
    // Share is disabled while a sequence is built, and the new look's sequence may begin after
    // Share was enabled for the one before: Tab is tried until it lands on an enabled Share.
    ASSERT_TRUE(apptest::waitFor(
        [&] { return f.edit->shareButton()->isEnabled() && Fixture::tabTo(f.edit->shareButton()); }, 60000))
        << "Tab never reaches Share";
    // The focus is on an enabled Share at this point, because the wait above ends only when the
    // button was enabled and Tab landed on it.
    Fixture::press(Qt::Key_Return);
    ASSERT_TRUE(apptest::waitFor([&] { return f.edit->shareFlow().shareDestinationsViewController() != nullptr; }));
    app::ButtonShareViewController* destinations = f.edit->shareFlow().shareDestinationsViewController();
    ASSERT_TRUE(Fixture::tabTo(destinations->button(app::ShareDestination::Share)));
    // The Enter of the number pad is a key code of its own in Qt, apart from Key_Return, and
    // arrives with the keypad modifier. Using it here checks that a button answers to both.
    Fixture::press(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(apptest::waitFor([&] { return f.edit->shareFlow().shareSheet() != nullptr; }));
    app::ShareSheet* sheet = f.edit->shareFlow().shareSheet();
    // The sheet exists before it can share, since what it offers has to be made first; its entries
    // are tried after it says it is ready.
    ASSERT_TRUE(apptest::waitFor([&] { return sheet->ready(); }, 60000));
    ASSERT_TRUE(Fixture::tabTo(sheet->entry(media::kShareActivitySaveToFolder)));
    Fixture::press(Qt::Key_Return);
    EXPECT_TRUE(apptest::waitFor([&] { return f.edit->shareFlow().completedShares() == 1; }));
    // Counts the files of the photograph's size, 300 by 60. A file that Qt can't read as an image
    // loads as a null image with an empty size and is not counted. The count must be exactly 1, so
    // a still saved twice fails as well as one saved small.
    int stills = 0;
    for (const auto& entry : fs::directory_iterator(f.chosenFolder)) {
        const QImage saved(QString::fromStdString(entry.path().string()));
        if (saved.size() == QSize(300, 60)) ++stills;
    }
    EXPECT_EQ(stills, 1) << "the still was not saved at the photograph's size";
}

// The row of examples is a single Tab stop, and the arrows move a mark within it. Left at the
// start must not wrap, so Left then Right ends on the second example, and Enter opens that one.
TEST(Keyboard, TheExamplesRowOpensTheExampleTheArrowsReached) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());
    library::PhotoCollectionViewHeader* header = f.grid()->header();
    ASSERT_TRUE(header);
    QString opened;
    // Records the name the window was asked to open. It is set before any key is pressed, so the
    // opening can't happen unseen.
    f.root->examplePresetBlock = [&opened](const QString& name) { opened = name; };
    ASSERT_TRUE(Fixture::tabTo(header->scrollView()));
    Fixture::press(Qt::Key_Left);  // at the first example already: stays there
    Fixture::press(Qt::Key_Right);
    Fixture::press(Qt::Key_Return);
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    // The tag of an image view counts from 1, so a view tagged 2 shows images()[1]. Going through
    // the view at position 1 finds what the row really shows second, whatever order the list of
    // names has.
    const QString second = header->images()[header->imageViews()[1]->property("tag").toInt() - 1];
    EXPECT_TRUE(second.startsWith(opened)) << opened.toStdString() << " opened, not " << second.toStdString();
}

// Runs the same steps for five screens: bring it up over the library, wait until it has settled,
// press Esc once, wait until it is gone. Each case has a Fixture of its own, so no screen or
// setting is left from the one before.
TEST(Keyboard, EscDoesWhatEachScreensBackCancelOrDoneDoes) {
    // bringUp starts the screen and may return before it is shown; isUp is then polled, first
    // until it holds and after Esc until it no longer does. A new case must therefore be able to
    // answer isUp while its screen does not exist yet.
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
             // The provider has to be in place before presentCamera() asks for a source. The
             // pattern source stands in for a device, so the case also runs on a machine without a
             // camera.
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
             // The crop screen works on the loaded picture, so loading is finished before it is
             // presented.
             f.edit->document().images().waitForImageLoading();
             f.edit->presentCropViewController();
         },
         [](Fixture& f) { return f.cropShown(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(f.startLibrary());
        c.bringUp(f);
        // Both conditions have to hold in the same poll. Esc sent during the transition would test
        // what the stack does with keys while it moves, not what the screen does.
        ASSERT_TRUE(apptest::waitFor([&] { return c.isUp(f) && !f.root->screenStack()->isTransitioning(); }));
        Fixture::press(Qt::Key_Escape);
        EXPECT_TRUE(apptest::waitFor([&] { return !c.isUp(f); })) << "Esc left it up";
        // The name is made a std::string because comparing two C strings with == would compare
        // their addresses.
        if (std::string(c.screen) == "the crop screen") {
            // Being gone would also be true of a crop that was accepted; the flag tells that Esc
            // took the way of Cancel. The edit screen must still be on top, so one Esc closes one
            // screen.
            EXPECT_TRUE(f.edit->cropViewController()->wasCanceled());
            EXPECT_TRUE(f.root->isEditScreenOnTop()) << "cancelling the crop leaves the edit screen";
        }
    }
}

// Tab walks the edit screen's three round buttons in the order the row shows them, left to right.
TEST(Keyboard, TabWalksTheEditButtonsAlongTheRow) {
    // The buttons are collected from the table of child screens and then sorted by where they
    // stand. The expected order thus comes from the layout, and moving a button in the row without
    // changing its Tab order fails here.
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());
    f.root->openPicture(
        app::OpenedPicture{app::imageFromQImage(QImage(300, 60, QImage::Format_RGB32)), {}, {}});
    ASSERT_TRUE(apptest::waitFor(
        [&] { return f.root->isEditScreenOnTop() && !f.root->screenStack()->isTransitioning(); }));
    std::vector<QWidget*> row;
    for (const app::EditChildRow& entry : app::kEditChildRows) row.push_back(f.button(entry.child));
    // A hidden widget is skipped by Tab, so the walk begins when all the buttons are shown.
    ASSERT_TRUE(apptest::waitFor(
        [&] { return std::all_of(row.begin(), row.end(), [](QWidget* b) { return b->isVisible(); }); }));
    // x() is measured within a button's parent, so the comparison is right for buttons that share
    // one row widget.
    std::sort(row.begin(), row.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    // Reaching the first button may take several Tabs; from there on, one Tab must lead to the
    // next button with no other stop between them.
    ASSERT_TRUE(Fixture::tabTo(row[0]));
    for (std::size_t i = 1; i < row.size(); ++i) {
        Fixture::press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), row[i])
            << "the Tab after the button " << i - 1 << " of the row";
    }
}

// The camera from the keyboard: Enter on the shutter takes a still; Esc on its Retake/Use step goes
// back to the live picture as Retake does (the close button is out of view there); Esc on the
// live picture closes the camera.
TEST(Keyboard, EscOnTheCamerasConfirmStepRetakesAndOnTheLivePictureClosesIt) {
    // Two stills are taken and given up before the camera is closed. The second round shows that
    // the live picture and the shutter work again after a retake, not just that the confirm step
    // went away.
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());
    f.root->cameraSourceProvider = [] {
        return std::make_shared<library::PatternCameraSource>(library::PatternCameraSource::Options{});
    };
    f.root->presentCamera(true);
    ASSERT_TRUE(apptest::waitFor([&] {
        return f.root->cameraScreen() && f.root->cameraScreen()->isVisible() && !f.root->screenStack()->isTransitioning();
    }));
    library::PhotoCameraViewController* camera = f.root->cameraScreen()->photoCameraViewController();
    // The spy lives across both rounds and its count adds up, so it must be 1 after the first
    // round and 2 after the second. One Esc that asked for two retakes would show as well.
    QSignalSpy retakes(camera, &library::PhotoCameraViewController::retakeRequested);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "still " << round + 1);
        // A disabled button can't take the focus, and Tab would walk past it. The wait covers both
        // the camera's start and its return after a retake.
        ASSERT_TRUE(apptest::waitFor([&] { return camera->views().cameraButton()->isEnabled(); }));
        ASSERT_TRUE(Fixture::tabTo(camera->views().cameraButton())) << "Tab never reaches the shutter";
        Fixture::press(Qt::Key_Return);
        ASSERT_TRUE(apptest::waitFor([&] { return camera->confirmShowing(); })) << "no still was taken";
        EXPECT_FALSE(camera->cameraShowing());
        Fixture::press(Qt::Key_Escape);
        // The two steps exclude each other, so both sides are checked: the confirm step gone and
        // the live picture back. After the shutter the opposite pair held.
        EXPECT_TRUE(apptest::waitFor([&] { return !camera->confirmShowing() && camera->cameraShowing(); }))
            << "Esc left the Retake/Use step up";
        EXPECT_EQ(retakes.count(), round + 1);
        // The same key closes the camera on the live picture. Esc on the confirm step must be used
        // up there and not travel on to the screen.
        EXPECT_TRUE(f.root->cameraScreen()->isVisible()) << "Esc closed the camera instead of retaking";
        EXPECT_FALSE(f.root->isEditScreenOnTop());
    }
    // On the live picture Esc closes the camera.
    ASSERT_TRUE(apptest::waitFor([&] { return camera->views().dismissButton()->isEnabled(); }));
    Fixture::press(Qt::Key_Escape);
    EXPECT_TRUE(apptest::waitFor([&] {
        return !f.root->cameraScreen()->isVisible() && !f.root->screenStack()->isTransitioning();
    })) << "Esc on the live picture left the camera up";
    // Closing must lead back to the library beneath, with no edit screen opened for the stills
    // that were given up. The cast gives both sides of the comparison the same pointer type.
    EXPECT_EQ(f.root->screenStack()->top(), static_cast<ui::Screen*>(f.root->libraryScreen()));
}

// Walks one full round of Tab and asks for exactly one kind of mark at each stop: the current cell
// in an item view, the row's own mark where it has one, or the window's shared focus ring. Where a
// widget marks itself the ring must be hidden, or two marks would show.
TEST(Keyboard, EveryTabStopOfTheLibraryIsMarked) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());
    QWidget* ring = ui::focusRingOf(f.root.get());
    ASSERT_TRUE(ring);
    // The first stop is remembered and the walk ends when Tab comes back to it, before it is
    // counted twice. The limit of 30 ends the loop if the focus never returns there.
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
        // Asked before the search for a mark of its own, because the order of the branches decides
        // which rule a widget is held to.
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
            // The ring and the control have different parents, so both rectangles are mapped into
            // the window before they are compared. The control is cut to the window first: one
            // that starts at 620 and is 40 high in a window of 640 needs the ring around its first
            // 20 pixels only.
            const QRect around(ring->mapTo(f.root.get(), QPoint(0, 0)), ring->size());
            const QRect control(focus->mapTo(f.root.get(), QPoint(0, 0)), focus->size());
            EXPECT_TRUE(around.contains(control.intersected(f.root->rect())));
        }
    }
    // The title (the album list), Camera, Settings and the grid at least.
    EXPECT_GE(stops, 4);
    // A count alone could be met by the wrong widgets, so these four are asked for by object name.
    // Renaming one of them in the library breaks this check.
    for (const char* name : {"titleButton", "camera", "settings", "photoCollection"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name << " is no Tab stop: " << names.join(QLatin1Char(' ')).toStdString();
    // The mouse puts the mark away.
    QTest::mouseClick(f.root->libraryScreen()->navigationBar(), Qt::LeftButton);
    // The ring belongs to the keyboard; a click anywhere, here on the navigation bar, hides it.
    EXPECT_FALSE(ring->isVisible());
}

TEST(Keyboard, TheWindowsQuitAndCloseKeys) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());
    auto* quit = f.root->findChild<QAction*>(QStringLiteral("quit"));
    ASSERT_TRUE(quit);
    // The test watches the action's signal, so it sees the shortcut reach the quit whatever the
    // action goes on to do.
    QSignalSpy quitting(quit, &QAction::triggered);
    Fixture::press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitting.count(), 1);
    // An alert over the window does not hold the quit back.
    QMessageBox* alert = ui::Alerts::showAlert(QStringLiteral("Open Photo"), QStringLiteral("x.jpg is empty"),
                                               QStringLiteral("Dismiss"), {}, {}, f.root.get());
    // Two waits, because a dialog can be the active modal widget before the window system has made
    // it the active window. Until the second holds, the key below could still go to the main
    // window and the check would prove nothing about alerts.
    ASSERT_TRUE(apptest::waitFor([&] { return QApplication::activeModalWidget() == alert; }));
    ASSERT_TRUE(apptest::waitFor([&] { return QApplication::activeWindow() == alert; }));
    Fixture::press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitting.count(), 2);
    EXPECT_TRUE(alert->isVisible()) << "the quit is the application's, the key is not the alert's";
    alert->close();
    // The window is activated by hand, so that the Ctrl+W below is sent to it and does not depend
    // on where the platform puts the activation after a dialog closes.
    f.root->activateWindow();
    ASSERT_TRUE(apptest::waitFor([&] { return QApplication::activeWindow() == f.root.get(); }));
    Fixture::press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(apptest::waitFor([&] { return !f.root->isVisible(); }));
}


// Stacks two alerts and answers them from the top down. Each must go on a single key, and the one
// below must then become active without help from the test.
TEST(Keyboard, WhenAnAlertGoesTheOneUnderItTakesTheKeysAndCtrlQQuits) {
    // Two alerts over the window (a start's, then another's): each that goes leaves the next one
    // the keyboard's, with Enter or Esc alike, and once none is up Ctrl+Q reaches the quit.
    for (Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(answer == Qt::Key_Return ? "Enter" : "Esc");
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(f.startLibrary());
        auto* quit = f.root->findChild<QAction*>(QStringLiteral("quit"));
        ASSERT_TRUE(quit);
        QSignalSpy quitting(quit, &QAction::triggered);
        // Held by QPointer because an answered alert may be deleted. The pointer then turns null,
        // and the waits below take either a null pointer or a hidden box as gone.
        QPointer<QMessageBox> under = ui::Alerts::showAlert(QStringLiteral("Settings"), QStringLiteral("a problem"),
                                                            QStringLiteral("Dismiss"), {}, {}, f.root.get());
        ASSERT_TRUE(apptest::waitFor([&] { return QApplication::activeWindow() == under; }));
        QPointer<QMessageBox> over = ui::Alerts::showAlert(QStringLiteral("Open Photo"), QStringLiteral("x.jpg is empty"),
                                                           QStringLiteral("Dismiss"), {}, {}, f.root.get());
        ASSERT_TRUE(apptest::waitFor([&] { return QApplication::activeWindow() == over; }));
        Fixture::press(answer);
        ASSERT_TRUE(apptest::waitFor([&] { return !over || !over->isVisible(); }));
        // No activateWindow() call comes before this wait, on purpose of the check: the
        // application itself has to hand the keys to the alert left up. Adding one would make the
        // test pass without that.
        ASSERT_TRUE(apptest::waitFor([&] { return QApplication::activeWindow() == under; }))
            << "the alert left up does not take the keys";
        Fixture::press(answer);
        ASSERT_TRUE(apptest::waitFor([&] { return !under || !under->isVisible(); }));
        f.root->activateWindow();
        ASSERT_TRUE(apptest::waitFor([&] { return QApplication::activeWindow() == f.root.get(); }));
        Fixture::press(Qt::Key_Q, Qt::ControlModifier);
        // One Ctrl+Q was pressed, so a count above 1 would mean that answering an alert had
        // triggered the quit too.
        EXPECT_EQ(quitting.count(), 1);
    }
}


// A key held down: its press, the repeats (a release and a press each, marked as repeats) and the
// last release.
void holdKey(QWidget* widget, Qt::Key key, int repeats, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // With 4 repeats the widget gets 5 presses and 5 releases. The first press and the last
    // release are unmarked, and the four pairs between carry the auto-repeat flag, which is how a
    // widget can tell a held key from separate ones. sendEvent() delivers at once, so events on
    // the stack are fine and the order is exact.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    for (int i = 0; i < repeats; ++i) {
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, QString(), true);
        QApplication::sendEvent(widget, &up);
        QKeyEvent down(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(widget, &down);
    }
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

// Drives the wave alone in a small window, with no application around it, and compares its value
// and its begin, change and finish callbacks. Separate key presses are separate swipes, while a
// held key is one swipe with many steps.
TEST(Keyboard, TheArrowKeysSwipeTheWaveAsAFingerDoes) {
    struct Case {
        const char* name;
        double start;
        std::function<void(QWidget*)> keys;
        double expected;
        int swipes;  // begun and finished
    };
    // The cases bind the step to a range. 0.98 plus one step must reach 1, so it is at least 0.02;
    // 0.2 plus five steps must not be cut off at 1, so it is at most 0.16. Outside that range the
    // expected values below have to be worked out again.
    const double step = screens::WaveView::kKeyStep;
    // Holding Right with 4 repeats makes 5 steps, since the first press counts too, but one swipe.
    // Holding Left with 6 repeats from 0.1 makes 7 steps, more than the way to 0, and the value
    // stops at the end and does not wrap.
    const Case cases[] = {
        {"Right three times", 0.5,
         [](QWidget* w) {
             for (int i = 0; i < 3; ++i) QTest::keyClick(w, Qt::Key_Right);
         },
         0.5 + 3 * step, 3},
        {"Up as Right", 0.5, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Up); }, 0.5 + step, 1},
        {"Left and Down back", 0.5,
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_Left);
             QTest::keyClick(w, Qt::Key_Down);
         },
         0.5 - 2 * step, 2},
        {"held Right: one swipe", 0.2, [](QWidget* w) { holdKey(w, Qt::Key_Right, 4); }, 0.2 + 5 * step, 1},
        {"held Left: stops at 0", 0.1, [](QWidget* w) { holdKey(w, Qt::Key_Left, 6); }, 0.0, 1},
        {"Right past 1 stops there", 0.98, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); }, 1.0, 1},
        {"Ctrl+Right is no swipe", 0.5, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier); },
         0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(300, 200);
        // Owned by the window, which deletes it at the end of the round.
        auto* wave = new screens::WaveView(&window);
        wave->setGeometry(20, 50, 260, 100);
        wave->gesturePadding = 10;
        // The start value is set before the callbacks are, so setting it can't be mistaken for a
        // change made by a key.
        wave->setValue(c.start);
        int begun = 0, finished = 0;
        // Lies outside the range 0 to 1, so it can't be taken for a reported value if no report
        // comes.
        double reported = -1;
        wave->valueWillBeginChange = [&](double) { ++begun; };
        wave->valueChanged = [&](double v) { reported = v; };
        wave->valueWillFinishChange = [&](double) { ++finished; };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(wave->focusPolicy() & Qt::TabFocus) << "the wave is no Tab stop";
        wave->setFocus(Qt::TabFocusReason);
        c.keys(wave);
        EXPECT_NEAR(wave->value(), c.expected, 1e-9);
        EXPECT_EQ(begun, c.swipes);
        // A swipe that begins must also finish, even when the value stopped at an end on the way.
        // A missing finish would leave the listener in the middle of a change.
        EXPECT_EQ(finished, c.swipes);
        // With Ctrl held nothing is reported and the value stays at -1, so there is nothing to
        // compare.
        if (c.swipes > 0) {
            EXPECT_NEAR(reported, c.expected, 1e-9);
        }
    }
}

// Takes the same keys through the whole edit screen: the row picks the setting, the arrows move
// the wave, and the matching adjustment has to follow.
TEST(Keyboard, TheWaveScreensArrowsSetAmplitudeFrequencyAndTempo) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());
    f.root->openPicture(app::OpenedPicture{app::imageFromQImage(QImage(300, 60, QImage::Format_RGB32)), {}, {}});
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    ASSERT_NO_FATAL_FAILURE(f.waitForTheBoil());
    ASSERT_TRUE(Fixture::tabTo(f.edit->waveButtonView())) << "Tab never reaches the wave button";
    Fixture::press(Qt::Key_Return);
    screens::WaveViewController* waveScreen = f.edit->waveViewController();
    ASSERT_TRUE(apptest::waitFor([&] { return f.shownChild() == waveScreen; }));
    screens::WaveView* wave = waveScreen->waveView();
    // The cases run in order on one edit screen, so the wave goes from one setting to the next as
    // a user would switch it. The enum's value also serves as the index into the row's buttons.
    struct Case {
        screens::WaveType type;
        Qt::Key key;
        int presses;
    };
    const Case cases[] = {
        {screens::WaveType::Amplitude, Qt::Key_Right, 3},
        {screens::WaveType::Frequency, Qt::Key_Left, 2},
        {screens::WaveType::Tempo, Qt::Key_Up, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The setting is picked on the row from the keyboard too.
        QPushButton* typeButton = waveScreen->waveSelectView()->buttonViews()[static_cast<int>(c.type)];
        ASSERT_TRUE(Fixture::tabTo(typeButton));
        Fixture::press(Qt::Key_Return);
        ASSERT_TRUE(apptest::waitFor([&] { return waveScreen->waveType() == c.type; }));
        auto adjustment = f.edit->changes().waveBinding().adjustmentForWaveType(c.type);
        ASSERT_TRUE(adjustment);
        // One wave shows all three settings in turn. Until it has taken over the value of the
        // newly picked one, the keys would start from the previous setting's value and the
        // expected result would be wrong.
        ASSERT_TRUE(apptest::waitFor([&] { return std::abs(wave->value() - adjustment->value()) < 1e-6; }));
        const double before = adjustment->value();
        ASSERT_TRUE(Fixture::tabTo(wave)) << "Tab never reaches the wave";
        for (int i = 0; i < c.presses; ++i) Fixture::press(c.key);
        const double sign = c.key == Qt::Key_Left ? -1 : 1;
        // The starting value is whatever the document has, so the sum may pass an end and is held
        // to 0 to 1, as the wave does it. From 0.5, two Lefts give 0.5 minus two steps; from 0
        // they give 0.
        const double expected = std::clamp(before + sign * c.presses * screens::WaveView::kKeyStep, 0.0, 1.0);
        EXPECT_NEAR(wave->value(), expected, 1e-6);
        // The wave moves within the key event, but the adjustment may get the value later, so it
        // is polled, for up to 20 seconds.
        EXPECT_TRUE(apptest::waitFor([&] { return std::abs(adjustment->value() - expected) < 1e-6; }, 20000))
            << "the adjustment is at " << adjustment->value() << ", not " << expected;
    }
}

TEST(Keyboard, TheArrowsMoveTheCropAndShiftArrowsResizeIt) {
    // Relative crop rectangles after the keys, on a landscape picture that first is narrowed to
    // half its width (so that it can move sideways).
    struct Case {
        // The checks get the relative crop before and after the keys, in fractions of the picture
        // from 0 to 1 and in the picture's own directions, also when the editor is turned.
        const char* name;
        int rotation;  // quarter turns of the editor
        std::function<void(QWidget*)> keys;
        std::function<void(const QRectF& before, const QRectF& after)> check;
    };
    // Shared by the single press and the held key. The tolerance of 0.01 is 4 pixels across the
    // 400 wide picture and 2 down its height of 200: a change must be larger than that, and an
    // edge that stays must move less.
    const auto narrower = [](const QRectF& b, const QRectF& a) {
        EXPECT_LT(a.width(), b.width() - 0.01);
        EXPECT_NEAR(a.height(), b.height(), 0.01);
        EXPECT_NEAR(a.left(), b.left(), 0.01) << "the left edge stays";
    };
    const Case cases[] = {
        {"Shift+Left: narrower from the right", 0, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier); },
         narrower},
        {"held Shift+Left: one drag, narrower still", 0,
         [](QWidget* w) { holdKey(w, Qt::Key_Left, 3, Qt::ShiftModifier); }, narrower},
        {"Shift+Up: shorter from the bottom", 0, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Up, Qt::ShiftModifier); },
         [](const QRectF& b, const QRectF& a) {
             EXPECT_LT(a.height(), b.height() - 0.01);
             EXPECT_NEAR(a.top(), b.top(), 0.01) << "the top edge stays";
         }},
        {"Shift+Right: wider again", 0, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier); },
         [](const QRectF& b, const QRectF& a) {
             EXPECT_GT(a.width(), b.width() + 0.01);
             EXPECT_NEAR(a.left(), b.left(), 0.01);
         }},
        {"Right: the crop moves right", 0, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Right); },
         [](const QRectF& b, const QRectF& a) {
             EXPECT_GT(a.left(), b.left() + 0.01);
             EXPECT_NEAR(a.width(), b.width(), 1e-6);
         }},
        {"Left at the left edge: stays", 0, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left); },
         [](const QRectF& b, const QRectF& a) { EXPECT_NEAR(a.left(), b.left(), 1e-6); }},
        // A quarter turn: the picture's top is on screen's right, so Shift+Left on screen takes the
        // picture's height from its top and Down moves the crop towards the picture's left.
        {"turned: Shift+Left shortens the picture's height", 1,
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier); },
         [](const QRectF& b, const QRectF& a) {
             EXPECT_LT(a.height(), b.height() - 0.01);
             EXPECT_NEAR(a.width(), b.width(), 0.01);
             EXPECT_NEAR(a.bottom(), b.bottom(), 0.01) << "the picture's bottom stays";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(420, 600);
        auto* crop = new screens::CropView(&window);
        crop->setGeometry(window.rect());
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        crop->setImage(app::imageFromQImage(picture));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The editor's geometry is settled before it is turned and cropped, as both depend on
        // where the picture lies in the view.
        crop->layoutIfNeeded();
        crop->setRotation(c.rotation, false);
        EXPECT_TRUE(crop->focusPolicy() & Qt::TabFocus) << "the crop is no Tab stop";
        crop->setFocus(Qt::TabFocusReason);
        // Half the width leaves room to move right and to grow again, with the left edge at 0 for
        // the case that must stay there. The turned case only resizes and starts from the whole
        // picture.
        if (c.rotation == 0) {
            // Half the width, from the right edge, as a drag of its handle makes it.
            crop->setRelativeImageCropRect(QRectF(0, 0, 0.5, 1));
            // The crop is read just below. An animation still running could give a rectangle on
            // its way, and the keys would then seem to have changed more than they did.
            crop->finishAnimations();
        }
        const QRectF before = crop->relativeCroppedImageRect();
        // Counting starts after the crop was narrowed by the test, so what is counted comes from
        // the keys.
        int changes = 0;
        crop->cropChanged = [&] { ++changes; };
        c.keys(crop);
        crop->finishAnimations();
        const QRectF after = crop->relativeCroppedImageRect();
        SCOPED_TRACE(testing::Message() << "before " << before.x() << "," << before.y() << " " << before.width() << "x"
                                        << before.height() << " after " << after.x() << "," << after.y() << " "
                                        << after.width() << "x" << after.height());
        c.check(before, after);
        // The crop stays on the picture.
        EXPECT_GE(after.left(), -1e-6);
        EXPECT_GE(after.top(), -1e-6);
        EXPECT_LE(after.right(), 1 + 1e-6);
        EXPECT_LE(after.bottom(), 1 + 1e-6);
        // Holds for all the cases, also for Left at the left edge, where the crop stays as it was:
        // a key the editor takes is reported even if nothing moved.
        EXPECT_GE(changes, 1) << "no change reported";
    }
}

// Follows a crop made with the keys out of the editor, through Done and into the controller's
// result. The editor's own handling of the keys is tested above; here it matters that the screen
// hears of the change and keeps it.
TEST(Keyboard, TheCropScreensEditorTakesTheKeysAndDoneKeepsTheirCrop) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startLibrary());
    f.root->openPicture(app::OpenedPicture{app::imageFromQImage(QImage(300, 60, QImage::Format_RGB32)), {}, {}});
    ASSERT_TRUE(apptest::waitFor([&] { return f.root->isEditScreenOnTop(); }));
    f.edit->document().images().waitForImageLoading();
    f.edit->presentCropViewController();
    ASSERT_TRUE(apptest::waitFor([&] { return f.cropShown() && !f.root->screenStack()->isTransitioning(); }));
    screens::CropViewController* crop = f.edit->cropViewController();
    ASSERT_TRUE(Fixture::tabTo(crop->cropView())) << "Tab never reaches the crop editor";
    // Narrower from the right, then moved right over the picture by two steps.
    holdKey(crop->cropView(), Qt::Key_Left, 4, Qt::ShiftModifier);
    EXPECT_TRUE(ui::focusRingOf(f.root.get())->isVisible()) << "the editor in focus is not marked";
    crop->cropView()->finishAnimations();
    // Read after the animation is finished, as the reference for the two moves: they may shift the
    // left edge but must keep this width.
    const QRectF narrowed = crop->cropView()->relativeCroppedImageRect();
    EXPECT_LT(narrowed.width(), 0.99);
    EXPECT_NEAR(narrowed.left(), 0, 1e-6);
    Fixture::press(Qt::Key_Right);
    Fixture::press(Qt::Key_Right);
    const QRectF moved = crop->cropView()->relativeCroppedImageRect();
    EXPECT_GT(moved.left(), 0.001);
    EXPECT_NEAR(moved.width(), narrowed.width(), 1e-6);
    // The button is found by its text among the screen's children, so changing that text needs a
    // change here.
    QPushButton* done = nullptr;
    for (QPushButton* button : crop->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Done")) done = button;
    ASSERT_TRUE(done);
    // Done takes the focus only when enabled, so the wait has to come before the Tabs.
    ASSERT_TRUE(apptest::waitFor([&] { return done->isEnabled(); })) << "the keys' crop left Done disabled";
    ASSERT_TRUE(Fixture::tabTo(done));
    Fixture::press(Qt::Key_Return);
    // The crop screen goes once the cropped picture is in the engine (slow on a busy machine).
    ASSERT_TRUE(apptest::waitFor([&] { return !f.cropShown(); }, 60000));
    EXPECT_FALSE(crop->wasCanceled());
    // The result may differ from the editor's rectangle by 0.01, which is 3 pixels of a picture
    // 300 wide and leaves room for rounding to whole pixels.
    EXPECT_NEAR(crop->relativeCropRect().left(), moved.left(), 0.01);
    EXPECT_NEAR(crop->relativeCropRect().width(), moved.width(), 0.01);
}

// Checks two ways through the list: Tab, which comes round to its start, and Up and Down, which
// stop at the ends.
TEST(Keyboard, EverySettingsRowIsReachedWithTabAndWithUpAndDown) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startSettings());
    app::SettingsViewController* screen = f.root->settingsViewController();
    const QList<QWidget*> rows = screen->settingsView()->focusableRows();
    // "Reset on New Image", "Advanced", "Rate/Review", "Feedback", "More Apps".
    ASSERT_EQ(rows.size(), 5);
    QWidget* ring = ui::focusRingOf(f.root.get());
    ASSERT_TRUE(ring);

    // One round of Tab: the dismiss button and each row, nothing else (not the list itself).
    QList<QWidget*> stops;
    // A full round is six stops, so twelve Tabs are more than enough, and the loop ends at the
    // first widget seen before.
    for (int i = 0; i < 12; ++i) {
        Fixture::press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (stops.contains(focus)) break;
        stops << focus;
        EXPECT_FALSE(qobject_cast<QScrollArea*>(focus)) << "the list is a Tab stop of its own";
        EXPECT_TRUE(ring->isVisible());
    }
    for (QWidget* row : rows) EXPECT_TRUE(stops.contains(row)) << "a row Tab never reaches";
    // All rows were found among the stops, so a total of one more than the rows leaves room for a
    // single other control, the dismiss button.
    EXPECT_EQ(stops.size(), rows.size() + 1);

    // Down and Up walk the rows in order and stop at the ends.
    rows.front()->setFocus(Qt::TabFocusReason);
    struct Step {
        Qt::Key key;
        int row;
    };
    // Starts on row 0. The first Up must stay at 0 and the fifth Down must stay at 4; the Up after
    // it leads to 3, which shows that the extra Down was not remembered.
    const Step steps[] = {{Qt::Key_Up, 0},   {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 3},
                          {Qt::Key_Down, 4}, {Qt::Key_Down, 4}, {Qt::Key_Up, 3},   {Qt::Key_Up, 2}};
    for (const Step& s : steps) {
        Fixture::press(s.key);
        EXPECT_EQ(QApplication::focusWidget(), rows[s.row]) << "after " << (s.key == Qt::Key_Up ? "Up" : "Down")
                                                            << ", not on row " << s.row;
    }
}

// Follows the focus through the settings: rows on the root page, the Advanced page opened from
// one, and back to that row. Values are compared with what they were before each key, so the test
// does not depend on the defaults.
TEST(Keyboard, EnterOrSpaceTogglesOrOpensTheSettingsRow) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.startSettings());
    app::SettingsViewController* screen = f.root->settingsViewController();
    const QList<QWidget*> rows = screen->settingsView()->focusableRows();
    ASSERT_GE(rows.size(), 2);

    // "Reset on New Image": each of Space and Enter turns it over.
    rows[0]->setFocus(Qt::TabFocusReason);
    // Three keys, each turning the switch once: a setting that starts off goes on, off and on.
    // Reading it anew in each round keeps a key that does nothing from hiding behind the one
    // before.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(static_cast<int>(key));
        const bool before = f.settings.resetOnNewImage;
        Fixture::press(key);
        EXPECT_TRUE(apptest::waitFor([&] { return f.settings.resetOnNewImage != before; }));
    }

    // "Advanced": Enter opens the page, whose switches the keys reach and turn too.
    Fixture::press(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), rows[1]);
    Fixture::press(Qt::Key_Return);
    app::SettingsView* advanced = nullptr;
    ASSERT_TRUE(apptest::waitFor([&] {
        // The page over the root page (the pages are found by their type, not by a meta object).
        for (QWidget* child : screen->settingsView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (auto* page = dynamic_cast<app::SettingsView*>(child)) advanced = page;
        // The page slides in from the side, so it counts as open when it is visible and its left
        // edge has arrived at 0. The pointer stays null until a poll finds the page, hence the
        // order of the conditions.
        return advanced && advanced->isVisible() && advanced->pos().x() == 0;
    }));
    const QList<QWidget*> advancedRows = advanced->focusableRows();
    ASSERT_GE(advancedRows.size(), 3);  // "Geotagging", "App Album", "Save Original"
    // Opening the page must move the focus by itself. Left on the root page, the next key would
    // act on a row that is covered.
    EXPECT_EQ(QApplication::focusWidget(), advancedRows[0]) << "the focus stays behind on the root page";
    ASSERT_TRUE(Fixture::tabTo(advancedRows[0])) << "Tab never reaches the Advanced page";
    const bool geotagging = f.settings.useGeotagging;
    Fixture::press(Qt::Key_Space);
    EXPECT_TRUE(apptest::waitFor([&] { return f.settings.useGeotagging != geotagging; }));
    Fixture::press(Qt::Key_Down);
    Fixture::press(Qt::Key_Down);
    // Two Downs from the first row lead to the third, so the page walks its rows as the root page
    // does.
    EXPECT_EQ(QApplication::focusWidget(), advancedRows[2]);
    const bool saveOriginal = f.settings.saveOriginal;
    Fixture::press(Qt::Key_Return);
    EXPECT_TRUE(apptest::waitFor([&] { return f.settings.saveOriginal != saveOriginal; }));

    // Esc goes back (not out of the settings), the focus on the row that opened the page.
    Fixture::press(Qt::Key_Escape);
    QPointer<app::SettingsView> gone(advanced);
    EXPECT_TRUE(apptest::waitFor([&] { return !gone; })) << "Esc left the Advanced page open";
    EXPECT_TRUE(screen->isVisible());
    // The focus comes back to "Advanced" and not to the top of the list, so that Up and Down go on
    // from where the user left.
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);
}

}  // namespace
