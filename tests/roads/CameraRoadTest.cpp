// Road 4, the camera (the stand-in camera, with "Save Original" on): the library's camera button,
// the shutter, "Retake", the shutter again and "Use", which opens the still in the edit screen over
// the camera; its Back returns to the live camera, whose close button returns to the library. With
// the mouse, and with the keyboard alone, where Esc does at each step what the screen's way back
// does: on the Retake/Use step it retakes, on the edit screen it goes back to the camera, on the
// live camera it closes it. Each ends on the library on top and the camera's originals in the
// picture folder, at the size of the picture the edit screen was given.
#include "tests/roads/support/EditSteps.h"
#include "tests/roads/support/Road.h"

#include "foundation/AppConstants.h"
#include "library/camera/PhotoCameraViewController.h"
#include "media/Image.h"

#include <QImage>
#include <QPropertyAnimation>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using roads::Road;

roads::RoadOptions saveOriginal() {
    roads::RoadOptions options;
    options.settings = [](app::MoxelAppSettings& settings) { settings.saveOriginal = true; };
    return options;
}

// The camera's controls, by their captions ("Retake", "Use") or, for the icons without one, by
// name.
const QString kShutter = QStringLiteral("cameraButton");
const QString kRetake = QStringLiteral("Retake");
const QString kUse = QStringLiteral("Use");
const QString kClose = QStringLiteral("cameraDismiss");

// The camera screen shown (null when it is not).
library::PhotoCameraViewController* camera(const Road& road) {
    return road.find<library::PhotoCameraViewController>(QStringLiteral("photoCamera"));
}
QPushButton* control(const Road& road, const QString& name) { return road.find<QPushButton>(name); }

// The app takes presses again (it holds them back while a still is being captured and handed on),
// and the camera's bars have stopped sliding (their own geometry animations, which the road's
// settle does not see: a press on a control still moving is released beside it).
bool takesInput(const library::PhotoCameraViewController* c) {
    if (foundation::ApplicationUtility::isIgnoringInteractionEvents()) return false;
    for (const QPropertyAnimation* slide : c->findChildren<QPropertyAnimation*>())
        if (slide->state() == QAbstractAnimation::Running) return false;
    return true;
}

// The camera on top, live: its preview shown (no still over it) and the shutter ready.
bool liveCameraOnTop(const Road& road) {
    library::PhotoCameraViewController* c = camera(road);
    if (!c || road.topScreen() != road.find(QStringLiteral("photoCameraNavigation")) || road.screensMoving())
        return false;
    const QPushButton* shutter = control(road, kShutter);
    return c->isVisible() && c->cameraShowing() && !c->confirmShowing() && shutter && shutter->isVisible() &&
           shutter->isEnabled() && takesInput(c);
}

std::string cameraState(const Road& road) {
    library::PhotoCameraViewController* c = camera(road);
    if (!c) return " (no camera)";
    const QPushButton* shutter = control(road, kShutter);
    return std::string(" (top ") + road.topScreenName().toStdString() +
           (c->isVisible() ? ", shown" : ", hidden") +
           (c->cameraShowing() ? ", preview" : ", still over the preview") +
           (c->confirmShowing() ? ", confirm" : "") +
           (shutter ? ", shutter shown" : ", shutter hidden") +
           (shutter && shutter->isEnabled() ? " enabled)" : " disabled)");
}

// The still taken: "Retake" and "Use" shown over it.
bool retakeOrUseShown(const Road& road) {
    library::PhotoCameraViewController* c = camera(road);
    return c && c->confirmShowing() && control(road, kRetake) && control(road, kUse) && takesInput(c);
}

// The photographs of the picture folder that the road did not put there.
std::vector<fs::path> originals(const Road& road) {
    std::vector<fs::path> found;
    for (const fs::path& file : roads::filesBelow(road.pictures())) {
        const fs::path full = road.pictures() / file;
        if (std::find(road.photos().begin(), road.photos().end(), full) == road.photos().end())
            found.push_back(full);
    }
    return found;
}

// A press of a camera control: a click on it, or Tab to it and Enter.
void press(Road& road, const QString& name, bool keyboard) {
    QPushButton* button = control(road, name);
    ASSERT_TRUE(button) << name.toStdString() << " is not shown";
    if (keyboard) {
        ASSERT_TRUE(road.tabTo(button)) << "Tab never reaches " << button->objectName().toStdString();
        road.key(Qt::Key_Return);
    } else {
        QWidget* under = road.underCentreOf(button);
        const QRect at(button->mapTo(&road.window(), QPoint()), button->size());
        ASSERT_EQ(under, button) << "over " << button->objectName().toStdString() << " at " << at.x() << ","
                                 << at.y() << " " << at.width() << "x" << at.height() << " in "
                                 << road.window().width() << "x" << road.window().height() << ": "
                                 << (under ? under->metaObject()->className() : "nothing") << " '"
                                 << (under ? under->objectName().toStdString() : "") << "'";
        ASSERT_TRUE(road.click(button)) << button->objectName().toStdString() << " is not shown";
    }
}

void openTheCamera(Road& road, bool keyboard) {
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    ASSERT_NO_FATAL_FAILURE(press(road, QStringLiteral("camera"), keyboard));
    ASSERT_TRUE(road.waitFor([&] { return liveCameraOnTop(road); }))
        << "top: " << road.topScreenName().toStdString();
}

void takeAStill(Road& road, bool keyboard) {
    // (The bottom bar slides between the shutter and Retake/Use.)
    ASSERT_TRUE(road.settle());
    ASSERT_NO_FATAL_FAILURE(press(road, kShutter, keyboard));
    ASSERT_TRUE(road.waitFor([&] { return retakeOrUseShown(road); }))
        << "no Retake and Use after the shutter";
    // (The bar slides to them.)
    ASSERT_TRUE(road.settle());
}

// The edit screen over the camera with the still drawn; the original kept in the picture folder.
void expectTheStillInTheEditScreen(Road& road, QSize* stillSize) {
    ASSERT_TRUE(road.waitForDrawing()) << "top: " << road.topScreenName().toStdString();
    ASSERT_TRUE(road.stacked(road.window().findChild<QWidget*>(QStringLiteral("photoCameraNavigation"))))
        << "the camera went";
    const media::ImageRef picture = road.editedPicture();
    ASSERT_TRUE(picture);
    *stillSize = QSize(static_cast<int>(picture->pixelWidth()), static_cast<int>(picture->pixelHeight()));
    ASSERT_TRUE(road.waitForScreens());
}

// The library on top; the camera's original of each of the two shots in the picture folder (kept
// when taken, a retaken one too), of the still's size.
void expectTheEnd(Road& road, QSize stillSize) {
    ASSERT_TRUE(road.waitFor([&] {
        return road.libraryOnTop() && !road.screensMoving();
    })) << "top: "
        << road.topScreenName().toStdString();
    std::vector<fs::path> kept;
    ASSERT_TRUE(road.waitFor([&] { return (kept = originals(road)).size() >= 2; }))
        << kept.size() << " originals kept of the two shots";
    EXPECT_EQ(kept.size(), 2u);
    for (const fs::path& file : kept) {
        const QImage original(QString::fromStdString(file.string()));
        ASSERT_FALSE(original.isNull()) << file;
        EXPECT_EQ(original.size(), stillSize) << file;
    }
}

TEST(CameraRoad, ShutterRetakeUseBackAndCloseWithTheMouse) {
    Road road(saveOriginal());
    ASSERT_NO_FATAL_FAILURE(openTheCamera(road, false));
    ASSERT_NO_FATAL_FAILURE(takeAStill(road, false));

    // "Retake": the live camera again.
    ASSERT_NO_FATAL_FAILURE(press(road, kRetake, false));
    ASSERT_TRUE(road.waitFor([&] { return liveCameraOnTop(road); }))
        << "Retake left the still up" << cameraState(road);

    // The shutter and "Use": the edit screen over the camera.
    ASSERT_NO_FATAL_FAILURE(takeAStill(road, false));
    ASSERT_NO_FATAL_FAILURE(press(road, kUse, false));
    QSize stillSize;
    ASSERT_NO_FATAL_FAILURE(expectTheStillInTheEditScreen(road, &stillSize));

    // Back: the live camera; its close button: the library.
    ASSERT_TRUE(road.click(roads::kBack));
    ASSERT_TRUE(road.waitFor([&] { return liveCameraOnTop(road); }))
        << "top: " << road.topScreenName().toStdString();
    ASSERT_NO_FATAL_FAILURE(press(road, kClose, false));
    expectTheEnd(road, stillSize);
}

TEST(CameraRoad, ShutterRetakeUseAndEscAtEachStepWithTheKeyboardAlone) {
    Road road(saveOriginal());
    ASSERT_NO_FATAL_FAILURE(openTheCamera(road, true));
    ASSERT_NO_FATAL_FAILURE(takeAStill(road, true));

    // Esc on Retake/Use: what the screen's way back there does, a retake.
    road.key(Qt::Key_Escape);
    ASSERT_TRUE(road.waitFor([&] { return liveCameraOnTop(road); }))
        << "Esc on Retake/Use left " << road.topScreenName().toStdString() << " on top"
        << (camera(road) && camera(road)->confirmShowing() ? ", the still up" : "");

    // The shutter and "Use": the edit screen over the camera.
    ASSERT_NO_FATAL_FAILURE(takeAStill(road, true));
    ASSERT_NO_FATAL_FAILURE(press(road, kUse, true));
    QSize stillSize;
    ASSERT_NO_FATAL_FAILURE(expectTheStillInTheEditScreen(road, &stillSize));

    // Esc on the edit screen: its Back, to the live camera; Esc there closes the camera.
    road.key(Qt::Key_Escape);
    ASSERT_TRUE(road.waitFor([&] { return liveCameraOnTop(road); }))
        << "top: " << road.topScreenName().toStdString();
    road.key(Qt::Key_Escape);
    expectTheEnd(road, stillSize);
}

}  // namespace
