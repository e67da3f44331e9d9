// The colour-adjustment program: its text holds exactly the adjustments in effect, every
// adjustment compiles and links on its own and all together in both forms, and the pictures it
// draws are right where the result is plain (grey at saturation 0, the order of steps).
#include "shaders/ColorAdjustmentProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "shaders/ColorConversions.h"
#include "tests/shaders/support/PassRunner.h"

namespace {

using shaders::colorAdjustmentFragmentSource;
using shaders::ColorAdjustmentOptions;
using shaders_test::at;
using shaders_test::PassFixture;

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

ColorAdjustmentOptions postOptions() {
    ColorAdjustmentOptions o;
    o.post = true;
    return o;
}

TEST(ColorAdjustmentText, AllNeutralGivesNoText) {
    EXPECT_EQ(colorAdjustmentFragmentSource(ColorAdjustmentOptions{}), "");
    ColorAdjustmentOptions pre;
    pre.framebufferFetch = true;
    EXPECT_EQ(colorAdjustmentFragmentSource(pre), "");
}

TEST(ColorAdjustmentText, SaturationAloneDeclaresOnlyItsUniformAndTheCurvesItNeeds) {
    ColorAdjustmentOptions o = postOptions();
    o.saturation = true;
    const std::string fs = colorAdjustmentFragmentSource(o);
    EXPECT_EQ(count(fs, "uniform "), 2) << fs;  // img0 and uSaturationStrength
    EXPECT_EQ(count(fs, "uniform lowp sampler2D img0;"), 1);
    EXPECT_EQ(count(fs, "uniform float uSaturationStrength;"), 1);
    EXPECT_EQ(count(fs, "vec3 nonlinearToLinearToneCurve(vec3"), 1);
    EXPECT_EQ(count(fs, "float linearToNonlinearToneCurve(float"), 1);
    EXPECT_EQ(count(fs, "vec3 linearToNonlinearToneCurve(vec3"), 0);
    EXPECT_EQ(count(fs, "float rgbToNonlinearY(vec3"), 1);
    EXPECT_NE(fs.find("    vec3 c0 = texture2D(img0, vTexture0).rgb;\n    c0 = caSaturation(c0);\n"
                      "    gl_FragColor = vec4(c0, 1.0);\n}\n"),
              std::string::npos)
        << fs;
}

// The steps of main in their fixed order: the gray conversion moves after Pouli with "At End".
TEST(ColorAdjustmentText, GrayscaleAtEndRunsAfterPouliAndBeforeTheVignette) {
    ColorAdjustmentOptions o = postOptions();
    o.grayscale = o.pouli = o.vignette = o.temperature = true;
    const std::string early = colorAdjustmentFragmentSource(o);
    EXPECT_LT(early.find("c0 = caGrayscale(c0);"), early.find("c0 = caTemperature(c0);"));
    o.grayscaleAtEnd = true;
    const std::string late = colorAdjustmentFragmentSource(o);
    const auto gray = late.find("c0 = caGrayscale(c0);");
    EXPECT_GT(gray, late.find("c0 = colorCorrectionMethodPouli(cOriginal, c0);"));
    EXPECT_LT(gray, late.find("c0 = caVignette(c0);"));
    EXPECT_EQ(count(late, "uniform lowp sampler2D img1;"), 1);  // Pouli reads the unadjusted picture
}

TEST(ColorAdjustmentText, FetchFormReadsTheTargetAndDeclaresNoPictureSampler) {
    ColorAdjustmentOptions o;
    o.framebufferFetch = true;
    o.effect = true;
    const std::string fs = colorAdjustmentFragmentSource(o);
    EXPECT_EQ(fs.rfind("#extension GL_EXT_shader_framebuffer_fetch : require\n", 0), 0u);
    EXPECT_EQ(count(fs, "sampler2D"), 0);
    EXPECT_NE(fs.find("vec3 cOriginal = c0;"), std::string::npos);
}

using ColorAdjustmentGL = PassFixture;

// Every adjustment alone, and all of them together, in both forms: a mistake in any text or in
// the choice of curves shows as a program that does not link.
TEST_F(ColorAdjustmentGL, EveryAdjustmentLinksAloneAndTogether) {
    using Flag = bool ColorAdjustmentOptions::*;
    const Flag flags[] = {&ColorAdjustmentOptions::effect,
                          &ColorAdjustmentOptions::temperature,
                          &ColorAdjustmentOptions::photoFilter,
                          &ColorAdjustmentOptions::shadows,
                          &ColorAdjustmentOptions::highlights,
                          &ColorAdjustmentOptions::yuanShadows,
                          &ColorAdjustmentOptions::yuanHighlights,
                          &ColorAdjustmentOptions::exposure,
                          &ColorAdjustmentOptions::exponentialBrightness,
                          &ColorAdjustmentOptions::luminanceContrast,
                          &ColorAdjustmentOptions::saturation,
                          &ColorAdjustmentOptions::exponentialSaturation,
                          &ColorAdjustmentOptions::colorContrast,
                          &ColorAdjustmentOptions::vibrancy,
                          &ColorAdjustmentOptions::pouli,
                          &ColorAdjustmentOptions::grayscale,
                          &ColorAdjustmentOptions::vignette,
                          &ColorAdjustmentOptions::split};
    std::vector<ColorAdjustmentOptions> cases;
    for (bool fetch : {false, true}) {
        ColorAdjustmentOptions base;
        base.post = !fetch;
        base.framebufferFetch = fetch;
        ColorAdjustmentOptions all = base;
        for (Flag f : flags) {
            ColorAdjustmentOptions one = base;
            one.*f = true;
            cases.push_back(one);
            all.*f = true;
        }
        for (auto kind : {shaders::ToneMapKind::PerChannel, shaders::ToneMapKind::Gotham,
                          shaders::ToneMapKind::Inkwell, shaders::ToneMapKind::Willow}) {
            ColorAdjustmentOptions one = base;
            one.toneMap = true;
            one.toneMapKind = kind;
            cases.push_back(one);
        }
        all.toneMap = all.pouliExponent = all.grayscaleAtEnd = true;
        all.vignetteBlack = false;
        cases.push_back(all);
    }
    for (const ColorAdjustmentOptions& o : cases) {
        shaders::ProgramSlot* s = slot();
        ASSERT_NE(shaders::buildColorAdjustmentProgram(s, o), nullptr);
        EXPECT_TRUE(linked(*s)) << colorAdjustmentFragmentSource(o);
    }
}

// Saturation 0 turns every colour into the grey of its own luminance.
TEST_F(ColorAdjustmentGL, SaturationZeroGivesGrey) {
    ColorAdjustmentOptions o = postOptions();
    o.saturation = true;
    shaders::ProgramSlot* s = slot();
    HM::Graphics::IShaderProgram* program = shaders::buildColorAdjustmentProgram(s, o);
    ASSERT_TRUE(linked(program));
    program->setUniform1f("uSaturationStrength", 0.0f);
    const std::vector<std::uint8_t> pixels = {230, 40, 20,  255, 10,  200, 90,  255,
                                              60,  70, 240, 255, 128, 128, 128, 255};
    const std::vector<float> out = run(program, {byteTexture(2, 2, pixels, true)}, 2, 2);
    for (int i = 0; i < 4; ++i) {
        const int x = i % 2, y = i / 2;
        const auto k = static_cast<std::size_t>(4 * i);
        const CVector3 rgb(pixels[k] / 255.0f, pixels[k + 1] / 255.0f, pixels[k + 2] / 255.0f);
        CVector3 linear;
        shaders::convertNonlinearToLinearRGB(false, false, rgb, linear);
        float grey = 0.0f;
        shaders::convertLinearRGBToNonlinearY(false, false, true, linear, grey);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(at(out, 2, x, y, c), grey, 2e-3f) << "pixel " << i << " c " << c;
        EXPECT_EQ(at(out, 2, x, y, 3), 1.0f);
    }
}

// The compare split shows the unadjusted picture on the positive side of its line.
TEST_F(ColorAdjustmentGL, SplitShowsTheUnadjustedPictureOnThePositiveSide) {
    ColorAdjustmentOptions o = postOptions();
    o.grayscale = o.split = true;
    shaders::ProgramSlot* s = slot();
    shaders::ColorAdjustmentProgram* program = shaders::buildColorAdjustmentProgram(s, o);
    ASSERT_TRUE(linked(program));
    program->split.set(CVector4(2.0f, 0.0f, 1.0f, 0.0f));  // x >= 2 is the positive side
    const std::vector<float> red = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    HM::Graphics::ITexture2D* picture = floatTexture(4, 1, red, true);
    const std::vector<float> out = run(program, {picture, picture}, 4, 1);
    EXPECT_NEAR(at(out, 4, 0, 0, 1), at(out, 4, 0, 0, 0), 1e-3f);  // grey
    EXPECT_GT(at(out, 4, 0, 0, 1), 0.1f);
    EXPECT_NEAR(at(out, 4, 3, 0, 0), 1.0f, 1e-3f);  // red as it came
    EXPECT_NEAR(at(out, 4, 3, 0, 1), 0.0f, 1e-3f);
}

}  // namespace
