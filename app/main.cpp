// quillora [PHOTO...] [quillora:URL] [--shortcut=TYPE]: the application. A second start hands
// its pictures, URLs and shortcuts to the running one and ends.
#include "app/ApplicationWindow.h"
#include "app/DesktopApplication.h"
#include "app/LaunchRequests.h"
#include "app/MoxelAppSettings.h"
#include "app/OpenedFiles.h"
#include "app/SingleInstance.h"
#include "foundation/ProcessLeftovers.h"
#include "library/LibraryPaths.h"
#include "platform/bundle/Bundle.h"
#include "platform/process/TaskLimit.h"
#include "platform/qt/GlobalPool.h"
#include "render_view/FaceDetector.h"
#include "styles/ProgramWarmer.h"

#include <QApplication>
#include <QImageReader>

#include <malloc.h>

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
// Fewer tasks free at the start than eight a core and 128 more: a tight task limit (the app takes
// some 70 threads on 15 cores before any warm-up, a warm-up process 33).
constexpr long long kFewTasksPerCore = 8;
constexpr long long kFewTasksBeside = 128;
// The threads Qt starts later and waits for, beside the image pool's: its D-Bus connection's and
// one more.
constexpr long long kQtsOwnThreads = 2;
// How long a quitting application waits for the look warm-up to finish the look in hand.
constexpr std::chrono::milliseconds kWarmUpQuitWait{1000};
// How long a second start waits for the running program to read each part of its requests (a
// running program busy drawing may take a moment; nobody running is told at once).
constexpr int kHandOverTimeoutMs = 10000;
constexpr const char* kUsage =
    "usage: quillora [PHOTO...] [quillora:] [--shortcut=\"Take Photo\"|--shortcut=\"Load Photo\"]\n"
    "       quillora --help | --version";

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
    // The moment this start was made: read first, so that the work below (and a shell's exec into
    // this program) takes nothing from it; the launcher's, read before this program's libraries
    // were loaded, where it was started through it.
    const quint64 enteredAt = app::startMomentOfThisProcess(app::bootClockNanoseconds());
    // The C library gives every thread that allocates while another does a heap of its own, each
    // reserving 64 MB of address space, up to eight per core: with the threads of the renderer,
    // the rasteriser, the decoders and the warm-ups that came to 2.3 of the app's 3.7 GB, past a
    // 2.5 GB address-space limit on an ordinary photo. Eight heaps keep it near 1.5 GB.
    mallopt(M_ARENA_MAX, kHeapCount);
    const std::filesystem::path installedResources = useInstalledResources();
    // The background warm-up runs in a process of its own: this program, without a window.
    if (const std::optional<int> status = styles::ProgramWarmer::runsWarmUpsApart(argc, argv)) return *status;
    // The usage and the version need no display: they are answered before one is looked for.
    {
        std::vector<QByteArray> given;
        for (int i = 1; i < argc; ++i) given.emplace_back(argv[i]);
        const app::CommandLine asked = app::parseCommandLine(given, "/");
        if (asked.help) {
            std::printf("%s\n", kUsage);
            return 0;
        }
        if (asked.version) {
            std::printf("quillora %s\n", QUILLORA_VERSION);
            return 0;
        }
    }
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
    for (const app::IgnoredArgument& ignored : commandLine.ignored)
        std::fprintf(stderr, "quillora: ignoring %s: %s\n", ignored.argument.constData(), qPrintable(ignored.reason));

    app::SingleInstance instance;
    // A running program takes the requests however many there are; one that is there but does not
    // take them is not a reason for a second window on the same library. Nobody running: this start
    // holds the claim on the name until it listens, so that a start made a moment later hands over.
    QString notTaken;
    const app::StartMoment moment = app::StartMoment::at(enteredAt);
    const auto handedOver = [&](app::SingleInstance::Handover handover) {
        if (handover == app::SingleInstance::Handover::NotTaken)
            std::fprintf(stderr, "quillora: Quillora is running but did not take the request: %s\n",
                         qPrintable(notTaken));
        return handover == app::SingleInstance::Handover::Delivered ? 0 : 1;
    };
    if (const auto handover =
            instance.claimOrHandOver(commandLine.requests, kHandOverTimeoutMs, &notTaken, moment);
        handover != app::SingleInstance::Handover::NobodyRunning)
        return handedOver(handover);
    // This start is the running program. Qt's painter and image conversions wait for the pool's
    // threads: all of them start now, while the task limit leaves room (the warm-ups' processes
    // take much of it later). A start that only hands its requests over starts none.
    // Qt's image work waits for a pool thread however few the pool may have, and its D-Bus
    // connection (the location service's) for a thread of its own, both for good: without them
    // nothing could be drawn or shown (under a limit of three tasks the window never came).
    const int poolThreads = platform::qt::keepGlobalPoolThreads();
    if (const std::optional<long long> left = platform::process::freeTasks();
        poolThreads == 0 || (left && *left < kQtsOwnThreads)) {
        std::fprintf(stderr, "quillora: the task limit leaves no room for the threads drawing needs; "
                             "end other programs or raise the limit\n");
        std::_Exit(1);  // Qt's end would wait for the pool thread that never started
    }
    // Another program that took the name meanwhile (a start that could not wait for the claim) is
    // handed this start's requests; Qt's end would wait for the pool's threads.
    if (const auto handover =
            instance.listenOrHandOver(commandLine.requests, kHandOverTimeoutMs, &notTaken, moment);
        handover != app::SingleInstance::Handover::NobodyRunning) {
        const int handedStatus = handedOver(handover);
        std::fflush(nullptr);
        std::_Exit(handedStatus);
    }
    if (!instance.isListening())
        std::fprintf(stderr, "quillora: cannot listen on %s; later starts open their own window\n",
                     qPrintable(instance.serverName()));
    // Under a tight task limit OpenCV's pool, which aborts the program when a thread of its cannot
    // start (a first start under 100 tasks did), is not used: faces are found on the calling thread.
    if (const std::optional<long long> free = styles::ProgramWarmer::freeTasks();
        free && *free < kFewTasksPerCore * styles::ProgramWarmer::usableCores() + kFewTasksBeside)
        render_view::findFacesOnTheCallingThreadOnly();

    removeLeftoversOfKilledProcesses();
    app::MoxelAppSettings& settings = app::MoxelAppSettings::sharedInstance();
    const std::shared_ptr<app::DesktopApplication> desktop = app::installDesktopServices(
        application, settings, installedResources.empty() ? std::filesystem::path() : installedResources / "sounds");

    // The warm-up outlives the screens, so that it is the last thing the process waits for.
    std::unique_ptr<styles::ProgramWarmer> warmer;
    int status = 0;
    {
        app::ApplicationWindow window(settings, commandLine.requests, enteredAt, &instance, &warmer);
        status = application.exec();
    }
    // A warm-up still compiling a look at the lowest priority can take minutes on a busy machine,
    // long after the window went (and a second start would hand its pictures to this process).
    // Its work is only the program cache, which a process that ends mid-write leaves sound (as one
    // that was killed), so the process ends without it once the screens and the library are gone.
    // Qt would wait at its end for a pool thread that never started.
    if ((warmer && !warmer->stopWithin(kWarmUpQuitWait)) || platform::qt::globalPoolLostThreads()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
