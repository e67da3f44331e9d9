// The software rasteriser's threads under a task limit. When its display starts it starts one
// drawing thread a core and as many for compute work, and where only some of the drawing threads
// could start, the first draw waits for the others for good (under a limit too tight for them all
// the first frame never came). It is given only the threads the limit leaves room for; with none
// it draws on the calling thread.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The most drawing threads the driver starts, whatever it is asked for.
inline constexpr int kMostRasteriserThreads = 32;

// The rasteriser threads to give where `freeTasks` tasks are free (none: no limit) and `wanted`
// would be taken otherwise (one a core, or the fewer a caller asked for): each drawing thread
// counted with its compute thread, and room left beside them for the program's other threads.
int rasteriserThreadsFor(std::optional<long long> freeTasks, int wanted);

// What the driver is told where `freeTasks` are free (none: no limit), the caller asked for
// `asked` threads in LP_NUM_THREADS (none: unset or no count) and the process may run on `cores`
// cores: `told` is the count to set (none: leave it as it is), and `said` the sentence for
// standard error (empty where all that would be taken has room).
struct RasteriserFit {
    std::optional<int> told;
    std::string said;
};
RasteriserFit fitRasteriser(std::optional<long long> freeTasks, std::optional<int> asked, int cores);

// The cores this process may run on (its affinity), as the driver counts them for its threads.
int coresForTheRasteriser();

// The tasks this process may still start (platform/process/TaskLimit.h), none without a limit.
std::optional<long long> freeTasksForTheRasteriser();

// Gives the driver the threads the task limit leaves room for (LP_NUM_THREADS, which it reads when
// the display starts), said once when fewer than it would take; a count the caller set stands
// where it is fewer. Called before the display starts, in its turn (DisplayTurn.h).
void fitRasteriserToTaskLimit();

namespace testing {
// Makes freeTasksForTheRasteriser() answer what `count` does (a task count shared by processes,
// stood in for), or measure again with null.
void countFreeTasksWith(std::optional<long long> (*count)());
}  // namespace testing

}  // namespace platform
