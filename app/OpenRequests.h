// What the root screen is asked to open, and the opening: the files, "quillora:" URLs and desktop
// shortcuts a start names (on the command line, or a second start through its socket), a picture
// picked in the library and the files of a drop. The pictures are read off the main thread within
// a time-out; the files refused are said with their causes, one start's in one "Open Photo" alert;
// a picture this application made asks before it opens. Until the launch screen has gone, and for
// 0.2 s after it, only the latest action waits: a start's pictures and a shortcut or URL replace one
// another, and what gave way is said. The root screen owns it: it says when the launch screen has
// gone (launchScreenGone), and hears what is handed over: a picture for the edit screen
// (pictureReady), the camera for "Take Photo" (cameraRequested), and an action about to run
// (actionScheduled), for which it clears what is presented over the library. An "Open Photo"
// alert that comes while another is up joins it: one alert says all, and it takes the keyboard.
#pragma once

#include "app/LaunchRequests.h"
#include "app/OpenedFiles.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QMessageBox;
class QWidget;

namespace app {

// The "Open Photo" alert's text for the files one start could not open: the first `shown` reasons,
// one a line, then "and N more" for the rest, so that hundreds of names still make an alert that
// fits on the screen.
inline constexpr int kRefusedFilesShown = 5;
QString refusedFilesMessage(const QStringList& refused, int shown = kRefusedFilesShown);
// The line that says the files of a drop after the picture it opened were not opened: the first
// `shown` named, then "and N more".
QString droppedFilesNotOpenedMessage(const std::vector<std::filesystem::path>& files, int shown = kRefusedFilesShown);

class OpenRequests : public QObject {
    Q_OBJECT
public:
    // Its alerts and its activity indicator show over `screen`, which owns it; a "quillora:" URL
    // opens the newest picture of `picturesFolder` (as it is when the URL's action runs).
    OpenRequests(QWidget* screen, const std::filesystem::path& picturesFolder);

    // The time a picture's reading may take.
    double pickTimeout = 10;
    // Reads a picture file on a worker thread (openPictureFile); tests stand in for it.
    std::function<OpenedPicture(const std::filesystem::path&)> pictureReader = [](const std::filesystem::path& file) {
        return openPictureFile(file);
    };

    // The launch screen has gone: the action that waited for it runs.
    void launchScreenGone();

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
    // (or the other way round) gives way to it, and that is said. `started`: when the start was
    // made, on this program's clock (bootClockNanoseconds; 0: not known, or not to be trusted:
    // taken in the order it arrives). Starts come in the order they were made, whatever order
    // they arrive in: one made before a start that carried out an action (its picture opened, or
    // it named a shortcut or a "quillora:" URL) gives way to it as a whole, and raises nothing;
    // one made before a start whose pictures are still to be read waits for that reading. A start
    // that only raises the window or names files that cannot be opened makes no other give way.
    void handleRequests(const std::vector<LaunchRequest>& requests, quint64 started = 0);

    // Picking a picture in the library: read off the main thread, within the pick time-out, with
    // the warning for pictures this application made.
    void pickPicture(const std::filesystem::path& path);
    // A drop of files: the first picture among them opens as a picked one does; those before it
    // that cannot be opened are said with their cause and those after it as not opened, in one
    // alert.
    void pickFirstOf(std::vector<std::filesystem::path> files);

    // The newest picture of the picture folder (what a "quillora:" URL opens); empty when none.
    std::filesystem::path newestPicture() const;

signals:
    // A picture to go to the edit screen, read from `file` (empty for none).
    void pictureReady(const OpenedPicture& picture, const std::filesystem::path& file);
    // The "Take Photo" shortcut's action: the camera.
    void cameraRequested();
    // An action runs: what is presented over the library goes, and the library shows the user's
    // pictures. A shortcut's or URL's runs 0.2 s from now; a start's picture, now that it has been
    // read and opens (one that cannot be opened changes nothing).
    void actionScheduled();

private:
    QWidget* screen_;
    const std::filesystem::path& picturesFolder_;
    bool launchScreenGone_ = false;
    std::function<void()> deferred_;
    // The action waiting its 0.2 s once the launch screen has gone (the latest only).
    std::function<void()> waiting_;
    bool waitingScheduled_ = false;
    // Whether actionScheduled was said for the action waiting its 0.2 s.
    bool waitingAnnounced_ = false;
    bool picking_ = false;
    // When the start made last that carried out an action was made (0: none that said so).
    quint64 newestStart_ = 0;
    // The starts made before one whose pictures are still to be read, in the order they came:
    // handled once that reading is done, unless a picture of a start made after them opened.
    struct HeldStart {
        std::vector<LaunchRequest> requests;
        quint64 started;
    };
    std::vector<HeldStart> held_;
    bool handlingHeld_ = false;
    void handleHeldStarts();
    // When the start made last of those whose pictures wait or are read was made (0: none).
    quint64 newestStartToRead() const;

    // The action waiting (deferred or in its 0.2 s), and what it is as the user named it ("the
    // shortcut ...", a URL, a picture's path; empty for an action of the app's own). The paths of
    // the pictures waiting are in `filesWaiting_` (`files`: the action opens them).
    void replaceWaitingAction(std::function<void()> block, const QString& what, bool files);
    QString waitingWhat_;
    std::vector<std::filesystem::path> filesWaiting_;
    // When the start that named each of them was made (0: not known).
    std::vector<quint64> filesWaitingStarts_;
    // A file whose action waits (with the other files waiting then), and the reading of them.
    void waitFile(const std::filesystem::path& path, quint64 started = 0);
    // The files a start's action opens, with what is said with their reading (the lines of the
    // starts that named them) and the action they replaced, carried out when none of them opens
    // (a file that cannot be opened changes nothing), with what it is as the user named it.
    struct FilesAction {
        std::vector<std::filesystem::path> files;
        std::vector<quint64> starts;  // when the start that named each file was made
        QStringList lines;
        std::function<void()> replaced;
        QString replacedWhat;
        void takeOver(FilesAction later);
    };
    // The lines and the replaced action of the files waiting now.
    FilesAction filesWaitingAction_;
    void openLastOf(FilesAction action);
    bool openingFiles_ = false;
    // When the starts of the files being read were made.
    std::vector<quint64> readingStarts_;
    std::optional<FilesAction> nextFiles_;
    // What a picked or dropped picture that has been read does (the warning for pictures this
    // application made, then the edit screen).
    void openPicked(const OpenedPicture& picture, const std::filesystem::path& path);
    // The alert of refused files; while one start's requests are handled its lines are gathered.
    void showRefusedFiles(const QStringList& refused);
    bool collectingRefused_ = false;
    QStringList collected_;
    // The "Open Photo" alert up now and its lines: a later one says those with its own.
    void showOpenPhotoAlert(QStringList lines);
    QPointer<QMessageBox> openPhotoAlert_;
    QStringList openPhotoLines_;
};

}  // namespace app
