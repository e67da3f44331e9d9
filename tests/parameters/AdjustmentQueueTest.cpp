// The latest-only queue: updates wait while a frame renders, only the newest of each kind runs when
// the frame ends, switching the queue off drops what waits and never leaves it stuck, and the frame
// hooks may be called from the renderer's thread while the main thread queues and runs updates.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "parameters/AdjustmentController.h"
#include "platform/dispatch/Queue.h"
#include "tests/parameters/support/AdjustmentTargets.h"

namespace {

using parameters::AdjustmentController;
using parameters::UpdateKind;
using platform::dispatch::mainQueue;

class Queue : public ::testing::Test {
protected:
    void SetUp() override {
        mainQueue().runPending();  // nothing left over from another test
        queue.setUseAdjustmentsRenderQueue(true);
    }
    void TearDown() override { mainQueue().runPending(); }

    // An update that records its name when it runs.
    parameters::UpdateBlock update(std::string name) {
        return [this, name] { ran.push_back(name); };
    }
    void pump() {
        while (mainQueue().runPending() > 0) {
        }
    }

    testing_support::FakeTarget view;
    AdjustmentController queue;
    std::vector<std::string> ran;
};

TEST_F(Queue, ThreeUpdatesInOneFrameRunOnlyTheNewestOfEachKind) {
    queue.executeRenderBlock(UpdateKind::Style, update("first style"));  // installs the hooks
    ASSERT_TRUE(view.hasHooks());
    view.beginFrame();
    queue.executeRenderBlock(UpdateKind::Style, update("style 2"));
    queue.executeRenderBlock(UpdateKind::Animation, update("animation"));
    queue.executeRenderBlock(UpdateKind::Style, update("style 3"));
    queue.executeRenderBlock(UpdateKind::Preview, update("preview 1"));
    queue.executeRenderBlock(UpdateKind::Preview, update("preview 2"));
    pump();
    EXPECT_TRUE(ran.empty()) << "nothing runs while the frame renders";
    EXPECT_EQ(queue.pendingCount(), 3u);

    view.endFrame();
    pump();
    // The animation picked in the same frame as the styles is not lost beside them.
    EXPECT_EQ(ran, (std::vector<std::string>{"animation", "style 3", "preview 2"}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(Queue, WithoutAFrameTheNewestRunsAtTheNextTurnOfTheMainQueue) {
    queue.executeRenderBlock(UpdateKind::Style, update("a"));
    queue.executeRenderBlock(UpdateKind::Style, update("b"));
    queue.executeRenderBlock(UpdateKind::Style, update("c"));
    EXPECT_TRUE(ran.empty()) << "the queue never runs an update on the caller's stack";
    pump();
    EXPECT_EQ(ran, std::vector<std::string>{"c"});
}

TEST_F(Queue, AnUpdateQueuedWhileAnotherRunsIsKept) {
    queue.executeRenderBlock(UpdateKind::Style, [this] {
        ran.push_back("style");
        queue.executeRenderBlock(UpdateKind::Style, update("queued by the style"));
    });
    pump();
    EXPECT_EQ(ran, (std::vector<std::string>{"style", "queued by the style"}));
}

TEST_F(Queue, SwitchingOffDropsWhatWaitsAndLaterUpdatesRunAtOnce) {
    queue.executeRenderBlock(UpdateKind::Style, update("installs hooks"));
    pump();
    ran.clear();
    view.beginFrame();
    queue.executeRenderBlock(UpdateKind::Style, update("dropped style"));
    queue.executeRenderBlock(UpdateKind::Animation, update("dropped animation"));
    queue.setUseAdjustmentsRenderQueue(false);
    EXPECT_EQ(queue.pendingCount(), 0u);
    view.endFrame();
    pump();
    EXPECT_TRUE(ran.empty());

    queue.executeRenderBlock(UpdateKind::Style, update("at once"));
    EXPECT_EQ(ran, std::vector<std::string>{"at once"}) << "runs on the caller's stack";
}

TEST_F(Queue, SwitchingOffDuringAFrameDoesNotLeaveTheQueueBusy) {
    queue.executeRenderBlock(UpdateKind::Style, update("installs hooks"));
    pump();
    ran.clear();
    view.beginFrame();
    EXPECT_TRUE(queue.isBusy());
    queue.setUseAdjustmentsRenderQueue(false);
    view.endFrame();
    EXPECT_FALSE(queue.isBusy());

    queue.setUseAdjustmentsRenderQueue(true);
    queue.executeRenderBlock(UpdateKind::Animation, update("after"));
    pump();
    EXPECT_EQ(ran, std::vector<std::string>{"after"});
}

TEST_F(Queue, HooksDoNothingWhileTheQueueIsOff) {
    queue.executeRenderBlock(UpdateKind::Style, update("installs hooks"));
    pump();
    queue.setUseAdjustmentsRenderQueue(false);
    view.beginFrame();
    EXPECT_FALSE(queue.isBusy());
    view.endFrame();
    EXPECT_EQ(mainQueue().runPending(), 0u) << "no check posted";
}

TEST_F(Queue, ANewRenderViewGetsTheHooks) {
    queue.executeRenderBlock(UpdateKind::Style, update("first view"));
    pump();
    testing_support::FakeTarget second;  // registers itself
    EXPECT_FALSE(second.hasHooks());
    queue.executeRenderBlock(UpdateKind::Style, update("second view"));
    EXPECT_TRUE(second.hasHooks());
    pump();
    second.beginFrame();
    queue.executeRenderBlock(UpdateKind::Style, update("waits"));
    pump();
    EXPECT_EQ(ran, (std::vector<std::string>{"first view", "second view"}));
    second.endFrame();
    pump();
    EXPECT_EQ(ran.back(), "waits");
}

// A queue handed a render view keeps to it: its dictionaries and its frame hooks go to that view,
// not to a view registered later; handed none, it writes nowhere.
TEST_F(Queue, AHandedRenderViewIsTheQueuesWhicheverViewIsRegistered) {
    testing_support::FakeTarget own;
    queue.setTarget(&own);
    testing_support::FakeTarget later;  // registers itself
    queue.setAdjustments({{"Sk Strength", 0.25f}});
    EXPECT_TRUE(own.hasHooks());
    EXPECT_FALSE(later.hasHooks());
    own.beginFrame();
    pump();
    EXPECT_TRUE(own.log.empty()) << "waits for the handed view's frame to end";
    own.endFrame();
    pump();
    EXPECT_FLOAT_EQ(own.values["Sk Strength"], 0.25f);
    EXPECT_EQ(own.redraws, 1);
    EXPECT_TRUE(later.log.empty());
    EXPECT_TRUE(view.log.empty());

    queue.setTarget(nullptr);
    queue.setAdjustments({{"Sk Strength", 0.75f}});
    pump();
    EXPECT_FLOAT_EQ(own.values["Sk Strength"], 0.25f);
    EXPECT_TRUE(later.log.empty());
    EXPECT_EQ(queue.target(), nullptr);
}

TEST_F(Queue, HooksFromTheRendererThreadWhileTheMainThreadQueuesAndRuns) {
    queue.executeRenderBlock(UpdateKind::Style, update("installs hooks"));
    pump();
    ran.clear();

    // The renderer draws frames on its own thread, each a redraw asked for by an update.
    auto renderer = platform::dispatch::SerialQueue::create("test.renderer");
    std::atomic<int> framesDrawn{0};
    const auto drawFrame = [&] {
        renderer->async([&] {
            view.frame();
            ++framesDrawn;
        });
    };

    constexpr int kRounds = 200;
    int runs = 0;
    for (int i = 0; i < kRounds; ++i) {
        const UpdateKind kind = static_cast<UpdateKind>(i % 3);
        queue.executeRenderBlock(kind, [&, i] {
            ++runs;
            if (i % 7 == 0) drawFrame();
        });
        if (i % 5 == 0) drawFrame();
        mainQueue().runPending();
        if (i % 50 == 0) {
            queue.setUseAdjustmentsRenderQueue(false);
            queue.setUseAdjustmentsRenderQueue(true);
        }
    }
    renderer->sync([] {});  // every frame drawn
    pump();
    EXPECT_FALSE(queue.isBusy());
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_GT(runs, 0);
    EXPECT_LE(runs, kRounds);

    // Once the renderer is quiet, the newest update always runs.
    int last = 0;
    queue.executeRenderBlock(UpdateKind::Preview, [&] { last = 1; });
    pump();
    EXPECT_EQ(last, 1);
}

}  // namespace
