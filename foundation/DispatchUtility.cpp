#include "foundation/DispatchUtility.h"

#include <chrono>
#include <map>
#include <optional>

namespace foundation {

namespace dispatch = platform::dispatch;

namespace {
// A main-thread wait has no limit; the main queue keeps turning meanwhile.
constexpr auto kForever = std::chrono::hours(24 * 365 * 100);

void runOnMainWaiting(const Block& completion) {
    if (completion) dispatch::mainQueue().sync(completion);
}
}  // namespace

DispatchUtility::DispatchUtility() : queue_(dispatch::globalQueue()) {}

void DispatchUtility::performBlockOnMainThread(Block block, bool waitForCompletion) {
    if (!block) return;
    if (waitForCompletion)
        dispatch::mainQueue().sync(std::move(block));
    else
        dispatch::mainQueue().async(std::move(block));
}

void DispatchUtility::performBlockOnMainThreadRunLoop(Block block) {
    if (block) dispatch::mainQueue().postToLoop(std::move(block));
}

std::shared_ptr<DispatchUtility> DispatchUtility::createWaitingForEventCompletion() {
    auto waiter = std::make_shared<DispatchUtility>();
    waiter->beginWaitingForEventCompletion();
    return waiter;
}

std::shared_ptr<DispatchUtility> DispatchUtility::createWaitingForEventCompletionOnMainThread() {
    auto waiter = std::make_shared<DispatchUtility>();
    waiter->beginWaitingForEventCompletionOnMainThread();
    return waiter;
}

void DispatchUtility::performBlockAsync(Block block) {
    if (!block) return;
    group_.async(queue_, std::move(block));
}

void DispatchUtility::performBlockAsync(Block work, Block completion) {
    dispatch::Group group = group_;
    dispatch::Queue& queue = queue_;
    group_.async(
        queue_, [group, &queue, work = std::move(work), completion = std::move(completion)]() mutable {
            if (work) work();
            // Registered while this task still counts, so it fires once every task (this one too) is done.
            group.notify(queue, [completion = std::move(completion)] { runOnMainWaiting(completion); });
        });
}

void DispatchUtility::performBlockAsyncAndWaitForCompletion(Block work, Block completion) {
    performBlockAsync(std::move(work));
    waitForCompletion();
    group_.notify(queue_, [completion = std::move(completion)] { runOnMainWaiting(completion); });
}

void DispatchUtility::waitForCompletion() {
    if (!dispatch::isMainThread()) {
        group_.wait();
        return;
    }
    dispatch::Group group = group_;
    dispatch::mainQueue().runUntil([&] { return group.waitFor(std::chrono::seconds(0)); }, kForever);
}

void DispatchUtility::beginWaitingForEventCompletion() {
    std::lock_guard lock(mutex_);
    semaphore_ = std::make_shared<dispatch::Semaphore>(0);
}

void DispatchUtility::signalEventCompletion() {
    std::shared_ptr<dispatch::Semaphore> semaphore;
    {
        std::lock_guard lock(mutex_);
        semaphore = semaphore_;
    }
    if (semaphore) semaphore->signal();
}

void DispatchUtility::waitForEventCompletion(bool keepRunLoop) {
    std::shared_ptr<dispatch::Semaphore> semaphore;
    {
        std::lock_guard lock(mutex_);
        semaphore = semaphore_;
    }
    if (!semaphore) return;
    if (keepRunLoop && dispatch::isMainThread()) {
        bool taken = false;
        bool superseded = false;
        dispatch::mainQueue().runUntil(
            [&] {
                taken = semaphore->tryWait();
                if (taken) return true;
                std::lock_guard lock(mutex_);
                superseded = semaphore_ != semaphore;
                return superseded;
            },
            kForever);
        if (!taken) return;  // a nested wait finished (or replaced) this arming
    } else {
        semaphore->wait();
    }
    std::lock_guard lock(mutex_);
    if (semaphore_ == semaphore) semaphore_.reset();
}

bool DispatchUtility::waitingForEventCompletion() const {
    std::lock_guard lock(mutex_);
    return semaphore_ != nullptr;
}

void DispatchUtility::beginWaitingForEventCompletionOnMainThread() {
    mainThreadEventSignalled_ = false;
    waitingOnMainThread_ = true;
}

void DispatchUtility::signalEventCompletionOnMainThread() {
    mainThreadEventSignalled_ = true;
}

void DispatchUtility::waitForEventCompletionOnMainThread() {
    if (!mainThreadEventSignalled_)
        dispatch::mainQueue().runUntil([&] { return mainThreadEventSignalled_.load(); }, kForever);
    waitingOnMainThread_ = false;
}

// ---- timers

namespace {

class MainQueueTimers : public TimerSource {
public:
    std::uint64_t schedule(double seconds, Block block) override {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        std::uint64_t id;
        {
            std::lock_guard lock(mutex_);
            id = ++next_;
            live_[id] = cancelled;
        }
        // Clamp in double before converting: a huge or NaN interval must stay defined.
        double ns = seconds * 1e9;
        if (!(ns > 0)) ns = 0;
        if (ns > 1e18) ns = 1e18;
        dispatch::mainQueue().asyncAfter(std::chrono::nanoseconds(static_cast<std::int64_t>(ns)),
                                         [this, id, cancelled, block = std::move(block)] {
                                             {
                                                 std::lock_guard lock(mutex_);
                                                 live_.erase(id);
                                             }
                                             if (!cancelled->load()) block();
                                         });
        return id;
    }
    void cancel(std::uint64_t id) override {
        std::lock_guard lock(mutex_);
        auto it = live_.find(id);
        if (it == live_.end()) return;
        it->second->store(true);
        live_.erase(it);
    }

private:
    std::mutex mutex_;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> live_;
};

constexpr const char* kOnlyOnceIdentifier = "kOnlyOnceIdentifier";

struct Registry {
    std::mutex mutex;
    std::shared_ptr<TimerSource> timers;
    std::map<std::string, Block> blocks;  // pending block by identifier
    std::optional<std::uint64_t> onlyOnceTimer;
};

Registry& registry() {
    static Registry* r = new Registry;  // lives for the process
    return *r;
}

std::shared_ptr<TimerSource> timers(Registry& r) {
    if (!r.timers) r.timers = mainQueueTimerSource();
    return r.timers;
}

// The timer action: runs and forgets the block pending under the identifier, if any.
void raiseBlock(const std::string& identifier) {
    Registry& r = registry();
    Block block;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.blocks.find(identifier);
        if (it == r.blocks.end()) return;
        block = std::move(it->second);
        r.blocks.erase(it);
    }
    if (block) block();
}

}  // namespace

std::shared_ptr<TimerSource> mainQueueTimerSource() {
    static auto* source = new std::shared_ptr<TimerSource>(std::make_shared<MainQueueTimers>());
    return *source;
}

void VideoUtility::setTimerSource(std::shared_ptr<TimerSource> source) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.timers = std::move(source);
}

std::shared_ptr<TimerSource> VideoUtility::timerSource() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return timers(r);
}

void VideoUtility::executeBlockOnlyOnce(Block first, Block then, double interval) {
    Registry& r = registry();
    bool runFirst = false;
    std::shared_ptr<TimerSource> source;
    std::optional<std::uint64_t> previous;
    {
        std::lock_guard lock(r.mutex);
        source = timers(r);
        previous = r.onlyOnceTimer;
        if (!r.blocks.count(kOnlyOnceIdentifier)) {
            runFirst = true;
            r.blocks[kOnlyOnceIdentifier] = std::move(then);
        }
    }
    if (previous) source->cancel(*previous);
    if (runFirst && first) first();
    std::uint64_t id = source->schedule(interval, [] { raiseBlock(kOnlyOnceIdentifier); });
    std::lock_guard lock(r.mutex);
    r.onlyOnceTimer = id;
}

void VideoUtility::executeBlock(Block block, const std::string& identifier, double interval, bool latest) {
    Registry& r = registry();
    std::shared_ptr<TimerSource> source;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.blocks.find(identifier);
        if (it != r.blocks.end()) {
            if (latest) it->second = std::move(block);
            return;
        }
        r.blocks[identifier] = std::move(block);
        source = timers(r);
    }
    source->schedule(interval, [identifier] { raiseBlock(identifier); });
}

}  // namespace foundation
