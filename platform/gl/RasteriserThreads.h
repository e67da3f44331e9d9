// The software rasteriser's threads under a task limit. When its display starts it starts one
// drawing thread a core and as many for compute work, and where only some of the drawing threads
// could start, the first draw waits for the others for good (under a limit too tight for them all
// the first frame never came). It is given only the threads the limit leaves room for; with none
// it draws on the calling thread.
#pragma once

#include <optional>

namespace platform {

// The rasteriser threads to give where `freeTasks` tasks are free (none: no limit) and `wanted`
// would be taken otherwise (one a core, or the fewer a caller asked for): each drawing thread
// counted with its compute thread, and room left beside them for the program's other threads.
int rasteriserThreadsFor(std::optional<long long> freeTasks, int wanted);

// Gives the driver the threads the task limit leaves room for (LP_NUM_THREADS, which it reads when
// the display starts), said once when fewer than it would take; a count the caller set stands
// where it is fewer. Called before the display starts.
void fitRasteriserToTaskLimit();

}  // namespace platform
