#include "foundation/DispatchUtility.h"

#include "platform/dispatch/Queue.h"
#include "tests/support/FakeTimerSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

using namespace foundation;
using namespace std::chrono_literals;
namespace dispatch = platform::dispatch;

TEST(DispatchUtility, EventWaitsReturnOnceSignalled) {
    DispatchUtility never;
    never.waitForEventCompletion();  // never armed: returns at once
    EXPECT_FALSE(never.waitingForEventCompletion());

    auto early = DispatchUtility::createWaitingForEventCompletion();
    EXPECT_TRUE(early->waitingForEventCompletion());
    early->signalEventCompletion();  // before the wait: counted
    early->waitForEventCompletion();
    EXPECT_FALSE(early->waitingForEventCompletion());

    // Signalled from another thread while the main thread waits and keeps its queue turning: a
    // completion delivered on the main queue runs during the wait.
    auto waiter = DispatchUtility::createWaitingForEventCompletion();
    bool completionRan = false;
    std::thread platformThread([&] {
        dispatch::mainQueue().async([&] {
            completionRan = true;
            waiter->signalEventCompletion();
        });
    });
    waiter->waitForEventCompletion(true);
    platformThread.join();
    EXPECT_TRUE(completionRan);

    // Off the main thread the wait blocks.
    auto blocking = DispatchUtility::createWaitingForEventCompletion();
    std::atomic<bool> done{false};
    std::thread other([&] {
        blocking->waitForEventCompletion();
        done = true;
    });
    blocking->signalEventCompletion();
    other.join();
    EXPECT_TRUE(done);
}

TEST(DispatchUtility, RearmingNeverStrandsOrFreesAnEarlierWaiter) {
    // Many rounds of: a thread waits on the armed event, the owner re-arms while it waits, then
    // signals twice (old and new arming). Each waiter holds its own arming: no use after free, no
    // lost wake-up. Run under the sanitizers, this is where a shared field would show.
    for (int round = 0; round < 50; ++round) {
        DispatchUtility waiter;
        waiter.beginWaitingForEventCompletion();
        std::atomic<bool> started{false}, finished{false};
        std::thread t([&] {
            started = true;
            waiter.waitForEventCompletion(false);
            finished = true;
        });
        while (!started) std::this_thread::yield();
        // The waiter may or may not have taken the first arming yet; signal that one, re-arm and
        // signal the new one: whichever it holds is signalled.
        waiter.signalEventCompletion();
        waiter.beginWaitingForEventCompletion();
        waiter.signalEventCompletion();
        t.join();
        EXPECT_TRUE(finished);
    }
}

TEST(DispatchUtility, MainThreadWaiterPollsUntilSignalled) {
    auto waiter = DispatchUtility::createWaitingForEventCompletionOnMainThread();
    EXPECT_TRUE(waiter->waitingForEventCompletionOnMainThread());
    dispatch::mainQueue().asyncAfter(5ms, [&] { waiter->signalEventCompletionOnMainThread(); });
    waiter->waitForEventCompletionOnMainThread();
    EXPECT_FALSE(waiter->waitingForEventCompletionOnMainThread());
}

TEST(DispatchUtility, CompletionRunsOnTheMainQueueAfterEveryTask) {
    DispatchUtility utility;
    std::atomic<int> finished{0};
    int seenAtCompletion = -1;
    bool onMain = false;
    for (int i = 0; i < 3; ++i)
        utility.performBlockAsync([&] {
            std::this_thread::sleep_for(2ms);
            ++finished;
        });
    bool done = false;
    utility.performBlockAsync([&] { ++finished; },
                              [&] {
                                  seenAtCompletion = finished.load();
                                  onMain = dispatch::isMainThread();
                                  done = true;
                              });
    ASSERT_TRUE(dispatch::mainQueue().runUntil([&] { return done; }, 10s));
    EXPECT_EQ(seenAtCompletion, 4);
    EXPECT_TRUE(onMain);

    // A null work or completion never crashes; the wait on the main thread finishes.
    utility.performBlockAsync(nullptr, nullptr);
    utility.performBlockAsync([] {}, nullptr);
    utility.waitForCompletion();

    bool after = false;
    utility.performBlockAsyncAndWaitForCompletion([&] { ++finished; }, [&] { after = true; });
    EXPECT_EQ(finished.load(), 5) << "the work has finished when the call returns";
    EXPECT_TRUE(dispatch::mainQueue().runUntil([&] { return after; }, 10s));

    bool inlineRan = false;
    DispatchUtility::performBlockOnMainThread([&] { inlineRan = true; }, true);
    EXPECT_TRUE(inlineRan) << "waited for on the main thread: runs at once";
}

// A clock the test moves by hand.
using FakeTimers = testing_support::FakeTimerSource;

class ThrottleTest : public ::testing::Test {
protected:
    void SetUp() override { VideoUtility::setTimerSource(timers); }
    void TearDown() override {
        timers->advance(1000);  // nothing left pending for the next test
        VideoUtility::setTimerSource(nullptr);
    }
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
};

TEST_F(ThrottleTest, OnlyEveryRunsOneBlockPerInterval) {
    struct Case {
        bool latest;
        int expected;  // which of the ten calls runs
    };
    for (Case c : {Case{true, 9}, Case{false, 0}}) {
        std::vector<int> ran;
        for (int i = 0; i < 10; ++i) {
            VideoUtility::executeBlock([&ran, i] { ran.push_back(i); }, 1.0, c.latest);
            timers->advance(0.05);
        }
        EXPECT_TRUE(ran.empty()) << "nothing runs before the interval ends";
        timers->advance(0.55);  // just past 1.0 s after the first call
        EXPECT_EQ(ran, std::vector<int>{c.expected}) << "latest " << c.latest;
        VideoUtility::executeBlock([&ran] { ran.push_back(100); }, 1.0, c.latest);  // a new period
        timers->advance(1.0);
        EXPECT_EQ(ran.back(), 100);
    }
}

TEST_F(ThrottleTest, IdentifiersThrottleIndependently) {
    std::vector<std::string> ran;
    VideoUtility::executeBlock([&] { ran.push_back("a1"); }, "a", 1.0);
    VideoUtility::executeBlock([&] { ran.push_back("b1"); }, "b", 0.5);
    VideoUtility::executeBlock([&] { ran.push_back("a2"); }, "a", 1.0);
    timers->advance(0.6);
    EXPECT_EQ(ran, std::vector<std::string>{"b1"});
    timers->advance(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"b1", "a2"}));
}

TEST_F(ThrottleTest, RunOnceRunsTheFirstBlockAtOnceAndTheThenBlockAfterTheBurst) {
    std::vector<std::string> ran;
    VideoUtility::executeBlockOnlyOnce([&] { ran.push_back("first1"); }, [&] { ran.push_back("then1"); },
                                       1.0);
    EXPECT_EQ(ran, std::vector<std::string>{"first1"});
    timers->advance(0.8);
    VideoUtility::executeBlockOnlyOnce([&] { ran.push_back("first2"); }, [&] { ran.push_back("then2"); },
                                       1.0);
    timers->advance(0.8);  // 1.6 s after the first call, 0.8 after the last: still quiet
    EXPECT_EQ(ran, std::vector<std::string>{"first1"});
    timers->advance(0.3);
    EXPECT_EQ(ran, (std::vector<std::string>{"first1", "then1"})) << "the burst's first then-block, once";
    EXPECT_EQ(timers->pending(), 0u);
    VideoUtility::executeBlockOnlyOnce(
        nullptr, [&] { ran.push_back("then3"); }, 0.1);  // null first block
    timers->advance(0.2);
    EXPECT_EQ(ran.back(), "then3");
}

TEST(Throttle, DefaultTimersFireOnTheMainQueue) {
    bool ran = false;
    VideoUtility::executeBlock([&] { ran = true; }, "main-queue", 0.01);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(dispatch::mainQueue().runUntil([&] { return ran; }, 10s));
}

}  // namespace
