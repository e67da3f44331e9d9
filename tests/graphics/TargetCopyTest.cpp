// A program that reads its target (framebuffer fetch) draws the same on a driver without fetch,
// where it reads a copy of its target made before each draw: same values, same arithmetic.
#include "graphics/Device.h"
#include "tests/graphics/support/GraphicsFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace HM::Graphics;
using graphics_test::DeviceFixture;

constexpr int kWidth = 7;
constexpr int kHeight = 5;

const char* const kVertex = "attribute vec2 vaPosition;\nvoid main() { gl_Position = vec4(vaPosition, 0.0, 1.0); }\n";

// Blends a picture over what the target holds, reading the target three times.
const char* const kBlendOver =
    "#extension GL_EXT_shader_framebuffer_fetch : require\n"
    "precision highp float;\n"
    "uniform sampler2D uPicture;\n"
    "void main()\n{\n"
    "    vec4 p = texture2D(uPicture, gl_FragCoord.xy / vec2(7.0, 5.0));\n"
    "    gl_FragColor = mix(gl_LastFragData[0], p, 0.37) + vec4(0.013 * gl_LastFragData[0].g) - "
    "0.002 * gl_LastFragData[0].a;\n"
    "}\n";

struct Form {
    const char* name;
    bool copy;
};

class TargetCopyTest : public DeviceFixture {
protected:
    // Draws the program three times into a target of the given format that starts as a pattern
    // (a held clear first when asked), each draw reading what the one before wrote; the target's
    // values read back as floats.
    std::vector<float> draw(bool copy, TextureFormat format, PixelType type, bool clearFirst) {
        CDeviceCapabilities capabilities = dev->capabilities();
        capabilities.targetCopyForced = copy;
        dev->setCapabilities(capabilities);
        IShaderProgram* program = device->shader()->createProgram();
        EXPECT_TRUE(program->link(kVertex, kBlendOver, {CVertexAttribute(0, "vaPosition")})) << program->infoLog();
        EXPECT_EQ(static_cast<CShaderProgram*>(program)->readsTargetCopy(), copy);
        std::vector<std::uint8_t> pattern(kWidth * kHeight * 4), picture(kWidth * kHeight * 4);
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            pattern[i] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
            picture[i] = static_cast<std::uint8_t>((i * 91 + 3) % 256);
        }
        ITexture2D* source = makeTexture(kWidth, kHeight, picture.data());
        ITexture2D* target = device->texture()->createTexture2D(nearestClamp(), kWidth, kHeight, format,
                                                                PixelFormat::RGBA, type, 1, false, true, nullptr);
        EXPECT_NE(target, nullptr);
        IFramebufferObject* framebuffer = makeFramebuffer();
        framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
        device->framebuffer()->bind(framebuffer);
        device->setViewport(0, 0, kWidth, kHeight);
        // The pattern goes in by a draw of the picture texture, so that float targets get it too.
        ITexture2D* start = makeTexture(kWidth, kHeight, pattern.data());
        IShaderProgram* fill = makeProgram(graphics_test::kCopyFragmentShader);
        fill->setUniformSampler("uTexture", 0);
        device->texture()->bind(0, start);
        IVertexArrayObject* quad = makeQuad();
        device->draw(fill, quad, PrimitiveType::TRIANGLE_STRIP);
        if (clearFirst) {
            device->setClearColor(0.25f, 0.5f, 0.75f, 1.0f);
            device->clear(true, false);
        }
        program->setUniformSampler("uPicture", 0);
        device->texture()->bind(0, source);
        for (int i = 0; i < 3; ++i) device->draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        std::vector<float> values(kWidth * kHeight * 4);
        EXPECT_TRUE(device->framebuffer()->readPixels(PixelFormat::RGBA, ReadPixelType::FLOAT, 4, values.data()));
        device->shader()->deleteProgram(program);
        device->framebuffer()->bind(nullptr);
        device->texture()->destroyTexture(target);
        return values;
    }
};

TEST_F(TargetCopyTest, TheCopyFormReadsWhatFetchReads) {
    if (!device->supportsFramebufferFetch()) GTEST_SKIP() << "the driver has no framebuffer fetch to compare with";
    struct Target {
        const char* name;
        TextureFormat format;
        PixelType type;
    };
    const Target targets[] = {{"RGBA8", TextureFormat::RGBA8, PixelType::UNSIGNED_BYTE},
                              {"RGBA16F", TextureFormat::RGBA16F, PixelType::HALF_FLOAT}};
    for (const Target& t : targets) {
        for (bool clearFirst : {false, true}) {
            SCOPED_TRACE(std::string(t.name) + (clearFirst ? " after a clear" : ""));
            const std::vector<float> fetched = draw(false, t.format, t.type, clearFirst);
            const std::vector<float> copied = draw(true, t.format, t.type, clearFirst);
            ASSERT_EQ(fetched.size(), copied.size());
            // An 8-bit target holds the same bytes. A half-float target may differ by the last bit of
            // each store: llvmpipe rounds what a program that fetches writes to the nearest half, and
            // what any other program writes toward zero (three draws: up to three steps).
            const float steps = t.type == PixelType::HALF_FLOAT ? 3.0f : 0.0f;
            int differing = 0;
            for (std::size_t i = 0; i < fetched.size(); ++i) {
                const float step = std::ldexp(1.0f, std::ilogb(std::max(std::fabs(fetched[i]), 1e-4f)) - 10);
                if (std::fabs(fetched[i] - copied[i]) > steps * step) ++differing;
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

// The copy form is made from the fetch form's text: the extension goes, every read of the target
// becomes a read of the copy, everything else stays as it was.
TEST(TargetCopyForm, ReplacesEveryReadOfTheTargetAndNothingElse) {
    struct Case {
        std::string text;
        int reads;
    };
    const Case cases[] = {
        {kBlendOver, 3},
        {"#extension GL_OES_standard_derivatives : enable\n#extension GL_EXT_shader_framebuffer_fetch : require\n"
         "precision highp float;\nvoid main() { gl_FragColor = gl_LastFragData[0].bgra; }\n",
         1},
        {"precision highp float;\nvoid main() { gl_FragColor = vec4(1.0); }\n", 0},
        {"#extension GL_EXT_shader_framebuffer_fetch : require\nprecision highp float;\nvoid main() { gl_FragColor = "
         "vec4(1.0); }\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string copy = targetCopyForm(c.text);
        if (c.reads == 0) {
            const std::string line = "#extension GL_EXT_shader_framebuffer_fetch : require\n";
            EXPECT_EQ(copy, c.text.rfind(line, 0) == 0 ? c.text.substr(line.size()) : c.text);
            continue;
        }
        EXPECT_EQ(copy.find("gl_LastFragData"), std::string::npos);
        EXPECT_EQ(copy.find("framebuffer_fetch"), std::string::npos);
        int reads = 0;
        for (std::size_t at = 0; (at = copy.find("texture2D(uTargetCopy, gl_FragCoord.xy * uTargetCopyScale)", at)) !=
                                 std::string::npos;
             ++at)
            ++reads;
        EXPECT_EQ(reads, c.reads);
        // Other directives stay ahead of the declarations.
        if (c.text.find("standard_derivatives") != std::string::npos) {
            EXPECT_EQ(copy.rfind("#extension GL_OES_standard_derivatives : enable\n", 0), 0u);
        }
    }
}

}  // namespace
