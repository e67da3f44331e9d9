// Background work with completions on the main queue, one-shot event waits, and the process-wide
// run-once and throttle of blocks on main-thread timers.
//
// A wait made on the main thread keeps the main queue (and the app's event loop, when installed)
// turning, so a completion delivered there can still run; callers usually suspend touch delivery
// around such a wait (ApplicationUtility::beginIgnoringInteractionEvents).
#pragma once

#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace foundation {

using Block = std::function<void()>;

class DispatchUtility {
public:
    // Work goes to the global queue, counted by a group of its own.
    DispatchUtility();
    DispatchUtility(const DispatchUtility&) = delete;
    DispatchUtility& operator=(const DispatchUtility&) = delete;

    // With `wait`, runs the block on the main queue and returns after it (inline on the main
    // thread); without, queues it there and returns.
    static void performBlockOnMainThread(Block block, bool waitForCompletion);
    // Runs the block at a later pass of the main event loop, not through the main queue.
    static void performBlockOnMainThreadRunLoop(Block block);
    // A new waiter with its event wait armed (main-thread wait armed, for the second).
    static std::shared_ptr<DispatchUtility> createWaitingForEventCompletion();
    static std::shared_ptr<DispatchUtility> createWaitingForEventCompletionOnMainThread();

    void performBlockAsync(Block block);
    // The completion runs on the main queue once every task of this object's group has finished.
    // A null block or completion is skipped.
    void performBlockAsync(Block work, Block completion);
    // Runs the work, waits for the group, then queues the completion as above (returns before it).
    void performBlockAsyncAndWaitForCompletion(Block work, Block completion);
    // Waits for the group: blocks off the main thread; on it, keeps the main queue turning.
    void waitForCompletion();

    // Arms a new event wait. Each arming makes a new waiter object: a thread still waiting on an
    // earlier one keeps it alive and is never left with a released one.
    void beginWaitingForEventCompletion();
    // Signals the armed wait (any thread); nothing when none is armed.
    void signalEventCompletion();
    // Waits for the armed wait's signal, then disarms it; at once when none is armed. On the main
    // thread with `keepRunLoop` the main queue keeps turning, and the wait ends early, disarming
    // nothing, when a nested wait has meanwhile finished this arming.
    void waitForEventCompletion(bool keepRunLoop = true);
    bool waitingForEventCompletion() const;

    // The main-thread waiter (its flags are touched on the main thread only).
    void beginWaitingForEventCompletionOnMainThread();
    void signalEventCompletionOnMainThread();
    void waitForEventCompletionOnMainThread();
    bool waitingForEventCompletionOnMainThread() const { return waitingOnMainThread_; }

private:
    platform::dispatch::Queue& queue_;
    platform::dispatch::Group group_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::dispatch::Semaphore> semaphore_;  // the armed wait, or null
    std::atomic<bool> mainThreadEventSignalled_{false};
    std::atomic<bool> waitingOnMainThread_{false};
};

// One-shot timers on the main thread. The default fires through the main queue; tests install a
// fake clock.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    // Runs `block` on the main thread no earlier than `seconds` from now; answers an id.
    virtual std::uint64_t schedule(double seconds, Block block) = 0;
    // The timer with that id never fires (nothing when it already has).
    virtual void cancel(std::uint64_t id) = 0;
};

std::shared_ptr<TimerSource> mainQueueTimerSource();

// Process-wide run-once and throttle of blocks, keyed by identifier; called on the main thread.
struct VideoUtility {
    // Replaces the timers (null: back to the main queue's).
    static void setTimerSource(std::shared_ptr<TimerSource> source);
    // The timers in use: the main queue's unless replaced (throttles of their own take them).
    static std::shared_ptr<TimerSource> timerSource();

    // The first call of a burst runs `first` at once; `then` runs once, `interval` seconds after the
    // burst's last call. Later calls of the burst only restart the interval (their blocks are dropped).
    static void executeBlockOnlyOnce(Block first, Block then, double interval);
    // The first call of a quiet period starts the interval; at its end one block runs: the latest
    // one given (latest) or the first. Nothing runs at once.
    static void executeBlock(Block block, const std::string& identifier, double interval, bool latest = true);
    static void executeBlock(Block block, double interval, bool latest = true) {
        executeBlock(std::move(block), std::string(), interval, latest);
    }
};

}  // namespace foundation
