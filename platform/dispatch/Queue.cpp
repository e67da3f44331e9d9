#include "platform/dispatch/Queue.h"

#include <pthread.h>

#include "platform/process/Starts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <vector>

namespace platform::dispatch {

namespace {

// The thread that runs static initialisation is the process's main thread.
const std::thread::id gMainThread = std::this_thread::get_id();

// The queue whose block this thread runs (set by workers and by inline runs).
thread_local Queue* tCurrent = nullptr;

class CurrentScope {
public:
    explicit CurrentScope(Queue* queue) : saved_(tCurrent) { tCurrent = queue; }
    ~CurrentScope() { tCurrent = saved_; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    Queue* saved_;
};

// Names the calling thread after the last part of a queue label ("com.x.renderer" -> "renderer").
void nameThread(const std::string& label) {
    std::string name =
        label.substr(label.find_last_of('.') == std::string::npos ? 0 : label.find_last_of('.') + 1);
    if (name.empty()) name = label;
    name.resize(std::min<std::size_t>(name.size(), 15));
    pthread_setname_np(pthread_self(), name.c_str());
}

// Hands `block` to `queue` and waits until it has run there.
void submitAndWait(Queue& queue, Block block) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    queue.async([&] {
        block();
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();  // under the lock: the waiter's stack outlives this call
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
}

// One thread for every pending async-after: at each deadline the block moves to its queue.
class Timers {
public:
    static Timers& instance() {
        static Timers* timers = new Timers;  // lives for the process: threads may still use it at exit
        return *timers;
    }

    void schedule(std::chrono::steady_clock::time_point deadline, std::shared_ptr<Queue> queue, Block block) {
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) thread_ = startThread("the timers' thread", [this] { run(); });
            if (thread_.joinable()) {
                entries_.emplace(deadline, Entry{std::move(queue), std::move(block)});
                changed_.notify_one();
                return;
            }
        }
        // No timer thread: the event loop's timer carries the block to its queue. Without a loop
        // it waits for a timer thread that starts at a later delay.
        const Duration delay = std::max(Duration::zero(), deadline - std::chrono::steady_clock::now());
        auto entry = std::make_shared<Entry>(Entry{queue, block});
        if (mainQueue().postToLoopAfter(delay, [entry] { entry->queue->async(std::move(entry->block)); })) return;
        std::lock_guard lock(mutex_);
        entries_.emplace(deadline, std::move(*entry));
    }

private:
    struct Entry {
        std::shared_ptr<Queue> queue;
        Block block;
    };

    void run() {
        nameThread("timers");
        std::unique_lock lock(mutex_);
        for (;;) {
            if (entries_.empty()) {
                changed_.wait(lock);
                continue;
            }
            auto first = entries_.begin()->first;
            if (std::chrono::steady_clock::now() < first) {
                changed_.wait_until(lock, first);
                continue;
            }
            std::vector<Entry> due;
            auto now = std::chrono::steady_clock::now();
            while (!entries_.empty() && entries_.begin()->first <= now) {
                due.push_back(std::move(entries_.begin()->second));
                entries_.erase(entries_.begin());
            }
            lock.unlock();
            for (auto& entry : due) entry.queue->async(std::move(entry.block));
            due.clear();  // the last reference to a queue may go here, outside the lock
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<std::chrono::steady_clock::time_point, Entry> entries_;  // equal deadlines keep order
    std::thread thread_;
};

std::atomic<bool> gRefuseOwnThreadRetries{false};

// One thread shared by the queues whose own threads could not start: it runs what they hand it
// in order, later than the call that handed it (whose caller may hold a lock its block takes).
// Started at the first need, tried again at each need until it starts; lives for the process.
class FallbackThread {
public:
    static FallbackThread& instance() {
        static FallbackThread* fallback = new FallbackThread;  // threads may use it at exit
        return *fallback;
    }

    // Hands `job` to the thread; false where it is not running and cannot start.
    bool hand(Block job) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            thread_ = startThread("the queues' fallback thread",
                                  "their blocks run on the threads that queue them", [this] { run(); });
        if (!thread_.joinable()) return false;
        jobs_.push_back(std::move(job));
        available_.notify_one();
        return true;
    }

    bool isCurrent() const { return tOnFallback; }

private:
    void run() {
        nameThread("queues.fallback");
        tOnFallback = true;
        std::unique_lock lock(mutex_);
        for (;;) {
            available_.wait(lock, [this] { return !jobs_.empty(); });
            Block job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    static thread_local bool tOnFallback;
    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<Block> jobs_;
    std::thread thread_;
};

thread_local bool FallbackThread::tOnFallback = false;

// The shared concurrent queue: a few worker threads taking blocks in arrival order.
class ConcurrentQueue : public Queue {
public:
    explicit ConcurrentQueue(std::string label) : Queue(std::move(label)) {}

    void async(Block block) override {
        {
            std::lock_guard lock(mutex_);
            if (threads_.empty()) {
                // As many workers as start; none started is tried again at the next block.
                unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
                for (unsigned i = 0; i < count; ++i)
                    if (std::thread worker = startThread("the shared queue's workers", [this] { work(); });
                        worker.joinable())
                        threads_.push_back(std::move(worker));
            }
            if (!threads_.empty()) {
                blocks_.push_back(std::move(block));
                available_.notify_one();
                return;
            }
        }
        // No worker at all: the fallback thread runs the block later, or where none can start
        // either, the caller's thread.
        auto shared = std::make_shared<Block>(std::move(block));
        if (FallbackThread::instance().hand([this, shared] {
                CurrentScope scope(this);
                (*shared)();
            }))
            return;
        CurrentScope scope(this);
        (*shared)();
    }

    void sync(Block block) override {
        CurrentScope scope(this);
        block();
    }

private:
    void work() {
        nameThread(label());
        tCurrent = this;
        std::unique_lock lock(mutex_);
        for (;;) {
            available_.wait(lock, [this] { return !blocks_.empty(); });
            Block block = std::move(blocks_.front());
            blocks_.pop_front();
            lock.unlock();
            block();
            block = nullptr;  // captured state goes before the lock is taken again
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<Block> blocks_;
    std::vector<std::thread> threads_;  // never joined: the queue lives for the process
};

}  // namespace

// ---- Queue

void Queue::asyncAfter(Duration delay, Block block) {
    if (delay <= Duration::zero()) {
        async(std::move(block));
        return;
    }
    Timers::instance().schedule(std::chrono::steady_clock::now() + delay, shared_from_this(),
                                std::move(block));
}

void Queue::setSpecific(const void* key, void* value) {
    std::lock_guard lock(specificsMutex_);
    if (value)
        specifics_[key] = value;
    else
        specifics_.erase(key);
}

void* Queue::specific(const void* key) const {
    std::lock_guard lock(specificsMutex_);
    auto it = specifics_.find(key);
    return it == specifics_.end() ? nullptr : it->second;
}

bool Queue::isCurrent() const {
    return currentQueue() == this;
}

void* getSpecific(const void* key) {
    Queue* queue = currentQueue();
    return queue ? queue->specific(key) : nullptr;
}

Queue* currentQueue() {
    if (tCurrent) return tCurrent;
    return isMainThread() ? &mainQueue() : nullptr;
}

bool isMainThread() {
    return std::this_thread::get_id() == gMainThread;
}

// ---- SerialQueue

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable available;
    std::deque<Block> blocks;
    bool stopping = false;
    Queue* owner = nullptr;  // cleared when the queue is destroyed from its own thread
    Block onStart;
    Block onFinish;
    // Without a thread of its own the queue's blocks run on the threads that queue them, one
    // thread at a time (the one draining), onStart before the first of them.
    bool withoutThread = false;
    bool draining = false;
    bool started = false;
    bool finishWhenDrained = false;  // the queue went while a block of it ran
    // Where the blocks of a queue without its thread run, chosen at its first block and kept once
    // its start-up block ran there: on the shared fallback thread (a drain handed to it at a time),
    // or, where no thread at all could start, on the threads that queue them.
    bool onFallback = false;
    bool drainHanded = false;   // a drain waits on the fallback thread
    bool fallbackDone = false;  // the fallback thread finished the queue, once it went
    std::condition_variable finishedOnFallback;
    std::string label;
};

namespace {

// Runs the queued blocks of a queue without a thread on the calling thread, until none is left;
// `lock` holds the state's mutex and is held again on return. The caller holds the state: the
// queue may go inside one of the blocks, and its finishing block then runs here after the last.
void drainHere(SerialQueue::State& state, std::unique_lock<std::mutex>& lock) {
    state.draining = true;
    Queue* const saved = tCurrent;
    tCurrent = state.owner;
    if (!state.started) {
        state.started = true;
        lock.unlock();
        if (state.onStart) state.onStart();
        lock.lock();
    }
    while (!state.blocks.empty()) {
        Block block = std::move(state.blocks.front());
        state.blocks.pop_front();
        tCurrent = state.owner;
        lock.unlock();
        block();
        block = nullptr;
        lock.lock();
    }
    if (state.finishWhenDrained) {
        state.finishWhenDrained = false;
        tCurrent = nullptr;
        lock.unlock();
        if (state.onFinish) state.onFinish();
        lock.lock();
    }
    tCurrent = saved;
    state.draining = false;
}

// The thread body of a serial queue: its start-up block, its blocks in order, its finishing block.
void runQueueThread(const std::shared_ptr<SerialQueue::State>& state) {
    nameThread(state->label);
    {
        std::lock_guard lock(state->mutex);
        tCurrent = state->owner;
        state->started = true;
    }
    if (state->onStart) state->onStart();
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->available.wait(lock, [&] { return !state->blocks.empty() || state->stopping; });
        if (state->blocks.empty()) break;
        Block block = std::move(state->blocks.front());
        state->blocks.pop_front();
        tCurrent = state->owner;
        lock.unlock();
        block();
        block = nullptr;
        lock.lock();
    }
    lock.unlock();
    if (state->onFinish) state->onFinish();
    tCurrent = nullptr;
}

// Drains a queue whose blocks run on the fallback thread (on that thread); once the queue went,
// finishes it and tells the thread waiting for that.
void drainOnFallback(const std::shared_ptr<SerialQueue::State>& state) {
    std::unique_lock lock(state->mutex);
    state->drainHanded = false;
    if (!state->draining) drainHere(*state, lock);
    if (state->stopping && !state->fallbackDone) {
        state->fallbackDone = true;
        state->finishedOnFallback.notify_all();
    }
}

}  // namespace

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label, Block onStart, Block onFinish) {
    return std::shared_ptr<SerialQueue>(
        new SerialQueue(std::move(label), std::move(onStart), std::move(onFinish)));
}

SerialQueue::SerialQueue(std::string label, Block onStart, Block onFinish)
    : Queue(std::move(label)), state_(std::make_shared<State>()) {
    state_->owner = this;
    state_->onStart = std::move(onStart);
    state_->onFinish = std::move(onFinish);
    state_->label = this->label();
    thread_ = startThread("the thread of the queue " + this->label(),
                          "its blocks run on another thread, or on the threads that queue them",
                          [state = state_] { runQueueThread(state); });
    if (!thread_.joinable()) state_->withoutThread = true;
}

SerialQueue::~SerialQueue() {
    std::unique_lock threadLock(state_->mutex);
    const bool withoutThread = state_->withoutThread;
    threadLock.unlock();
    if (withoutThread) {
        // The blocks still queued run, then the finishing block once the start-up block ran; gone
        // while a block of it runs, the thread running it finishes them.
        const std::shared_ptr<State> state = state_;
        std::unique_lock lock(state->mutex);
        state->stopping = true;
        if (state->draining) {
            state->owner = nullptr;
            state->finishWhenDrained = true;
            return;
        }
        if (state->onFallback && !FallbackThread::instance().isCurrent()) {
            // On the thread that ran the others, as a queue's own thread would; waited for.
            if (!state->started && state->blocks.empty()) return;
            state->finishWhenDrained = true;
            if (!state->drainHanded) {
                state->drainHanded = true;
                FallbackThread::instance().hand([state] { drainOnFallback(state); });
            }
            state->finishedOnFallback.wait(lock, [&] { return state->fallbackDone; });
            return;
        }
        if (!state->blocks.empty()) drainHere(*state, lock);
        const bool started = state->started;
        lock.unlock();
        if (started && state_->onFinish) {
            Queue* const saved = tCurrent;
            tCurrent = this;
            state_->onFinish();
            tCurrent = saved;
        }
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->available.notify_one();
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        // The last owner let go inside one of this queue's own blocks: the thread finishes the
        // queued blocks on its own, with no queue to answer specifics for.
        std::lock_guard lock(state_->mutex);
        state_->owner = nullptr;
        tCurrent = nullptr;
        thread_.detach();
    } else {
        thread_.join();
    }
}

void SerialQueue::async(Block block) {
    const std::shared_ptr<State> state = state_;  // the queue may go inside a block run here
    std::unique_lock lock(state->mutex);
    state->blocks.push_back(std::move(block));
    state->available.notify_one();
    if (!state->withoutThread || state->draining) return;  // its thread, or the one draining, runs it
    if (!state->started && !state->onFallback && !gRefuseOwnThreadRetries) {
        // Its own thread once more: a task may have come free since.
        thread_ = startThread("the thread of the queue " + label(),
                              "its blocks run on another thread, or on the threads that queue them",
                              [state] { runQueueThread(state); });
        if (thread_.joinable()) {
            state->withoutThread = false;
            return;
        }
    }
    if (!state->started || state->onFallback) {
        // Later, on the fallback thread: never inside this call, whose caller may hold a lock.
        if (state->drainHanded) return;
        if (FallbackThread::instance().hand([state] { drainOnFallback(state); })) {
            state->onFallback = true;
            state->drainHanded = true;
            return;
        }
        if (state->onFallback) return;  // the fallback thread holds it, and runs a drain still
    }
    // No thread at all could start: the caller's thread runs it.
    drainHere(*state, lock);
}

void SerialQueue::sync(Block block) {
    if (tCurrent == this) {
        block();
        return;
    }
    if (FallbackThread::instance().isCurrent()) {
        // A block on the fallback thread waits for a queue that runs there too: it runs here, in
        // order after those queued before it, or the thread would wait for itself.
        const std::shared_ptr<State> state = state_;
        std::unique_lock lock(state->mutex);
        if (state->withoutThread && (state->onFallback || !state->started) && !state->draining) {
            state->onFallback = true;
            state->blocks.push_back(std::move(block));
            drainHere(*state, lock);
            return;
        }
    }
    submitAndWait(*this, std::move(block));
}

// ---- MainQueue

struct MainQueue::State {
    std::mutex mutex;
    std::condition_variable available;
    std::deque<Block> blocks;
    std::shared_ptr<MainLoop> loop;
};

MainQueue::MainQueue(std::shared_ptr<State> state) : Queue("main"), state_(std::move(state)) {}

MainQueue& mainQueue() {
    // Lives for the process, held from static storage so that leak checkers see it as reachable.
    static std::shared_ptr<MainQueue>* owner =
        new std::shared_ptr<MainQueue>(new MainQueue(std::make_shared<MainQueue::State>()));
    return **owner;
}

namespace {
void postDrain(MainLoop& loop) {
    loop.post([] { mainQueue().runPending(); });
}
}  // namespace

void MainQueue::async(Block block) {
    std::shared_ptr<MainLoop> loop;
    {
        std::lock_guard lock(state_->mutex);
        state_->blocks.push_back(std::move(block));
        loop = state_->loop;
        state_->available.notify_all();
    }
    if (loop) postDrain(*loop);
}

void MainQueue::sync(Block block) {
    if (isMainThread()) {
        CurrentScope scope(this);
        block();
        return;
    }
    submitAndWait(*this, std::move(block));
}

void MainQueue::setLoop(std::shared_ptr<MainLoop> loop) {
    bool pending = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->loop = loop;
        pending = !state_->blocks.empty();
    }
    if (loop && pending) postDrain(*loop);
}

void MainQueue::postToLoop(Block block) {
    std::shared_ptr<MainLoop> loop;
    {
        std::lock_guard lock(state_->mutex);
        loop = state_->loop;
    }
    if (loop)
        loop->post(std::move(block));
    else
        async(std::move(block));
}

bool MainQueue::postToLoopAfter(Duration delay, Block block) {
    std::shared_ptr<MainLoop> loop;
    {
        std::lock_guard lock(state_->mutex);
        loop = state_->loop;
    }
    return loop && loop->postAfter(delay, std::move(block));
}

std::size_t MainQueue::runPending() {
    if (!isMainThread()) return 0;
    CurrentScope scope(this);
    std::size_t limit = 0;
    {
        std::lock_guard lock(state_->mutex);
        limit = state_->blocks.size();
    }
    std::size_t ran = 0;
    while (ran < limit) {
        Block block;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->blocks.empty()) break;  // a nested pass took them
            block = std::move(state_->blocks.front());
            state_->blocks.pop_front();
        }
        block();
        ++ran;
    }
    return ran;
}

void MainQueue::runOnePass() {
    if (!isMainThread()) return;
    std::shared_ptr<MainLoop> loop;
    {
        std::lock_guard lock(state_->mutex);
        loop = state_->loop;
    }
    if (loop) loop->processPending();
    runPending();
}

bool MainQueue::runUntil(const std::function<bool()>& done, Duration timeout) {
    if (!isMainThread()) return done();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runOnePass();
        if (done()) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::unique_lock lock(state_->mutex);
        // Come back often: `done` may turn true without a block arriving, and an event loop in
        // charge has other events to handle.
        auto until = std::min(deadline, now + std::chrono::milliseconds(5));
        state_->available.wait_until(lock, until, [&] { return !state_->blocks.empty(); });
    }
}

// ---- the global queue

Queue& globalQueue() {
    // Lives for the process, held from static storage so that leak checkers see it as reachable.
    static std::shared_ptr<Queue>* owner = new std::shared_ptr<Queue>(std::make_shared<ConcurrentQueue>("global.default"));
    return **owner;
}

}  // namespace platform::dispatch

void platform::testing::refuseQueueThreadRetries(bool refuse) {
    platform::dispatch::gRefuseOwnThreadRetries = refuse;
}
