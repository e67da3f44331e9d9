// The driver's program-cache writes held back (SlowProgramCacheWriters, ProgramCacheWriters.h).
// Mesa writes an entry of its cache on one of its writer threads ("disk$0".."disk$3" after the
// start of the program's name) into "<entry>.tmp", then renames it to the entry's name: only then
// can a lookup read it. This program's own rename, in front of the C library's, holds that last
// step in a writer thread while holding is on, so no entry lands until the test lets it; nothing
// else is slowed and no thread of the test runs meanwhile. The warm-up's processes are this
// executable too and take the holding from the variable the fixture sets (kHoldVariable).
//
// What lets held writes go: ending a display (eglTerminate, here in front of EGL's: Mesa's
// writers are drained by then, util_queue_finish, and would wait for ever on a write held), the
// test waiting for the writers (waitForProgramCacheWriters), the process's end (exit, whose
// handlers join the writers: ours runs before the driver's, registered after it) and the end of
// the fixture; and, should none come, a bound on any one hold.
#include "tests/support/ProgramCacheWriters.h"

#include <EGL/egl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

std::atomic<bool> holding{false};
std::atomic<int> lettingThrough{0};
std::atomic<bool> ending{false};
// The file each held write adds a byte to: those of the warm-up's processes count too. Plain
// characters, set before any constructor of this file's objects may have run.
std::mutex tallyMutex;
char tally[4096];

// Longer than any case's hold needs to be, within the 10 minutes a case may take.
constexpr auto kLongestHold = std::chrono::minutes(8);
constexpr auto kLook = std::chrono::milliseconds(5);

bool inCacheWriter() {
    char name[17] = {};
    if (::prctl(PR_GET_NAME, name) != 0) return false;
    return std::strstr(name, "disk$") != nullptr;
}

bool isCacheEntryBeingWritten(const char* from) {
    if (from == nullptr) return false;
    const std::string_view path(from);
    return path.find("mesa_shader_cache") != std::string_view::npos && path.size() > 4 &&
           path.substr(path.size() - 4) == ".tmp";
}

bool letGo() {
    return !holding.load() || lettingThrough.load() > 0 || ending.load();
}

void countHeld() {
    const std::lock_guard lock(tallyMutex);
    if (tally[0] == '\0') return;
    const int file = ::open(tally, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(file, "w", 1);
    ::close(file);
}

void holdThisWrite() {
    if (letGo()) return;
    // Registered after the driver's own exit handlers (it started this thread), so run before them.
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit([] { ending = true; }); });
    countHeld();
    const auto limit = std::chrono::steady_clock::now() + kLongestHold;
    // A sleep, not a wait on a futex: waitForProgramCacheWriters takes a writer asleep on a futex
    // for one with nothing to write.
    while (!letGo() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(kLook);
}

// A warm-up's process takes the holding from its start, before any thread of the driver's.
[[gnu::constructor]] void holdAsTheParentSays() {
    const char* named = std::getenv(quillora_test::detail::kHoldVariable);
    if (named == nullptr || named[0] == '\0') return;
    if (std::strlen(named) >= sizeof tally) return;
    std::strcpy(tally, named);
    holding = true;
}

}  // namespace

namespace quillora_test::detail {

void holdCacheWrites(const char* tallyFile) {
    {
        const std::lock_guard lock(tallyMutex);
        tally[0] = '\0';
        if (tallyFile != nullptr && std::strlen(tallyFile) < sizeof tally) std::strcpy(tally, tallyFile);
    }
    holding = tally[0] != '\0';
}

void letCacheWritesThrough(bool letThrough) {
    lettingThrough += letThrough ? 1 : -1;
}

}  // namespace quillora_test::detail

extern "C" int rename(const char* from, const char* to) noexcept {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (holding.load() && isCacheEntryBeingWritten(from) && inCacheWriter()) holdThisWrite();
    return real(from, to);
}

extern "C" EGLBoolean eglTerminate(EGLDisplay display) {
    using Terminate = EGLBoolean (*)(EGLDisplay);
    static const auto real = reinterpret_cast<Terminate>(::dlsym(RTLD_NEXT, "eglTerminate"));
    lettingThrough += 1;
    const EGLBoolean ended = real(display);
    lettingThrough -= 1;
    return ended;
}
