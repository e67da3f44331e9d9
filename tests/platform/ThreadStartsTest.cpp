// Threads and processes that cannot start (a task limit, stood in for by the test seam): a serial
// queue, the renderer queue among them, runs its blocks on the threads that queue them, in order,
// its start-up block first; the shared queue runs them on the caller; a process of this
// executable's own is refused as none; and each kind of failure is said once on standard error.
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/RendererQueue.h"
#include "platform/gl/GL.h"
#include "platform/process/Starts.h"
#include "platform/process/ThisExecutable.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::dispatch;

// Every thread and process start fails while one lives.
struct StartsRefused {
    StartsRefused() { platform::testing::failStarts(true, true); }
    ~StartsRefused() { platform::testing::failStarts(false, false); }
    StartsRefused(const StartsRefused&) = delete;
    StartsRefused& operator=(const StartsRefused&) = delete;
};

// How many times `text` holds `part`.
int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(ThreadStarts, ASerialQueueWithoutItsThreadRunsItsBlocksInOrderOnTheCallersThread) {
    const StartsRefused refused;
    std::vector<std::string> log;
    std::mutex mutex;
    const auto add = [&](std::string entry) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    };
    const std::thread::id caller = std::this_thread::get_id();
    bool allOnCaller = true;
    bool currentInBlocks = true;
    {
        auto queue = SerialQueue::create(
            "test.threadless", [&] { add("start"); }, [&] { add("finish"); });
        queue->async([&] {
            add("1");
            // Queued from inside a block: after it, never in the middle of it.
            queue->async([&] { add("3"); });
            add("2");
            currentInBlocks = currentInBlocks && queue->isCurrent();
            allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
        });
        const int answer = queue->syncValue([&] {
            currentInBlocks = currentInBlocks && queue->isCurrent();
            return 42;
        });
        EXPECT_EQ(answer, 42);
        add("4");
        // From another thread (the test's own, which the seam lets through as a plain std::thread).
        std::thread([&] { queue->sync([&] { add("5"); }); }).join();
        queue->async([&] { add("6"); });
        EXPECT_FALSE(queue->isCurrent());
    }
    EXPECT_TRUE(allOnCaller);
    EXPECT_TRUE(currentInBlocks);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "1", "2", "3", "4", "5", "6", "finish"}));
}

// The last owner letting go inside one of the queue's own blocks: the blocks queued after it still
// run, then the finishing block, on the thread that ran them.
TEST(ThreadStarts, AQueueWithoutItsThreadLetGoInsideItsOwnBlockFinishesItsBlocks) {
    const StartsRefused refused;
    std::vector<std::string> log;
    auto queue = SerialQueue::create("test.threadless.released", {}, [&] { log.push_back("finish"); });
    queue->async([&] {
        queue->async([&] { log.push_back("after"); });
        queue.reset();
        log.push_back("released");
    });
    EXPECT_EQ(queue, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"released", "after", "finish"}));
}

// Its finishing block undoes what its start-up block set up: a queue that ran neither runs no
// finishing block either.
TEST(ThreadStarts, AQueueWithoutItsThreadFinishesOnlyOnceItStarted) {
    const struct {
        int blocks;
        std::vector<std::string> log;
    } cases[] = {
        {0, {}},
        {1, {"start", "block", "finish"}},
        {2, {"start", "block", "block", "finish"}},
    };
    for (const auto& [blocks, expected] : cases) {
        const StartsRefused refused;
        std::vector<std::string> log;
        {
            auto queue = SerialQueue::create(
                "test.threadless.unstarted", [&] { log.push_back("start"); }, [&] { log.push_back("finish"); });
            for (int i = 0; i < blocks; ++i) queue->async([&] { log.push_back("block"); });
        }
        EXPECT_EQ(log, expected) << blocks << " blocks";
    }
}

// A queue whose thread could not start, once a thread can start again: its block runs later on
// another thread (its own, tried again, or the fallback thread the threadless queues share),
// never inside the call that queued it, whose caller here holds a lock the block takes; its
// start-up block, its blocks and its finishing block run on that one thread, and letting it go
// waits for them. On the fallback thread a block may wait for another queue that runs there too.
TEST(ThreadStarts, AQueueWithoutItsThreadRunsABlockLaterOnAnotherThreadNotInsideTheCall) {
    const struct {
        const char* name;
        bool retryRefused;       // only the fallback thread can take it
        std::string threadName;  // of the thread that ran the block
    } cases[] = {{"its own thread tried again", false, "later"}, {"the fallback thread", true, "fallback"}};
    for (const auto& [name, retryRefused, threadName] : cases) {
        platform::testing::failStarts(true, true);
        std::mutex held;
        std::mutex logMutex;
        std::condition_variable changed;
        std::vector<std::string> log;
        std::vector<std::thread::id> threads;
        const auto add = [&](std::string entry) {
            std::lock_guard lock(logMutex);
            log.push_back(std::move(entry));
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        };
        auto queue = SerialQueue::create(
            "test.threadless.later", [&] { add("start"); }, [&] { add("finish"); });
        auto other = SerialQueue::create("test.threadless.other");
        platform::testing::failStarts(false, false);
        platform::testing::refuseQueueThreadRetries(retryRefused);
        const std::thread::id caller = std::this_thread::get_id();
        {
            const std::lock_guard lock(held);
            queue->async([&] {
                if (std::this_thread::get_id() == caller) {
                    add("inside the call");
                    return;
                }
                const std::lock_guard taken(held);
                int answer = 0;
                other->sync([&] { answer = 7; });
                char thread[16] = "";
                pthread_getname_np(pthread_self(), thread, sizeof thread);
                add("block " + std::to_string(answer) + " on " + thread);
            });
        }
        {
            std::unique_lock lock(logMutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return log.size() >= 2; }))
                << name << ": the block never ran";
        }
        queue.reset();
        other.reset();
        platform::testing::refuseQueueThreadRetries(false);
        std::lock_guard lock(logMutex);
        EXPECT_EQ(log, (std::vector<std::string>{"start", "block 7 on " + threadName, "finish"})) << name;
        ASSERT_EQ(threads.size(), 3u) << name;
        EXPECT_NE(threads[0], caller) << name;
        EXPECT_EQ(threads[1], threads[0]) << name;
        EXPECT_EQ(threads[2], threads[0]) << name;
    }
}

// Runs `check` in a process of this program's own, started afresh: the first delayed block of a
// process starts its timers' thread for good, so a case about a process without one cannot follow
// another case in the same process. `check` tells what went wrong, or nothing.
void inAFreshProcess(const std::function<std::string()>& check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(60);  // a block that never runs ends the process here, not the test run
            const std::string wrong = check();
            if (!wrong.empty()) std::fprintf(stderr, "%s\n", wrong.c_str());
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With neither a timers' thread nor an event loop a delayed block waits: the next delayed block,
// once a timers' thread starts for it, takes it along, in deadline order.
TEST(ThreadStarts, ADelayedBlockWithNeitherTimersThreadNorLoopRunsOnceATimersThreadStarts) {
    inAFreshProcess([]() -> std::string {
        mainQueue().setLoop(nullptr);
        auto queue = SerialQueue::create("test.delayed.threadless");  // its thread started
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> log;
        const auto add = [&](std::string entry) {
            std::lock_guard lock(mutex);
            log.push_back(std::move(entry));
            changed.notify_all();
        };
        {
            const StartsRefused refused;
            queue->asyncAfter(std::chrono::milliseconds(1), [&] { add("first"); });
        }
        queue->asyncAfter(std::chrono::milliseconds(50), [&] { add("second"); });
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(30),
                              [&] { return std::find(log.begin(), log.end(), "second") != log.end(); }))
            return "the later delayed block never ran";
        if (log != std::vector<std::string>{"first", "second"}) return "run out of deadline order";
        return "";
    });
}

TEST(ThreadStarts, TheRendererQueueWithoutItsThreadStillDrawsWithItsContextCurrent) {
    const StartsRefused refused;
    auto renderer = RendererQueue::create("test.threadless.renderer");
    ASSERT_TRUE(renderer) << "no context without the renderer's thread";
    std::vector<unsigned char> pixel(4, 0);
    platform::GLContext* current = nullptr;
    renderer->sync([&] {
        current = platform::GLContext::current();
        GLuint texture = 0, framebuffer = 0;
        gl::GenTextures(1, &texture);
        gl::BindTexture(GL_TEXTURE_2D, texture);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl::GenFramebuffers(1, &framebuffer);
        gl::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        gl::ClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        gl::ReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        gl::DeleteFramebuffers(1, &framebuffer);
        gl::DeleteTextures(1, &texture);
    });
    EXPECT_EQ(current, renderer->context());
    EXPECT_EQ(pixel, (std::vector<unsigned char>{255, 0, 255, 255}));
}

TEST(ThreadStarts, TheSharedQueueWithoutWorkersRunsABlockOnTheCaller) {
    const StartsRefused refused;
    std::thread::id ranOn;
    bool current = false;
    // Its workers may have started in an earlier case of this process: then one of them runs it.
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    globalQueue().async([&] {
        std::lock_guard lock(mutex);
        ranOn = std::this_thread::get_id();
        current = globalQueue().isCurrent();
        done = true;
        ran.notify_one();
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ran.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) << "the block never ran";
    EXPECT_TRUE(current);
}

// An event loop whose timer is the test's: what it is asked to run later, and when.
class TimedLoop : public MainLoop {
public:
    void post(Block block) override { posted.push_back(std::move(block)); }
    void processPending() override {
        std::vector<Block> now;
        now.swap(posted);
        for (Block& block : now) block();
    }
    bool postAfter(Duration delay, Block block) override {
        delays.push_back(delay);
        later.push_back(std::move(block));
        return true;
    }
    std::vector<Block> posted, later;
    std::vector<Duration> delays;
};

// Without a timers' thread a delayed block goes to the event loop's timer, for no less than its
// delay, and from there to its queue; nothing runs it before.
TEST(ThreadStarts, WithoutTheTimersThreadTheEventLoopsTimerCarriesADelayedBlock) {
    inAFreshProcess([]() -> std::string {
        const StartsRefused refused;
        auto loop = std::make_shared<TimedLoop>();
        mainQueue().setLoop(loop);
        int ran = 0;
        mainQueue().asyncAfter(std::chrono::milliseconds(300), [&ran] { ++ran; });
        mainQueue().runOnePass();
        if (ran != 0) return "run before its delay";
        if (loop->later.size() != 1u) return "the delayed block was given to no timer";
        if (loop->delays.front() < std::chrono::milliseconds(250) ||
            loop->delays.front() > std::chrono::milliseconds(300))
            return "the timer was set for another delay";
        loop->later.front()();  // the loop's timer fires
        mainQueue().runOnePass();
        mainQueue().setLoop(nullptr);
        return ran == 1 ? "" : "not run once the loop's timer fired";
    });
}

TEST(ThreadStarts, AProcessThatCannotStartIsNoneAndEachKindOfFailureIsSaidOnce) {
    const StartsRefused refused;
    testing::internal::CaptureStderr();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const auto first = platform::startThisExecutable({"--version"}, ends[1]);
    const auto second = platform::startThisExecutable({"--version"}, ends[1]);
    ::close(ends[0]);
    ::close(ends[1]);
    const std::thread one = platform::startThread("the test's thread", [] {});
    const std::thread two = platform::startThread("the test's thread", [] {});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(one.joinable());
    EXPECT_FALSE(two.joinable());
    EXPECT_EQ(occurrences(said, "could not start a process of this program's own (Resource temporarily unavailable)"), 1) << said;
    EXPECT_EQ(occurrences(said, "could not start the test's thread"), 1) << said;
}

}  // namespace
