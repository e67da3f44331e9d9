// The turn to start a display under a task limit. The software rasteriser is given the threads the
// limit leaves room for (RasteriserThreads.h), counted when its display starts; programs of ours
// that start together under one limit would all count the same free tasks and together start more
// threads than it lets start, and a driver whose threads could not all start waits for them for
// good. So under a limit this user's processes start their displays one at a time, each counting
// the free tasks in its turn and holding it until the driver's threads have started.
#pragma once

#include <string>

namespace platform {

class DisplayStartTurn {
public:
    // Waits for the turn where a task limit holds (without one nothing is waited for and no file is
    // opened). A turn that cannot be had (its file not the user's, or held by another process for
    // half a minute: one stopped in its turn) is said once on standard error, and the display starts
    // without one.
    DisplayStartTurn();
    // Lets the turn go.
    ~DisplayStartTurn();
    DisplayStartTurn(const DisplayStartTurn&) = delete;
    DisplayStartTurn& operator=(const DisplayStartTurn&) = delete;

    // Whether a task limit held when the turn was asked for, and whether the turn is held.
    bool underLimit() const { return underLimit_; }
    bool held() const { return fd_ >= 0; }

private:
    bool underLimit_ = false;
    int fd_ = -1;
};

// The file whose lock is the turn of the user `uid`'s processes: in /tmp by the user's number,
// whatever the environment names (a runtime or temporary folder a caller set for one process
// would part processes that share one limit).
std::string displayStartTurnFile(unsigned uid);

}  // namespace platform
