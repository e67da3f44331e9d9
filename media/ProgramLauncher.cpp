#include "media/ProgramLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <mutex>
#include <thread>

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "platform/process/Starts.h"

extern char** environ;

namespace media {

namespace {

std::mutex& launcherMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ProgramLauncher>& currentLauncher() {
    static std::shared_ptr<ProgramLauncher> launcher = std::make_shared<SystemProgramLauncher>();
    return launcher;
}

bool hasScheme(const std::string& url, const char* scheme) {
    const std::string prefix = std::string(scheme) + ":";
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
}

// Starts the program at the path in a session of its own, its standard input from /dev/null, no
// descriptor of ours but the standard output and error open in it, every signal at its default.
// The child's process id; -1 when it could not be started.
pid_t spawnInOwnSession(const QString& path, const std::vector<std::string>& arguments) {
    const QByteArray file = QFile::encodeName(path);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(file.constData()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    bool ready = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
                 posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
                 posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                 posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                 posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                           POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t child = -1;
    if (ready) {
        const int refused = platform::processStartsAllowed()
                                ? posix_spawn(&child, file.constData(), &actions, &attributes, argv.data(), environ)
                                : EAGAIN;
        if (refused != 0) {
            child = -1;
            platform::sayNotStarted("the program " + file.toStdString(), refused);
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return ready ? child : -1;
}

// The outcome of an ended child, reaped.
ProgramOutcome reap(pid_t child, int options) {
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(child, &status, options)) < 0 && errno == EINTR) {
    }
    if (got != child) return ProgramOutcome::Failed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ProgramOutcome::Succeeded : ProgramOutcome::Failed;
}

}  // namespace

void ProgramLauncher::launchWatched(const std::string& program, const std::vector<std::string>& arguments,
                                    QObject*, std::function<void(ProgramOutcome)> ended) {
    const ProgramOutcome outcome = launch(program, arguments) ? ProgramOutcome::Succeeded : ProgramOutcome::NotStarted;
    if (ended) ended(outcome);
}

void SystemProgramLauncher::launchWatched(const std::string& program, const std::vector<std::string>& arguments,
                                          QObject* context, std::function<void(ProgramOutcome)> ended) {
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
    const pid_t child = path.isEmpty() ? -1 : spawnInOwnSession(path, arguments);
    if (child < 0) {
        if (ended) ended(ProgramOutcome::NotStarted);
        return;
    }
    // The kernel says on a descriptor of the process when it has ended; the event loop watches it,
    // so nobody waits. The watch outlives the context: the child is reaped whatever becomes of it.
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (descriptor < 0) {
        // A kernel without process descriptors: a thread of its own reaps it, and the start is
        // all there is to tell.
        // Without a thread either it stays unreaped until this process ends.
        if (std::thread reaper = platform::startThread("a thread that waits for a program", [child] { reap(child, 0); });
            reaper.joinable())
            reaper.detach();
        if (ended) ended(ProgramOutcome::Succeeded);
        return;
    }
    auto* watch = new QSocketNotifier(descriptor, QSocketNotifier::Read);
    QPointer<QObject> receiver(context);
    const bool hasReceiver = context != nullptr;
    QObject::connect(watch, &QSocketNotifier::activated, watch,
                     [watch, descriptor, child, receiver, hasReceiver, ended = std::move(ended)] {
                         watch->setEnabled(false);
                         const ProgramOutcome outcome = reap(child, WNOHANG);
                         ::close(descriptor);
                         watch->deleteLater();
                         if (ended && (!hasReceiver || receiver)) ended(outcome);
                     });
}

bool ProgramLauncher::canOpenURL(const std::string& url) const {
    // What xdg-open hands to the desktop: files, web pages and mail addresses.
    return hasScheme(url, "file") || hasScheme(url, "http") || hasScheme(url, "https") || hasScheme(url, "mailto");
}

bool SystemProgramLauncher::launch(const std::string& program, const std::vector<std::string>& arguments) {
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
    if (path.isEmpty()) return false;
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    if (!platform::processStartsAllowed()) {
        platform::sayNotStarted("the program " + path.toStdString(), EAGAIN);
        return false;
    }
    return QProcess::startDetached(path, list);
}

std::shared_ptr<ProgramLauncher> programLauncher() {
    std::lock_guard lock(launcherMutex());
    return currentLauncher();
}

void setProgramLauncher(std::shared_ptr<ProgramLauncher> launcher) {
    std::lock_guard lock(launcherMutex());
    currentLauncher() = launcher ? std::move(launcher) : std::make_shared<SystemProgramLauncher>();
}

}  // namespace media
