#include "platform/gl/Context.h"
#include "platform/gl/GL.h"
#include "platform/gl/PixelBuffer.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::GLContext;

class GLContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = GLContext::create();
        ASSERT_TRUE(context) << "no OpenGL ES 3 context";
        ASSERT_TRUE(context->makeCurrent());
    }
    void TearDown() override {
        context.reset();
        gl::restoreTable();
    }
    std::unique_ptr<GLContext> context;
};

TEST_F(GLContextTest, IsOpenGLES3WithTheExtensionsTheEngineUses) {
    EXPECT_EQ(GLContext::current(), context.get());
    std::string version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    EXPECT_EQ(version.rfind("OpenGL ES 3", 0), 0u) << version;
    std::string extensions = reinterpret_cast<const char*>(gl::GetString(GL_EXTENSIONS));
    for (const char* name : {"GL_EXT_shader_framebuffer_fetch", "GL_EXT_color_buffer_half_float",
                             "GL_EXT_read_format_bgra", "GL_OES_standard_derivatives"})
        EXPECT_NE(extensions.find(name), std::string::npos) << name;
}

TEST_F(GLContextTest, CountsAndTracesCalls) {
    gl::resetCallCounts();
    gl::Trace trace;
    gl::Viewport(1, 2, 3, 4);
    gl::Viewport(1, 2, 3, 4);
    EXPECT_EQ(gl::callCount(gl::Fn::Viewport), 2u);
    EXPECT_EQ(gl::callCount(gl::Fn::Clear), 0u);
    ASSERT_EQ(trace.calls(gl::Fn::Viewport).size(), 2u);
    EXPECT_EQ(trace.calls(gl::Fn::Viewport)[0], "Viewport(1, 2, 3, 4)");
}

TEST_F(GLContextTest, MissingExtensionEntryPointIsANoOp) {
    gl::table().InsertEventMarkerEXT = nullptr;
    gl::InsertEventMarkerEXT(0, "marker");  // must not crash
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLContextTest, PresentHandsTheRenderbufferTopRowFirst) {
    platform::DrawableLayer layer(3, 2);
    GLuint fbo = 0, rb = 0;
    gl::GenFramebuffers(1, &fbo);
    gl::GenRenderbuffers(1, &rb);
    gl::BindRenderbuffer(GL_RENDERBUFFER, rb);
    ASSERT_TRUE(context->renderbufferStorageFromDrawable(GL_RENDERBUFFER, &layer));
    gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    ASSERT_EQ(gl::CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    gl::ClearColor(1, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    // Bottom row (GL row 0) green, through the scissor.
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(0, 0, 3, 1);
    gl::ClearColor(0, 1, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    gl::Disable(GL_SCISSOR_TEST);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    auto frame = layer.lastFrame();
    ASSERT_EQ(frame.width, 3);
    ASSERT_EQ(frame.height, 2);
    EXPECT_EQ(layer.presentCount(), 1);
    EXPECT_EQ(frame.rgba[0], 255);     // top row red
    EXPECT_EQ(frame.rgba[12 + 1], 255);  // bottom row green
    GLint bound = -1;
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), fbo) << "present must leave the caller's framebuffer bound";
}

TEST_F(GLContextTest, TextureCacheUploadsAndReadsBackBGRA) {
    const std::uint8_t bgra[2 * 3 * 4] = {1, 2, 3, 4, 10, 20, 30, 40, 50, 60, 70, 80,
                                          90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200};
    auto buffer = platform::PixelBuffer::createWithBytes(3, 2, bgra, 12);
    ASSERT_TRUE(buffer);
    EXPECT_GE(buffer->bytesPerRow(), 12u);
    auto cache = platform::TextureCache::create(context.get());
    auto texture = cache->createTextureFromImage(buffer, GL_TEXTURE_2D, GL_RGBA, 3, 2, GL_BGRA_EXT,
                                                 GL_UNSIGNED_BYTE, 0);
    ASSERT_TRUE(texture);
    EXPECT_NE(texture->name(), 0u);
    for (int y = 0; y < 2; ++y) std::memset(buffer->row(y), 0, 12);
    ASSERT_TRUE(cache->readBack(*texture));
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(buffer->row(y), bgra + y * 12, 12), 0) << "row " << y;
}

TEST(GLContextThreads, ContextsAreCurrentPerThread) {
    auto context = GLContext::create();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->makeCurrent());
    GLContext* seen = reinterpret_cast<GLContext*>(1);
    std::thread([&] { seen = GLContext::current(); }).join();
    EXPECT_EQ(seen, nullptr);
    auto shared = GLContext::create(context.get());
    EXPECT_TRUE(shared);
}

// One table of entry points serves every thread: what EGL resolves on one thread's context is what
// it resolves on another's, and a context made current elsewhere leaves the table as it is.
TEST(GLContextThreads, EveryThreadsContextsShareOneTableOfEntryPoints) {
    auto context = GLContext::create();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->makeCurrent());
    const char* const names[] = {"glInsertEventMarkerEXT", "glPushGroupMarkerEXT", "glPopGroupMarkerEXT",
                                 "glLabelObjectEXT", "glPushDebugGroupKHR", "glPopDebugGroupKHR"};
    std::vector<void*> here, there;
    for (const char* n : names) here.push_back(reinterpret_cast<void*>(eglGetProcAddress(n)));
    const auto kept = gl::table().InsertEventMarkerEXT;
    gl::table().InsertEventMarkerEXT = nullptr;
    bool madeCurrent = false;
    std::thread([&] {
        auto other = GLContext::create();
        madeCurrent = other && other->makeCurrent();
        for (const char* n : names) there.push_back(reinterpret_cast<void*>(eglGetProcAddress(n)));
    }).join();
    const auto after = gl::table().InsertEventMarkerEXT;
    gl::restoreTable();
    ASSERT_TRUE(madeCurrent);
    EXPECT_EQ(here, there);
    EXPECT_EQ(after, nullptr);
    EXPECT_EQ(gl::table().InsertEventMarkerEXT, kept);
}

// Writing the driver's queue ends and starts again the displays, which only works with no context
// alive: with one current on another thread nothing is written, and that is said and answered;
// once it is gone the queue is written and contexts draw as before.
TEST(GLContextThreads, TheQueueIsWrittenOnlyWithNoContextAlive) {
    {
        auto first = GLContext::create();  // the display started
        ASSERT_TRUE(first);
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool current = false;
    bool release = false;
    std::thread other([&] {
        auto context = GLContext::create();
        const bool made = context && context->makeCurrent();
        std::unique_lock lock(mutex);
        current = true;
        changed.notify_all();
        if (made) changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return current; });
    }
    ::testing::internal::CaptureStderr();
    const bool writtenWithOneAlive = GLContext::writeQueuedPrograms();
    const std::string said = ::testing::internal::GetCapturedStderr();
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    other.join();
    EXPECT_FALSE(writtenWithOneAlive);
    EXPECT_NE(said.find("cannot be written now: 1 context of this process is alive"), std::string::npos) << said;
    EXPECT_TRUE(GLContext::writeQueuedPrograms());
    auto after = GLContext::create();
    ASSERT_TRUE(after);
    ASSERT_TRUE(after->makeCurrent());
    EXPECT_NE(gl::GetString(GL_RENDERER), nullptr);
}

}  // namespace
