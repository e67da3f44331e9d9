// The edit screen's change throttle. Each kind of change (a look, an animation, the amplitude, the
// frequency, the tempo) has a slot of its own: a change given while one of its kind waits replaces
// it, and the one waiting runs once, the interval after the first of the burst. A pick (a look or
// an animation) runs at once unless one of its kind ran within the interval; a pick meanwhile waits
// as the latest of its kind and runs at the interval's end. The slots belong to the throttle: two
// throttles (two edit screens) never take each other's changes. Main thread only.
#pragma once

#include "foundation/DispatchUtility.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace app {

class EditUpdateThrottle {
public:
    enum class Kind { Style, Animation, Amplitude, Frequency, Tempo };
    static bool isPick(Kind kind) { return kind == Kind::Style || kind == Kind::Animation; }

    // The timers fire on the main thread; `interval` in seconds.
    EditUpdateThrottle(std::shared_ptr<foundation::TimerSource> timers, double interval);
    // The changes still waiting never run.
    ~EditUpdateThrottle();
    EditUpdateThrottle(const EditUpdateThrottle&) = delete;
    EditUpdateThrottle& operator=(const EditUpdateThrottle&) = delete;

    void submit(Kind kind, std::function<void()> job);
    double interval() const { return interval_; }

private:
    struct Slot {
        std::function<void()> waiting;
        std::uint64_t timer = 0;
        bool scheduled = false;
        // A pick ran within the last interval.
        bool held = false;
    };
    void wait(Kind kind, std::function<void()> job);
    void fire(Kind kind);
    void runAndHold(Kind kind, const std::function<void()>& job);

    std::shared_ptr<foundation::TimerSource> timers_;
    double interval_;
    std::map<Kind, Slot> slots_;
};

}  // namespace app
