#include "graphics/Device.h"
#include "platform/gl/Context.h"
#include "tests/graphics/support/GraphicsFixture.h"

#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace HM::Graphics;
using graphics_test::DeviceFixture;

class DeviceTest : public DeviceFixture {};

// Each state setter, done twice: the first time makes `first` calls of `fn`, the repeat none.
TEST_F(DeviceTest, StateSettersCallGLOnlyOnAChange) {
    struct Case {
        const char* name;
        std::function<void(IDevice&)> set;
        gl::Fn fn;
        std::uint64_t first;
    };
    const Case cases[] = {
        {"initial viewport", [](IDevice& d) { d.setViewport(0, 0, 0, 0); }, gl::Fn::Viewport, 0},
        {"viewport",
         [](IDevice& d) {
             d.setViewport(CRectangle{0, 0, 3, 2});
         },
         gl::Fn::Viewport, 1},
        {"initial clear colour", [](IDevice& d) { d.setClearColor(0, 0, 0, 0); }, gl::Fn::ClearColor, 0},
        {"clear colour", [](IDevice& d) { d.setClearColor(CVector4(0, 0, 0, 1)); }, gl::Fn::ClearColor, 1},
        {"initial clear depth", [](IDevice& d) { d.setClearDepth(1.0f); }, gl::Fn::ClearDepthf, 0},
        {"clear depth", [](IDevice& d) { d.setClearDepth(0.5f); }, gl::Fn::ClearDepthf, 1},
        {"depth test off", [](IDevice& d) { d.depthTest()->setEnabled(false); }, gl::Fn::Disable, 0},
        {"depth test on", [](IDevice& d) { d.depthTest()->setEnabled(true); }, gl::Fn::Enable, 1},
        {"depth range 0..1", [](IDevice& d) { d.depthTest()->setRange(0, 1); }, gl::Fn::DepthRangef, 0},
        {"depth range", [](IDevice& d) { d.depthTest()->setRange(0, 0.5f); }, gl::Fn::DepthRangef, 1},
        {"depth function LESS", [](IDevice& d) { d.depthTest()->setFunction(DepthFunction::LESS); },
         gl::Fn::DepthFunc, 0},
        {"depth write mask on", [](IDevice& d) { d.depthTest()->setWriteMask(true); }, gl::Fn::DepthMask, 0},
        {"initial blend function",
         [](IDevice& d) {
             d.blending()->setFunction(BlendSourceFactor::ONE, BlendDestinationFactor::ZERO,
                                       BlendSourceFactor::ONE, BlendDestinationFactor::ZERO);
         },
         gl::Fn::BlendFuncSeparate, 0},
        {"blend destination alpha",
         [](IDevice& d) {
             d.blending()->setFunction(BlendSourceFactor::ONE, BlendDestinationFactor::ZERO,
                                       BlendSourceFactor::ONE, BlendDestinationFactor::ONE_MINUS_SRC_ALPHA);
         },
         gl::Fn::BlendFuncSeparate, 1},
        {"initial blend equation",
         [](IDevice& d) { d.blending()->setEquation(BlendEquation::FUNC_ADD, BlendEquation::FUNC_ADD); },
         gl::Fn::BlendEquationSeparate, 0},
        {"blend on", [](IDevice& d) { d.blending()->setEnabled(true); }, gl::Fn::Enable, 1},
        {"initial cull face", [](IDevice& d) { d.culling()->setCullFace(CullFace::BACK); }, gl::Fn::CullFace,
         0},
        {"cull face", [](IDevice& d) { d.culling()->setCullFace(CullFace::FRONT); }, gl::Fn::CullFace, 1},
        {"culling off", [](IDevice& d) { d.culling()->setEnabled(false); }, gl::Fn::Disable, 0},
        {"scissor off", [](IDevice& d) { d.scissorTest()->setEnabled(false); }, gl::Fn::Disable, 0},
        {"first scissor box", [](IDevice& d) { d.scissorTest()->setBox(0, 0, 0, 0); }, gl::Fn::Scissor, 1},
        {"line width 0", [](IDevice& d) { d.vertexArray()->setLineWidth(0); }, gl::Fn::LineWidth, 0},
        {"line width 1", [](IDevice& d) { d.vertexArray()->setLineWidth(1); }, gl::Fn::LineWidth, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl::resetCallCounts();
        c.set(*device);
        EXPECT_EQ(gl::callCount(c.fn), c.first);
        c.set(*device);
        EXPECT_EQ(gl::callCount(c.fn), c.first) << "the repeat must make no call";
    }
    EXPECT_EQ(device->viewport(), (CRectangle{0, 0, 3, 2}));
    EXPECT_EQ(device->clearColor(), CVector4(0, 0, 0, 1));
}

TEST_F(DeviceTest, BlendFunctionChangeSendsAllFourFactors) {
    gl::Trace trace;
    device->blending()->setFunction(BlendSourceFactor::ONE, BlendDestinationFactor::ZERO,
                                    BlendSourceFactor::ONE, BlendDestinationFactor::ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(trace.calls(), std::vector<std::string>{"BlendFuncSeparate(1, 0, 1, 771)"});
}

TEST_F(DeviceTest, ClearUnderScissorClearsEverythingAndKeepsTheScissorOn) {
    bindTarget(3, 2);
    device->scissorTest()->setBox(0, 0, 1, 1);
    device->scissorTest()->setEnabled(true);
    device->setClearColor(1, 0, 0, 1);
    gl::Trace trace;
    device->clear(true, false);
    device->finish();  // a clear of a texture target is held until something could see it
    EXPECT_EQ(trace.calls(),
              (std::vector<std::string>{"Disable(3089)", "Clear(16384)", "Enable(3089)", "Finish()"}));
    EXPECT_TRUE(device->scissorTest()->isEnabled());
    std::uint8_t pixels[3 * 2 * 4] = {};
    ASSERT_TRUE(
        device->framebuffer()->readPixels(PixelFormat::RGBA, ReadPixelType::UNSIGNED_BYTE, 1, pixels));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pixels[4 * i], 255) << "pixel " << i;
        EXPECT_EQ(pixels[4 * i + 1], 0) << "pixel " << i;
    }
}

TEST_F(DeviceTest, DrawCounterFinishesEveryNPlusOneDraws) {
    struct Case {
        int n, draws;
        std::uint64_t finishes;
    } cases[] = {{1, 4, 2}, {0, 6, 0}, {4, 4, 0}, {4, 5, 1}, {2, 9, 3}};
    bindTarget(1, 1);
    IShaderProgram* program = makeProgram();
    IVertexArrayObject* quad = makeQuad();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "N=" << c.n << " draws=" << c.draws);
        device->setDrawsBetweenFinish(c.n);
        gl::resetCallCounts();
        for (int i = 0; i < c.draws; ++i) device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        EXPECT_EQ(gl::callCount(gl::Fn::DrawArrays), static_cast<std::uint64_t>(c.draws));
        EXPECT_EQ(gl::callCount(gl::Fn::Finish), c.finishes);
    }
    // finish starts the count again.
    device->setDrawsBetweenFinish(1);
    device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    device->finish();
    gl::resetCallCounts();
    device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(gl::callCount(gl::Fn::Finish), 0u);
}

TEST_F(DeviceTest, EmptyRangesDrawNothingAndCountNoDraw) {
    bindTarget(1, 1);
    IShaderProgram* program = makeProgram();
    IVertexArrayObject* quad = makeQuad();
    device->setDrawsBetweenFinish(1);
    struct Case {
        int first, count;
        std::uint64_t draws;
    } cases[] = {{-1, 4, 0}, {0, 0, 0}, {0, -2, 0}, {1, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first=" << c.first << " count=" << c.count);
        const int counter = dev->drawCounter();
        gl::resetCallCounts();
        device->drawRange(program, quad, PrimitiveType::TRIANGLE_STRIP, c.first, c.count);
        device->drawRangeInstanced(program, quad, PrimitiveType::TRIANGLE_STRIP, c.first, c.count, 2);
        EXPECT_EQ(gl::callCount(gl::Fn::DrawArrays), c.draws);
        EXPECT_EQ(gl::callCount(gl::Fn::DrawArraysInstanced), c.draws);
        if (c.draws == 0) {
            EXPECT_EQ(dev->drawCounter(), counter);
        }
    }
}

TEST_F(DeviceTest, SameObjectTwiceSetsAttributesOnce) {
    bindTarget(1, 1);
    IShaderProgram* program = makeProgram();
    IVertexArrayObject* quad = makeQuad();
    gl::resetCallCounts();
    device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(gl::callCount(gl::Fn::VertexAttribPointer), 1u);
    EXPECT_EQ(gl::callCount(gl::Fn::EnableVertexAttribArray), 1u);
    gl::resetCallCounts();
    device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(gl::totalCallCount(), 1u) << "only the draw itself";
    // An object without an index buffer after one with: element buffer 0.
    const std::uint16_t indices[] = {0, 1, 2, 3};
    IIndexBuffer* index = device->vertexArray()->createIndexBuffer(4, indices);
    IVertexArrayObject* indexed = device->vertexArray()->createVertexArrayObject();
    const float vertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    IVertexBuffer* six = device->vertexArray()->createVertexBuffer(true, 6, 8, nullptr);
    IVertexBuffer* four = device->vertexArray()->createVertexBuffer(false, 4, 8, vertices);
    ASSERT_TRUE(indexed->setAttribute(four, 0, 2, VertexComponentType::FLOAT, false, 8, 0));
    EXPECT_FALSE(indexed->setAttribute(six, 1, 2, VertexComponentType::FLOAT, false, 8, 0));
    EXPECT_FALSE(six->reset(4, vertices)) << "a static buffer keeps its storage";
    EXPECT_TRUE(four->reset(4, vertices));
    indexed->setIndexBuffer(index);
    device->draw(program, indexed, PrimitiveType::TRIANGLE_STRIP);
    gl::Trace trace;
    device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(trace.calls(gl::Fn::BindBuffer).back(), "BindBuffer(34963, 0)");
    device->vertexArray()->destroyVertexArrayObject(indexed);
    device->vertexArray()->destroyIndexBuffer(index);
    device->vertexArray()->destroyVertexBuffer(six);
    device->vertexArray()->destroyVertexBuffer(four);
}

TEST_F(DeviceTest, ExtensionsMatchAsWholeEntries) {
    struct Case {
        const char* list;
        const char* name;
        bool listed;
    } cases[] = {
        {"GL_EXT_debug_label GL_EXT_debug_marker_more", "GL_EXT_debug_marker", false},
        {"GL_EXT_debug_label GL_EXT_debug_marker_more", "GL_EXT_debug_label", true},
        {"GL_EXT_debug_marker", "GL_EXT_debug_marker", true},
        {"XGL_EXT_debug_marker GL_EXT_debug_marker", "GL_EXT_debug_marker", true},
        {"XGL_EXT_debug_marker", "GL_EXT_debug_marker", false},
        {"", "", true},
        {nullptr, "", true},
        {nullptr, "GL_EXT_debug_label", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extensionListed(c.list, c.name), c.listed)
            << (c.list ? c.list : "(null)") << " / " << c.name;
}

const GLubyte* GL_APIENTRY fakeExtensions(GLenum name) {
    if (name == GL_EXTENSIONS)
        return reinterpret_cast<const GLubyte*>("GL_EXT_debug_label GL_EXT_debug_marker_more");
    return glGetString(name);
}

TEST_F(DeviceTest, CapabilitiesComeFromTheExtensionList) {
    // Mesa has no debug marker: markers make no call.
    EXPECT_FALSE(device->supportsDebugMarker());
    EXPECT_TRUE(device->supportsImmutableTextures());
    EXPECT_TRUE(device->supportsBGRARead());
    gl::resetCallCounts();
    device->insertEventMarker("frame");
    device->markFrameBoundary();
    EXPECT_EQ(gl::callCount(gl::Fn::InsertEventMarkerEXT), 0u);

    gl::table().GetString = fakeExtensions;
    auto other = createDevice(nullptr, true, false, false, false);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->supportsDebugLabel());
    EXPECT_FALSE(other->supportsDebugMarker());
    EXPECT_FALSE(other->supportsFramebufferFetch());
    other.reset();
    device->makeCurrent();
}

TEST_F(DeviceTest, CurrentDeviceIsPerThread) {
    EXPECT_EQ(currentDevice(), device.get());
    IDevice* seen = device.get();
    std::thread([&] { seen = currentDevice(); }).join();
    EXPECT_EQ(seen, nullptr);
    device->clearCurrent();
    EXPECT_EQ(currentDevice(), nullptr);
    EXPECT_EQ(platform::GLContext::current(), nullptr);
    EXPECT_TRUE(device->makeCurrent());
    EXPECT_EQ(currentDevice(), device.get());
}

TEST_F(DeviceTest, OffScreenDeviceHasNoDrawable) {
    gl::resetCallCounts();
    device->recreateDrawable();
    device->checkDrawableSize();
    device->present();
    EXPECT_EQ(gl::totalCallCount(), 0u);
    EXPECT_FALSE(device->bindDrawableFramebuffer());
    EXPECT_FALSE(device->hasDrawableFramebuffer());
    EXPECT_EQ(device->drawableWidth(), 0);
}

TEST_F(DeviceTest, CreatingARenderbufferWithout8BitColourFallsBack) {
    dev->capabilities().flags[CDeviceCapabilities::kRGBA8Renderbuffers] = false;
    std::unique_ptr<IRenderbuffer> a(device->framebuffer()->createRenderbuffer(RenderbufferFormat::RGBA8));
    std::unique_ptr<IRenderbuffer> b(device->framebuffer()->createRenderbuffer(RenderbufferFormat::RGB8));
    std::unique_ptr<IRenderbuffer> c(device->framebuffer()->createRenderbuffer(RenderbufferFormat::R8));
    EXPECT_EQ(static_cast<CRenderbuffer*>(a.get())->format(), RenderbufferFormat::RGB5_A1);
    EXPECT_EQ(static_cast<CRenderbuffer*>(b.get())->format(), RenderbufferFormat::RGB565);
    EXPECT_EQ(static_cast<CRenderbuffer*>(c.get())->format(), RenderbufferFormat::R8);
}

// A device on a layer: the drawable is built on first bind, presents, and follows the layer.
TEST(LayerDeviceTest, DrawableIsBuiltOnBindAndRebuiltWhenAsked) {
    platform::DrawableLayer layer(4, 3);
    auto device = createDevice(&layer, true, false, true, false);
    ASSERT_TRUE(device);
    gl::resetCallCounts();
    device->recreateDrawable();  // never bound: nothing to do
    EXPECT_EQ(gl::totalCallCount(), 0u);
    EXPECT_FALSE(device->hasDrawableFramebuffer());

    ASSERT_TRUE(device->bindDrawableFramebuffer());
    EXPECT_EQ(device->drawableWidth(), 4);
    EXPECT_EQ(device->drawableHeight(), 3);
    gl::resetCallCounts();
    device->setViewport(0, 0, 4, 3);
    device->setViewport(0, 0, 4, 3);
    EXPECT_EQ(gl::callCount(gl::Fn::Viewport), 1u);
    device->recreateDrawable();
    ASSERT_TRUE(device->bindDrawableFramebuffer());
    device->setViewport(0, 0, 4, 3);
    EXPECT_EQ(gl::callCount(gl::Fn::Viewport), 2u) << "the viewport is sent again after a new drawable";

    device->setClearColor(0, 1, 0, 1);
    device->clear(true, true);
    device->present();
    ASSERT_EQ(layer.presentCount(), 1);
    platform::PresentedFrame frame = layer.lastFrame();
    ASSERT_EQ(frame.width, 4);
    ASSERT_EQ(frame.height, 3);
    EXPECT_EQ(frame.rgba[0], 0);
    EXPECT_EQ(frame.rgba[1], 255);

    layer.setSize(6, 5);
    device->checkDrawableSize();
    EXPECT_FALSE(device->hasDrawableFramebuffer());
    ASSERT_TRUE(device->bindDrawableFramebuffer());
    EXPECT_EQ(device->drawableWidth(), 6);
    EXPECT_EQ(device->drawableHeight(), 5);
    device.reset();
    EXPECT_EQ(currentDevice(), nullptr);
}

}  // namespace
