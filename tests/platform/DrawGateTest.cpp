// The draw gate: which renderers take draws one at a time, draws on contexts of such a renderer
// never overlapping across threads, and background draws waiting while a user's frame is drawn.
#include "platform/gl/DrawGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gl/Context.h"
#include "platform/gl/GL.h"

namespace {

using platform::DrawGate;

// Spins (yielding) until the condition holds or ten seconds passed.
bool waitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(DrawGate, OnlyLlvmpipeOfAMesaBefore23TakesDrawsOneAtATime) {
    struct Case {
        const char* renderer;
        const char* version;
        bool serialised;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "OpenGL ES 3.2 Mesa 22.3.6", true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "OpenGL ES 3.2 Mesa 23.0.4", false},
        {"llvmpipe (LLVM 11.0.1, 256 bits)", "OpenGL ES 3.1 Mesa 20.3.5", true},
        {"llvmpipe (LLVM 15.0.7, 256 bits)", "OpenGL ES 3.2 Mesa 23.1.0", false},
        {"llvmpipe (LLVM 14.0.6, 256 bits)", "OpenGL ES 3.2 Mesa 22.2.5", true},
        {"llvmpipe (LLVM 17.0.6, 256 bits)", "OpenGL ES 3.2 Mesa 24.0.5-1ubuntu1", false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "OpenGL ES 3.2 Mesa 22.3.6 (git-1234)", true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "OpenGL ES 3.2", true},  // no version: treated as old
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "OpenGL ES 3.2 Mesa x.y", true},
        {"softpipe", "OpenGL ES 3.2 Mesa 22.3.6", false},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", "OpenGL ES 3.2 Mesa 22.3.6", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", "OpenGL ES 3.2 Mesa 22.3.6", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawGate::serialisesDraws(c.renderer, c.version), c.serialised) << c.renderer << " / " << c.version;
}

// Threads drawing on contexts of their own: where the renderer needs it, no two of them are ever
// inside a draw at once.
TEST(DrawGate, DrawsOnSeveralContextsOfAnOldLlvmpipeNeverOverlap) {
    std::unique_ptr<platform::GLContext> probe = platform::GLContext::create();
    ASSERT_TRUE(probe && probe->makeCurrent()) << "no OpenGL ES 3 context";
    const bool serialised = DrawGate::serialisedHere();
    platform::GLContext::clearCurrent();
    probe.reset();
    if (!serialised) GTEST_SKIP() << "this renderer takes draws on several contexts at once";

    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::unique_ptr<platform::GLContext> context = platform::GLContext::create();
            if (!context || !context->makeCurrent() || !DrawGate::serialisedHere()) {
                ++failed;
                return;
            }
            for (int i = 0; i < 2000; ++i) {
                const DrawGate::Draw draw;
                const int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                --inside;
            }
            platform::GLContext::clearCurrent();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(most.load(), 1);
}

// A background draw asked for while a user's frame is drawn waits for the frame's end; the user's
// frame itself never waits for background work that is not drawing.
TEST(DrawGate, ABackgroundDrawWaitsForTheUsersFrame) {
    const long long waitsBefore = DrawGate::backgroundWaits();
    const long long drawsBefore = DrawGate::backgroundDraws();
    std::atomic<bool> drawn{false};
    std::thread background;
    {
        const DrawGate::UserFrame frame;
        background = std::thread([&drawn] {
            const DrawGate::Background mine;
            const DrawGate::Draw draw;
            drawn = true;
        });
        ASSERT_TRUE(waitUntil([&] { return DrawGate::backgroundWaits() == waitsBefore + 1; }));
        EXPECT_FALSE(drawn.load());
        // Draws of the user's thread go on meanwhile.
        { const DrawGate::Draw own; }
    }
    EXPECT_TRUE(waitUntil([&] { return drawn.load(); }));
    background.join();
    EXPECT_EQ(DrawGate::backgroundDraws(), drawsBefore + 1);

    // Without a user's frame a background draw goes ahead at once.
    std::thread free([] {
        const DrawGate::Background mine;
        const DrawGate::Draw draw;
    });
    free.join();
    EXPECT_EQ(DrawGate::backgroundWaits(), waitsBefore + 1);
    EXPECT_EQ(DrawGate::backgroundDraws(), drawsBefore + 2);
}

}  // namespace
