// Mesa writes its program cache's entries on writer threads of its own ("disk$0".."disk$3" after
// the start of the program's name, started as work comes, in the
// batch class at nice 19), some time after the draw that made them: 33 ms as a rule, far more on a
// busy machine. What a test counts on disk is what those writers have written, so it first waits
// for them (waitForProgramCacheWriters); and a test can hold them back (SlowProgramCacheWriters,
// with ProgramCacheWriters.cpp linked: quillora_test_cache_writers) to show what a lagging driver
// does to what it checks.
#pragma once

#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/TemporaryFolder.h"

namespace quillora_test {

namespace detail {

// The variable that holds the writes of a warm-up's process: the file each held write adds to.
inline constexpr const char* kHoldVariable = "QUILLORA_TEST_HOLD_CACHE_WRITES";
// In ProgramCacheWriters.cpp, where the program links it: holds this process's cache writes,
// each counted in `tallyFile`, or none (nullptr); and lets them through while a wait for them
// lasts.
[[gnu::weak]] void holdCacheWrites(const char* tallyFile);
[[gnu::weak]] void letCacheWritesThrough(bool letThrough);

inline std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The threads of `process` (its /proc folder: "/proc/self" or "/proc/PID") that are the driver's
// cache writers ("test_st:disk$0").
inline std::vector<std::filesystem::path> cacheWriters(const std::filesystem::path& process) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(process / "task", error))
        if (firstLine(task.path() / "comm").find("disk$") != std::string::npos) found.push_back(task.path());
    return found;
}

// Whether the writer thread waits for work: asleep in a futex (its queue's), not running, ready to
// run, or writing. A writer gone meanwhile waits for nothing.
inline bool waitsForWork(const std::filesystem::path& task) {
    const std::string stat = firstLine(task / "stat");
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos || name + 2 >= stat.size()) return true;
    if (stat[name + 2] != 'S') return false;
    return firstLine(task / "wchan").find("futex") != std::string::npos;
}

}  // namespace detail

// Waits until every cache writer of this process has written what it was given (each asleep on
// its queue, seen so several times over, since a writer woken for work runs or waits to run at
// once), for at most `within`; false when they were still writing then. Call it once the draws
// whose entries count have returned: only these give the writers work.
inline bool waitForProgramCacheWriters(std::chrono::seconds within = std::chrono::minutes(3)) {
    // What SlowProgramCacheWriters holds in this process is let go while this waits.
    struct LetThrough {
        LetThrough() {
            if (detail::letCacheWritesThrough != nullptr) detail::letCacheWritesThrough(true);
        }
        ~LetThrough() {
            if (detail::letCacheWritesThrough != nullptr) detail::letCacheWritesThrough(false);
        }
    } letThrough;
    const auto limit = std::chrono::steady_clock::now() + within;
    int idleLooks = 0;
    while (idleLooks < 5) {
        const std::vector<std::filesystem::path> writers = detail::cacheWriters("/proc/self");
        const bool idle = std::all_of(writers.begin(), writers.end(), detail::waitsForWork);
        idleLooks = idle ? idleLooks + 1 : 0;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(idle ? 20 : 5));
    }
    return true;
}

// While it lives, no entry the driver's cache writers write lands, in this process or in its
// children (the warm-up's processes, this executable started again), until something lets it go:
// a display ended (the driver drains its writers then), this process waiting for its writers
// (waitForProgramCacheWriters), the process's end, or the fixture's end. Each writer waits asleep
// in its own write (ProgramCacheWriters.cpp), however busy or idle the machine: the tests beside
// it lose nothing, and what a write held would have given a lookup is missing every time.
class SlowProgramCacheWriters {
public:
    SlowProgramCacheWriters() {
        if (detail::holdCacheWrites == nullptr || folder_.path.empty()) return;
        tally_ = folder_.path / "held";
        std::ofstream(tally_).flush();
        if (!std::filesystem::exists(tally_)) return;
        ::setenv(detail::kHoldVariable, tally_.c_str(), 1);
        detail::holdCacheWrites(tally_.c_str());
    }
    ~SlowProgramCacheWriters() {
        if (!holding()) return;
        detail::holdCacheWrites(nullptr);
        ::unsetenv(detail::kHoldVariable);
    }
    SlowProgramCacheWriters(const SlowProgramCacheWriters&) = delete;
    SlowProgramCacheWriters& operator=(const SlowProgramCacheWriters&) = delete;

    // Whether writes are held back at all (this program links the holding, and it could be set).
    bool holding() const { return !tally_.empty(); }
    // How many writes were held so far, in this process and its children.
    std::size_t writesHeld() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(tally_, error);
        return error ? 0 : static_cast<std::size_t>(size);
    }

private:
    test_support::TemporaryFolder folder_{"quillora-held-writes"};
    std::filesystem::path tally_;
};

}  // namespace quillora_test
