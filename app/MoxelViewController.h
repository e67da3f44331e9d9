// The root screen: the launch screen and the photo-access check at start, the photo library's
// screens (the grid of the picture folder, its albums and the examples), the settings screen and
// the camera. What arrives from the command line, a drop, the desktop or a second start, and the
// pictures picked in the library, are opened by its part app/OpenRequests (openRequests()), which
// hands them back. A picture opened goes to the edit screen through `openPicture`; until an edit
// screen is installed (`setEditScreen`), a screen that shows the picture stands in for it.
//
// It keeps what opens what: the library is the bottom of the screen stack (app/ScreenStack), the
// edit screen is pushed over it, the camera and the settings are presented; the stack runs every
// screen's appearance.
#pragma once

#include "app/MoxelAppSettings.h"
#include "app/OpenRequests.h"
#include "app/OpenedFiles.h"
#include "app/ScreenStack.h"
#include "app/SettingsViewController.h"
#include "app/SplashViewController.h"
#include "library/camera/CameraNavigation.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <set>

class QLabel;
class QPushButton;

namespace ui {
class ImageView;
}
namespace library {
class PhotoCollectionNavigationController;
}

namespace app {

// The stand-in for the edit screen: the picture, fitted, with a back button.
class PictureScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit PictureScreen(QWidget* parent = nullptr);
    void setPicture(const QImage& image);
    QImage picture() const { return picture_; }

signals:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    ui::ImageView* view_;
    QPushButton* back_;
    QImage picture_;
};

class MoxelViewController : public QWidget {
public:
    explicit MoxelViewController(MoxelAppSettings& settings, QWidget* parent = nullptr);
    ~MoxelViewController() override;

    // Timings of the start (seconds); tests and the gallery shorten them.
    double accessRequestDelay = 2.45;
    double accessTimeout = 5;

    // Where the picture folder is (for access and the library).
    std::filesystem::path picturesFolder;
    // Runs before an example of the library's header goes to the edit screen, with its name
    // ("photoCollectionExample20"): the edit screen's preset for it.
    std::function<void(const QString&)> examplePresetBlock;
    // Tells the edit screen that the next picture starts afresh (a photograph taken over it).
    std::function<void()> editScreenStartsAnew;

    // The start: the launch screen, then the photo-access check 2.45 s later.
    void start();
    void presentSplash(bool introductionShown);
    void dismissSplash(double delay = 0);
    void requestPhotoAccessForPhotoLibrary(std::function<void(double)> callback);
    void presentPhotoLibrary(std::function<void()> completion = {});
    void presentSettings(bool animated);
    void presentCamera(bool animated);
    // Where the camera comes from (default: library::defaultCameraSource); null: no camera.
    std::function<std::shared_ptr<library::CameraSource>()> cameraSourceProvider;
    library::PhotoCameraNavigationController* cameraScreen() const { return cameraScreen_; }

    // What a start, a second start or the desktop names, a drop and a pick in the library: read,
    // refused or waiting for the launch screen to go, and handed back to this screen.
    OpenRequests* openRequests() const { return requests_; }
    // The one way a picture reaches the edit screen; while the edit screen is on top the picture
    // replaces the one edited there, keeping the look, the animation and the wave.
    // A picture read from `file` flies from and back to that file's cell when the grid holds it.
    void openPicture(const OpenedPicture& picture, const std::filesystem::path& file);
    void openPicture(const OpenedPicture& picture);
    void setEditScreen(ui::Screen* screen, std::function<void(const OpenedPicture&)> load);
    // What the picture's flight into and out of the edit screen asks of it (none: the flight has
    // no picture).
    ui::EditScreen* editTransitionScreen = nullptr;
    bool isEditScreenOnTop() const;
    void popEditScreen();

    // What tests and the gallery look at.
    SplashViewController* splashViewController() const { return splash_; }
    SettingsViewController* settingsViewController() const { return settingsScreen_; }
    library::PhotoCollectionNavigationController* libraryScreen() const { return library_; }
    PictureScreen* pictureScreen() const { return picture_; }
    bool splashReadyToDismiss() const { return readyToDismiss_; }
    bool splashShouldFinish() const { return shouldFinish_; }
    bool splashDidFinish() const { return didFinish_; }
    int photoAccess() const { return access_; }
    // The screen pushed last (the library or the edit screen), under what is presented.
    QWidget* currentScreen() const { return stack_->topPushed(); }
    ScreenStack* screenStack() const { return stack_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    MoxelAppSettings& settings_;
    ScreenStack* stack_;
    library::PhotoCollectionNavigationController* library_;
    PictureScreen* picture_;
    ui::Screen* editScreen_;
    std::function<void(const OpenedPicture&)> editLoad_;
    // The file the edit screen shows (empty for an example or a still from the camera).
    std::filesystem::path editedFile_;
    QPointer<SplashViewController> splash_;
    QPointer<SettingsViewController> settingsScreen_;
    bool readyToDismiss_ = false, shouldFinish_ = false, didFinish_ = false, fading_ = false;
    bool libraryPresented_ = false;
    bool indexInMemorySaid_ = false;
    // The files a scan could not read that were said already (each is said once).
    std::set<std::string> scanErrorsSaid_;
    QStringList unreadFiles_;  // found while the launch screen shows, said once it has gone
    int access_ = 0;
    QPointer<library::PhotoCameraNavigationController> cameraScreen_;
    OpenRequests* requests_;

    // The flight of the picture between the screen under the edit screen (the library or the
    // camera) and the edit screen; `reverse` when the edit screen leaves.
    ScreenStack::Transition editTransition(bool reverse);
    // The bounce of the camera and the settings coming up, or going down with `reverse`.
    ScreenStack::Transition bounceTransition(bool reverse);

    // Says the files the library's scans could not read, once the launch screen has gone.
    void sayUnreadFiles();
};

}  // namespace app
