#include "graphics/Framebuffer.h"
#include "platform/gl/PixelBuffer.h"
#include "tests/graphics/support/GraphicsFixture.h"

#include <array>
#include <cstring>

namespace {

using namespace HM::Graphics;
using graphics_test::DeviceFixture;

constexpr int kWidth = 3;
constexpr int kHeight = 2;

// An asymmetric 3 x 2 BGRA picture: every byte differs, so any flip, swap or shift shows.
std::array<std::uint8_t, kWidth * kHeight * 4> bgraPicture() {
    std::array<std::uint8_t, kWidth * kHeight * 4> p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(10 + 9 * i);
    for (std::size_t i = 3; i < p.size(); i += 4) p[i] = 255;  // opaque, so blending cannot matter
    return p;
}

class FramebufferTest : public DeviceFixture {};

TEST_F(FramebufferTest, BGRAPictureSurvivesADrawAndReadsBackAsBGRAAndRGBA) {
    const auto picture = bgraPicture();
    struct Source {
        const char* name;
        std::function<ITexture2D*(ITexture&)> make;
    };
    const Source sources[] = {
        {"mutable RGBA from BGRA pixels",
         [&](ITexture& t) {
             return t.createTexture2D(nearestClamp(), kWidth, kHeight, TextureFormat::RGBA,
                                      PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE, 1, false, false,
                                      picture.data());
         }},
        {"immutable RGBA8 from BGRA pixels",
         [&](ITexture& t) {
             return t.createTexture2D(nearestClamp(), kWidth, kHeight, TextureFormat::RGBA8,
                                      PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE, 1, false, true,
                                      picture.data());
         }},
        {"pixel buffer",
         [&](ITexture& t) {
             auto buffer =
                 platform::PixelBuffer::createWithBytes(kWidth, kHeight, picture.data(), kWidth * 4);
             return t.createCachedTexture2D(nearestClamp(), kWidth, kHeight, TextureFormat::RGBA,
                                            PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE, 1, false,
                                            buffer);
         }},
    };
    IShaderProgram* program = makeProgram();
    program->setUniformSampler("uTexture", 0);
    IVertexArrayObject* quad = makeQuad();
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        ITexture2D* source = s.make(*device->texture());
        ASSERT_TRUE(source);
        bindTarget(kWidth, kHeight);
        device->clear(true, false);
        device->texture()->bind(0, source);
        device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        EXPECT_FALSE(device->checkError());

        std::array<std::uint8_t, kWidth * kHeight * 4> bgra{}, rgba{};
        ASSERT_TRUE(device->framebuffer()->readPixels(PixelFormat::BGRA_EXT, ReadPixelType::UNSIGNED_BYTE, 1,
                                                      bgra.data()));
        EXPECT_EQ(bgra, picture);
        ASSERT_TRUE(device->framebuffer()->readPixels(PixelFormat::RGBA, ReadPixelType::UNSIGNED_BYTE, 1,
                                                      rgba.data()));
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            EXPECT_EQ(rgba[i + 0], picture[i + 2]) << "pixel " << i / 4;
            EXPECT_EQ(rgba[i + 1], picture[i + 1]) << "pixel " << i / 4;
            EXPECT_EQ(rgba[i + 2], picture[i + 0]) << "pixel " << i / 4;
            EXPECT_EQ(rgba[i + 3], picture[i + 3]) << "pixel " << i / 4;
        }
        device->texture()->destroyTexture(source);
    }
}

TEST_F(FramebufferTest, DrawingIntoAPixelBufferTextureReachesItsBuffer) {
    const auto picture = bgraPicture();
    ITexture2D* source = makeTexture(kWidth, kHeight);
    device->texture()->upload(source, 0, 0, kWidth, kHeight, 1,
                              picture.data());  // RGBA bytes, read as BGRA below
    ITexture2D* target = device->texture()->createCachedTexture2D(
        nearestClamp(), kWidth, kHeight, TextureFormat::RGBA, PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE,
        1, false, nullptr);
    ASSERT_TRUE(target);
    IFramebufferObject* f = device->framebuffer()->createFramebufferObject();
    f->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    device->framebuffer()->bind(f);
    device->setViewport(0, 0, kWidth, kHeight);
    IShaderProgram* program = makeProgram();
    device->texture()->bind(0, source);
    device->draw(program, makeQuad(), PrimitiveType::TRIANGLE_STRIP);
    ASSERT_TRUE(device->texture()->readBackPixelBuffer(target));
    auto buffer = device->texture()->pixelBuffer(target);
    ASSERT_TRUE(buffer);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* got = buffer->row(y) + 4 * x;
            const std::uint8_t* rgba = picture.data() + 4 * (y * kWidth + x);
            EXPECT_EQ(got[0], rgba[2]);
            EXPECT_EQ(got[2], rgba[0]);
        }
    device->framebuffer()->bind(nullptr);
    device->framebuffer()->destroyFramebufferObject(f);
    device->texture()->destroyTexture(target);
    EXPECT_FALSE(device->texture()->readBackPixelBuffer(source));
}

TEST_F(FramebufferTest, ReadsNeverPassTheAreaOrTheDestination) {
    const auto picture = bgraPicture();
    IFramebufferObject* f = makeFramebuffer();
    f->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, makeTexture(kWidth, kHeight, picture.data()));
    std::uint8_t out[64] = {};
    EXPECT_FALSE(device->framebuffer()->readPixels(PixelFormat::RGBA, ReadPixelType::UNSIGNED_BYTE, 1, out))
        << "nothing bound";
    device->framebuffer()->bind(f);
    struct Case {
        const char* name;
        int x, y, width, height;
        std::size_t size;
        bool ok;
    } cases[] = {
        {"whole", 0, 0, 3, 2, 24, true},
        {"width 0", 0, 0, 0, 2, 64, false},
        {"one past the width", 1, 0, 3, 2, 64, false},
        {"one past the height", 0, 1, 3, 2, 64, false},
        {"negative x", -1, 0, 2, 2, 64, false},
        {"destination one byte short", 0, 0, 3, 2, 23, false},
        {"rectangle inside", 1, 1, 2, 1, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl::resetCallCounts();
        EXPECT_EQ(device->framebuffer()->readPixels(c.x, c.y, c.width, c.height, PixelFormat::RGBA,
                                                    ReadPixelType::UNSIGNED_BYTE, 4, out, c.size),
                  c.ok);
        EXPECT_EQ(gl::callCount(gl::Fn::ReadPixels), c.ok ? 1u : 0u);
    }
    // Into a destination with its own row length: top row first, clamped to what it holds.
    std::uint8_t small[2 * 5 + 4];
    std::memset(small, 0xEE, sizeof small);
    ASSERT_TRUE(device->framebuffer()->readPixelsInto(0, 0, 3, 2, PixelFormat::RGBA,
                                                      ReadPixelType::UNSIGNED_BYTE, small, 5, 2, true));
    EXPECT_EQ(0, std::memcmp(small, picture.data() + 12, 5)) << "the top row comes first";
    EXPECT_EQ(0, std::memcmp(small + 5, picture.data(), 5));
    EXPECT_EQ(small[10], 0xEE) << "nothing written past the rows";
}

TEST_F(FramebufferTest, IncompleteFramebufferReadsNothing) {
    ITexture2D* luminance = device->texture()->createTexture2D(
        nearestClamp(), 2, 2, TextureFormat::LUMINANCE, PixelFormat::LUMINANCE, PixelType::UNSIGNED_BYTE, 1,
        false, false, nullptr);
    IFramebufferObject* f = device->framebuffer()->createFramebufferObject();
    f->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, luminance);
    device->framebuffer()->bind(f);
    std::uint8_t out[16];
    std::memset(out, 0xAB, sizeof out);
    EXPECT_FALSE(device->framebuffer()->readPixels(PixelFormat::RGBA, ReadPixelType::UNSIGNED_BYTE, 1, out));
    EXPECT_EQ(out[0], 0xAB);
    device->framebuffer()->bind(nullptr);
    device->framebuffer()->destroyFramebufferObject(f);
    device->texture()->destroyTexture(luminance);
    gl::GetError();
}

TEST_F(FramebufferTest, AttachmentsWaitForTheBind) {
    ITexture2D* a = makeTexture(2, 2);
    ITexture2D* b = makeTexture(4, 3);
    IFramebufferObject* f = makeFramebuffer();
    gl::Trace trace;
    f->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, a);
    f->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, b);
    EXPECT_TRUE(trace.calls(gl::Fn::FramebufferTexture2D).empty());
    device->framebuffer()->bind(f);
    auto attaches = trace.calls(gl::Fn::FramebufferTexture2D);
    ASSERT_EQ(attaches.size(), 1u);
    EXPECT_EQ(attaches[0], "FramebufferTexture2D(36160, 36064, 3553, " +
                               std::to_string(static_cast<CTexture2D*>(b)->glName()) + ", 0)");
    EXPECT_EQ(static_cast<CFramebufferObject*>(f)->colorWidth(), 4);

    // A renderbuffer detached while bound: name 0, and reads refuse.
    IRenderbuffer* r = device->framebuffer()->createRenderbuffer(RenderbufferFormat::RGBA8);
    r->setStorage(2, 2);
    f->attachRenderbuffer(AttachmentPoint::COLOR_ATTACHMENT0, r);
    trace.clear();
    f->detach(AttachmentPoint::COLOR_ATTACHMENT0);
    EXPECT_EQ(trace.calls(), std::vector<std::string>{"FramebufferRenderbuffer(36160, 36064, 36161, 0)"});
    std::uint8_t out[16];
    for (PixelFormat format :
         {PixelFormat::RED, PixelFormat::RGBA, PixelFormat::BGRA_EXT, PixelFormat::ALPHA})
        EXPECT_FALSE(device->framebuffer()->readPixels(format, ReadPixelType::UNSIGNED_BYTE, 1, out));
    delete r;
}

TEST_F(FramebufferTest, DestroyingRestoresTheRightBinding) {
    auto binding = [] {
        GLint name = -1;
        gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        return name;
    };
    IFramebufferObject* kept = makeFramebuffer();
    IFramebufferObject* other = device->framebuffer()->createFramebufferObject();
    device->framebuffer()->bind(kept);
    device->framebuffer()->destroyFramebufferObject(other);
    EXPECT_EQ(dev->framebufferManager().boundObject(), kept);
    EXPECT_EQ(binding(), static_cast<GLint>(static_cast<CFramebufferObject*>(kept)->glName()));

    IFramebufferObject* bound = device->framebuffer()->createFramebufferObject();
    device->framebuffer()->bind(bound);
    device->framebuffer()->destroyFramebufferObject(bound);
    EXPECT_EQ(dev->framebufferManager().boundObject(), nullptr);
    EXPECT_EQ(binding(), 0);
    gl::resetCallCounts();
    device->framebuffer()->bind(nullptr);
    EXPECT_EQ(gl::totalCallCount(), 0u);
}

}  // namespace
