/*
 * Checks the shadows and highlights curves in three ways: as a lookup table computed on the
 * processor, as generated shader text, and as numbers read back after that text has run on the
 * graphics processor. The setters that fill the curve uniforms are first checked through a
 * recording program, and later drive a real GL program through a small forwarding subclass. For
 * the GPU checks, evaluate() wraps a curve in a shader, draws one row of pixels with luminance
 * rising from 0 to 1 and returns the colours. It needs a current GL context, which the fixture
 * creates before each test body.
 */
#include "shaders/ShadowsHighlights.h"

#include "graphics/Graphics.h"
#include "platform/gl/Context.h"
#include "platform/gl/GL.h"
#include "tests/support/RecordingProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace shaders;

using test_support::RecordingProgram;

TEST(HighlightsCurveTable, KnownLevelsAndEnds) {
    std::vector<std::uint8_t> table(3, 9);  // resized to exactly 256
    highlightsCurveTable(table, 0.5f, 0.5f);
    ASSERT_EQ(table.size(), 256u);
    // Black and white stay fixed, and 64, in the lower half, is unchanged. Above the middle the
    // curve darkens: 192 drops to 185.
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[64], 64);
    EXPECT_EQ(table[128], 127);
    EXPECT_EQ(table[192], 185);
    EXPECT_EQ(table[255], 255);

    // The ends must hold for each combination of strength and width, since a drift at level 0 or
    // 255 would tint pure black or clip pure white.
    for (float xh : {0.0f, 0.3f, 0.7f, 0.95f}) {
        for (float wh : {0.05f, 0.5f, 0.85f, 1.0f}) {
            highlightsCurveTable(table, xh, wh);
            EXPECT_EQ(table.front(), 0) << xh << " " << wh;
            EXPECT_EQ(table.back(), 255) << xh << " " << wh;
        }
    }
}

TEST(HighlightsCurveTable, ApproachesTheIdentityAndIsTheIdentityWhenInactive) {
    std::vector<std::uint8_t> table;
    // A strength just short of 1 is still active, so the curve is really computed, and rounding
    // may move an entry by one level.
    highlightsCurveTable(table, 0.9999f, 0.5f);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(table[i], i, 1) << i;
    // A width of 0 would make the curve's exponent infinite; an inactive curve changes nothing.
    for (auto [xh, wh] : {std::pair{0.5f, 0.0f}, {0.5f, 1e-7f}, {1.0f, 0.5f}}) {
        highlightsCurveTable(table, xh, wh);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i) << xh << " " << wh;
    }
}

TEST(ShadowsHighlightsUniforms, SettersComputeTheDocumentedValues) {
    // Keeps what the setters send, by uniform name: two-component values in pairs and single ones
    // in floats.
    RecordingProgram program;
    setShadowsStrengthUniform(&program, {1.0f, 0.5f});
    EXPECT_NEAR(program.pairs["uShadowsStrength"].x, 33.759f, 1e-3f);
    EXPECT_NEAR(program.pairs["uShadowsStrength"].y, 1.0000167f, 1e-6f);
    // The highlights pair mirrors the shadows one: strength 0 acts like shadows strength 1.
    setHighlightsStrengthUniform(&program, {0.0f, 0.5f});
    // The widths are equal and the strengths are 1 and 1 - 0 = 1, so the comparison can be exact.
    EXPECT_EQ(program.pairs["uHighlightsStrength"], program.pairs["uShadowsStrength"]);

    // The factor depends on the sign: positive strengths are multiplied by 3.1, negative ones by
    // 0.744. So 0.5 gives 1.55 and -0.5 gives -0.372.
    setYuanShadowsStrengthUniform(&program, 0.5f);
    EXPECT_FLOAT_EQ(program.floats["uYuanShadowsStrength"], 1.55f);
    setYuanShadowsStrengthUniform(&program, -0.5f);
    EXPECT_FLOAT_EQ(program.floats["uYuanShadowsStrength"], -0.372f);
    setYuanHighlightsStrengthUniform(&program, -1.0f);
    EXPECT_FLOAT_EQ(program.floats["uYuanHighlightsStrength"], -0.744f);

    // An empty slot: nothing happens.
    setShadowsStrengthUniform(nullptr, {1.0f, 0.5f});
    setHighlightsStrengthUniform(nullptr, {0.0f, 0.5f});
    setYuanShadowsStrengthUniform(nullptr, 0.5f);
    setYuanHighlightsStrengthUniform(nullptr, 0.5f);
}

// The length test has to come first: the sizes are unsigned, so for a text shorter than the ending
// the subtraction would wrap to a huge position and compare would throw.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ShadowsHighlightsSource, LastStatementByActiveTerms) {
    // With one active term the result is a blend: w0 weighs the curve value k1 against the
    // unchanged input. The k5 names belong to the form with both terms, so they must be missing
    // here.
    const std::string shadowsOnly = shadowsHighlightsSource(true, false, "gray", "gray", "gray", 0.5f, 0.5f);
    EXPECT_TRUE(endsWith(shadowsOnly, "    gray = w0 * k1 + (1.0 - w0) * gray;\n")) << shadowsOnly;
    EXPECT_EQ(shadowsOnly.find("k5"), std::string::npos);

    const std::string both = shadowsHighlightsSource(true, true, "gray", "gray", "gray", 0.5f, 0.5f);
    // Each term yields a full curve value that already contains gray, so their sum counts it twice
    // and one gray is taken off. If neither term bends the input, this is gray + gray - gray =
    // gray.
    EXPECT_TRUE(endsWith(both, "    gray = k5Shadows + k5Highlights - gray;\n")) << both;
    // The term sits in its own braces so that its locals, such as k0, do not clash with those of
    // the other term.
    EXPECT_NE(both.find("    float k5Shadows;\n    {\n        float k0"), std::string::npos) << both;

    const std::string scaled = shadowsHighlightsSource(false, true, "y", "c.rgb", "c.rgb", 0.5f, 0.3f);
    // When the target is a colour, the new luminance multiplies the ratio of colour to old
    // luminance, which keeps the hue. With y = 0.5, a curve value of 0.4 and red 0.6, red becomes
    // 0.4 * 1.2 = 0.48. The max keeps black from dividing by zero.
    EXPECT_TRUE(endsWith(scaled, "    c.rgb = (w0 * k1 + (1.0 - w0) * y) * (c.rgb / max(y, 0.001));\n"))
        << scaled;
    // This equals x * (y - 1): 0 at white and -x at black, so the highlights term is measured from
    // the white end.
    EXPECT_NE(scaled.find("float w = uHighlightsStrength.x * y - uHighlightsStrength.x;"), std::string::npos);

    // Every line is a statement (or a brace) indented by four blanks.
    for (const std::string& text : {shadowsOnly, both, scaled}) {
        // The walk relies on each text ending in a newline, which the endsWith checks above cover.
        // After the last line end + 1 equals the text size and the loop stops.
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            EXPECT_EQ(text.compare(start, 4, "    "), 0) << text.substr(start, end - start);
            start = end + 1;
        }
    }
}

// Either term or both, each with fixed or sign-dependent constants, makes 3 * 2 = 6 texts.
TEST(YuanShadowsHighlightsSource, SixStaticVariants) {
    const std::string& fixed = yuanShadowsHighlightsSource(true, true, true);
    // Equal addresses show that a repeated call returns the same stored string, not a new copy.
    EXPECT_EQ(&fixed, &yuanShadowsHighlightsSource(true, true, true));
    EXPECT_EQ(fixed.rfind("float yuanShadowsHighlights(float luminance)\n", 0), 0u);
    EXPECT_NE(fixed.find("float oneMLuminance = 1.0 - luminance;"), std::string::npos);
    EXPECT_EQ(fixed.find("k2k3"), std::string::npos);

    const std::string& signDependent = yuanShadowsHighlightsSource(true, false, false);
    // The coefficients are those of the bump function used further down, divided by ln 2 for a
    // base 2 exponential: 14 / 0.693147 = 20.1977 and 50 / 0.693147 = 72.1348. The second
    // component is the exponent of the luminance.
    EXPECT_NE(signDependent.find("uYuanShadowsStrength >= 0.0 ? vec2(-20.19773057244544, 1.6) : "
                                 "vec2(-72.134752044448, 4.2)"),
              std::string::npos)
        << signDependent;
    EXPECT_EQ(signDependent.find("oneMLuminance"), std::string::npos);
    // A variant with one term must not mention the other term's uniform.
    EXPECT_EQ(yuanShadowsHighlightsSource(false, true, false).find("uYuanShadowsStrength"),
              std::string::npos);
}

}  // namespace

// The curve texts compiled and run on the graphics processor: the numbers they compute.
namespace {

// Forwards float and vec2 uniforms of a linked GL program (the setters' only calls).
class GLProgram : public RecordingProgram {
public:
    explicit GLProgram(unsigned name) : name_(name) {}
    void setUniform1f(const std::string& n, float v) override {
        // glUniform calls act on the program in use, so name_ must already be current when a
        // setter runs. A uniform that the linked shader does not use has location -1, and GL
        // ignores writes to it.
        gl::Uniform1f(gl::GetUniformLocation(name_, n.c_str()), v);
    }
    void setUniform2f(const std::string& n, const CVector2<float>& v) override {
        gl::Uniform2f(gl::GetUniformLocation(name_, n.c_str()), v.x, v.y);
    }

private:
    unsigned name_;
};

constexpr int kSamples = 64;  // luminance i / 63 in column i

// Draws one row of kSamples pixels with `body` (GLSL statements using the float L and
// assigning vec2 result) after `functions`; returns the red and green of each pixel in 0 to 1.
std::vector<std::pair<float, float>> evaluate(
    const std::string& functions, const std::string& body,
    const std::function<void(HM::Graphics::IShaderProgram&)>& setUniforms) {
    // Compiles one shader stage. The check is an EXPECT because the ASSERT macros return without a
    // value and cannot be used in a function that returns one; the log and the full source are
    // printed on failure.
    auto compile = [](GLenum type, const std::string& text) {
        const unsigned shader = gl::CreateShader(type);
        const char* source = text.c_str();
        gl::ShaderSource(shader, 1, &source, nullptr);
        gl::CompileShader(shader);
        GLint ok = 0;
        gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        char log[2048] = {};
        gl::GetShaderInfoLog(shader, sizeof log, nullptr, log);
        EXPECT_TRUE(ok) << log << "\n" << text;
        return shader;
    };
    const std::string vertex =
        "attribute vec3 vaPosition;\nvoid main()\n{\n    gl_Position = vec4(vaPosition.xy * 2.0 - 1.0, 0.0, "
        "1.0);\n}\n";
    // All four strength uniforms are declared whether or not the curve under test uses them. Pixel
    // centres lie at i + 0.5, so subtracting 0.5 and dividing by 63 gives exactly i / 63. The ".0"
    // added to the divisor keeps it a float, since GLSL ES does not mix int and float.
    const std::string fragment =
        "precision highp float;\nuniform vec2 uShadowsStrength;\nuniform vec2 uHighlightsStrength;\n"
        "uniform float uYuanShadowsStrength;\nuniform float uYuanHighlightsStrength;\n\n" +
        functions + "\nvoid main()\n{\n    float L = (gl_FragCoord.x - 0.5) / " +
        std::to_string(kSamples - 1) + ".0;\n    vec2 result;\n" + body +
        "    gl_FragColor = vec4(result, 0.0, 1.0);\n}\n";
    const unsigned program = gl::CreateProgram();
    gl::AttachShader(program, compile(GL_VERTEX_SHADER, vertex));
    gl::AttachShader(program, compile(GL_FRAGMENT_SHADER, fragment));
    // An attribute binding takes effect at the next link, so this must come before LinkProgram.
    // Location 0 is the one the vertex data is sent to below.
    gl::BindAttribLocation(program, 0, "vaPosition");
    gl::LinkProgram(program);
    // The program must be in use before setUniforms runs, because the forwarded calls write to the
    // current program.
    gl::UseProgram(program);
    GLProgram forward(program);
    setUniforms(forward);

    unsigned framebuffer = 0, renderbuffer = 0;
    gl::GenFramebuffers(1, &framebuffer);
    gl::GenRenderbuffers(1, &renderbuffer);
    gl::BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // Eight bits per channel, so results are rounded to steps of 1 / 255 and clamped to 0 to 1.
    // The tolerances in the tests allow for that.
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSamples, 1);
    gl::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    gl::Viewport(0, 0, kSamples, 1);
    const float quad[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    // With no buffer bound, GL takes the pointer as client memory. The quad array must therefore
    // stay alive until the draw call has read it.
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, quad);
    gl::EnableVertexAttribArray(0);
    gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<std::uint8_t> pixels(4 * kSamples);
    // Waits for the drawing to finish and copies 4 bytes per pixel, 256 in all. The framebuffer
    // must still exist and be bound at this point.
    gl::ReadPixels(0, 0, kSamples, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl::DeleteFramebuffers(1, &framebuffer);
    gl::DeleteRenderbuffers(1, &renderbuffer);
    gl::DeleteProgram(program);
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < kSamples; ++i) out.push_back({pixels[4 * i] / 255.0f, pixels[4 * i + 1] / 255.0f});
    return out;
}

class CurvesOnTheGraphicsProcessor : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no GL call runs without a
    // context.
    void SetUp() override {
        context = platform::GLContext::create();
        ASSERT_TRUE(context);
        ASSERT_TRUE(context->makeCurrent());
    }
    std::unique_ptr<platform::GLContext> context;
};

TEST_F(CurvesOnTheGraphicsProcessor, LogisticTermsLiftShadowsAndKeepTheirBandEdges) {
    // One and a half 8-bit levels, about 0.0059: room for the rounding of the read-back and a
    // small difference in shader arithmetic.
    const float tolerance = 1.5f / 255;
    // Shadows (1, 0.5) alone: 0.5 stays 0.5 and everything between 0 and 0.5 is lifted.
    const std::string shadows = shadowsHighlightsSource(true, false, "gray", "gray", "gray", 0.5f, 0.5f);
    const auto lifted = evaluate("float curve(float gray)\n{\n" + shadows + "    return gray;\n}\n",
                                 "    result = vec2(curve(L), L);\n", [](auto& p) {
                                     setShadowsStrengthUniform(&p, {1.0f, 0.5f});
                                 });
    // Starts at column 1 because black is a fixed point of the curve and cannot be lifted; it is
    // checked after the loop.
    for (int i = 1; i < kSamples; ++i) {
        const float L = i / float(kSamples - 1);
        // Lifted (by less than one 8-bit level close to the band edge, which the read-back rounds).
        if (L < 0.3f) {
            EXPECT_GT(lifted[i].first, L + 1.0f / 255) << L;
        } else if (L < 0.5f) {
            EXPECT_GT(lifted[i].first, L - 0.6f / 255) << L;
        } else if (std::fabs(L - 0.5f) < 0.01f) {
            EXPECT_NEAR(lifted[i].first, L, tolerance) << L;
        }
    }
    EXPECT_NEAR(lifted[0].first, 0.0f, tolerance);
    EXPECT_NEAR(lifted[kSamples - 1].first, 1.0f, tolerance);

    // Highlights alone on the graphics processor agree with the processor-side table; with both
    // terms and a colour target, the text compiles and black and white stay put.
    const std::string highlights = shadowsHighlightsSource(false, true, "gray", "gray", "gray", 0.5f, 0.5f);
    const std::string both = shadowsHighlightsSource(true, true, "y", "c", "c", 0.3f, 0.4f);
    // One draw tests both texts: red carries the highlights curve and green the colour form with
    // both terms. The colour passed in is the grey vec3(L), whose luminance is L itself.
    const auto bent = evaluate("float curve(float gray)\n{\n" + highlights + "    return gray;\n}\n" +
                                   "vec3 curveRGB(vec3 c, float y)\n{\n" + both + "    return c;\n}\n",
                               "    result = vec2(curve(L), curveRGB(vec3(L), L).g);\n", [](auto& p) {
                                   setHighlightsStrengthUniform(&p, {0.5f, 0.5f});
                                   setShadowsStrengthUniform(&p, {0.6f, 0.3f});
                                   setHighlightsStrengthUniform(&p, {0.5f, 0.5f});
                               });
    std::vector<std::uint8_t> table;
    highlightsCurveTable(table, 0.5f, 0.5f);
    for (int i = 0; i < kSamples; ++i) {
        // Converts a column to the nearest table index: column 32 is 32 * 255 / 63 = 129.52, so
        // level 130.
        const int level = static_cast<int>(std::lround(i * 255.0 / (kSamples - 1)));
        EXPECT_NEAR(bent[i].first, table[level] / 255.0f, tolerance) << i;
    }
    EXPECT_NEAR(bent[kSamples - 1].second, 1.0f, tolerance);
}

TEST_F(CurvesOnTheGraphicsProcessor, YuanBumpsFollowTheirFormula) {
    // The reference for the shader: the bump is 0 at x = 0, rises and then dies away, so it
    // changes luminance mainly near one end. The highlights use it mirrored, with 1 - x.
    auto bump = [](float x, float k, float g) { return x * std::exp(-k * std::pow(x, g)); };
    for (bool fixedConstants : {true, false}) {
        for (float strength : {0.5f, -0.5f}) {
            SCOPED_TRACE(::testing::Message() << fixedConstants << " " << strength);
            const auto out = evaluate(yuanShadowsHighlightsSource(true, true, fixedConstants),
                                      "    result = vec2(yuanShadowsHighlights(L), 0.0);\n", [&](auto& p) {
                                          setYuanShadowsStrengthUniform(&p, strength);
                                          setYuanHighlightsStrengthUniform(&p, 0.25f);
                                      });
            // Repeats the scaling of the setters, so the expected curve gets the same strengths as
            // the uniforms: 1.55 or -0.372 for the shadows and 0.775 for the highlights.
            const float ys = strength >= 0 ? strength * 3.1f : strength * 0.744f, yh = 0.25f * 3.1f;
            // Negative strengths use the narrow bump exp(-50 x^4.2) unless the constants are fixed.
            const bool narrow = strength < 0 && !fixedConstants;
            for (int i = 0; i < kSamples; ++i) {
                const float x = i / float(kSamples - 1);
                // For x = 0.2 with ys = 1.55 the wide bump is 0.2 * exp(-14 * 0.0761) = 0.069,
                // which adds 0.107 and gives about 0.307. The highlights part is almost 0 there.
                // Its strength is positive, so it uses the wide bump in every case.
                float expected =
                    x + ys * (narrow ? bump(x, 50, 4.2f) : bump(x, 14, 1.6f)) - yh * bump(1 - x, 14, 1.6f);
                // The render target cannot hold values outside 0 to 1, so the reference has to be
                // limited in the same way.
                expected = std::clamp(expected, 0.0f, 1.0f);
                EXPECT_NEAR(out[i].first, expected, 1.5f / 255) << x;
            }
        }
    }
}

}  // namespace
