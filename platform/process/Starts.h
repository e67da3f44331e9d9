// Threads and processes that may not start: a task limit (a pids cgroup, RLIMIT_NPROC) or the
// memory can refuse any of them. Every thread this program starts goes through startThread, every
// process start it makes is checked with processStartsAllowed, and what could not start is said
// once on standard error (per kind of thread or process) while the caller does the work on fewer
// threads or none, or reports the failure as its own.
#pragma once

#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

// Says once on standard error, for each `what` ("the folder listing's thread"), that it could not
// be started and why (`error`, an errno value), and what becomes of the work (`outcome`: by
// default it goes on without it); later failures of the same `what` say nothing.
void sayNotStarted(std::string_view what, int error, std::string_view outcome = "the work goes on without it");

// Whether thread starts, and process starts, are let through (the test seam below); false makes
// the start fail as the system's refusal would, with EAGAIN.
bool threadStartsAllowed();
bool processStartsAllowed();

// A thread running `body`, or one not joinable where none could start (said, as sayNotStarted
// says it, with `outcome`: what the caller does instead). `body` is consumed either way: a caller
// that would do the work itself on a failure keeps what it needs outside it (a shared state the
// body holds a reference to).
template <class Body>
std::thread startThread(std::string_view what, std::string_view outcome, Body&& body) {
    if (!threadStartsAllowed()) {
        sayNotStarted(what, EAGAIN, outcome);
        return {};
    }
    try {
        return std::thread(std::forward<Body>(body));
    } catch (const std::system_error& error) {
        sayNotStarted(what, error.code().value(), outcome);
        return {};
    }
}

// The same for a caller that goes on with the work without the thread.
template <class Body>
std::thread startThread(std::string_view what, Body&& body) {
    return startThread(what, "the work goes on without it", std::forward<Body>(body));
}

namespace testing {
// Makes every thread start (startThread) and process start fail from now on, or lets them through
// again; and forgets what was said, so that the next failures are said again.
void failStarts(bool threads, bool processes);
}  // namespace testing

}  // namespace platform
