#include "platform/dispatch/Group.h"
#include "platform/dispatch/RendererQueue.h"
#include "platform/gl/GL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace platform::dispatch;
using platform::GLContext;

// What a block on the renderer queue sees of GL.
struct Seen {
    GLContext* current = nullptr;
    std::string version;
};

Seen look() {
    Seen seen;
    seen.current = GLContext::current();
    if (const auto* text = gl::GetString(GL_VERSION)) seen.version = reinterpret_cast<const char*>(text);
    return seen;
}

TEST(RendererQueue, EveryBlockFindsTheQueuesContextCurrent) {
    auto renderer = RendererQueue::create("test.renderer");
    ASSERT_TRUE(renderer) << "no OpenGL ES 3 context";
    ASSERT_NE(renderer->context(), nullptr);
    EXPECT_EQ(GLContext::current(), nullptr) << "the context never becomes current on the caller";

    std::vector<Seen> seen(4);
    renderer->sync([&] { seen[0] = look(); });
    renderer->async([&] { seen[1] = look(); });
    std::thread([&] { renderer->sync([&] { seen[2] = look(); }); }).join();  // from another thread
    Group group;
    group.async(*renderer, [&] { renderer->sync([&] { seen[3] = look(); }); });  // inline, nested
    ASSERT_TRUE(group.waitFor(std::chrono::seconds(10)));
    renderer->sync([] {});
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].current, renderer->context()) << "block " << i;
        EXPECT_EQ(seen[i].version.rfind("OpenGL ES 3", 0), 0u) << "block " << i << ": " << seen[i].version;
    }
    EXPECT_EQ(GLContext::current(), nullptr);
}

TEST(RendererQueue, TwoRenderersShareObjectsAndEndCleanly) {
    auto first = RendererQueue::create("test.renderer.first");
    ASSERT_TRUE(first);
    GLuint texture = 0;
    first->sync([&] {
        gl::GenTextures(1, &texture);
        gl::BindTexture(GL_TEXTURE_2D, texture);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl::Finish();
    });
    auto second = RendererQueue::create("test.renderer.second", first->context());
    ASSERT_TRUE(second);
    EXPECT_NE(first->context(), second->context());
    GLint filter = second->syncValue([&] {
        GLint value = 0;
        gl::BindTexture(GL_TEXTURE_2D, texture);
        gl::GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        return value;
    });
    EXPECT_EQ(filter, GL_NEAREST) << "the texture set up on the first context is seen by the second";
    second.reset();  // its context is destroyed on its own thread
    first->sync([&] { gl::DeleteTextures(1, &texture); });
}

}  // namespace
