// The root screen: the launch screen and the photo-access check at start, the photo library's
// screens (the grid of the picture folder, its albums and the examples), the settings screen, and
// the pictures that arrive from the command line, a drop, the desktop or a second start. A picture
// opened goes to the edit screen through `openPicture`; until an edit screen is installed
// (`setEditScreen`), a screen that shows the picture stands in for it.
//
// It keeps what opens what: the library is the bottom of the screen stack (app/ScreenStack), the
// edit screen is pushed over it, the camera and the settings are presented; the stack runs every
// screen's appearance.
#pragma once

#include "app/LaunchRequests.h"
#include "app/MoxelAppSettings.h"
#include "app/OpenedFiles.h"
#include "app/ScreenStack.h"
#include "app/SettingsViewController.h"
#include "app/SplashViewController.h"
#include "library/camera/CameraNavigation.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QPushButton;

namespace ui {
class ImageView;
}
namespace library {
class PhotoCollectionNavigationController;
}

namespace app {

// The "Open Photo" alert's text for the files one start could not open: the first `shown` reasons,
// one a line, then "and N more" for the rest, so that hundreds of names still make an alert that
// fits on the screen.
inline constexpr int kRefusedFilesShown = 5;
QString refusedFilesMessage(const QStringList& refused, int shown = kRefusedFilesShown);
// The line that says the files of a drop after the picture it opened were not opened: the first
// `shown` named, then "and N more".
QString droppedFilesNotOpenedMessage(const std::vector<std::filesystem::path>& files, int shown = kRefusedFilesShown);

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
    double pickTimeout = 10;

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

    // Runs the action once the launch screen has gone, after closing what is presented over the
    // library, 0.2 s later; the latest only waits, before the launch screen has gone and after.
    void dismissApplicationControllersAndExecuteBlock(std::function<void()> block);
    bool performShortcut(const QString& type);
    // A file URL, a "quillora:" URL, or anything else (refused). Answers whether it was taken.
    bool openUrl(const QUrl& url);
    // A file named on the command line, by a later start or by the desktop: a picture goes to
    // the edit screen once the launch screen has gone, read on a worker then; a file that cannot
    // be opened is refused with an alert saying why. Answers whether it was taken (false when
    // what it is says so before it is decoded).
    bool openFile(const std::filesystem::path& path);
    // What a start names, in order: of its files only the last that opens is read, off the main
    // thread; those refused are said in one alert. A picture followed by a shortcut or a URL
    // (or the other way round) gives way to it, and that is said.
    void handleRequests(const std::vector<LaunchRequest>& requests);

    // Picking a picture in the library: read off the main thread, within the pick time-out, with
    // the warning for pictures this application made.
    void pickPicture(const std::filesystem::path& path);
    // A drop of files: the first picture among them opens as a picked one does; those before it
    // that cannot be opened are said with their cause and those after it as not opened, in one
    // alert.
    void pickFirstOf(std::vector<std::filesystem::path> files);
    // Reads a picture file on a worker thread (openPictureFile); tests stand in for it.
    std::function<OpenedPicture(const std::filesystem::path&)> pictureReader = [](const std::filesystem::path& file) {
        return openPictureFile(file);
    };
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
    // The newest picture of the picture folder (what a "quillora:" URL opens); empty when none.
    std::filesystem::path newestPicture() const;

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
    std::function<void()> deferred_;
    // The action waiting its 0.2 s once the launch screen has gone (the latest only).
    std::function<void()> waiting_;
    bool waitingScheduled_ = false;
    QPointer<library::PhotoCameraNavigationController> cameraScreen_;
    bool picking_ = false;

    // The flight of the picture between the screen under the edit screen (the library or the
    // camera) and the edit screen; `reverse` when the edit screen leaves.
    ScreenStack::Transition editTransition(bool reverse);
    // The bounce of the camera and the settings coming up, or going down with `reverse`.
    ScreenStack::Transition bounceTransition(bool reverse);

    // The action waiting (deferred or in its 0.2 s), and what it is as the user named it ("the
    // shortcut ...", a URL, a picture's path; empty for an action of the app's own). The paths of
    // the pictures waiting are in `filesWaiting_` (`files`: the action opens them).
    void replaceWaitingAction(std::function<void()> block, const QString& what, bool files);
    QString waitingWhat_;
    std::vector<std::filesystem::path> filesWaiting_;
    // A file whose action waits (with the other files waiting then), and the reading of them.
    void waitFile(const std::filesystem::path& path);
    // The files a start's action opens, with what is said with their reading (the lines of the
    // starts that named them) and the action they replaced, carried out when none of them opens
    // (a file that cannot be opened changes nothing), with what it is as the user named it.
    struct FilesAction {
        std::vector<std::filesystem::path> files;
        QStringList lines;
        std::function<void()> replaced;
        QString replacedWhat;
        void takeOver(FilesAction later);
    };
    // The lines and the replaced action of the files waiting now.
    FilesAction filesWaitingAction_;
    void openLastOf(FilesAction action);
    bool openingFiles_ = false;
    std::optional<FilesAction> nextFiles_;
    // What a picked or dropped picture that has been read does (the warning for pictures this
    // application made, then the edit screen).
    void openPicked(const OpenedPicture& picture, const std::filesystem::path& path);
    // The alert of refused files; while one start's requests are handled its lines are gathered.
    void showRefusedFiles(const QStringList& refused);
    bool collectingRefused_ = false;
    QStringList collected_;
    // Says the files the library's scans could not read, once the launch screen has gone.
    void sayUnreadFiles();
};

}  // namespace app
