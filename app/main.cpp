// quillora [PHOTO...] [quillora:URL] [--shortcut=TYPE]: the application. A second start hands
// its pictures, URLs and shortcuts to the running one and ends.
#include "app/DesktopApplication.h"
#include "app/LaunchRequests.h"
#include "app/MoxelAppSettings.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/OpenedFiles.h"
#include "app/SingleInstance.h"
#include "app/WindowFrame.h"
#include "foundation/AppSounds.h"
#include "foundation/ProcessLeftovers.h"
#include "library/AssetSaver.h"
#include "library/LibraryPaths.h"
#include "library/PhotoLibrary.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "media/CameraVideoFrames.h"
#include "platform/bundle/Bundle.h"
#include "platform/qt/QtCaptureSource.h"
#include "platform/qt/QtDevices.h"
#include "platform/sensors/LocationUtility.h"
#include "render_view/VideoController.h"
#include "ui/Alerts.h"
#include "styles/ProgramWarmer.h"
#include "ui/SoundPlayer.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTimer>
#include <QImageReader>
#include <QMainWindow>
#include <QScreen>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace {

constexpr int kHeapCount = 8;
// How long a quitting application waits for the look warm-up to finish the look in hand.
constexpr std::chrono::milliseconds kWarmUpQuitWait{1000};
// How long a second start waits for the running program to read each part of its requests (a
// running program busy drawing may take a moment; nobody running is told at once).
constexpr int kHandOverTimeoutMs = 10000;

// An installed program finds its resources in PREFIX/share/quillora/resources; empty when the
// program runs from its build folder (the resources are then found beside the sources).
std::filesystem::path useInstalledResources() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path installed = executable.parent_path().parent_path() / "share" / "quillora" / "resources";
    if (!std::filesystem::is_regular_file(installed / "featureMask.png", error)) return {};
    platform::Bundle::setResourceDirectory(installed);
    return installed;
}

// What an earlier process that was killed left: its private temporary folders, and the partial
// copies it was writing into the picture folder and its albums.
void removeLeftoversOfKilledProcesses() {
    const library::LibraryPaths paths = library::LibraryPaths::forUser();
    std::vector<std::filesystem::path> written{paths.pictures};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(paths.pictures, error))
        if (entry.is_directory(error) && !entry.is_symlink(error)) written.push_back(entry.path());
    foundation::removeLeftoversOfEndedProcesses(library::xdgCacheHome(), written);
}

}  // namespace

int main(int argc, char** argv) {
    // The C library gives every thread that allocates while another does a heap of its own, each
    // reserving 64 MB of address space, up to eight per core: with the threads of the renderer,
    // the rasteriser, the decoders and the warm-ups that came to 2.3 of the app's 3.7 GB, past a
    // 2.5 GB address-space limit on an ordinary photo. Eight heaps keep it near 1.5 GB.
    mallopt(M_ARENA_MAX, kHeapCount);
    const std::filesystem::path installedResources = useInstalledResources();
    // The background warm-up runs in a process of its own: this program, without a window.
    if (const std::optional<int> status = styles::ProgramWarmer::runsWarmUpsApart(argc, argv)) return *status;
    // Qt would abort without a display; say what to do instead.
    const QString noDisplay = app::missingDisplayMessage();
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(noDisplay));
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillora"));
    QApplication::setDesktopFileName(QStringLiteral("quillora"));
    QImageReader::setAllocationLimit(app::kImageReaderAllocationLimitMB);

    // The arguments as given, in bytes (Qt has taken its own options out of argv): a file name
    // that is no UTF-8 names that very file.
    std::vector<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    std::error_code noFolder;
    std::filesystem::path workingDirectory = std::filesystem::current_path(noFolder);
    if (noFolder) workingDirectory = "/";
    const app::CommandLine commandLine = app::parseCommandLine(arguments, workingDirectory);
    if (commandLine.help) {
        std::printf("usage: quillora [PHOTO...] [quillora:] [--shortcut=\"Take Photo\"|--shortcut=\"Load Photo\"]\n");
        return 0;
    }
    for (const app::IgnoredArgument& ignored : commandLine.ignored)
        std::fprintf(stderr, "quillora: ignoring %s: %s\n", ignored.argument.constData(), qPrintable(ignored.reason));

    app::SingleInstance instance;
    // A running program takes the requests however many there are; one that is there but does not
    // take them is not a reason for a second window on the same library.
    QString notTaken;
    switch (instance.handOver(commandLine.requests, kHandOverTimeoutMs, &notTaken)) {
        case app::SingleInstance::Handover::Delivered:
            return 0;
        case app::SingleInstance::Handover::NotTaken:
            std::fprintf(stderr, "quillora: Quillora is running but did not take the request: %s\n",
                         qPrintable(notTaken));
            return 1;
        case app::SingleInstance::Handover::NobodyRunning:
            break;
    }
    if (!instance.listen())
        std::fprintf(stderr, "quillora: cannot listen on %s; later starts open their own window\n",
                     qPrintable(instance.serverName()));

    removeLeftoversOfKilledProcesses();
    app::MoxelAppSettings& settings = app::MoxelAppSettings::sharedInstance();
    foundation::AppSounds::setUseSoundsSetting([&settings] { return settings.useSounds; });
    app::installInterfaceSounds(installedResources.empty() ? std::filesystem::path() : installedResources / "sounds");
    if (settings.useSounds) foundation::AppSounds::preloadSounds();
    // Input is held back while the program asks for it (activity indicators, pictures in flight).
    app::installDesktopApplication();

    // The desktop's camera (the stand-in without one, or with QUILLORA_CAMERA=stand-in), motion
    // sensors, volume keys and location service; stills are geotagged only while "Geotagging" is on.
    platform::qt::installQtCaptureSourceFactory();
    // QUILLORA_CAMERA_VIDEO=FILE: the stand-in camera shows that video instead of its pattern.
    if (const char* video = std::getenv("QUILLORA_CAMERA_VIDEO")) {
        platform::capture::StandInOptions standIn = platform::capture::defaultStandInOptions();
        standIn.generator = media::videoFileFrameGenerator(video);
        if (!standIn.generator) std::fprintf(stderr, "quillora: %s is no video the camera can show\n", video);
        platform::capture::setDefaultStandInOptions(std::move(standIn));
    }
    platform::qt::installQtDevices(&application);
    render_view::installLocationServiceForStills();
    platform::sensors::LocationUtility::sharedInstance().setEnabled(settings.useGeotagging);

    // The warm-up outlives the screens, so that it is the last thing the process waits for.
    std::unique_ptr<styles::ProgramWarmer> warmer;
    int status = 0;
    {
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Quillora"));
        auto* root = new app::MoxelViewController(settings);
        window.setCentralWidget(root);

        // The edit screen, for every picture. Results are saved through the browser's library (one
        // library, and one watcher, for the process; one of the edit screen's own when the browser
        // has none) and folders are chosen with the desktop's dialog.
        auto* edit = new app::MoxelEditViewController(settings, app::EditSession::create(), root);
        app::installEditScreen(*root, *edit);
        std::unique_ptr<library::PhotoLibrary> photoLibrary;
        std::unique_ptr<library::AssetSaver> saver;
        edit->shareFlow().shareContextProvider = [&] {
            if (!saver) {
                library::PhotoLibrary* saving = root->libraryScreen()->library();
                std::string error;
                if (saving == nullptr) {
                    photoLibrary = library::PhotoLibrary::open(library::LibraryPaths::forUser(), &error);
                    saving = photoLibrary.get();
                }
                if (saving)
                    saver = std::make_unique<library::AssetSaver>(*saving, [&settings] {
                        library::SaveSettings save;
                        save.saveType = settings.stillSaveType();
                        save.useCustomAlbum = settings.useCustomAlbum;
                        save.geotag = settings.useGeotagging;
                        return save;
                    });
                else
                    std::fprintf(stderr, "quillora: the photo library cannot be opened: %s\n", error.c_str());
            }
            app::ShareSheetContext context;
            context.saver = saver.get();
            context.chooseFolder = [&window]() -> std::optional<std::filesystem::path> {
                const QString folder = QFileDialog::getExistingDirectory(
                    &window, QStringLiteral("Save to Folder"),
                    QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
                if (folder.isEmpty()) return std::nullopt;
                return std::filesystem::path(folder.toStdString());
            };
            return context;
        };
        // Every look's programs are compiled in the background once the first picture has been drawn,
        // so that picking a look later compiles nothing and the first frame is not slowed.
        // They are drawn at the sides of that picture's frames (its line boil's and a wave drag's
        // live frames'); without a picture yet, at those of a typical photograph's.
        // In processes of their own, as many as a look's warm-up takes (one without those).
        const int backgroundProcesses = std::max(1, styles::ProgramWarmer::warmUpProcesses());
        QObject::connect(edit, &app::MoxelEditViewController::firstFrameShown, edit, [&warmer, edit, backgroundProcesses] {
            if (!warmer)
                warmer = std::make_unique<styles::ProgramWarmer>(backgroundProcesses, "Noise", edit->drawnPictureSides());
        });
        // Without a picture to draw soon after start-up, warming starts then.
        QTimer::singleShot(5000, edit, [&warmer, edit, backgroundProcesses] {
            if (!warmer && !edit->isVisible() && !edit->images().isLoadingImage())
                warmer = std::make_unique<styles::ProgramWarmer>(backgroundProcesses);
        });
        app::installWindowKeys(window);
        window.setMinimumSize(640, 480);
        QSize size(1280, 800);
        if (const QScreen* screen = window.screen()) size = size.boundedTo(screen->availableSize());
        window.resize(size);
        window.show();
        // The window manager's frame (title bar, borders) is known only once it has framed the window:
        // then the frame, not the client area, is fitted into the screen's free area.
        app::fitFrameToScreenOnceFramed(window, QSize(1280, 800));

        QObject::connect(&instance, &app::SingleInstance::requestsReceived, root,
                         [root](const std::vector<app::LaunchRequest>& requests) { root->handleRequests(requests); });
        root->start();
        root->handleRequests(commandLine.requests);
        if (!settings.loadProblems().isEmpty())
            ui::Alerts::showAlert(QStringLiteral("Settings"),
                                  QStringLiteral("Quillora found a problem with its stored settings:\n") +
                                      settings.loadProblems().join(QLatin1Char('\n')),
                                  QStringLiteral("Dismiss"), {}, {}, &window);
        status = application.exec();
    }
    // A warm-up still compiling a look at the lowest priority can take minutes on a busy machine,
    // long after the window went (and a second start would hand its pictures to this process).
    // Its work is only the program cache, which a process that ends mid-write leaves sound (as one
    // that was killed), so the process ends without it once the screens and the library are gone.
    if (warmer && !warmer->stopWithin(kWarmUpQuitWait)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
