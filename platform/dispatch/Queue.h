// Dispatch queues: serial queues with one worker thread each, the main queue (pumped by hand in
// tests, by the application's event loop in the app), and a shared concurrent queue.
//
// Rules every queue keeps:
// - Blocks submitted to one serial queue run one at a time, in submission order, on its thread.
// - sync() returns once the block has run. A sync() made on the queue it targets runs the block
//   inline (a serial queue would otherwise wait for itself forever).
// - Every queue is owned through std::shared_ptr; a pending async-after or group notification
//   keeps its target queue alive until it has been handed over.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace platform::dispatch {

using Block = std::function<void()>;
using Duration = std::chrono::steady_clock::duration;

class Queue : public std::enable_shared_from_this<Queue> {
public:
    explicit Queue(std::string label) : label_(std::move(label)) {}
    virtual ~Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    const std::string& label() const { return label_; }

    // Queues the block and returns at once.
    virtual void async(Block block) = 0;
    // Runs the block and returns once it has finished (inline when called on this queue).
    virtual void sync(Block block) = 0;
    // Queues the block on this queue once the delay has passed (never earlier).
    void asyncAfter(Duration delay, Block block);

    // sync() for a block that answers a value.
    template <class F>
    auto syncValue(F&& f) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            sync([&] { f(); });
        } else {
            std::optional<R> result;
            sync([&] { result.emplace(f()); });
            return std::move(*result);
        }
    }

    // Queue-specific values: getSpecific(key) answers the value set here with the key while the
    // calling thread runs a block of this queue. A null value removes the key.
    void setSpecific(const void* key, void* value);
    void* specific(const void* key) const;

    // True while the calling thread runs a block of this queue (the main queue: on the main thread).
    bool isCurrent() const;

private:
    std::string label_;
    mutable std::mutex specificsMutex_;
    std::map<const void*, void*> specifics_;
};

// The value of `key` on the queue the calling thread is running, or null (no queue, or no such key).
void* getSpecific(const void* key);
// The queue whose block the calling thread runs; the main queue on the main thread; else null.
Queue* currentQueue();

// True on the process's main thread (the thread that ran static initialisation).
bool isMainThread();

// A serial queue: one worker thread for the queue's whole life, started at creation. `onStart`
// runs on that thread before any submitted block and `onFinish` after the last one, when the queue
// is destroyed; a block that needs the thread set up (a current GL context) can rely on them.
// Destroying the queue runs the blocks still queued, then ends the thread. Where its thread cannot
// start (said once on standard error) it is tried again at the first block; failing that the
// queue's blocks run later on one fallback thread that the process's threadless queues share,
// never inside the call that queued them (its caller may hold a lock the block takes). Only where
// no thread at all can start does the queue run its blocks on the threads that queue them, one
// thread at a time and in order, onStart before the first.
class SerialQueue : public Queue {
public:
    static std::shared_ptr<SerialQueue> create(std::string label, Block onStart = {}, Block onFinish = {});
    ~SerialQueue() override;

    void async(Block block) override;
    void sync(Block block) override;

    struct State;

protected:
    SerialQueue(std::string label, Block onStart, Block onFinish);

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// What the application provides to carry the main queue on its own event loop (the app posts onto
// Qt's event loop). Without one, the main queue runs only when the main thread pumps it by hand.
class MainLoop {
public:
    virtual ~MainLoop() = default;
    // Runs `block` later on the main thread, from the event loop. Called from any thread.
    virtual void post(Block block) = 0;
    // One pass of the event loop that handles what is pending and does not block (main thread).
    virtual void processPending() = 0;
    // Runs `block` on the main thread once `delay` has passed, from the event loop's own timer;
    // false where the loop has none. What carries delayed blocks where no timer thread can start.
    virtual bool postAfter(Duration /*delay*/, Block /*block*/) { return false; }
};

class MainQueue;
MainQueue& mainQueue();

// The main thread's queue. There is one, answered by mainQueue().
class MainQueue : public Queue {
public:
    void async(Block block) override;
    // From the main thread the block runs inline; from another thread the call waits until the
    // main thread has run it (the main thread must be pumping, by hand or through its loop).
    void sync(Block block) override;

    // Puts the application's event loop in charge (null: back to pumping by hand). Blocks already
    // waiting are posted to the new loop.
    void setLoop(std::shared_ptr<MainLoop> loop);

    // Hands the block to the event loop itself (it runs at a later pass of the loop, beside the
    // loop's other events, not through this queue); without a loop, the same as async().
    void postToLoop(Block block);
    // Hands the block to the event loop's timer for `delay` (MainLoop::postAfter); false without a
    // loop or a timer of its.
    bool postToLoopAfter(Duration delay, Block block);

    // Main thread only. Runs the blocks waiting now (not those they queue); answers how many ran.
    std::size_t runPending();
    // Main thread only. One non-blocking pass: the loop's pending events, then runPending().
    void runOnePass();
    // Main thread only. Runs blocks as they arrive until `done` answers true or the time-out passes;
    // answers done().
    bool runUntil(const std::function<bool()>& done, Duration timeout);

    struct State;

private:
    friend MainQueue& mainQueue();
    explicit MainQueue(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// The shared concurrent queue (a small pool of threads; the fallback thread where none could
// start, the caller's thread where that cannot start either). Blocks may run at the same time, in any order.
// sync() runs the block on the calling thread.
Queue& globalQueue();

}  // namespace platform::dispatch

namespace platform::testing {
// Makes a serial queue without its thread skip trying its own thread again (its blocks go to the
// fallback thread straight away), or try it again.
void refuseQueueThreadRetries(bool refuse);
}  // namespace platform::testing
