// The software rasteriser under a task limit: it is given only the threads the limit leaves room
// for, so that a context draws where the threads it would start by default cannot all start (here
// every pthread_create past the limit is refused: this program's own stands in front of the C
// library's, in a process of its own).
#include "platform/gl/Context.h"
#include "platform/gl/GL.h"
#include "platform/gl/RasteriserThreads.h"
#include "platform/process/TaskLimit.h"

#include "tests/support/ThreadStartStandIn.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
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

// What the driver is told: the fitted count where it is fewer than the caller's or the default, the
// caller's where that is fewer, and nothing where there is no limit.
TEST(RasteriserThreads, ACallersCountStandsWhereItIsFewer) {
    const char* const saved = std::getenv("LP_NUM_THREADS");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    const struct {
        const char* asked;  // null: unset
        std::optional<long long> free;
        const char* told;  // null: unset
    } cases[] = {
        {"2", 1000, "2"},
        {"2", 20, "2"},
        {"9", 20, "6"},
        {"0", 20, "0"},
        // Unset or not a count: one thread a core is wanted, and where there is room for none (on
        // a machine of any size) the renderer's thread draws alone.
        {nullptr, 9, "0"},
        {"lots", 9, "0"},
        {nullptr, std::nullopt, nullptr},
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
        EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt,
                  told ? std::optional<std::string>(told) : std::nullopt)
            << (asked ? asked : "unset") << " " << free.value_or(-1);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("room for 6 of the rasteriser's 9 threads"), std::string::npos) << said;
    // Said where fewer threads are given than would be taken, and only there.
    int told = 0;
    for (std::size_t at = said.find("leaves room for"); at != std::string::npos; at = said.find("leaves room for", at + 1))
        ++told;
    EXPECT_EQ(told, 3) << said;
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
        if (pixel[0] != 255 || pixel[1] != 0 || pixel[2] != 255) std::_Exit(4);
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
            ::testing::ExitedWithCode(0), "leaves room for [0-9]+ of the rasteriser.s [0-9]+ threads")
            << free << " threads";
    }
#endif
}

}  // namespace
