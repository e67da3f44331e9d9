#include "app/EditUpdateThrottle.h"

#include <utility>

namespace app {

EditUpdateThrottle::EditUpdateThrottle(std::shared_ptr<foundation::TimerSource> timers, double interval)
    : timers_(std::move(timers)), interval_(interval) {}

EditUpdateThrottle::~EditUpdateThrottle() {
    for (auto& [kind, slot] : slots_)
        if (slot.scheduled) timers_->cancel(slot.timer);
}

void EditUpdateThrottle::submit(Kind kind, std::function<void()> job) {
    if (!isPick(kind)) return wait(kind, std::move(job));
    // A tap is not kept waiting for a timer: the first pick runs now, picks within the interval
    // after it wait, the latest of them running at its end.
    if (!slots_[kind].held) return runAndHold(kind, job);
    wait(kind, [this, kind, job = std::move(job)] { runAndHold(kind, job); });
}

void EditUpdateThrottle::wait(Kind kind, std::function<void()> job) {
    Slot& slot = slots_[kind];
    slot.waiting = std::move(job);
    if (slot.scheduled) return;
    slot.scheduled = true;
    slot.timer = timers_->schedule(interval_, [this, kind] { fire(kind); });
}

void EditUpdateThrottle::fire(Kind kind) {
    Slot& slot = slots_[kind];
    // The slot is free before the job runs: a change the job gives starts an interval of its own.
    slot.scheduled = false;
    const std::function<void()> job = std::move(slot.waiting);
    slot.waiting = nullptr;
    if (job) job();
}

void EditUpdateThrottle::runAndHold(Kind kind, const std::function<void()>& job) {
    slots_[kind].held = true;
    job();
    // The slot is held for one interval by a change that does nothing; a pick meanwhile replaces
    // it. A pick the job itself gave waits there already: it runs at the interval's end (and holds
    // the slot again) instead of being replaced.
    if (!slots_[kind].scheduled) wait(kind, [this, kind] { slots_[kind].held = false; });
}

}  // namespace app
