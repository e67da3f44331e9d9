#include "platform/dispatch/Group.h"
#include "platform/dispatch/Queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::dispatch;
using namespace std::chrono_literals;

// Generous: only reached when something is broken (a lost block, a deadlock).
constexpr auto kLong = 10s;

// A list that blocks on several threads append to.
class Log {
public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

TEST(SerialQueue, RunsAsyncBlocksInOrderOnOneThreadThatIsNotTheCaller) {
    auto queue = SerialQueue::create("test.serial");
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 200; ++i)
        queue->async([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    queue->sync([] {});  // everything queued before has run
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    for (auto id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(SerialQueue, SyncFromOutsideWaitsForQueuedWorkAndTheBlock) {
    auto queue = SerialQueue::create("test.serial");
    Semaphore gate;
    std::atomic<int> step{0};
    queue->async([&] {
        gate.wait();
        step = 1;
    });
    std::thread releaser([&] { gate.signal(); });
    int seen = -1;
    queue->sync([&] { seen = step.load(); });
    releaser.join();
    EXPECT_EQ(seen, 1) << "a sync block runs after the blocks queued before it";
    EXPECT_EQ(queue->syncValue([] { return 42; }), 42);
}

TEST(SerialQueue, SyncOnItsOwnQueueRunsInlineAtThatPoint) {
    auto queue = SerialQueue::create("test.serial");
    Log log;
    queue->async([&] {
        log.add("a");
        queue->sync([&] {
            log.add("b");
            queue->sync([&] { log.add("c"); });  // nested: still inline
        });
        log.add("d");
    });
    queue->async([&] { log.add("e"); });
    queue->sync([] {});
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(SerialQueue, SyncBetweenTwoQueuesDoesNotRunOnTheCaller) {
    auto first = SerialQueue::create("test.first");
    auto second = SerialQueue::create("test.second");
    std::thread::id firstThread, ranOn;
    first->sync([&] {
        firstThread = std::this_thread::get_id();
        second->sync([&] { ranOn = std::this_thread::get_id(); });
    });
    EXPECT_NE(firstThread, ranOn);
}

TEST(SerialQueue, SpecificKeysAnswerForTheQueueTheThreadRuns) {
    static int key;
    static int otherKey;
    int value = 7;
    auto tagged = SerialQueue::create("test.tagged");
    auto plain = SerialQueue::create("test.plain");
    tagged->setSpecific(&key, &value);

    void* onTagged = nullptr;
    void* otherOnTagged = reinterpret_cast<void*>(1);
    tagged->sync([&] {
        onTagged = getSpecific(&key);
        otherOnTagged = getSpecific(&otherKey);
    });
    EXPECT_EQ(onTagged, &value);
    EXPECT_EQ(otherOnTagged, nullptr);

    void* onPlain = reinterpret_cast<void*>(1);
    plain->sync([&] { onPlain = getSpecific(&key); });
    EXPECT_EQ(onPlain, nullptr);
    EXPECT_EQ(getSpecific(&key), nullptr) << "the test thread is on no tagged queue";

    void* onThread = reinterpret_cast<void*>(1);
    std::thread([&] { onThread = getSpecific(&key); }).join();
    EXPECT_EQ(onThread, nullptr);

    // The pattern callers use: test the key, run inline when already on the queue.
    int ranInline = 0, ranQueued = 0;
    auto run = [&](const Block& block) {
        if (getSpecific(&key) == &value)
            block();
        else
            tagged->sync(block);
    };
    tagged->sync([&] { run([&] { ranInline += tagged->isCurrent(); }); });
    run([&] { ranQueued += tagged->isCurrent(); });
    EXPECT_EQ(ranInline, 1);
    EXPECT_EQ(ranQueued, 1);

    tagged->setSpecific(&key, nullptr);
    void* removed = reinterpret_cast<void*>(1);
    tagged->sync([&] { removed = getSpecific(&key); });
    EXPECT_EQ(removed, nullptr);
}

TEST(SerialQueue, StartBlockRunsFirstAndFinishBlockLastOnTheWorker) {
    Log log;
    std::thread::id startThread, blockThread, finishThread;
    {
        auto queue = SerialQueue::create(
            "test.lifecycle",
            [&] {
                startThread = std::this_thread::get_id();
                log.add("start");
            },
            [&] {
                finishThread = std::this_thread::get_id();
                log.add("finish");
            });
        queue->async([&] {
            blockThread = std::this_thread::get_id();
            log.add("one");
        });
        queue->async([&] { log.add("two"); });
        // Destroying the queue runs what is still queued, then the finish block.
    }
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"start", "one", "two", "finish"}));
    EXPECT_EQ(startThread, blockThread);
    EXPECT_EQ(finishThread, blockThread);
}

TEST(SerialQueue, LastOwnerLettingGoInsideItsOwnBlockDoesNotDeadlock) {
    Semaphore done;
    auto queue = SerialQueue::create("test.self");
    SerialQueue* raw = queue.get();
    raw->async([&done, owner = std::move(queue)]() mutable {
        owner.reset();  // the queue is destroyed on its own thread
        done.signal();
    });
    EXPECT_TRUE(done.waitFor(kLong));
}

TEST(AsyncAfter, RunsOnTheQueueNoEarlierThanTheDelayAndInDeadlineOrder) {
    auto queue = SerialQueue::create("test.after");
    Log log;
    Semaphore done;
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration lateElapsed{};
    bool onQueue = false;
    queue->asyncAfter(60ms, [&] {
        lateElapsed = std::chrono::steady_clock::now() - start;
        onQueue = queue->isCurrent();
        log.add("late");
        done.signal();
    });
    queue->asyncAfter(20ms, [&] { log.add("early"); });
    queue->asyncAfter(0ms, [&] { log.add("now"); });
    ASSERT_TRUE(done.waitFor(kLong));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"now", "early", "late"}));
    EXPECT_GE(lateElapsed, 60ms);
    EXPECT_TRUE(onQueue);
}

TEST(AsyncAfter, KeepsItsQueueAliveUntilHandedOver) {
    Semaphore done;
    std::weak_ptr<SerialQueue> weak;
    {
        auto queue = SerialQueue::create("test.after.owner");
        weak = queue;
        queue->asyncAfter(20ms, [&] { done.signal(); });
    }
    EXPECT_TRUE(done.waitFor(kLong)) << "the delayed block was lost with its queue";
}

TEST(Group, NotifiesOnceEveryMemberHasLeftAndWaitsWithATimeOut) {
    Group group;
    Semaphore gate;
    auto queue = SerialQueue::create("test.group");
    std::atomic<int> finished{0};
    group.async(globalQueue(), [&] {
        gate.wait();
        ++finished;
    });
    group.async(*queue, [&] { ++finished; });
    group.enter();  // an outside member, such as a request in flight

    Semaphore notified;
    int finishedAtNotify = -1;
    group.notify(*queue, [&] {
        finishedAtNotify = finished.load();
        notified.signal();
    });

    EXPECT_FALSE(group.waitFor(20ms)) << "members are still in the group";
    EXPECT_FALSE(notified.tryWait());
    gate.signal();
    group.leave();
    EXPECT_TRUE(group.waitFor(kLong));
    ASSERT_TRUE(notified.waitFor(kLong));
    EXPECT_EQ(finishedAtNotify, 2);

    group.leave();  // unmatched: ignored, the group stays usable
    group.enter();
    EXPECT_FALSE(group.waitFor(0ms));
    group.leave();
    group.wait();
}

TEST(Group, NotifyOnAnEmptyGroupRunsAtOnce) {
    Group group;
    Semaphore notified;
    group.notify(globalQueue(), [&] { notified.signal(); });
    EXPECT_TRUE(notified.waitFor(kLong));
    EXPECT_TRUE(group.waitFor(0ms));
}

TEST(Semaphore, CountsSignalsAndTimesOut) {
    struct Case {
        long initial;
        int signals;
        int takes;  // tryWait successes expected before the first failure
    };
    for (Case c : {Case{0, 0, 0}, Case{0, 1, 1}, Case{0, 3, 3}, Case{2, 0, 2}, Case{1, 1, 2}}) {
        Semaphore semaphore(c.initial);
        for (int i = 0; i < c.signals; ++i) semaphore.signal();
        int taken = 0;
        while (semaphore.tryWait()) ++taken;
        EXPECT_EQ(taken, c.takes) << "initial " << c.initial << ", signals " << c.signals;
    }
    Semaphore empty;
    EXPECT_FALSE(empty.waitFor(20ms));

    Semaphore crossThread;
    std::thread signaller([&] { crossThread.signal(); });
    EXPECT_TRUE(crossThread.waitFor(kLong));
    signaller.join();

    Semaphore copy = crossThread;  // copies share the count
    copy.signal();
    EXPECT_TRUE(crossThread.tryWait());
}

TEST(GlobalQueue, RunsBlocksAtTheSameTimeAndSyncRunsOnTheCaller) {
    Semaphore first, second;
    bool firstSaw = false, secondSaw = false;
    Group group;
    // Each waits for the other: only finishes when both run at once.
    group.async(globalQueue(), [&] {
        second.signal();
        firstSaw = first.waitFor(kLong);
    });
    group.async(globalQueue(), [&] {
        first.signal();
        secondSaw = second.waitFor(kLong);
    });
    ASSERT_TRUE(group.waitFor(2 * kLong));
    EXPECT_TRUE(firstSaw);
    EXPECT_TRUE(secondSaw);

    std::thread::id ranOn;
    bool current = false;
    globalQueue().sync([&] {
        ranOn = std::this_thread::get_id();
        current = globalQueue().isCurrent();
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(current);
}

class MainQueueTest : public ::testing::Test {
protected:
    void TearDown() override {
        mainQueue().setLoop(nullptr);
        mainQueue().runPending();
    }
};

TEST_F(MainQueueTest, PumpRunsBlocksFromOtherThreadsInOrderOnTheMainThread) {
    ASSERT_TRUE(isMainThread());
    Log log;
    std::atomic<bool> mainEverywhere{true};
    std::thread producer([&] {
        EXPECT_FALSE(isMainThread());
        for (int i = 0; i < 5; ++i)
            mainQueue().async([&, i] {
                mainEverywhere = mainEverywhere && isMainThread() && mainQueue().isCurrent();
                log.add(std::to_string(i));
            });
    });
    producer.join();
    EXPECT_TRUE(log.entries().empty()) << "nothing runs until the main thread pumps";
    EXPECT_EQ(mainQueue().runPending(), 5u);
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_TRUE(mainEverywhere);
}

TEST_F(MainQueueTest, OnePassLeavesBlocksQueuedDuringItForTheNextPass) {
    int runs = 0;
    mainQueue().async([&] {
        ++runs;
        mainQueue().async([&] { ++runs; });
    });
    EXPECT_EQ(mainQueue().runPending(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(mainQueue().runPending(), 1u);
    EXPECT_EQ(runs, 2);
}

TEST_F(MainQueueTest, SyncFromAWorkerWaitsForThePumpAndFromMainRunsInline) {
    std::atomic<bool> returned{false};
    int value = 0;
    std::thread worker([&] {
        mainQueue().sync([&] { value = 5; });
        returned = true;
    });
    EXPECT_TRUE(mainQueue().runUntil([&] { return returned.load(); }, kLong));
    worker.join();
    EXPECT_EQ(value, 5);

    bool inline_ = false;
    mainQueue().sync([&] { inline_ = true; });
    EXPECT_TRUE(inline_);

    // A renderer-like queue waits on main only while main pumps; main waiting on it is fine.
    auto queue = SerialQueue::create("test.render");
    EXPECT_EQ(queue->syncValue([] { return isMainThread(); }), false);
}

TEST_F(MainQueueTest, RunUntilTimesOutAndSeesAsyncAfter) {
    EXPECT_FALSE(mainQueue().runUntil([] { return false; }, 20ms));
    bool fired = false;
    mainQueue().asyncAfter(10ms, [&] { fired = true; });
    EXPECT_TRUE(mainQueue().runUntil([&] { return fired; }, kLong));
}

TEST_F(MainQueueTest, SpecificsOfTheMainQueueAnswerOnTheMainThread) {
    static int key;
    int value = 3;
    mainQueue().setSpecific(&key, &value);
    EXPECT_EQ(getSpecific(&key), &value);
    void* onWorker = reinterpret_cast<void*>(1);
    std::thread([&] { onWorker = getSpecific(&key); }).join();
    EXPECT_EQ(onWorker, nullptr);
    mainQueue().setSpecific(&key, nullptr);
}

// Stands in for the application's event loop: keeps what is posted until the test runs it.
class RecordingLoop : public MainLoop {
public:
    void post(Block block) override {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(block));
    }
    void processPending() override {
        std::vector<Block> blocks;
        {
            std::lock_guard lock(mutex);
            blocks.swap(posted);
        }
        for (auto& b : blocks) b();
        ++passes;
    }
    std::mutex mutex;
    std::vector<Block> posted;
    int passes = 0;
};

TEST_F(MainQueueTest, AnInstalledLoopCarriesTheQueue) {
    int runs = 0;
    mainQueue().async([&] { ++runs; });  // queued before the loop: handed over on install
    auto loop = std::make_shared<RecordingLoop>();
    mainQueue().setLoop(loop);
    std::thread([&] { mainQueue().async([&] { ++runs; }); }).join();
    EXPECT_EQ(runs, 0);
    {
        std::lock_guard lock(loop->mutex);
        EXPECT_FALSE(loop->posted.empty());
    }
    loop->processPending();  // the event loop runs what was posted: the main queue drains
    EXPECT_EQ(runs, 2);

    // Posted to the loop itself: a pump of the main queue alone does not run it.
    bool posted = false;
    mainQueue().postToLoop([&] { posted = true; });
    mainQueue().runPending();
    EXPECT_FALSE(posted);
    loop->processPending();
    EXPECT_TRUE(posted);

    bool fired = false;
    mainQueue().async([&] { fired = true; });
    EXPECT_TRUE(mainQueue().runUntil([&] { return fired; }, kLong));
    EXPECT_GE(loop->passes, 2) << "waits on the main thread keep the event loop turning";
}

}  // namespace
