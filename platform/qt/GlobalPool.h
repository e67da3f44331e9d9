// Qt's global thread pool with threads that are all started at once and kept.
//
// Qt's raster painter splits a large fill, and its image conversions a large image, into tasks of
// the global pool and waits for them; a pool thread that cannot start (a task limit taken by other
// work) leaves its task never run, and the waiting thread waits for good. Started while the tasks
// are free and never let go, the pool's threads are all it ever uses: later tasks queue for them,
// whatever becomes of the task limit.
#pragma once

#include <chrono>

namespace platform::qt {

// Starts the global pool's threads (its maxThreadCount, fewer where no more can start), keeps every
// one for the process's life and lets the pool start no more. Answers how many started within
// `wait` (what could not start is said once on standard error). Called once, from the main thread,
// before the pool is used.
int keepGlobalPoolThreads(std::chrono::milliseconds wait = std::chrono::seconds(2));

// The pool threads keepGlobalPoolThreads saw start; none before it ran.
int globalPoolThreadsKept();
// Whether a pool thread it asked for never started: Qt then waits for it at the application's
// end for good (QCoreApplication's destructor waits for the global pool), so the end must not.
bool globalPoolLostThreads();

}  // namespace platform::qt
