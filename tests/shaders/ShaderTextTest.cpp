// The text functions of the program generators, checked as text (no graphics device needed).
#include "shaders/GaussianBlur.h"
#include "shaders/OutputPrograms.h"
#include "shaders/ShaderText.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/ToneCurveSnippets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace shaders;

// A plain substring search, so a short needle also matches inside longer names: "vTexture1" is
// found in "vTexture10". Checks for absence gain from this, because ruling out "vTexture8" also
// rules out vTexture80. An empty part would match every text.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The expected texts carry at most six significant digits. A whole number written without an
// exponent gains ".0", because GLSL ES 1.00 reads "30" as an int and does not convert it to float
// by itself. A form such as "1e+06" is already a float constant and stays as it is. For example, 1
// / 510 = 0.00196078431 becomes "0.00196078".
TEST(ShaderTextTest, FloatLiteralWritesValidFiniteConstants) {
    struct Case {
        float x;
        const char* text;
    } cases[] = {
        {30.0f, "30.0"},
        {2.0f, "2.0"},
        {0.25f, "0.25"},
        {0.5f, "0.5"},
        {1.6f, "1.6"},
        {1.0f / 510.0f, "0.00196078"},
        {100000.0f, "100000.0"},
        {1000000.0f, "1e+06"},
        {1234567.0f, "1.23457e+06"},
        {0.000001f, "1e-06"},
        {0.0f, "0.0"},
        // Negatives are parenthesised so "k -" + literal never forms "--".
        {-1.0f, "(-1.0)"},
        {-0.5f, "(-0.5)"},
        {-0.0f, "(-0.0)"},
        // Never "inf" or "nan": infinities become the largest finite float of their sign.
        {std::numeric_limits<float>::infinity(), "3.40282e+38"},
        {-std::numeric_limits<float>::infinity(), "(-3.40282e+38)"},
        {std::numeric_limits<float>::quiet_NaN(), "0.0"},
    };
    // The input is streamed into the failure message, since the expected text alone would not show
    // which float produced a wrong literal.
    for (const Case& c : cases) EXPECT_EQ(floatLiteral(c.x), c.text) << c.x;
}

// Precision is passed as an index: 0 for lowp, 1 for mediump, 2 for highp. The vertex shaders do
// not follow that table fully: index 0 gives them the same highp text as index 2.
TEST(ShaderTextTest, PrecisionWordsAndTheSharedVertexShader) {
    EXPECT_STREQ(precisionQualifier(0), "lowp");
    EXPECT_STREQ(precisionQualifier(1), "mediump");
    EXPECT_STREQ(precisionQualifier(2), "highp");
    EXPECT_EQ(defaultVertexShaderSource(0), defaultVertexShaderSource(2));
    // rfind with position 0 can match only at the start of the text, so a result of 0 means
    // "begins with". The precision line has to come before the float declarations that depend on
    // it.
    EXPECT_EQ(defaultVertexShaderSource(2).rfind("precision highp float;\n", 0), 0u);
    EXPECT_EQ(defaultVertexShaderSource(1).rfind("precision mediump float;\n", 0), 0u);
    // This maps clip space to texture space: -1 becomes 0.5 * -1 + 0.5 = 0, and 1 becomes 1. The
    // shader therefore needs no separate texture coordinate attribute.
    EXPECT_TRUE(contains(defaultVertexShaderSource(2), "vTexture0 = 0.5 * gl_Position.xy + 0.5;"));
    // The engine's shared vertex texts: only index 1 gives the mediump form.
    for (auto text : {&defaultVertexShader, &dualTextureVertexShader, &textureMatrixVertexShader}) {
        // The three generators share one signature, so a single loop can hold them to the same
        // rules. The position gets w = 1.0, which lets the translation part of the matrix act on
        // it.
        EXPECT_EQ(text(0), text(2));
        EXPECT_EQ(text(1).rfind("precision mediump float;\n", 0), 0u);
        EXPECT_TRUE(contains(text(2), "gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);"));
    }
    // Here the texture coordinate is the untransformed position, unlike defaultVertexShaderSource,
    // which derives it from gl_Position.
    EXPECT_TRUE(contains(defaultVertexShader(2), "vTexture0 = vaPosition.xy;"));
    EXPECT_TRUE(contains(textureMatrixVertexShader(2), "uniform mat4 uModelViewProjectionTextureMatrix;"));
}

// The varyings declared are the smaller of taps and budget. When taps exceed the budget, the text
// also declares the texel size uniform, from which the remaining coordinates can be computed. With
// 5 taps and a budget of 3 that gives the uniform and vTexture0 to vTexture2; with a budget of 8
// all five are varyings and the uniform is gone.
TEST(ShaderTextTest, DeclareTapVaryingsByBudget) {
    struct Case {
        int taps, budget;
        // Chooses between a float uniform for a step along one axis and a vec2 uniform, whose name
        // ends in "Dimensions", for both axes. It changes nothing when the budget covers every
        // tap.
        bool twoDimensional;
        const char* text;
    } cases[] = {
        {5, 3, false,
         "uniform float uInvTextureDimension;\nvarying vec2 vTexture0;\nvarying vec2 vTexture1;\n"
         "varying vec2 vTexture2;\n"},
        {5, 3, true,
         "uniform vec2 uInvTextureDimensions;\nvarying vec2 vTexture0;\nvarying vec2 vTexture1;\n"
         "varying vec2 vTexture2;\n"},
        {5, 8, false,
         "varying vec2 vTexture0;\nvarying vec2 vTexture1;\nvarying vec2 vTexture2;\nvarying vec2 "
         "vTexture3;\n"
         "varying vec2 vTexture4;\n"},
        {1, 8, false, "varying vec2 vTexture0;\n"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so text left by an earlier case cannot reach the
        // comparison.
        std::string out;
        EXPECT_EQ(declareTapVaryings(c.taps, true, true, c.twoDimensional, c.budget, out), c.text);
    }
    std::string out;
    // With both flags off, the uniform line and vTexture0 disappear, but the other varyings keep
    // their numbers: the list starts at vTexture1 and still ends at vTexture2. Closing the gap
    // would break the match between vertex and fragment names.
    EXPECT_EQ(declareTapVaryings(5, false, false, false, 3, out),
              "varying vec2 vTexture1;\nvarying vec2 vTexture2;\n");
}

// Channels are indices 0 to 3 for r, g, b and a. The swizzle comes out in ascending channel order
// whatever the order of the list: {2, 0} gives ".rb" and {3, 2, 1, 0} gives ".rgba". The type
// follows the number of channels, with float rather than a vector for one.
TEST(ShaderTextTest, ChannelAndFormatTypesAndSwizzles) {
    struct Case {
        std::vector<int> channels;
        const char* type;
        const char* swizzle;
    } cases[] = {{{2, 0}, "vec2", ".rb"},
                 {{0, 1, 2}, "vec3", ".rgb"},
                 {{3}, "float", ".a"},
                 {{3, 2, 1, 0}, "vec4", ".rgba"}};
    for (const Case& c : cases) {
        std::string type, swizzle;
        channelTypeAndSwizzle(c.channels, true, type, swizzle);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(swizzle, c.swizzle);
        // The flag decides whether the leading dot is written. The strings from the first call are
        // passed in again, so this also shows that the function replaces their content instead of
        // appending to it.
        channelTypeAndSwizzle(c.channels, false, type, swizzle);
        EXPECT_EQ("." + swizzle, c.swizzle);
    }
    // The codes map to a type and the swizzle that reads it from a texel. Code 4 gives a vec4 with
    // an empty swizzle, since the whole texel is used.
    struct Format {
        int code;
        const char* type;
        const char* swizzle;
    } formats[] = {{0, "float", ".a"}, {3, "vec3", ".rgb"}, {4, "vec4", ""},
                   {5, "float", ".r"}, {15, "vec2", ".rg"}, {7, "keep", "keep"}};
    for (const Format& f : formats) {
        // Presetting "keep" separates two outcomes that would otherwise look alike: code 4 really
        // writes an empty swizzle, while code 7 leaves both strings untouched.
        std::string type = "keep", swizzle = "keep";
        formatTypeAndSwizzle(f.code, type, swizzle);
        EXPECT_EQ(type, f.type) << f.code;
        EXPECT_EQ(swizzle, f.swizzle) << f.code;
    }
}

// With a target name, luminanceExpressionSource returns a complete indented statement ending in a
// newline; with an empty target it returns the bare expression, ready to be placed inside another
// one. The first argument selects the kind of luminance and the second the colour space.
TEST(ShaderTextTest, LuminanceStatementsAndFunctions) {
    EXPECT_EQ(luminanceExpressionSource(3, 0, WhitePoint::D65, "c0.rgb", "l"),
              "    l = dot(c0.rgb, vec3(0.2126729, 0.7151522, 0.0721750));\n");
    EXPECT_EQ(luminanceExpressionSource(0, 4, WhitePoint::D65, "c", ""), "dot(c, vec3(0.299, 0.587, 0.114))");
    EXPECT_EQ(luminanceExpressionSource(1, 1, WhitePoint::D65, "c", ""), "displayP3ToNonlinearY(c)");
    EXPECT_EQ(luminanceExpressionSource(4, 1, WhitePoint::D50, "c", ""), "rgbToLXX(c)");
    // Combinations without a luminance give an empty string, even when a target is named. Nothing
    // is assigned to that target then, so a caller must not count on it having a value.
    EXPECT_EQ(luminanceExpressionSource(5, 0, WhitePoint::D65, "c", "l"), "");
    EXPECT_EQ(luminanceExpressionSource(2, 2, WhitePoint::D65, "c", "l"), "");
    EXPECT_EQ(luminanceWeightsSource(1, WhitePoint::D65), "vec3(0.229004085, 0.691750228, 0.0792604238)");
    EXPECT_TRUE(contains(rgbToNonlinearYSource(1, true, WhitePoint::D50),
                         "float displayP3ToNonlinearY(vec3 displayP3)"));
    // The white point selects the weights. For colour space 1 the D50 set starts with 0.2412,
    // while the D65 set checked above starts with 0.229004085.
    EXPECT_TRUE(contains(rgbToNonlinearYSource(1, true, WhitePoint::D50), "vec3(0.2412, 0.69225, 0.06657)"));
    // With the second argument false, the text neither defines nor calls the tone curve function,
    // so the shader does not depend on it.
    EXPECT_FALSE(contains(rgbToLinearYSource(0, false, WhitePoint::D65), "nonlinearToLinearToneCurve"));
    EXPECT_EQ(rgbToLinearYSource(3, true, WhitePoint::D65), "");
}

// Taps are numbered outwards in pairs: an odd index lies at -k and the following even index at +k.
// The short budget here splits the pair 7 and 8, so one half comes from a varying and the other is
// computed in the fragment shader.
TEST(ShaderTextTest, GaussianTapLayoutWithAShortBudget) {
    // Kernel size 19 at sigma 4 keeps every tap: 10 merged fetches, m = 11 coordinates. With a
    // budget of 8 the varyings are vTexture0 to vTexture7 and the fragment computes 8, 9 and 10.
    const ProgramTexts texts = gaussianBlurProgramTexts({.kernelSize = 19,
                                                         .channels = {0, 1, 2},
                                                         .vertical = false,
                                                         .img0Precision = Precision::High,
                                                         .budget = 8,
                                                         .sigma = 4.0,
                                                         .scale = 1.0,
                                                         .floatPrecision = Precision::High});
    EXPECT_TRUE(contains(texts.vertex, "varying vec2 vTexture7;"));
    EXPECT_FALSE(contains(texts.vertex, "vTexture8"));
    // Index 7 is odd and so takes the minus side. The blur is horizontal, which puts the offset in
    // x and leaves y at 0.0.
    EXPECT_TRUE(contains(texts.vertex, "vTexture7 = vTexture0 + vec2(-k, 0.0);"));
    EXPECT_TRUE(contains(texts.fragment, "uniform float uInvTextureDimension;"));
    // Tap 8 is the plus half of the pair whose minus half is vTexture7. It must use the same
    // distance k, otherwise the two samples would no longer be symmetrical about the centre.
    EXPECT_TRUE(contains(texts.fragment, "vec3 c8 = texture2D(img0, vTexture0 + vec2(k, 0.0)).rgb;"));
    EXPECT_TRUE(contains(texts.fragment, "vec3 c9 = texture2D(img0, vTexture0 + vec2(-k, 0.0)).rgb;"));
    EXPECT_TRUE(contains(texts.fragment, "vec3 c10 = texture2D(img0, vTexture0 + vec2(k, 0.0)).rgb;"));
    // The 11 coordinates are the centre and ten offset taps. With an even kernel half there would
    // be a centre sample c0, but here the samples run from c1 to c10, so c11 would mean one fetch
    // too many.
    EXPECT_FALSE(contains(texts.fragment, "c11"));
    EXPECT_TRUE(contains(texts.fragment, "gl_FragColor = vec4(v, 1.0);"));

    // With a large budget every coordinate is a varying and no uniform is declared; without a
    // centre tap the centre stays a local of the vertex shader.
    const ProgramTexts wide = gaussianBlurProgramTexts({.kernelSize = 19,
                                                        .channels = {0, 1, 2},
                                                        .vertical = true,
                                                        .img0Precision = Precision::High,
                                                        .budget = 64,
                                                        .sigma = 4.0,
                                                        .scale = 1.0,
                                                        .floatPrecision = Precision::High});
    EXPECT_TRUE(contains(wide.vertex, "varying vec2 vTexture10;"));
    EXPECT_TRUE(contains(wide.vertex, "vec2 textureCenter = 0.5 * gl_Position.xy + 0.5;"));
    // Index 10 is even and so takes the plus side, and the vertical blur moves the offset to y.
    // The result starts from textureCenter because vTexture0 does not exist here.
    EXPECT_TRUE(contains(wide.vertex, "vTexture10 = textureCenter + vec2(0.0, k);"));
    // "vTexture0" is not a substring of "vTexture10", so this check is not disturbed by the last
    // varying.
    EXPECT_FALSE(contains(wide.fragment, "vTexture0"));
    EXPECT_FALSE(contains(wide.fragment, "uInvTextureDimension"));
}

// The blurred value v has as many components as the channel list, and the output statement must
// fill the other components of gl_FragColor. They come from the unblurred sample c0RGBA when
// keepRGBA is set, and otherwise from constants or, for a single channel, from v itself.
TEST(ShaderTextTest, GaussianOutputsByChannelList) {
    struct Case {
        // Leading channels fit into one constructor: {0, 1} gives vec4(v, 0.0, 0.0). Channels that
        // do not start at red, such as {1, 2}, need a full value first and then a write through
        // the .gb mask.
        std::vector<int> channels;
        bool keepRGBA;
        const char* output;
    } cases[] = {
        {{3}, true, "gl_FragColor = vec4(c0RGBA.rgb, v);"},
        {{0}, false, "gl_FragColor = vec4(v);"},
        {{1, 2}, false, "gl_FragColor = vec4(0.0);\n    gl_FragColor.gb = v;"},
        {{1, 2}, true, "gl_FragColor = c0RGBA;\n    gl_FragColor.gb = v;"},
        {{0, 1}, false, "gl_FragColor = vec4(v, 0.0, 0.0);"},
        {{0, 1, 2, 3}, false, "gl_FragColor = v;"},
    };
    for (const Case& c : cases) {
        const ProgramTexts texts = gaussianBlurProgramTexts({.kernelSize = 9,
                                                             .channels = c.channels,
                                                             .keepRGBA = c.keepRGBA,
                                                             .vertical = false,
                                                             .img0Precision = Precision::Low,
                                                             .budget = 8,
                                                             .sigma = 1.5,
                                                             .scale = 1.0,
                                                             .floatPrecision = Precision::High});
        EXPECT_TRUE(contains(texts.fragment, c.output)) << texts.fragment;
    }
    // Kernel size 5 (nothing below the cutoff) merges into a centre and one pair.
    const ProgramTexts five = gaussianBlurProgramTexts({.kernelSize = 5,
                                                        .channels = {0},
                                                        .vertical = false,
                                                        .img0Precision = Precision::Low,
                                                        .budget = 8,
                                                        .sigma = 1.0,
                                                        .scale = 1.0,
                                                        .floatPrecision = Precision::High});
    // Five taps become three samples: the centre c0, plus c1 and c2, each of which stands for the
    // taps at distances 1 and 2 on its side.
    EXPECT_TRUE(contains(five.fragment, " * c0 + ")) << five.fragment;
    // Both sides share one weight because the Gaussian is symmetrical, so the samples are added
    // first and multiplied once.
    EXPECT_TRUE(contains(five.fragment, " * (c1 + c2);")) << five.fragment;
    EXPECT_FALSE(contains(five.fragment, "c3"));
    // The edge flag multiplies by the alpha of img1.
    const ProgramTexts edge = gaussianBlurProgramTexts({.kernelSize = 9,
                                                        .channels = {0, 1, 2},
                                                        .vertical = false,
                                                        .edge = true,
                                                        .img0Precision = Precision::Low,
                                                        .budget = 8,
                                                        .sigma = 1.5,
                                                        .scale = 1.0,
                                                        .floatPrecision = Precision::High});
    EXPECT_TRUE(contains(edge.fragment, "uniform lowp sampler2D img1;"));
    // The edge factor scales the colour but not the alpha, which stays at 1.0.
    EXPECT_TRUE(contains(edge.fragment, "gl_FragColor = vec4(edge * v, 1.0);"));
    // Nothing too short to blur ever writes a non-finite constant.
    for (double sigma : {0.0, 1e-300}) {
        const ProgramTexts t = gaussianBlurProgramTexts({.kernelSize = 5,
                                                         .channels = {0},
                                                         .vertical = false,
                                                         .img0Precision = Precision::Low,
                                                         .budget = 8,
                                                         .sigma = sigma,
                                                         .scale = 1.0,
                                                         .floatPrecision = Precision::High});
        // Both texts are searched at once. These are substring checks, so an identifier containing
        // "nan" or "inf" in either shader would fail them too.
        EXPECT_FALSE(contains(t.fragment + t.vertex, "nan"));
        EXPECT_FALSE(contains(t.fragment + t.vertex, "inf"));
    }
}

// The vertex and fragment writers must agree on coordinate count, direction and budget, since they
// share varyings by name. Each pair lies one uInvTextureDimension further out than the one before,
// so k is raised ahead of every odd index after the first.
TEST(ShaderTextTest, UnitTapsContinueFromTheLastVaryingDistance) {
    std::string vs, fs;
    writeUnitTapCoordinates(11, true, 8, vs);
    EXPECT_TRUE(contains(vs, "k += uInvTextureDimension;\n    vTexture3 = vTexture0 + vec2(0.0, -k);"));
    EXPECT_TRUE(contains(vs, "vTexture7 = vTexture0 + vec2(0.0, -k);"));
    EXPECT_FALSE(contains(vs, "vTexture8"));
    writeUnitTapSamples(
        {.coordinates = 11, .sampler = 1, .prefix = "t", .vertical = true, .formatCode = 5, .budget = 8}, fs);
    // Index 3 is within the budget of 8, so it samples its varying directly. Sampler 1 gives img1,
    // and format code 5 gives a float read through .r, as in the format table above.
    EXPECT_TRUE(contains(fs, "float t3 = texture2D(img1, vTexture3).r;"));
    // The fragment shader recovers the distance of the split pair from the varyings: vTexture7 is
    // vTexture0 minus k in y, so the difference is k again. Tap 8 uses it unchanged on the plus
    // side.
    EXPECT_TRUE(contains(
        fs,
        "float k = vTexture0.y - vTexture7.y;\n    float t8 = texture2D(img1, vTexture0 + vec2(0.0, k)).r;"));
    // Tap 9 opens the next pair, so k grows by one step first. Without the step it would read the
    // same texel as tap 7.
    EXPECT_TRUE(contains(
        fs, "k += uInvTextureDimension;\n    float t9 = texture2D(img1, vTexture0 + vec2(0.0, -k)).r;"));
}

TEST(ShaderTextTest, OutputCopyAndLanczosTexts) {
    const ProgramTexts lxx = outputCopyProgramTexts({.alphaMode = 4,
                                                     .colorSpace = 0,
                                                     .linearise = true,
                                                     .white = shaders::WhitePoint::D65,
                                                     .framebufferFetch = true,
                                                     .budget = 64,
                                                     .img0Precision = Precision::Low,
                                                     .floatPrecision = Precision::High});
    // GLSL ES requires an #extension line before any other non-preprocessor text, so it has to be
    // the very first thing, ahead of the precision statement. gl_LastFragData, checked below, is
    // available only through this extension.
    EXPECT_EQ(lxx.fragment.rfind("#extension GL_EXT_shader_framebuffer_fetch : require\n", 0), 0u);
    EXPECT_TRUE(contains(lxx.fragment, "vec3 nonlinearToLinearToneCurve(vec3 nonlinear)"));
    EXPECT_TRUE(contains(lxx.fragment, "float rgbToLXX(vec3 rgb)"));
    EXPECT_TRUE(contains(lxx.fragment, "gl_LastFragData[0]"));
    const ProgramTexts luma = outputCopyProgramTexts({.alphaMode = 0,
                                                      .colorSpace = 4,
                                                      .linearise = true,
                                                      .white = shaders::WhitePoint::D65,
                                                      .budget = 64,
                                                      .img0Precision = Precision::Low,
                                                      .floatPrecision = Precision::High});
    // The linearise flag is set here too, yet no tone curve is written: a helper function goes
    // into the text only when the chosen alpha mode uses it.
    EXPECT_FALSE(contains(luma.fragment, "nonlinearToLinearToneCurve"));
    EXPECT_FALSE(contains(luma.fragment, "rgbToLXX"));
    const ProgramTexts copy = outputCopyProgramTexts({.alphaMode = 9,
                                                      .colorSpace = 4,
                                                      .linearise = true,
                                                      .white = shaders::WhitePoint::D65,
                                                      .budget = 64,
                                                      .img0Precision = Precision::Low,
                                                      .floatPrecision = Precision::High});
    // Alpha mode 9 adds no luminance step in this text, so the sampled texel is written out as it
    // was read.
    EXPECT_TRUE(contains(copy.fragment, "vec4 src = texture2D(img0, vTexture0);\n    gl_FragColor = src;\n"));

    const ProgramTexts lanczos = lanczosResampleProgramTexts({.tapsPerSide = 4,
                                                              .vertical = false,
                                                              .outputKind = shaders::OutputKind::RgbOpaque,
                                                              .luminanceType = 0,
                                                              .colorSpace = 4,
                                                              .linearise = true,
                                                              .white = shaders::WhitePoint::D65,
                                                              .budget = 64,
                                                              .img0Precision = Precision::Low,
                                                              .floatPrecision = Precision::High});
    // With four taps on each side and f the fraction between two texels, the distances run f + 3,
    // f + 2, f + 1, f on one side and 1 - f to 4 - f on the other. The first tap is the one that
    // declares w; later taps assign to it.
    EXPECT_TRUE(contains(lanczos.fragment, "float w = lanczosKernel(f + 3.0);"));
    // The polynomial is nested in x2, which avoids computing higher powers. Since the match is
    // exact, a change in how constants are formatted fails here as well as a change in their
    // values.
    EXPECT_TRUE(
        contains(lanczos.fragment, "(0.102808 - x2 * (0.00317087 - x2 * (4.65703e-05 - x2 * 3.98984e-07)))"));
    // A Lanczos kernel has the form sin(x) / x, which is 0 / 0 at distance 0. Its limit there is
    // 1, so the shader writes that value directly when the sample falls exactly on a texel.
    EXPECT_TRUE(contains(lanczos.fragment, "w = f != 0.0 ? lanczosKernel(f) : 1.0;"));
    EXPECT_TRUE(contains(lanczos.fragment, "w = lanczosKernel(4.0 - f);"));
    // The horizontal pass walks from tap to tap by one texel in x.
    EXPECT_TRUE(contains(lanczos.fragment, "t.x += uInvTextureDimensions.x;"));
}

TEST(ShaderTextTest, SmallHelpers) {
    // The curve is t * t * (3 - 2 * t) with t clamped to 0 to 1. At 0.5 that is 0.25 * 2 = 0.5; in
    // the next line t = 3 / 2 is clamped to 1.
    EXPECT_FLOAT_EQ(smoothstepValue(0.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(smoothstepValue(0.0f, 2.0f, 3.0f), 1.0f);
    // Here t = (0.25 - 1) / (0 - 1) = 0.75, and 0.5625 * 1.5 = 0.84375.
    EXPECT_FLOAT_EQ(smoothstepValue(1.0f, 0.0f, 0.25f), 0.84375f);  // reversed edges fall
    // Equal edges: a hard step instead of 0 / 0.
    EXPECT_EQ(smoothstepValue(0.5f, 0.5f, 0.4f), 0.0f);
    // A value exactly on the shared edge counts as past it, so the step gives 1 and not 0.
    EXPECT_EQ(smoothstepValue(0.5f, 0.5f, 0.5f), 1.0f);
    // The first component is 0 + 0.25 * (2 - 0) = 0.5. All three results are exact in binary,
    // which is why the comparison needs no tolerance.
    const CVector3 m = mixVector3({0, 1, 2}, {2, 3, 4}, 0.25f);
    EXPECT_EQ(m, CVector3(0.5f, 1.5f, 2.5f));

    // Squiggle matrix: a square picture keeps the identity aspect; 200 x 400 squeezes x by 0.5.
    const CMatrix4 square = squiggleTextureMatrix(SquiggleWave::Noise, 100, 100, 2.0f, 0.0f);
    const CVector4 corner = square * CVector4(1, 1, 0, 1);
    EXPECT_FLOAT_EQ(corner.x, 1.5f);
    EXPECT_FLOAT_EQ(corner.y, 1.5f);
    const CMatrix4 tall = squiggleTextureMatrix(SquiggleWave::Noise, 200, 400, 1.0f, 0.0f);
    const CVector4 p = tall * CVector4(1, 1, 0, 1);
    // The aspect squeeze is also about the centre: 0.5 + (1 - 0.5) * 0.5 = 0.75, while y stays at
    // 1.
    EXPECT_FLOAT_EQ(p.x, 0.75f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    // The FF Cos wave ignores the shift in the matrix; others translate by it.
    EXPECT_EQ(squiggleTextureMatrix(SquiggleWave::FlowCos, 100, 100, 1.0f, 0.3f), CMatrix4::identity());
    EXPECT_FLOAT_EQ(
        (squiggleTextureMatrix(SquiggleWave::DoubleNoise, 100, 100, 1.0f, 0.3f) * CVector4(0, 0, 0, 1)).x,
        0.3f);
}

}  // namespace
