// The colour, quantisation, distance-field and squiggle generators on the real graphics device:
// every option set the engine can ask for compiles and links, and the colour-space library
// computes what the processor-side conversions compute.
#include "graphics/Graphics.h"
#include "shaders/ArtisticControl.h"
#include "shaders/BuilderText.h"
#include "shaders/ColorConversions.h"
#include "shaders/ColorSpaceSources.h"
#include "shaders/DistanceFieldLines.h"
#include "shaders/HSVAdjustProgram.h"
#include "shaders/JumpFlood.h"
#include "shaders/PouliCorrection.h"
#include "shaders/QuantizationPrograms.h"
#include "shaders/SquigglePrograms.h"
#include "shaders/ToneCurveSnippets.h"
#include "tests/shaders/support/ProgramRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace HM::Graphics;
using shaders::Precision;
using shaders::ProgramSlot;
using shaders::ProgramTexts;
using shaders_test::ProgramRunner;

constexpr int kBudget = 64;  // the engine's varying budget on Mesa
constexpr int kHighp = 2;

class ColorGeneratorsGLTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runner.ready()) << "no graphics device"; }

    // Builds through `build` into a fresh slot and expects a linked program; on failure the log
    // and the texts of `texts` are shown.
    void expectLinked(const std::string& what, const std::function<void(ProgramSlot*)>& build,
                      const std::function<ProgramTexts()>& texts) {
        ProgramSlot* s = runner.slot();
        build(s);
        ASSERT_NE(*s, nullptr) << what;
        EXPECT_TRUE(ProgramRunner::linked(*s)) << what << "\n" << ProgramRunner::describe(*s, texts());
        runner.release(s);
        ++built;
    }

    ProgramRunner runner;
    int built = 0;
};

TEST_F(ColorGeneratorsGLTest, EveryOptionSetTheEngineUsesCompilesAndLinks) {
    for (Precision precision : {Precision::High, Precision::Medium}) {
        const int p = shaders::precisionIndexOf(precision);
        // Tone quantisation: gray mode by table channel; colour mode in Luv with fetch.
        for (int channel = 0; channel < 4; ++channel)
            expectLinked(
                "tone gray",
                [&](ProgramSlot* s) {
                    shaders::buildToneQuantizationProgram(s, shaders::ToneOutput::Gray, false, 0, channel,
                                                          false, kBudget, precision);
                },
                [&] {
                    return shaders::toneQuantizationProgramTexts(shaders::ToneOutput::Gray, false, 0, channel,
                                                                 false, kBudget, precision);
                });
        for (int channel = 1; channel < 4; ++channel)
            expectLinked(
                "tone colour",
                [&](ProgramSlot* s) {
                    shaders::buildToneQuantizationProgram(s, shaders::ToneOutput::Colour, true, 3, channel,
                                                          true, kBudget, precision);
                },
                [&] {
                    return shaders::toneQuantizationProgramTexts(shaders::ToneOutput::Colour, true, 3,
                                                                 channel, true, kBudget, precision);
                });
        // Thresholds: the engine's three variants.
        struct Threshold {
            std::vector<int> in, out;
            std::string other;
            bool fetch;
        };
        for (const Threshold& t :
             {Threshold{{3}, {0}, ".gba = vec3(1.0, 0.0, 0.0)", false}, Threshold{{3}, {}, "", false},
              Threshold{{1}, {0}, ".gba = vec3(1.0, 0.0, 0.0)", true}})
            expectLinked(
                "threshold",
                [&](ProgramSlot* s) {
                    shaders::buildThresholdProgram(s, t.in, t.out, t.other, t.fetch, kBudget,
                                                   shaders::Precision::Low, precision);
                },
                [&] {
                    return shaders::thresholdProgramTexts(t.in, t.out, t.other, t.fetch, kBudget,
                                                          shaders::Precision::Low, precision);
                });
        // Hue quantisation and hue map, with and without the map and normalisation, and fetch.
        for (bool fetch : {false, true})
            for (bool map : {false, true})
                for (bool normalise : {false, true})
                    expectLinked(
                        "hue quantisation",
                        [&](ProgramSlot* s) {
                            shaders::buildHueQuantizationProgram(s, {.readByFetch = fetch,
                                                                     .colorSpace = 3,
                                                                     .hueMap = map,
                                                                     .normalise = normalise,
                                                                     .hueBins = 256,
                                                                     .alphaOne = true,
                                                                     .budget = kBudget,
                                                                     .samplerPrecision = Precision::Low,
                                                                     .precision = precision});
                        },
                        [&] {
                            return shaders::hueQuantizationProgramTexts({.readByFetch = fetch,
                                                                         .colorSpace = 3,
                                                                         .hueMap = map,
                                                                         .normalise = normalise,
                                                                         .hueBins = 256,
                                                                         .alphaOne = true,
                                                                         .budget = kBudget,
                                                                         .samplerPrecision = Precision::Low,
                                                                         .precision = precision});
                        });
        for (bool normalise : {false, true})
            expectLinked(
                "hue map",
                [&](ProgramSlot* s) {
                    shaders::buildHueMapProgram(s, 3, normalise, 256, true, kBudget, precision);
                },
                [&] { return shaders::hueMapProgramTexts(3, normalise, 256, true, kBudget, precision); });
        // Jump flooding: every seed test, the step, distances.
        for (int test = 0; test < 3; ++test) {
            expectLinked(
                "seed", [&](ProgramSlot* s) { shaders::buildJumpFloodSeedProgram(s, test, precision); },
                [&] { return shaders::jumpFloodSeedProgramTexts(test, precision); });
            expectLinked(
                "seed distance",
                [&](ProgramSlot* s) { shaders::buildSeedDistanceProgram(s, test, 16.0f, precision); },
                [&] { return shaders::seedDistanceProgramTexts(test, 16.0f, precision); });
        }
        expectLinked(
            "jump-flood step",
            [&](ProgramSlot* s) { shaders::buildJumpFloodStepProgram(s, precision, 16.0f); },
            [&] { return shaders::jumpFloodStepProgramTexts(precision, 1.0e38f); });
        // Distance-field lines: every vary type, every wave kind, both eigenvector sources.
        for (int v = 0; v < 4; ++v) {
            const auto vary = static_cast<shaders::DistanceFieldVary>(v);
            expectLinked(
                "df line",
                [&](ProgramSlot* s) {
                    shaders::buildDistanceFieldLineProgram(s, vary, true, {3}, precision);
                },
                [&] { return shaders::distanceFieldLineProgramTexts(vary, true, {3}, precision); });
            for (int k = 0; k <= 6; ++k) {
                const auto kind = static_cast<shaders::SquiggleWave>(k);
                expectLinked(
                    "df squiggle",
                    [&](ProgramSlot* s) {
                        shaders::buildDistanceFieldSquiggleProgram(s, vary, true, {3}, kind, kBudget,
                                                                   precision);
                    },
                    [&] {
                        return shaders::distanceFieldSquiggleProgramTexts(vary, true, {3}, kind, kBudget,
                                                                          precision);
                    });
                for (bool minor : {false, true})
                    expectLinked(
                        "df eigen squiggle",
                        [&](ProgramSlot* s) {
                            shaders::buildDistanceFieldEigenSquiggleProgram(s, {.varyType = vary,
                                                                                .antialias = true,
                                                                                .channels = {3},
                                                                                .tensorInput = p == kHighp,
                                                                                .minor = minor,
                                                                                .waveKind = kind,
                                                                                .budget = kBudget,
                                                                                .precision = precision});
                        },
                        [&] {
                            return shaders::distanceFieldEigenSquiggleProgramTexts(
                                {.varyType = vary,
                                 .antialias = true,
                                 .channels = {3},
                                 .tensorInput = p == kHighp,
                                 .minor = minor,
                                 .waveKind = kind,
                                 .budget = kBudget,
                                 .precision = precision});
                        });
            }
        }
        expectLinked(
            "df line without antialiasing",
            [&](ProgramSlot* s) {
                shaders::buildDistanceFieldLineProgram(s, shaders::DistanceFieldVary::Offset, false, {3},
                                                       precision);
            },
            [&] {
                return shaders::distanceFieldLineProgramTexts(shaders::DistanceFieldVary::Offset, false, {3},
                                                              precision);
            });
        // Squiggle displacement (engine: all channels, tensor, major, lowp img0), masks, noise, bulge.
        for (int k = 0; k <= 6; ++k)
            for (bool mask : {false, true})
                expectLinked(
                    "squiggle",
                    [&](ProgramSlot* s) {
                        shaders::buildSquiggleProgram(s, {.channels = {0, 1, 2, 3},
                                                          .kind = static_cast<shaders::SquiggleWave>(k),
                                                          .useMask = mask,
                                                          .budget = kBudget,
                                                          .img0Precision = Precision::Low,
                                                          .precision = precision});
                    },
                    [&] {
                        return shaders::squiggleProgramTexts({.channels = {0, 1, 2, 3},
                                                              .kind = static_cast<shaders::SquiggleWave>(k),
                                                              .useMask = mask,
                                                              .budget = kBudget,
                                                              .img0Precision = Precision::Low,
                                                              .precision = precision});
                    });
        expectLinked(
            "squiggle from eigenvectors",
            [&](ProgramSlot* s) {
                shaders::buildSquiggleProgram(s, {.channels = {0, 2},
                                                  .img1IsTensor = false,
                                                  .minor = true,
                                                  .kind = shaders::SquiggleWave::FlowCos,
                                                  .budget = kBudget,
                                                  .img0Precision = Precision::Medium,
                                                  .precision = precision});
            },
            [&] {
                return shaders::squiggleProgramTexts({.channels = {0, 2},
                                                      .img1IsTensor = false,
                                                      .minor = true,
                                                      .kind = shaders::SquiggleWave::FlowCos,
                                                      .budget = kBudget,
                                                      .img0Precision = Precision::Medium,
                                                      .precision = precision});
            });
        for (bool remap : {false, true})
            for (bool threshold : {false, true})
                expectLinked(
                    "noise mask",
                    [&](ProgramSlot* s) { shaders::buildNoiseMaskProgram(s, remap, threshold, precision); },
                    [&] { return shaders::noiseMaskProgramTexts(remap, threshold, precision); });
        for (bool centre : {false, true})
            expectLinked(
                "bulge", [&](ProgramSlot* s) { shaders::buildFeatureBulgeProgram(s, centre, precision); },
                [&] { return shaders::featureBulgeProgramTexts(centre, precision); });
        // Colour change: every method for each component.
        using shaders::HSVChange;
        const HSVChange changes[] = {HSVChange::Exponential, HSVChange::InverseExponential,
                                     HSVChange::Translate, HSVChange::Literal};
        for (HSVChange hue : {HSVChange::Translate, HSVChange::Literal})
            for (HSVChange saturation : changes)
                for (HSVChange value : changes)
                    expectLinked(
                        "hsv",
                        [&](ProgramSlot* s) {
                            shaders::buildHSVAdjustProgram(s, hue, saturation, value, kBudget, precision);
                        },
                        [&] {
                            return shaders::hsvAdjustProgramTexts(hue, saturation, value, kBudget, precision);
                        });
        // Artistic control by sample count and flags; xDoG saturation.
        for (int n : {3, 4, 5, 7, 9})
            for (bool tensor : {false, true})
                expectLinked(
                    "artistic control",
                    [&](ProgramSlot* s) {
                        shaders::buildArtisticControlProgram(s, {.samples = n,
                                                                 .luminanceType = 6,
                                                                 .clampResult = true,
                                                                 .fromTensor = tensor,
                                                                 .colorSpace = 0,
                                                                 .white = shaders::WhitePoint::D65,
                                                                 .budget = kBudget,
                                                                 .img0Precision = Precision::Low,
                                                                 .precision = precision,
                                                                 .maxNorm = p == kHighp});
                    },
                    [&] {
                        return shaders::artisticControlProgramTexts({.samples = n,
                                                                     .luminanceType = 6,
                                                                     .clampResult = true,
                                                                     .fromTensor = tensor,
                                                                     .colorSpace = 0,
                                                                     .white = shaders::WhitePoint::D65,
                                                                     .budget = kBudget,
                                                                     .img0Precision = Precision::Low,
                                                                     .precision = precision,
                                                                     .maxNorm = p == kHighp});
                    });
        expectLinked(
            "xDoG saturation", [&](ProgramSlot* s) { shaders::buildXDoGSaturationProgram(s, kBudget, Precision::Low, precision); },
            [&] { return shaders::xDoGSaturationProgramTexts(kBudget, Precision::Low, precision); });
    }
    EXPECT_GT(built, 300);
}

// The step program needs a precision that can hold the squared distance.
TEST_F(ColorGeneratorsGLTest, JumpFloodStepIsLeftEmptyWithoutARepresentablePrecision) {
    ProgramSlot* s = runner.slot();
    shaders::buildJumpFloodStepProgram(s, shaders::Precision::Low, 16.0f);
    EXPECT_EQ(*s, nullptr);
    shaders::buildJumpFloodStepProgram(s, shaders::Precision::High, 1.0e20f);
    EXPECT_EQ(*s, nullptr);
    shaders::buildJumpFloodStepProgram(s, shaders::Precision::High, 16.0f);
    EXPECT_NE(*s, nullptr);
}

// A test program applying one library function to every texel of img0.
ProgramTexts libraryProgram(const std::string& functions, const std::string& expression) {
    ProgramTexts texts;
    texts.vertex = shaders::defaultVertexShaderSource(kHighp);
    texts.fragment = "precision highp float;\nuniform highp sampler2D img0;\nvarying vec2 vTexture0;\n";
    texts.fragment += "\n" + shaders::nonlinearToLinearToneCurveVec3Source(false, true);
    texts.fragment += "\n" + shaders::linearToNonlinearToneCurveVec3Source();
    texts.fragment += functions;
    texts.fragment += "\nvoid main()\n{\n    vec3 c = texture2D(img0, vTexture0).rgb;\n";
    texts.fragment += "    gl_FragColor = vec4(" + expression + ", 1.0);\n}\n";
    return texts;
}

// The 16 x 16 x 16 colour cube (0, 1/15, ..., 1 per channel) as a 64 x 64 picture.
std::vector<CVector3> colourCube() {
    std::vector<CVector3> cube;
    for (int b = 0; b < 16; ++b)
        for (int g = 0; g < 16; ++g)
            for (int r = 0; r < 16; ++r) cube.emplace_back(r / 15.0f, g / 15.0f, b / 15.0f);
    return cube;
}

std::vector<float> rgbaOf(const std::vector<CVector3>& colours) {
    std::vector<float> rgba;
    for (const CVector3& c : colours) rgba.insert(rgba.end(), {c.x, c.y, c.z, 1.0f});
    return rgba;
}

TEST_F(ColorGeneratorsGLTest, ShaderConversionsAgreeWithTheProcessorOnTheColourCube) {
    const std::vector<CVector3> cube = colourCube();
    std::vector<CVector3> luv(cube.size()), ipt(cube.size()), back(cube.size());
    for (std::size_t i = 0; i < cube.size(); ++i) {
        shaders::convertRGBToLuv(false, false, true, cube[i], luv[i]);
        shaders::convertRGBToIPT(false, false, true, cube[i], ipt[i]);
        shaders::convertLuvToRGB(false, false, true, luv[i], back[i]);
    }
    struct Case {
        const char* name;
        std::string functions;
        std::string expression;
        const std::vector<CVector3>* input;
        const std::vector<CVector3>* expected;
    };
    const std::vector<Case> cases = {
        {"rgbToLuv", "\n" + shaders::rgbToLuvSource(), "rgbToLuv(c)", &cube, &luv},
        {"luvToRGB", "\n" + shaders::luvToRGBSource(), "luvToRGB(c)", &luv, &back},
        {"rgbToIPT", "\n" + shaders::rgbToIPTSource(true), "rgbToIPT(c)", &cube, &ipt},
        {"iptToRGB", "\n" + shaders::rgbToIPTSource(false) + "\n" + shaders::iptToRGBSource(),
         "iptToRGB(rgbToIPT(nonlinearToLinearToneCurve(c)))", &cube, &cube},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramTexts texts = libraryProgram(c.functions, c.expression);
        ProgramSlot* s = runner.slot();
        shaders::builder::buildInSlot(s, texts, {0});
        ASSERT_TRUE(ProgramRunner::linked(*s)) << ProgramRunner::describe(*s, texts);
        const std::vector<float> out = runner.drawFloat(*s, {runner.floatTexture(64, 64, rgbaOf(*c.input))},
                                                        runner.floatTexture(64, 64));
        ASSERT_EQ(out.size(), cube.size() * 4);
        float worst = 0.0f;
        std::size_t worstIndex = 0;
        for (std::size_t i = 0; i < cube.size(); ++i) {
            const CVector3& e = (*c.expected)[i];
            for (int k = 0; k < 3; ++k) {
                const float error = std::fabs(out[4 * i + k] - (k == 0 ? e.x : (k == 1 ? e.y : e.z)));
                if (!(error <= worst)) {
                    worst = error;
                    worstIndex = i;
                }
            }
        }
        const CVector3& at = (*c.input)[worstIndex];
        EXPECT_LE(worst, 1.0e-4f) << "worst at input (" << at.x << ", " << at.y << ", " << at.z << ")";
    }
}

}  // namespace
