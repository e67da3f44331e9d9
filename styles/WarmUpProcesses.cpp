// The warm-ups' processes of their own (styles/WarmUpProcesses.h): started as this executable
// again, listened to until they end, held still while a user's frame is drawn once they said they
// die with the thread that started them, stopped and reaped.
#include "styles/WarmUpProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/gl/DrawGate.h"
#include "platform/process/ThisExecutable.h"

namespace styles::detail {

namespace {

// Waits for the end of the child (through its descriptor `fd`, or its number without one), reaping
// it unless `flags` holds WNOWAIT: how it ended, none when it was reaped already.
std::optional<siginfo_t> awaitEnd(pid_t child, int fd, int flags) {
    siginfo_t info{};
    const idtype_t type = fd >= 0 ? P_PIDFD : P_PID;
    const id_t id = fd >= 0 ? static_cast<id_t>(fd) : static_cast<id_t>(child);
    while (::waitid(type, id, &info, flags) != 0)
        if (errno != EINTR) return std::nullopt;
    return info;
}

}  // namespace

WarmUpProcesses::WarmUpProcesses(bool background) : background_(background) {
    if (background_) return;
    const std::lock_guard<std::mutex> lock(looksMutex());
    looks().push_back(this);
    if (looksEnded()) stop();
}

WarmUpProcesses::~WarmUpProcesses() {
    if (!background_) {
        const std::lock_guard<std::mutex> lock(looksMutex());
        looks().erase(std::find(looks().begin(), looks().end(), this));
    }
    reapAll();
}

void WarmUpProcesses::endAllLooks() {
    const std::lock_guard<std::mutex> lock(looksMutex());
    looksEnded() = true;
    for (WarmUpProcesses* processes : looks()) processes->stop();
}

std::optional<WarmUpProcesses::Ended> WarmUpProcesses::run(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
    Child child;
    {
        // Started under the lock that stop() takes: a stop asked for before finds the process
        // listed, or none is started.
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::optional<pid_t> started = stop_ ? std::nullopt : platform::startThisExecutable(arguments, pipeEnds[1]);
        ::close(pipeEnds[1]);
        if (!started) {
            ::close(pipeEnds[0]);
            return std::nullopt;
        }
        child.pid = *started;
        // Waited for through a descriptor of its own where the kernel has them, so that a quit
        // that reaps it first (reapAll) never lets a wait here reach another process.
        child.fd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
        children_.push_back(child);
    }
    // What it says, until it ends. It is held still while a user's frame is drawn only once it
    // said it dies with this thread: held before, it would outlive an application killed then.
    std::string said;
    bool armed = false;
    char buffer[256];
    for (;;) {
        const ssize_t read = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (read > 0) {
            said.append(buffer, static_cast<std::size_t>(read));
            if (!armed && said.find(kArmedLine) != std::string::npos) {
                armed = true;
                if (background_) hold(child.pid);
            }
        } else if (read == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    // Waits for its end without reaping it, so that its number stays its own while listed.
    awaitEnd(child.pid, child.fd, WEXITED | WNOWAIT);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = std::find_if(children_.begin(), children_.end(),
                                        [&child](const Child& c) { return c.pid == child.pid; });
        if (found != children_.end()) {
            if (found->held) platform::DrawGate::removeBackgroundProcess(found->pid);
            children_.erase(found);
        }
    }
    const std::optional<siginfo_t> end = awaitEnd(child.pid, child.fd, WEXITED);
    if (child.fd >= 0) ::close(child.fd);
    Ended ended;
    if (end && end->si_code == CLD_EXITED && end->si_status == 0) ended = readApartSaid(said);
    return ended;
}

void WarmUpProcesses::stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    for (const Child& child : children_) ::kill(child.pid, SIGKILL);
}

bool WarmUpProcesses::stopping() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

void WarmUpProcesses::reapAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    for (auto child = children_.begin(); child != children_.end();) {
        if (child->fd < 0) {
            ++child;
            continue;
        }
        if (child->held) platform::DrawGate::removeBackgroundProcess(child->pid);
        ::kill(child->pid, SIGKILL);
        awaitEnd(child->pid, child->fd, WEXITED);
        child = children_.erase(child);
    }
}

std::vector<pid_t> WarmUpProcesses::running() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<pid_t> pids;
    for (const Child& child : children_) pids.push_back(child.pid);
    return pids;
}

void WarmUpProcesses::hold(pid_t pid) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Child& child : children_)
        if (child.pid == pid && !child.held) {
            child.held = true;
            platform::DrawGate::addBackgroundProcess(pid);
        }
}

std::mutex& WarmUpProcesses::looksMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<WarmUpProcesses*>& WarmUpProcesses::looks() {
    static std::vector<WarmUpProcesses*> listed;
    return listed;
}

bool& WarmUpProcesses::looksEnded() {
    static bool ended = false;
    return ended;
}

}  // namespace styles::detail
