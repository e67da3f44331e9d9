// Mesa writes its program cache's entries on writer threads of its own ("disk$0".."disk$3" after
// the start of the program's name, started as work comes, in the
// batch class at nice 19), some time after the draw that made them: 33 ms as a rule, far more on a
// busy machine. What a test counts on disk is what those writers have written, so it first waits
// for them (waitForProgramCacheWriters); and a test can hold them back (SlowProgramCacheWriters) to
// show what a lagging driver does to what it checks.
#pragma once

#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quillora_test {

namespace detail {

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

// While it lives, the cache writers of this process and of its children (the warm-up's processes)
// are held back: each writer, as soon as it is seen, is put in the idle class and moved to one core
// on which a few threads of this fixture run without a pause, at this process's own priority, while
// anything else of these processes draws. An idle-class thread gets 3 parts of 3 + 1024 per such
// thread, a slice every few seconds; and a test beside them on that core keeps a ninth of it, not
// the 49th that 48 threads at its priority would leave it to hold back a writer at nice 19 as
// firmly. Once every other thread of these processes waits (for the writers, as a wait for what
// they wrote does), the fixture's threads pause and the writers are given back their own class and
// cores, so what waits for them is not held up for long; they are held again as soon as anything
// else runs. At its end the writers run as they were made to.
class SlowProgramCacheWriters {
public:
    SlowProgramCacheWriters() {
        cpu_set_t mine;
        CPU_ZERO(&mine);
        if (::sched_getaffinity(0, sizeof mine, &mine) != 0) return;
        // One of this process's cores, another for each process (tests run side by side).
        std::vector<int> cores;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &mine)) cores.push_back(cpu);
        if (cores.empty()) return;
        core_ = cores[static_cast<std::size_t>(::getpid()) % cores.size()];
        for (int i = 0; i < kBusyThreads; ++i)
            threads_.emplace_back([this] {
                own(static_cast<pid_t>(::gettid()));
                pinTo(0, core_);
                while (!stop_.load(std::memory_order_relaxed)) {
                    if (letThrough_.load(std::memory_order_relaxed))
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        threads_.emplace_back([this] {
            own(static_cast<pid_t>(::gettid()));
            int waitingLooks = 0;
            while (!stop_) {
                bool othersWait = watch("/proc/self");
                for (const pid_t child : children())
                    othersWait = watch("/proc/" + std::to_string(child)) && othersWait;
                waitingLooks = othersWait ? waitingLooks + 1 : 0;
                const bool letThrough = waitingLooks >= 3;
                if (letThrough != letThrough_) {
                    // Given back before the fixture's thread pauses, held before it runs again.
                    if (!letThrough) letThrough_ = false;
                    const std::lock_guard lock(mutex_);
                    for (const auto& [writer, made] : held_) {
                        if (letThrough) {
                            giveBack(writer, made);
                        } else {
                            hold(writer);
                        }
                    }
                    if (letThrough) letThrough_ = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~SlowProgramCacheWriters() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
        const std::lock_guard lock(mutex_);
        for (const auto& [writer, made] : held_) giveBack(writer, made);
    }
    SlowProgramCacheWriters(const SlowProgramCacheWriters&) = delete;
    SlowProgramCacheWriters& operator=(const SlowProgramCacheWriters&) = delete;

    // Whether writers are held back at all (a core was found for them).
    bool holding() const { return core_ >= 0; }
    // How many writers were caught so far.
    std::size_t writersHeld() const {
        const std::lock_guard lock(mutex_);
        return held_.size();
    }

private:
    // As few as hold the writers back as firmly as the warm-up's tests need: with one to four,
    // the writers at times got the first round's entries written before the read-back round
    // looked for them.
    static constexpr int kBusyThreads = 8;

    // A writer's class and cores as the driver made it.
    struct Made {
        int policy = SCHED_BATCH;
        sched_param priority{};
        cpu_set_t cores{};
        bool coresKnown = false;
    };

    static void pinTo(pid_t thread, int core) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        ::sched_setaffinity(thread, sizeof one, &one);
    }

    // A writer gone meanwhile fails these calls, which then change nothing.
    void hold(pid_t writer) const {
        const sched_param none{};
        ::sched_setscheduler(writer, SCHED_IDLE, &none);
        pinTo(writer, core_);
    }
    static void giveBack(pid_t writer, const Made& made) {
        // Out of the idle class takes the right to raise a priority (root's, or a nice limit
        // that allows it); without it the writer stays there, on its own cores again.
        ::sched_setscheduler(writer, made.policy, &made.priority);
        if (made.coresKnown) ::sched_setaffinity(writer, sizeof made.cores, &made.cores);
    }

    static std::vector<pid_t> children() {
        std::vector<pid_t> found;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::ifstream list(task.path() / "children");
            for (pid_t child = 0; list >> child;) found.push_back(child);
        }
        return found;
    }

    static std::optional<pid_t> idOf(const std::filesystem::path& task) {
        pid_t id = 0;
        const std::string text = task.filename().string();
        if (std::from_chars(text.data(), text.data() + text.size(), id).ec != std::errc()) return std::nullopt;
        return id;
    }

    void own(pid_t thread) {
        const std::lock_guard lock(mutex_);
        mine_.insert(thread);
    }

    // Holds back the writers of `process` not held yet; whether every other thread of it (this
    // fixture's aside) waits: asleep, or held still.
    bool watch(const std::filesystem::path& process) {
        bool othersWait = true;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(process / "task", error)) {
            const std::optional<pid_t> thread = idOf(entry.path());
            if (!thread) continue;
            if (detail::firstLine(entry.path() / "comm").find("disk$") != std::string::npos) {
                const std::lock_guard lock(mutex_);
                // The writer names itself last as it starts, after setting its own cores and class.
                if (held_.count(*thread) == 0) {
                    Made made;
                    const int policy = ::sched_getscheduler(*thread);
                    if (policy < 0 || ::sched_getparam(*thread, &made.priority) != 0) continue;
                    made.policy = policy;
                    made.coresKnown = ::sched_getaffinity(*thread, sizeof made.cores, &made.cores) == 0;
                    held_.emplace(*thread, made);
                    if (!letThrough_) hold(*thread);
                }
                continue;
            }
            {
                const std::lock_guard lock(mutex_);
                if (mine_.count(*thread) != 0) continue;
            }
            const std::string stat = detail::firstLine(entry.path() / "stat");
            const std::size_t name = stat.rfind(')');
            if (name == std::string::npos || name + 2 >= stat.size()) continue;
            const char state = stat[name + 2];
            if (state != 'S' && state != 'T' && state != 't') othersWait = false;
        }
        return othersWait;
    }

    int core_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> letThrough_{false};
    mutable std::mutex mutex_;
    std::map<pid_t, Made> held_;
    std::set<pid_t> mine_;
    std::vector<std::thread> threads_;
};

}  // namespace quillora_test
