// How many threads a pool that is about to start may take: no more than the cores this process
// may run on, and under a task limit no more than the tasks it may still start, less a margin for
// the threads that others start meanwhile. A library that ends the process when one of its thread
// starts fails (OpenMP's runtime does) is sized with it before each start.
#pragma once

#include <optional>
#include <string>

namespace platform::process {

// The cores this process may run on (its affinity mask); at least 1.
int usableCores();

// The tasks kept free beside a pool sized here: what other threads of the process start meanwhile.
inline constexpr long long kTaskMargin = 4;

// The worker threads a pool that wants `wanted` of them may have, `running` of them started
// already (they cost no new task), where `free` tasks may still start (none: no limit): `wanted`
// at most, `running` at least, new ones only within the free tasks less the margin.
int poolWorkers(int wanted, int running, std::optional<long long> free);
// The same with this process's free tasks, measured now.
int poolWorkers(int wanted, int running = 0);

// The thread count for an FFmpeg codec about to open (its thread_count): 2, or 1 (which starts no
// thread) where the cores or the free tasks have no room for those and the `extra` threads the
// codec starts beside them (the H.264 encoder's look-ahead).
int codecThreads(int extra = 0);
// For a sentence about a start that failed: "N more tasks may start under the task limit" where
// a limit leaves no more than the margin's room, else empty.
std::string taskLimitNote();

// The library pools started for us and bounded here: OpenMP's (the GIF quantiser's) for the
// calling thread; answers the team size set (the calling thread counted), 1 for none.
int boundOpenMPTeam();

}  // namespace platform::process
