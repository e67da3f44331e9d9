/*
 * Tests how textures are created, bound, filled and counted, by tracing the GL calls and reading
 * back pixels. Sampling settings are stored on the texture as a wanted template and reach GL at
 * the next bind, which compares them with the applied template; immutable textures keep the
 * template they were created with. The manager also records which texture is on which unit, and
 * the tests check that creating textures and uploading to them leave that record intact. Textures
 * made through the fixture's create are destroyed in TearDown, while the statistics test destroys
 * its own so that it can watch the totals fall.
 */
#include "graphics/Texture.h"

#include <vector>

#include "platform/gl/PixelBuffer.h"
#include "tests/graphics/support/GraphicsFixture.h"

namespace {

using namespace HM::Graphics;
using graphics_test::DeviceFixture;

class TextureTest : public DeviceFixture {
protected:
    // The result is recorded even when creation is refused, so a test that expects null has to
    // empty `created` before TearDown runs.
    ITexture2D* create(int width, int height, bool mipmaps, bool immutable) {
        ITexture2D* t = device->texture()->createTexture2D(
            nearestClamp(), width, height, TextureFormat::RGBA8, PixelFormat::RGBA, PixelType::UNSIGNED_BYTE,
            4, mipmaps, immutable, nullptr);
        created.push_back(t);
        return t;
    }
    // The textures go first because destroying them needs the device, which belongs to the base
    // fixture.
    void TearDown() override {
        for (ITexture2D* t : created) device->texture()->destroyTexture(t);
        DeviceFixture::TearDown();
    }
    // Asks GL itself for the binding on the active unit, not the manager's record. The starting -1
    // keeps a query that wrote nothing apart from 0, which means no texture.
    GLint boundName() {
        GLint name = -1;
        gl::GetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return name;
    }
    std::vector<ITexture2D*> created;
};

TEST_F(TextureTest, TemplateChangesCostOneParameterCallPerChangedField) {
    ITexture2D* t = create(4, 4, false, false);
    device->texture()->bind(1, t);
    gl::resetCallCounts();
    device->texture()->bind(1, t);
    EXPECT_EQ(gl::totalCallCount(), 0u) << "binding the same texture again";

    struct Case {
        const char* name;
        CTextureTemplate wanted;
        std::vector<std::string> calls;
    };
    // The cases build on each other: each starts from the template the one before applied.
    // "unchanged" repeats the first template and so expects no call, and the last one keeps the
    // LINEAR min filter and pays for two fields only.
    const Case cases[] = {
        {"min filter",
         {MinFilter::LINEAR, MagFilter::NEAREST, WrapMode::CLAMP_TO_EDGE, WrapMode::CLAMP_TO_EDGE},
         {"TexParameteri(3553, 10241, 9729)"}},
        {"unchanged",
         {MinFilter::LINEAR, MagFilter::NEAREST, WrapMode::CLAMP_TO_EDGE, WrapMode::CLAMP_TO_EDGE},
         {}},
        {"mag filter and wrap t",
         {MinFilter::LINEAR, MagFilter::LINEAR, WrapMode::CLAMP_TO_EDGE, WrapMode::REPEAT},
         {"TexParameteri(3553, 10240, 9729)", "TexParameteri(3553, 10243, 10497)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t->setTemplate(c.wanted);
        EXPECT_EQ(t->currentTemplate(), c.wanted);
        // The trace starts after setTemplate, so the expected calls must come from the bind. The
        // texture is already on unit 1, which means a repeated bind may be skipped only when the
        // template is unchanged too.
        gl::Trace trace;
        device->texture()->bind(1, t);
        EXPECT_EQ(trace.calls(gl::Fn::TexParameteri), c.calls);
        EXPECT_EQ(t->appliedTemplate(), c.wanted);
    }
}

TEST_F(TextureTest, ImmutableStorageKeepsItsSamplingAndHasTheRightLevels) {
    struct Case {
        int width, height;
        bool mipmaps;
        // The level count follows the shorter side, floor(log2(min)) + 1: 512 is 2^9 and gives 10,
        // and 3 gives 1 + 1 = 2. Counting from the longer side would give 11 and 3. Without
        // mipmaps it is 1.
        int levels;
    } cases[] = {{1024, 512, true, 10}, {1, 1, true, 1}, {5, 3, true, 2}, {300, 200, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mipmaps " << c.mipmaps);
        gl::Trace trace;
        ITexture2D* t = create(c.width, c.height, c.mipmaps, true);
        ASSERT_TRUE(t);
        auto storage = trace.calls(gl::Fn::TexStorage2D);
        ASSERT_EQ(storage.size(), 1u);
        EXPECT_EQ(storage[0], "TexStorage2D(3553, " + std::to_string(c.levels) + ", 32856, " +
                                  std::to_string(c.width) + ", " + std::to_string(c.height) + ")");
    }
    // The first texture made in the loop serves for the sampling check. The new template is
    // refused already in setTemplate, so currentTemplate keeps the old value and the bind finds no
    // difference.
    ITexture2D* t = created.front();
    const CTextureTemplate applied = t->appliedTemplate();
    t->setTemplate({MinFilter::LINEAR, MagFilter::LINEAR, WrapMode::REPEAT, WrapMode::REPEAT});
    EXPECT_EQ(t->currentTemplate(), applied);
    gl::resetCallCounts();
    device->texture()->bind(2, t);
    EXPECT_EQ(gl::callCount(gl::Fn::TexParameteri), 0u);
    EXPECT_EQ(gl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, OversizedTextureIsRefusedWithoutACall) {
    // The limit is read before the counters are reset, so that a GL query made for it would not
    // count against the refusals.
    const int max = device->texture()->maxSize();
    ASSERT_GT(max, 0);
    gl::resetCallCounts();
    // One side is too large at a time, the width here and the height for the cached texture, so
    // each creation path and each dimension is checked once.
    EXPECT_EQ(create(max + 1, 1, false, false), nullptr);
    EXPECT_EQ(device->texture()->createCachedTexture2D(nearestClamp(), 1, max + 1, TextureFormat::RGBA,
                                                       PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE, 4,
                                                       false, nullptr),
              nullptr);
    EXPECT_EQ(gl::totalCallCount(), 0u);
    // Takes out the null that create recorded, so that TearDown does not pass it on.
    created.clear();
    int w = 7, h = 9;
    // The size is passed in variables that are checked afterwards: 7 x 9 must be accepted as it
    // is, not rounded to powers of two.
    EXPECT_TRUE(CTexture::supportedSize(w, h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 9);
}

TEST_F(TextureTest, CreationAndUploadLeaveUnitZeroAsItWas) {
    ITexture2D* a = create(2, 2, false, false);
    device->texture()->bind(0, a);
    // A new texture has to be bound somewhere to be set up, so this checks that the texture
    // already on unit 0 is back there afterwards.
    ITexture2D* b = create(2, 2, false, true);
    EXPECT_EQ(dev->textureManager().boundTexture(0), a);
    device->texture()->bind(3, b);  // unit 3 active now
    // b is bound on unit 0 while unit 3 is active: the block must still go into b.
    device->texture()->bind(0, b);
    // This leaves unit 3 active with `a` on it. An upload that trusted b's binding on unit 0
    // without switching units would write into `a`.
    device->texture()->bind(3, a);
    const std::uint8_t red[4] = {255, 0, 0, 255};
    device->texture()->upload(b, 1, 1, 1, 1, 1, red);
    device->texture()->upload(b, 2, 1, 1, 1, 1, red);  // outside: skipped
    EXPECT_EQ(dev->textureManager().boundTexture(0), b);

    IFramebufferObject* f = makeFramebuffer();
    f->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, b);
    device->framebuffer()->bind(f);
    std::uint8_t pixels[16] = {};
    ASSERT_TRUE(
        device->framebuffer()->readPixels(PixelFormat::RGBA, ReadPixelType::UNSIGNED_BYTE, 1, pixels));
    // In a 2 x 2 RGBA image texel (1, 1) starts at byte (1 * 2 + 1) * 4 = 12, where the red block
    // went. Byte 0 belongs to texel (0, 0), which the upload must not touch.
    EXPECT_EQ(pixels[12], 255);
    EXPECT_EQ(pixels[0], 0);
    device->framebuffer()->bind(nullptr);

    // The same check with unit 0 empty. The manager's record and GL's own binding are both
    // compared, as a creation could restore one and not the other.
    device->texture()->bind(0, nullptr);
    ITexture2D* c = create(2, 2, false, false);
    EXPECT_EQ(dev->textureManager().boundTexture(0), nullptr);
    EXPECT_EQ(boundName(), 0);
    (void)c;
}

TEST_F(TextureTest, NewPixelBufferSetsAllParametersAtTheNextBind) {
    const CTextureTemplate defaults = CTextureTemplate::glDefaults();
    ITexture2D* t =
        device->texture()->createCachedTexture2D(defaults, 3, 2, TextureFormat::RGBA, PixelFormat::BGRA_EXT,
                                                 PixelType::UNSIGNED_BYTE, 4, true, nullptr);
    ASSERT_TRUE(t);
    created.push_back(t);
    EXPECT_TRUE(t->isCached());
    ASSERT_TRUE(device->texture()->pixelBuffer(t));
    // The first round replaces the buffer that came with the texture and the second replaces one
    // set by the caller.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto buffer = platform::PixelBuffer::create(3, 2);
        // Bound before the exchange so that there is a binding on unit 4 for setPixelBuffer to
        // drop.
        device->texture()->bind(4, t);
        ASSERT_TRUE(device->texture()->setPixelBuffer(t, buffer));
        EXPECT_EQ(device->texture()->pixelBuffer(t), buffer);
        EXPECT_EQ(dev->textureManager().boundTexture(4), nullptr) << "the old texture is unbound everywhere";
        gl::resetCallCounts();
        device->texture()->bind(4, t);
        // The wanted template has not changed, yet all four fields are sent: a new buffer brings a
        // new GL texture, so what was applied to the old one no longer counts.
        EXPECT_EQ(gl::callCount(gl::Fn::TexParameteri), 4u);
        EXPECT_EQ(t->appliedTemplate(), defaults);
    }
    ITexture2D* plain = create(1, 1, false, false);
    // Only a cached texture can take a pixel buffer; a plain texture and a null one are both
    // refused with false.
    EXPECT_FALSE(device->texture()->setPixelBuffer(plain, nullptr));
    EXPECT_FALSE(device->texture()->setPixelBuffer(nullptr, nullptr));
    EXPECT_EQ(device->texture()->pixelBuffer(plain), nullptr);
}

}  // namespace

// The texture statistics follow what is alive (three-channel half floats counted padded to four,
// a cached texture with its pixel buffer) and keep the most alive at once until a new peak starts.
TEST_F(TextureTest, MemoryStatisticsCountLiveTexturesAndKeepThePeak) {
    resetTextureMemoryPeak();
    // Textures may already be alive at this point, so the later checks compare differences from
    // this snapshot, not absolute totals.
    const TextureMemoryStatistics before = textureMemoryStatistics();
    EXPECT_EQ(before.peakBytes, before.liveBytes);
    ITexture& textures = *device->texture();
    struct Case {
        const char* name;
        TextureFormat internal;
        PixelFormat format;
        PixelType type;
        long long bytes;  // for 16 x 8
    };
    // At 128 texels, R8 takes 128 bytes and RGBA8 512. RGB16F counts as four channels of two
    // bytes, so it takes 1024, the same as RGBA16F.
    const Case cases[] = {
        {"RGBA8", TextureFormat::RGBA8, PixelFormat::RGBA, PixelType::UNSIGNED_BYTE, 16 * 8 * 4},
        {"R8", TextureFormat::R8, PixelFormat::RED, PixelType::UNSIGNED_BYTE, 16 * 8},
        {"RG8", TextureFormat::RG8, PixelFormat::RG, PixelType::UNSIGNED_BYTE, 16 * 8 * 2},
        {"RGB16F", TextureFormat::RGB16F, PixelFormat::RGB, PixelType::HALF_FLOAT, 16 * 8 * 8},
        {"RGBA16F", TextureFormat::RGBA16F, PixelFormat::RGBA, PixelType::HALF_FLOAT, 16 * 8 * 8},
    };
    long long sum = 0;
    std::vector<ITexture2D*> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.push_back(textures.createTexture2D(nearestClamp(), 16, 8, c.internal, c.format, c.type, 1, false,
                                                false, nullptr));
        ASSERT_NE(made.back(), nullptr);
        // The textures stay alive through the loop, so the expected total grows with each case:
        // 512, 640, 896, 1920, 2944.
        sum += c.bytes;
        EXPECT_EQ(textureMemoryStatistics().liveBytes - before.liveBytes, sum);
        EXPECT_EQ(textureMemoryStatistics().liveCount - before.liveCount, static_cast<long long>(made.size()));
    }
    ITexture2D* cached = textures.createCachedTexture2D(nearestClamp(), 16, 8, TextureFormat::RGBA,
                                                        PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE, 1, false,
                                                        nullptr);
    ASSERT_NE(cached, nullptr);
    // The cached texture counts twice, 512 bytes for itself and 512 for its pixel buffer, which
    // brings the total to 3968 above the start.
    EXPECT_EQ(textureMemoryStatistics().liveBytes - before.liveBytes, sum + 2 * 16 * 8 * 4);
    textures.destroyTexture(cached);
    for (ITexture2D* t : made) textures.destroyTexture(t);
    const TextureMemoryStatistics after = textureMemoryStatistics();
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.liveCount, before.liveCount);
    // The peak was reached while the cached texture and the five others were alive together, and
    // destroying them does not lower it.
    EXPECT_EQ(after.peakBytes - before.liveBytes, sum + 2 * 16 * 8 * 4);
    resetTextureMemoryPeak();
    // Resetting brings the peak down to what is alive now, not to zero.
    EXPECT_EQ(textureMemoryStatistics().peakBytes, before.liveBytes);
}
