// Groups and counting semaphores. Both are handles: copies share one group or one semaphore, and
// a block still holding a copy keeps it alive.
#pragma once

#include "platform/dispatch/Queue.h"

#include <memory>

namespace platform::dispatch {

// Counts unfinished work; notifications run once the count is back at zero.
class Group {
public:
    Group();

    void enter();
    // Every leave() matches one enter(); a leave() with nothing entered is ignored.
    void leave();
    // enter(), run the block on `queue`, leave().
    void async(Queue& queue, Block block);
    // Queues the block on `queue` once the group is empty (at once when it is empty now).
    void notify(Queue& queue, Block block);
    // Waits until the group is empty.
    void wait() const;
    // Waits at most `timeout`; true when the group became (or was) empty.
    bool waitFor(Duration timeout) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

class Semaphore {
public:
    explicit Semaphore(long value = 0);

    void signal();
    void wait() const;
    // Takes one count, waiting at most `timeout`; false when the time-out passed first.
    bool waitFor(Duration timeout) const;
    bool tryWait() const { return waitFor(Duration::zero()); }

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform::dispatch
