#include "app/ApplicationWindow.h"

#include "app/DesktopApplication.h"
#include "app/MoxelAppSettings.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/SingleInstance.h"
#include "app/WindowFrame.h"
#include "app/screens/ExamplePresets.h"
#include "foundation/AppSounds.h"
#include "library/AssetSaver.h"
#include "library/LibraryPaths.h"
#include "library/PhotoLibrary.h"
#include "library/camera/VideoController.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "media/CameraVideoFrames.h"
#include "platform/qt/QtCaptureSource.h"
#include "platform/qt/QtDevices.h"
#include "platform/sensors/LocationUtility.h"
#include "styles/LookWarmUp.h"
#include "styles/ProgramWarmer.h"
#include "ui/Alerts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QFileDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace app {

std::shared_ptr<DesktopApplication> installDesktopServices(QApplication& application, MoxelAppSettings& settings,
                                                           const std::filesystem::path& soundFolder) {
    foundation::AppSounds::setUseSoundsSetting([&settings] { return settings.useSounds; });
    installInterfaceSounds(soundFolder);
    if (settings.useSounds) foundation::AppSounds::preloadSounds();
    // Input is held back while the program asks for it (activity indicators, pictures in flight).
    std::shared_ptr<DesktopApplication> desktop = installDesktopApplication();

    platform::qt::installQtCaptureSourceFactory();
    if (const char* video = std::getenv("QUILLORA_CAMERA_VIDEO")) {
        platform::capture::StandInOptions standIn = platform::capture::defaultStandInOptions();
        std::string error;
        const std::string name = video;
        standIn.generator = media::videoFileFrameGenerator(video, &error, [name](const std::string& cause) {
            std::fprintf(stderr, "quillora: the camera's video %s stopped: %s\n", name.c_str(), cause.c_str());
        });
        if (!standIn.generator)
            std::fprintf(stderr, "quillora: %s is no video the camera can show: %s\n", video, error.c_str());
        platform::capture::setDefaultStandInOptions(std::move(standIn));
    }
    platform::qt::installQtDevices(&application);
    library::installLocationServiceForStills();
    platform::sensors::LocationUtility::sharedInstance().setEnabled(settings.useGeotagging);
    return desktop;
}

ApplicationWindow::ApplicationWindow(MoxelAppSettings& settings, const std::vector<LaunchRequest>& requests,
                                     quint64 started, SingleInstance* instance, std::unique_ptr<styles::ProgramWarmer>* warmer) {
    window_.setWindowTitle(QStringLiteral("Quillora"));
    root_ = new MoxelViewController(settings);
    window_.setCentralWidget(root_);
    MoxelViewController* root = root_;

    // The edit screen, for every picture. Results are saved through the browser's library (one
    // library, and one watcher, for the process; one of the edit screen's own when the browser
    // has none) and folders are chosen with the desktop's dialog.
    edit_ = new MoxelEditViewController(settings, EditSession::create(), root);
    MoxelEditViewController* edit = edit_;
    installEditScreen(*root, *edit);
    edit->shareFlow().shareContextProvider = [this, root, &settings] {
        if (!saver_) {
            library::PhotoLibrary* saving = root->libraryScreen()->library();
            std::string error;
            if (saving == nullptr) {
                photoLibrary_ = library::PhotoLibrary::open(library::LibraryPaths::forUser(), &error);
                saving = photoLibrary_.get();
            }
            if (saving)
                saver_ = std::make_unique<library::AssetSaver>(*saving, [&settings] {
                    library::SaveSettings save;
                    save.saveType = settings.stillSaveType();
                    save.useCustomAlbum = settings.useCustomAlbum;
                    save.geotag = settings.useGeotagging;
                    return save;
                });
            else
                std::fprintf(stderr, "quillora: the photo library cannot be opened: %s\n", error.c_str());
        }
        ShareSheetContext context;
        context.saver = saver_.get();
        context.chooseFolder = [this]() -> std::optional<std::filesystem::path> {
            const QString folder = QFileDialog::getExistingDirectory(
                &window_, QStringLiteral("Save to Folder"),
                QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
            if (folder.isEmpty()) return std::nullopt;
            return std::filesystem::path(folder.toStdString());
        };
        return context;
    };
    if (warmer) {
        // Every look's programs are compiled in the background from the start, before a picture is
        // picked, for the frames a user meets (photographs of the usual shapes at every level of
        // detail, either way up, a video's frames), so that picking a look later compiles nothing
        // and the first frame is not slowed. In processes of their own below the application's
        // priority, out of the one budget of processes a look's warm-up shares, leaving it half
        // (one without those; none without a program cache or the memory one takes), held still
        // while the user's frames are drawn. Started once the window is up, so that its first
        // showing is not held back, and counted then, less what a look's warm-up holds by then.
        QTimer::singleShot(0, edit, [warmer] {
            if (*warmer) return;
            const int processes = styles::ProgramWarmer::backgroundWarmUpProcesses();
            if (processes > 0)
                *warmer = std::make_unique<styles::ProgramWarmer>(processes, "Noise", styles::userPatternSizes());
        });
    }
    // A quit ends a look's warm-up processes at once (the renderer waiting for them lets the
    // screens go rather than after the warm-up's end), the window goes meanwhile, and a later
    // start finds nobody running rather than a program that no longer answers.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, root, [this, instance] {
        styles::ProgramWarmer::endLookWarmUps();
        window_.hide();
        // The event loop turns no more: the window system hears of the hiding now, not when the
        // screens have been taken down.
        QGuiApplication::sync();
        if (instance) instance->stopListening();
    });
    installWindowKeys(window_);
    window_.setMinimumSize(640, 480);
    QSize size(1280, 800);
    if (const QScreen* screen = window_.screen()) size = size.boundedTo(screen->availableSize());
    window_.resize(size);
    window_.show();
    // The window manager's frame (title bar, borders) is known only once it has framed the window:
    // then the frame, not the client area, is fitted into the screen's free area.
    fitFrameToScreenOnceFramed(window_, QSize(1280, 800));

    if (instance)
        QObject::connect(instance, &SingleInstance::requestsReceived, root,
                         [root](const std::vector<LaunchRequest>& later, quint64 started) {
                             root->openRequests()->handleRequests(later, started);
                         });
    root->start();
    root->openRequests()->handleRequests(requests, started);
    if (!settings.loadProblems().isEmpty())
        ui::Alerts::showAlert(QStringLiteral("Settings"),
                              QStringLiteral("Quillora found a problem with its stored settings:\n") +
                                  settings.loadProblems().join(QLatin1Char('\n')),
                              QStringLiteral("Dismiss"), {}, {}, &window_);
}

ApplicationWindow::~ApplicationWindow() = default;

void installEditScreen(MoxelViewController& root, MoxelEditViewController& edit) {
    QObject::connect(&edit, &MoxelEditViewController::backRequested, &root, [&root] { root.popEditScreen(); });
    root.setEditScreen(&edit, [&edit](const OpenedPicture& picture) { edit.loadPicture(picture); });
    root.editTransitionScreen = edit.transitionScreen();
    root.editScreenStartsAnew = [&edit] { edit.changes().startAnew(); };
    // An example picked in the library opens with its look, animation and wave values.
    root.examplePresetBlock = [&edit](const QString& identifier) {
        screens::PreloadStyles preload;
        screens::applyPreloadStyles(preload, identifier.toStdString());
        edit.changes().setPreloadStyles(preload);
    };
}

}  // namespace app
