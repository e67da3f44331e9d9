#include "platform/process/ThreadBudget.h"

#include "platform/process/TaskLimit.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <thread>

namespace platform::process {

int usableCores() {
    // The cores this process may run on (its affinity mask: a process pinned to two cores has two,
    // whatever the machine has), in a set as large as the machine's.
    int cores = 0;
    for (std::size_t size = 1024; size <= (1u << 20) && cores == 0; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (set == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        if (::sched_getaffinity(0, bytes, set) == 0)
            cores = CPU_COUNT_S(bytes, set);
        else if (errno != EINVAL)
            cores = -1;
        CPU_FREE(set);
    }
    if (cores <= 0) cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return cores;
}

int poolWorkers(int wanted, int running, std::optional<long long> free) {
    wanted = std::max(0, wanted);
    running = std::clamp(running, 0, wanted);
    if (!free) return wanted;
    const long long room = std::max(0ll, *free - kTaskMargin);
    return static_cast<int>(std::min<long long>(wanted, running + room));
}

int poolWorkers(int wanted, int running) {
    return poolWorkers(wanted, running, freeTasks());
}

int codecThreads(int extra) {
    const int wanted = std::min(2, usableCores());
    if (wanted < 2) return 1;
    return poolWorkers(wanted + extra) >= wanted + extra ? wanted : 1;
}

std::string taskLimitNote() {
    const std::optional<long long> free = freeTasks();
    if (!free || *free > 2 * kTaskMargin) return {};
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, *free).ptr;
    return std::string(digits, end) + (*free == 1 ? " more task" : " more tasks") +
           " may start under the task limit";
}

namespace {

// OpenMP's calls where its runtime is loaded (by the GIF quantiser); none bound nothing.
using SetInt = void (*)(int);
struct OpenMP {
    SetInt setNumThreads = nullptr;
    SetInt setDynamic = nullptr;
};

const OpenMP& openMP() {
    static const OpenMP calls = [] {
        OpenMP found;
        found.setNumThreads = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
        found.setDynamic = reinterpret_cast<SetInt>(::dlsym(RTLD_DEFAULT, "omp_set_dynamic"));
        return found;
    }();
    return calls;
}

// The team last set for the calling thread: its pool keeps that many less one threads between
// parallel regions, which a team no larger needs no new task for.
thread_local int tOpenMPTeam = 1;

// A process forked from this one has none of its pool threads.
void forgetOpenMPTeam() {
    tOpenMPTeam = 1;
}

}  // namespace

int boundOpenMPTeam() {
    // The runtime ends the process when one of its thread starts fails: a team is only as large
    // as the threads it has already or can surely start.
    static const bool forgottenOnFork = ::pthread_atfork(nullptr, nullptr, forgetOpenMPTeam) == 0;
    (void)forgottenOnFork;
    const int team = 1 + poolWorkers(usableCores() - 1, tOpenMPTeam - 1);
    const OpenMP& calls = openMP();
    if (calls.setDynamic) calls.setDynamic(0);
    if (calls.setNumThreads) calls.setNumThreads(team);
    tOpenMPTeam = team;
    return team;
}

}  // namespace platform::process
