// A colour clear of a texture target is held back and dropped only when the next draw writes
// every pixel of the target; everything else must still see the cleared colour.
#include "graphics/Device.h"
#include "tests/graphics/support/GraphicsFixture.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace HM::Graphics;
using graphics_test::DeviceFixture;

using Pixel = std::array<int, 4>;
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kYellow{255, 255, 0, 255};
constexpr int kWidth = 4;
constexpr int kHeight = 3;

// Places the quad as the engine's passes do: through a matrix uniform.
const char* const kPlacedVertexShader = R"(#version 300 es
in vec3 vaPosition;
uniform mat4 uMatrix;
out vec2 vTexCoord;
void main() {
    gl_Position = uMatrix * vec4(vaPosition, 1.0);
    vTexCoord = 0.5 * gl_Position.xy + 0.5;
}
)";

const char* const kGreenFragmentShader = R"(#version 300 es
precision highp float;
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }
)";

// Keeps the left half of the target as it was.
const char* const kDiscardingFragmentShader = R"(#version 300 es
precision highp float;
out vec4 fragColor;
void main() {
    if (gl_FragCoord.x < 2.0) discard;
    fragColor = vec4(0.0, 1.0, 0.0, 1.0);
}
)";

const char* const kFetchingFragmentShader = R"(#version 300 es
#extension GL_EXT_shader_framebuffer_fetch : require
precision highp float;
inout vec4 fragColor;
void main() { fragColor = vec4(fragColor.r, 1.0, 0.0, 1.0); }
)";

constexpr CMatrix4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr CMatrix4 kHalf{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class HeldClearTest : public DeviceFixture {
public:
    // For the cases' functions.
    using DeviceFixture::dev;
    using DeviceFixture::device;
    using DeviceFixture::makeFramebuffer;
    using DeviceFixture::makeProgram;
    using DeviceFixture::makeTexture;

protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        if (HasFatalFailure()) return;
        quad = makeQuad();  // (-1, -1) .. (1, 1): covers the viewport with the identity matrix
        device->declareCoveringQuad(quad, 0, "vaPosition", "uMatrix", kIdentity);
        device->setClearColor(1, 0, 0, 1);
    }

public:
    IShaderProgram* placedProgram(const std::string& fragment, const CMatrix4& matrix = kIdentity) {
        IShaderProgram* program = device->shader()->createProgram();
        programs.push_back(program);
        EXPECT_TRUE(program->link(kPlacedVertexShader, fragment, {CVertexAttribute(0, "vaPosition")}))
            << program->infoLog();
        program->setUniform("uMatrix", 1, false, &matrix);
        return program;
    }

    // A kWidth x kHeight blue texture attached to a new framebuffer, bound, viewport of its size.
    ITexture2D* blueTarget() {
        std::vector<std::uint8_t> blue(kWidth * kHeight * 4);
        for (std::size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
        ITexture2D* texture = makeTexture(kWidth, kHeight, blue.data());
        IFramebufferObject* framebuffer = makeFramebuffer();
        framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, texture);
        device->framebuffer()->bind(framebuffer);
        device->setViewport(0, 0, kWidth, kHeight);
        return texture;
    }

    // The pixels of `texture`, read through a framebuffer of its own, rows bottom first.
    std::vector<Pixel> pixelsOf(ITexture2D* texture) {
        IFramebufferObject* reader = makeFramebuffer();
        reader->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, texture);
        device->framebuffer()->bind(reader);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(texture->width() * texture->height() * 4));
        EXPECT_TRUE(device->framebuffer()->readPixels(PixelFormat::RGBA, ReadPixelType::UNSIGNED_BYTE, 1,
                                                      bytes.data()));
        std::vector<Pixel> pixels;
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
        return pixels;
    }

protected:
    void TearDown() override {
        if (device) {
            device->makeCurrent();
            for (IShaderProgram* program : programs) device->shader()->deleteProgram(program);
        }
        DeviceFixture::TearDown();
    }

public:
    IVertexArrayObject* quad = nullptr;
    std::vector<IShaderProgram*> programs;
};

// Every pixel of a draw after a clear, for draws that cover the whole target and for draws that
// leave some of it (where the cleared red must show, never the blue the texture had before).
TEST_F(HeldClearTest, ADrawDropsTheClearOnlyWhenItWritesEveryPixel) {
    struct Case {
        const char* name;
        std::function<void(HeldClearTest&, IShaderProgram*&)> setUp;  // may replace the program
        bool dropped;
        std::function<Pixel(int x, int y)> expected;
    };
    const auto all = [](Pixel p) { return [p](int, int) { return p; }; };
    const std::vector<Case> cases = {
        {"the covering quad", [](HeldClearTest&, IShaderProgram*&) {}, true, all(kGreen)},
        {"a viewport over part of the target",
         [](HeldClearTest& t, IShaderProgram*&) { t.device->setViewport(0, 0, 2, kHeight); }, false,
         [](int x, int) { return x < 2 ? kGreen : kRed; }},
        {"blending on",
         [](HeldClearTest& t, IShaderProgram*&) {
             t.device->blending()->setFunction(BlendSourceFactor::ONE, BlendDestinationFactor::ONE,
                                               BlendSourceFactor::ONE, BlendDestinationFactor::ONE);
             t.device->blending()->setEnabled(true);
         },
         false, all(kYellow)},
        {"a scissor box",
         [](HeldClearTest& t, IShaderProgram*&) {
             t.device->scissorTest()->setBox(0, 0, 1, 1);
             t.device->scissorTest()->setEnabled(true);
         },
         false, [](int x, int y) { return x == 0 && y == 0 ? kGreen : kRed; }},
        {"another matrix",
         [](HeldClearTest& t, IShaderProgram*& p) { p = t.placedProgram(kGreenFragmentShader, kHalf); },
         false, [](int x, int y) { return x >= 1 && x <= 2 && y == 1 ? kGreen : kRed; }},
        {"a program that discards",
         [](HeldClearTest& t, IShaderProgram*& p) { p = t.placedProgram(kDiscardingFragmentShader); }, false,
         [](int x, int) { return x < 2 ? kRed : kGreen; }},
        {"a program placing the quad without the matrix",
         [](HeldClearTest& t, IShaderProgram*& p) { p = t.makeProgram(graphics_test::kCopyFragmentShader); },
         false, nullptr},
        {"a program that did not link",
         [](HeldClearTest& t, IShaderProgram*& p) {
             p = t.device->shader()->createProgram();
             t.programs.push_back(p);
             EXPECT_FALSE(p->link(kPlacedVertexShader, "not a shader", {CVertexAttribute(0, "vaPosition")}));
         },
         false, all(kRed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ITexture2D* target = blueTarget();
        IShaderProgram* program = placedProgram(kGreenFragmentShader);
        c.setUp(*this, program);
        const long long droppedBefore = dev->droppedClears();
        device->clear(true, false);
        device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        EXPECT_EQ(dev->droppedClears() - droppedBefore, c.dropped ? 1 : 0);
        device->blending()->setEnabled(false);
        device->scissorTest()->setEnabled(false);
        if (!c.expected) continue;
        const std::vector<Pixel> pixels = pixelsOf(target);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                EXPECT_EQ(pixels[static_cast<std::size_t>(y * kWidth + x)], c.expected(x, y))
                    << "pixel " << x << "," << y;
    }
}

TEST_F(HeldClearTest, AProgramReadingItsTargetSeesTheClearedColour) {
    if (!device->supportsFramebufferFetch()) GTEST_SKIP() << "no framebuffer fetch";
    ITexture2D* target = blueTarget();
    IShaderProgram* program = placedProgram(kFetchingFragmentShader);
    device->clear(true, false);
    device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(dev->droppedClears(), 0);
    for (const Pixel& p : pixelsOf(target)) EXPECT_EQ(p, kYellow);
}

// A clear followed by no draw at all: whatever looks at the target next finds the cleared colour.
TEST_F(HeldClearTest, WhatLooksAtAClearedTargetSeesTheClearedColour) {
    struct Case {
        const char* name;
        std::function<std::vector<Pixel>(HeldClearTest&, ITexture2D*)> look;
    };
    const std::vector<Case> cases = {
        {"reading the bound framebuffer's pixels",
         [](HeldClearTest& t, ITexture2D*) {
             std::vector<std::uint8_t> bytes(kWidth * kHeight * 4);
             EXPECT_TRUE(t.device->framebuffer()->readPixels(PixelFormat::RGBA, ReadPixelType::UNSIGNED_BYTE,
                                                             1, bytes.data()));
             std::vector<Pixel> pixels;
             for (std::size_t i = 0; i < bytes.size(); i += 4)
                 pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
             return pixels;
         }},
        {"another framebuffer reading it",
         [](HeldClearTest& t, ITexture2D* target) { return t.pixelsOf(target); }},
        {"a covering draw elsewhere sampling it",
         [](HeldClearTest& t, ITexture2D* target) {
             ITexture2D* copy = t.makeTexture(kWidth, kHeight);
             IFramebufferObject* framebuffer = t.makeFramebuffer();
             t.device->texture()->bind(0, target);
             framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, copy);
             t.device->framebuffer()->bind(framebuffer);
             IShaderProgram* copier = t.placedProgram(graphics_test::kCopyFragmentShader);
             copier->setUniformSampler("uTexture", 0);
             t.device->clear(true, false);
             t.device->draw(copier, t.quad, PrimitiveType::TRIANGLE_STRIP);
             return t.pixelsOf(copy);
         }},
        {"the bound framebuffer given another texture",
         [](HeldClearTest& t, ITexture2D* target) {
             IFramebufferObject* bound = t.dev->framebufferManager().boundObject();
             bound->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, t.makeTexture(kWidth, kHeight));
             return t.pixelsOf(target);
         }},
        {"a new clear colour before the next pass",
         [](HeldClearTest& t, ITexture2D* target) {
             t.device->setClearColor(0, 0, 1, 1);
             return t.pixelsOf(target);
         }},
        {"a partial upload",
         [](HeldClearTest& t, ITexture2D* target) {
             const std::uint8_t green[4] = {0, 255, 0, 255};
             t.device->texture()->upload(target, 0, 0, 1, 1, 1, green);
             std::vector<Pixel> pixels = t.pixelsOf(target);
             EXPECT_EQ(pixels.front(), kGreen);
             pixels.front() = kRed;  // the rest must be cleared
             return pixels;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->setClearColor(1, 0, 0, 1);
        ITexture2D* target = blueTarget();
        device->clear(true, false);
        const std::vector<Pixel> pixels = c.look(*this, target);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kWidth * kHeight));
        for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], kRed) << "pixel " << i;
    }
    EXPECT_EQ(dev->droppedClears(), 1) << "only the copy's own clear was covered";
}

TEST_F(HeldClearTest, ADestroyedQuadNoLongerCovers) {
    IVertexArrayObject* other = device->vertexArray()->createVertexArrayObject();
    device->declareCoveringQuad(other, 0, "vaPosition", "uMatrix", kIdentity);
    device->vertexArray()->destroyVertexArrayObject(other);
    // A new object, likely at the same address, is not the declared quad.
    IVertexArrayObject* fresh = makeQuad();
    ITexture2D* target = blueTarget();
    device->clear(true, false);
    device->draw(placedProgram(kGreenFragmentShader), fresh, PrimitiveType::TRIANGLE_STRIP);
    EXPECT_EQ(dev->droppedClears(), 0);
    for (const Pixel& p : pixelsOf(target)) EXPECT_EQ(p, kGreen);
}

}  // namespace
