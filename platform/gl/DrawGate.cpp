#include "platform/gl/DrawGate.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>

#include "platform/gl/GL.h"

namespace platform {

namespace {

// The first Mesa release after the 22.3 series, the series whose llvmpipe was seen to crash with
// several contexts drawing at once (22.3.6); the releases since have reworked that code.
constexpr int kSafeMesaMajor = 23;
constexpr int kSafeMesaMinor = 0;

struct Gate {
    std::mutex mutex;
    std::condition_variable userFramesDone;
    int userFrames = 0;  // under mutex
    std::vector<int> processes;  // under mutex: the background processes, held still while userFrames > 0
    std::atomic<long long> backgroundDraws{0};
    std::atomic<long long> backgroundWaits{0};
};

// Never destroyed: threads may still draw while the process ends.
Gate& gate() {
    static Gate* const instance = new Gate;
    return *instance;
}

thread_local const void* tDisplay = nullptr;
thread_local bool tSerialised = false;
thread_local bool tBackground = false;

std::string_view text(GLenum name) {
    const GLubyte* value = gl::GetString(name);
    return value != nullptr ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
}

}  // namespace

bool DrawGate::serialisesDraws(std::string_view renderer, std::string_view version) {
    if (renderer.find("llvmpipe") == std::string_view::npos) return false;
    const std::size_t at = version.find("Mesa ");
    if (at == std::string_view::npos) return true;  // an llvmpipe of unknown age
    const char* p = version.data() + at + 5;
    const char* end = version.data() + version.size();
    int major = 0;
    int minor = 0;
    auto [afterMajor, majorError] = std::from_chars(p, end, major);
    if (majorError != std::errc() || afterMajor == end || *afterMajor != '.') return true;
    auto [afterMinor, minorError] = std::from_chars(afterMajor + 1, end, minor);
    if (minorError != std::errc()) return true;
    return major < kSafeMesaMajor || (major == kSafeMesaMajor && minor < kSafeMesaMinor);
}

bool DrawGate::serialisedHere() {
    return tSerialised;
}

void DrawGate::contextMadeCurrent(const void* display) {
    if (display == tDisplay && display != nullptr) return;
    tDisplay = display;
    tSerialised = serialisesDraws(text(GL_RENDERER), text(GL_VERSION));
}

DrawGate::Draw::Draw() {
    if (!tSerialised && !tBackground) return;
    Gate& g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    if (tBackground) {
        if (g.userFrames > 0) {
            ++g.backgroundWaits;
            g.userFramesDone.wait(lock, [&g] { return g.userFrames == 0; });
        }
        ++g.backgroundDraws;
    }
    // A driver that takes concurrent draws: the background draw only had to wait its turn.
    if (tSerialised) lock_ = std::move(lock);
}

DrawGate::Draw::~Draw() = default;

DrawGate::Background::Background() : outer_(tBackground) {
    tBackground = true;
}

DrawGate::Background::~Background() {
    tBackground = outer_;
}

DrawGate::UserFrame::UserFrame() {
    Gate& g = gate();
    const std::lock_guard<std::mutex> lock(g.mutex);
    if (++g.userFrames == 1)
        for (const int process : g.processes) ::kill(process, SIGSTOP);
}

DrawGate::UserFrame::~UserFrame() {
    Gate& g = gate();
    const std::lock_guard<std::mutex> lock(g.mutex);
    if (--g.userFrames == 0) {
        g.userFramesDone.notify_all();
        for (const int process : g.processes) ::kill(process, SIGCONT);
    }
}

void DrawGate::addBackgroundProcess(int process) {
    if (process <= 0) return;
    Gate& g = gate();
    const std::lock_guard<std::mutex> lock(g.mutex);
    g.processes.push_back(process);
    if (g.userFrames > 0) ::kill(process, SIGSTOP);
}

void DrawGate::removeBackgroundProcess(int process) {
    Gate& g = gate();
    const std::lock_guard<std::mutex> lock(g.mutex);
    const auto found = std::find(g.processes.begin(), g.processes.end(), process);
    if (found == g.processes.end()) return;
    g.processes.erase(found);
    // The one going is let go: it ends, or is being ended, on its own.
    if (g.userFrames > 0) ::kill(process, SIGCONT);
}

bool DrawGate::backgroundProcessesHeldStill() {
    Gate& g = gate();
    const std::lock_guard<std::mutex> lock(g.mutex);
    return g.userFrames > 0;
}

long long DrawGate::backgroundDraws() {
    return gate().backgroundDraws.load();
}

long long DrawGate::backgroundWaits() {
    return gate().backgroundWaits.load();
}

}  // namespace platform
