// The software rasteriser under a task limit: it is given only the threads the limit leaves room
// for, so that a context draws where the threads it would start by default cannot all start (here
// every pthread_create past the limit is refused: this program's own stands in front of the C
// library's, in a process of its own).
#include "platform/gl/Context.h"
#include "platform/gl/DisplayTurn.h"
#include "platform/gl/GL.h"
#include "platform/gl/RasteriserThreads.h"
#include "platform/process/TaskLimit.h"

#include "tests/support/ThreadStartStandIn.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using test_support::gThreadsLeft;

namespace {

TEST(RasteriserThreads, TheThreadsGivenAreThoseTheFreeTasksLeaveRoomFor) {
    const struct {
        std::optional<long long> free;
        int wanted;
        int given;
    } cases[] = {
        {std::nullopt, 15, 15},  // no limit
        {1000, 15, 15},
        {38, 15, 15},  // just room for all of them
        {37, 15, 14},
        {20, 15, 6},
        {10, 15, 1},
        {9, 15, 0},  // drawn on the calling thread
        {0, 15, 0},
        {1000, 2, 2},  // fewer asked for
        {20, 0, 0},
    };
    for (const auto& [free, wanted, given] : cases)
        EXPECT_EQ(platform::rasteriserThreadsFor(free, wanted), given) << free.value_or(-1) << " " << wanted;
}

// What the driver is told and what is said: under a limit always the count that has room (so the
// driver starts what was counted, whatever it would take by itself), a caller's count where it is
// fewer, the driver's most where a caller asks for more; without a limit nothing.
TEST(RasteriserThreads, WhatTheDriverIsToldAndWhatIsSaid) {
    const struct {
        std::optional<long long> free;
        std::optional<int> asked;
        int cores;
        std::optional<int> told;
        const char* said;  // a part of the sentence; null: nothing said
    } cases[] = {
        {std::nullopt, std::nullopt, 13, std::nullopt, nullptr},  // no limit: the driver's own count
        {std::nullopt, 99999, 13, std::nullopt, nullptr},
        {1000, std::nullopt, 13, 13, nullptr},  // room for one a usable core, told so
        {20, std::nullopt, 13, 6, "room for 6 of the rasteriser's 13 threads (one a core this process may run on)"},
        {20, std::nullopt, 2, 2, nullptr},
        {9, std::nullopt, 13, 0, "it draws on the renderer's thread alone"},
        {20, 2, 13, 2, nullptr},  // the caller's fewer stand
        {20, 9, 13, 6, "room for 6 of the 9 rasteriser threads LP_NUM_THREADS asks for; it draws on those 6"},
        {20, 0, 13, 0, nullptr},
        // More than the driver ever starts: what it would start is counted and said.
        {1000, 99999, 13, 32, nullptr},
        {20, 99999, 13, 6, "room for 6 of the 99999 rasteriser threads LP_NUM_THREADS asks for (the driver starts 32 at the most); it draws on those 6"},
    };
    for (const auto& [free, asked, cores, told, said] : cases) {
        const platform::RasteriserFit fit = platform::fitRasteriser(free, asked, cores);
        const std::string what = std::to_string(free.value_or(-1)) + " free, " + std::to_string(asked.value_or(-1)) +
                                 " asked, " + std::to_string(cores) + " cores";
        EXPECT_EQ(fit.told, told) << what;
        if (said == nullptr)
            EXPECT_EQ(fit.said, "") << what;
        else
            EXPECT_NE(fit.said.find(said), std::string::npos) << what << ": " << fit.said;
    }
}

// The cores counted are those the process may run on (a process pinned to one core has one, as the
// driver counts them), not the machine's.
TEST(RasteriserThreads, TheCoresCountedAreThoseTheProcessMayRunOn) {
    int counted = -1;
    std::thread pinned([&counted] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (::sched_setaffinity(0, sizeof one, &one) != 0) return;
        counted = platform::coresForTheRasteriser();
    });
    pinned.join();
    EXPECT_EQ(counted, 1);
}

// The environment as the driver is given it: the fitted count under a limit, a caller's that is
// fewer kept, and nothing changed without a limit.
TEST(RasteriserThreads, ACallersCountStandsWhereItIsFewer) {
    const char* const saved = std::getenv("LP_NUM_THREADS");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    const std::string byCores = std::to_string(std::min(6, platform::coresForTheRasteriser()));
    const struct {
        const char* asked;  // null: unset
        std::optional<long long> free;
        std::string told;  // empty: unset
    } cases[] = {
        {"2", 1000, "2"},
        {"2", 20, "2"},
        {"9", 20, "6"},
        {"0", 20, "0"},
        {"99999", 20, "6"},
        {nullptr, 20, byCores},
        {"lots", 20, byCores},
        {nullptr, std::nullopt, ""},
        // Unset or not a count: one thread a core is wanted, and where there is room for none (on
        // a machine of any size) the renderer's thread draws alone.
        {nullptr, 9, "0"},
        {"lots", 9, "0"},
        {"9", std::nullopt, "9"},
    };
    ::testing::internal::CaptureStderr();
    for (const auto& [asked, free, told] : cases) {
        if (asked != nullptr)
            ::setenv("LP_NUM_THREADS", asked, 1);
        else
            ::unsetenv("LP_NUM_THREADS");
        platform::process::testing::pretendFreeTasks(free);
        platform::fitRasteriserToTaskLimit();
        const char* now = std::getenv("LP_NUM_THREADS");
        EXPECT_EQ(now ? std::string(now) : std::string(), told) << (asked ? asked : "unset") << " " << free.value_or(-1);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("room for 6 of the 9 rasteriser threads LP_NUM_THREADS asks for"), std::string::npos) << said;
    EXPECT_NE(said.find("room for 6 of the 99999 rasteriser threads"), std::string::npos) << said;
    platform::process::testing::pretendFreeTasks(std::nullopt);
    if (before)
        ::setenv("LP_NUM_THREADS", before->c_str(), 1);
    else
        ::unsetenv("LP_NUM_THREADS");
}

// A compiled shader of `kind`.
[[maybe_unused]] GLuint shader(GLenum kind, const char* text) {
    const GLuint made = gl::CreateShader(kind);
    gl::ShaderSource(made, 1, &text, nullptr);
    gl::CompileShader(made);
    return made;
}

// Draws a triangle over a picture of its own on the current context, in tiles as every frame is
// drawn: whether its pixels came out.
[[maybe_unused]] bool drawsATriangle() {
    GLuint texture = 0, framebuffer = 0;
    gl::GenTextures(1, &texture);
    gl::BindTexture(GL_TEXTURE_2D, texture);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::GenFramebuffers(1, &framebuffer);
    gl::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl::Viewport(0, 0, 512, 512);
    gl::ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    // A triangle over the whole picture, drawn in tiles as every frame is.
    const GLuint program = gl::CreateProgram();
    const GLuint vertex = shader(GL_VERTEX_SHADER,
                                 "#version 300 es\nvoid main() {\n"
                                 "    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);\n"
                                 "}\n");
    const GLuint fragment = shader(GL_FRAGMENT_SHADER,
                                   "#version 300 es\nprecision highp float;\nout vec4 color;\n"
                                   "void main() { color = vec4(1.0, 0.0, 1.0, 1.0); }\n");
    gl::AttachShader(program, vertex);
    gl::AttachShader(program, fragment);
    gl::LinkProgram(program);
    gl::UseProgram(program);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    unsigned char pixel[4] = {0, 0, 0, 0};
    gl::ReadPixels(300, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255;
}
// The drawing threads the rasteriser is asked for: one a core on a machine of sixteen, whatever
// this one has, so that they cannot all start where `free` leaves room for fewer.
constexpr int kAskedThreads = 16;

// Draws a picture on each of two contexts where only `free` threads can start, fewer than the
// rasteriser's drawing threads asked for (where none of them could, it would draw on the calling
// thread); a wait for a thread that never started ends the process here (its alarm), not the test run.
[[maybe_unused]] void drawOnTwoContextsWhereOnly(int free) {  // unused where skipped
    ::alarm(45);
    ::setenv("LP_NUM_THREADS", std::to_string(kAskedThreads).c_str(), 1);
    ::setenv("QUILLORA_GL", "software", 1);  // the rasteriser whatever the machine has
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);  // no program-cache writers in the count
    platform::process::testing::pretendFreeTasks(std::optional<long long>(free));
    gThreadsLeft = free;
    std::vector<std::unique_ptr<platform::GLContext>> contexts;
    for (int i = 0; i < 2; ++i) {
        contexts.push_back(platform::GLContext::create());
        if (!contexts.back() || !contexts.back()->makeCurrent()) std::_Exit(3);
        if (!drawsATriangle()) std::_Exit(4);
    }
}

// The rasteriser starts the drawing threads it is asked for (one a core by default), and where
// only some of them could start its first draw waits for the others for good (under a task limit
// of ten, a first frame never came).
TEST(RasteriserThreads, TwoContextsDrawWhereTheThreadsAskedForCannotAllStart) {
#if defined(QUILLORA_SANITIZED)
    GTEST_SKIP() << "the sanitizer's own pthread_create cannot be stood in front of";
#else
    // Room for none of the rasteriser's threads, and for some of them: fewer than it is asked for
    // either way, so that unfitted it would wait.
    for (const int free : {kAskedThreads / 2 + 1, kAskedThreads}) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                drawOnTwoContextsWhereOnly(free);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "leaves room for [0-9]+ of the [0-9]+ rasteriser threads LP_NUM_THREADS asks for")
            << free << " threads";
    }
#endif
}

// ---- processes of ours that start their displays together under one limit ----

constexpr int kTakers = 4;

// What the processes of a turn-taking case share (mapped before they are forked): a task limit
// stood in for, counting the threads the processes have (as the kernel counts a user's), and
// refusing a thread start past it, as the kernel does.
struct SharedLimit {
    long long budget = 0;
    std::atomic<int> pids[kTakers];
    std::atomic<int> arrived[2];  // at each phase's start
    std::atomic<int> counts[2];   // the free counts asked for in each phase
    std::atomic<int> refused;
};
SharedLimit* gShared = nullptr;
int gPhase = 0;  // of this process

[[maybe_unused]] long long sharedTasks() {
    long long tasks = 0;
    for (const std::atomic<int>& pid : gShared->pids) {
        if (pid.load() == 0) continue;
        const std::string folder = "/proc/" + std::to_string(pid.load()) + "/task";
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) continue;
        for (const dirent* item = ::readdir(dir); item != nullptr; item = ::readdir(dir))
            if (item->d_name[0] != '.') ++tasks;
        ::closedir(dir);
    }
    return tasks;
}

// Each start asks twice (whether there is a limit, and in its turn how much is free). The answer
// is measured once all the processes asked (or a fifth of a second passed, as it does in turns),
// so that processes counting together, not in turns, all find the same free tasks.
[[maybe_unused]] std::optional<long long> sharedFreeTasks() {
    std::atomic<int>& counts = gShared->counts[gPhase];
    ++counts;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (counts.load() < 2 * kTakers && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return gShared->budget - sharedTasks();
}

[[maybe_unused]] bool sharedMayStart() {
    if (sharedTasks() < gShared->budget) return true;
    ++gShared->refused;
    return false;
}

// One process of the case: its display started and drawn with, all of them at once, and then its
// display started again after writing the driver's queue (all at once again). A draw waiting for
// a thread that never started ends it by its alarm.
[[maybe_unused]] int takeTurns(int index) {
    ::alarm(40);
    ::setenv("QUILLORA_GL", "software", 1);
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);  // no program-cache writers in the count
    ::setenv("LP_NUM_THREADS", "8", 1);                // whatever the machine's cores
    platform::testing::countFreeTasksWith(sharedFreeTasks);
    test_support::gMayStart = sharedMayStart;
    gShared->pids[index] = ::getpid();
    for (int phase = 0; phase < 2; ++phase) {
        gPhase = phase;
        ++gShared->arrived[phase];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (gShared->arrived[phase].load() < kTakers) {
            if (std::chrono::steady_clock::now() > deadline) return 5;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Started again, each is fitted in its turn from the eight asked for, not from what it was told.
        if (phase == 1 && !platform::GLContext::writeQueuedPrograms()) return 6;
        std::unique_ptr<platform::GLContext> context = platform::GLContext::create();
        if (!context || !context->makeCurrent()) return 3;
        if (!drawsATriangle()) return 4;
    }
    return 0;
}

// Four processes start their displays at once under one limit that has room for the threads of
// two and a half: each counts the free tasks in its turn (the later ones find the earlier ones'
// threads started and take fewer, or draw on their own thread), so every one draws and no thread
// start is refused; counting together, all four would take the room for two and wait for good.
// The same where they start their displays again at once (the driver's queue written).
TEST(DisplayStartTurn, ProcessesStartingTogetherUnderOneLimitCountInTurn) {
#if defined(QUILLORA_SANITIZED)
    GTEST_SKIP() << "the sanitizer's own pthread_create cannot be stood in front of";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* mapped = ::mmap(nullptr, sizeof(SharedLimit), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED) std::_Exit(2);
            gShared = new (mapped) SharedLimit;
            // The four main threads, two processes of eight drawing and eight compute threads, and
            // the eight every count leaves beside them.
            gShared->budget = kTakers + 2 * 16 + 8;
            std::vector<pid_t> children;
            for (int i = 0; i < kTakers; ++i) {
                const pid_t child = ::fork();
                if (child == 0) std::_Exit(takeTurns(i));
                if (child > 0) children.push_back(child);
            }
            bool allDrew = children.size() == kTakers;
            for (const pid_t child : children) {
                int status = 0;
                ::waitpid(child, &status, 0);
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    std::fprintf(stderr, "a process ended with %s %d\n", WIFEXITED(status) ? "status" : "signal",
                                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
                    allDrew = false;
                }
            }
            std::fprintf(stderr, "%d thread starts refused\n", gShared->refused.load());
            std::_Exit(allDrew && gShared->refused.load() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "thread starts refused");
#endif
}

// Without a limit no turn is waited for and no file is opened; under one the turn is held.
TEST(DisplayStartTurn, TakenOnlyUnderALimit) {
    platform::testing::countFreeTasksWith([]() -> std::optional<long long> { return std::nullopt; });
    {
        const platform::DisplayStartTurn turn;
        EXPECT_FALSE(turn.underLimit());
        EXPECT_FALSE(turn.held());
    }
    platform::testing::countFreeTasksWith([]() -> std::optional<long long> { return 100; });
    {
        const platform::DisplayStartTurn turn;
        EXPECT_TRUE(turn.underLimit());
        EXPECT_TRUE(turn.held());
    }
    platform::testing::countFreeTasksWith(nullptr);
}

}  // namespace

