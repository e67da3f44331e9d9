// No generated colour, quantisation, distance-field or squiggle program lets a NaN or an infinity
// into its output: every program runs over a fixture of pure black, pure white and saturated
// colours, with its first uniform values and with the values that reach the undefined corners
// (powers of zero, equal edges, black after tone mapping), into float targets that keep a NaN.
#include "graphics/Graphics.h"
#include "shaders/ArtisticControl.h"
#include "shaders/BuilderText.h"
#include "shaders/ColorSpaceSources.h"
#include "shaders/DistanceFieldLines.h"
#include "shaders/HSVAdjustProgram.h"
#include "shaders/JumpFlood.h"
#include "shaders/PouliCorrection.h"
#include "shaders/QuantizationPrograms.h"
#include "shaders/SharedVertexShaders.h"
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
using shaders_test::ProgramRunner;

constexpr int kBudget = 64;
constexpr int kHighp = 2;
constexpr int kSize = 5;  // odd, so that one fragment lies exactly at the centre (0.5, 0.5)

// The wave texture the line programs are probed with.
shaders::SquiggleTexture probeWave(int kind) {
    // Only the wave type depends on kind; width and height are those of the probe pictures. The
    // cast checks nothing, so a caller has to pass a valid wave number. The loops of this file
    // stay within 0 to 6.
    return {.waveType = static_cast<shaders::SquiggleWave>(kind),
            .width = kSize,
            .height = kSize,
            .frequency = 3.0f,
            .shift = 0.5f,
            .amplitude = 2.0f,
            .cosineFrequencyMultiplier = 1.5f,
            .cosineNoiseMix = 0.5f};
}

// Turns a loop counter into the enum without a range check. The callers count from 0 to 3, and
// stress treats 0 as the type that has no vary uniforms to set.
shaders::DistanceFieldVary varyOf(int vary) {
    return static_cast<shaders::DistanceFieldVary>(vary);
}
shaders::SquiggleWave waveOf(int kind) {
    return static_cast<shaders::SquiggleWave>(kind);
}

// Black, white and the six saturated primaries and secondaries, repeated over the picture.
std::vector<float> fixture(int shift) {
    // Each channel is exactly 0 or 1, the values at which powers, ratios of channels and
    // differences between the largest and smallest channel degenerate.
    static const float colours[8][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    std::vector<float> rgba;
    for (int i = 0; i < kSize * kSize; ++i) {
        // The shift decides which colours meet when two fixtures are sampled together. Against
        // shift 0, shift 3 puts green on black (pixel 0), blue on white (pixel 1) and black on
        // yellow (pixel 5). It never puts a colour on itself, because the two table indices always
        // differ by 3 modulo 8.
        const float* c = colours[(i + shift) % 8];
        // Every third pixel is transparent. As 3 and 8 share no factor, 24 pixels show each colour
        // three times, once with alpha 0 and twice with alpha 1. Black, for example, sits at
        // pixels 0, 8 and 16, and only pixel 0 has alpha 0. A shift of 3 moves the colours but
        // leaves the transparent pixels where they were.
        rgba.insert(rgba.end(), {c[0], c[1], c[2], (i + shift) % 3 == 0 ? 0.0f : 1.0f});
    }
    return rgba;
}

// Holds the input pictures and the probe that the tests share. GoogleTest makes a new object for
// each test, so the textures are built again and the probe count starts from 0 every time. The
// texture pointers are raw and nothing in this class frees them; they all come from runner.
class NaNProbeGLTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp at once, and GoogleTest then skips the test body, so no
    // test runs with the null texture pointers.
    void SetUp() override {
        ASSERT_TRUE(runner.ready()) << "no graphics device";
        picture = runner.floatTexture(kSize, kSize, fixture(0));
        shifted = runner.floatTexture(kSize, kSize, fixture(3), true);
        // Level texture: a staircase of levels in every channel.
        std::vector<float> levels;
        for (int i = 0; i < 256; ++i) {
            // The integer division makes the steps: texels 0 to 63 give 0, 64 to 127 give 1/3, 128
            // to 191 give 2/3 and the last 64 give 1.
            const float level = static_cast<float>(i / 64) / 3.0f;
            levels.insert(levels.end(), {level, level, level, level});
        }
        levelTexture = runner.floatTexture(256, 1, levels);
        // Maximum chroma: 0 on the darkest and lightest rows, otherwise a varying limit.
        std::vector<float> chroma;
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) {
                // The limit sits in red alone. Inner rows run through 0.0 to 1.1 and wrap: in row
                // 4, column 7 gives 11 and so 1.1, while column 8 gives 12 % 12 and so 0. Zero
                // limits therefore also occur next to large ones, not just on the two outer rows.
                const float limit = (j == 0 || j == 15) ? 0.0f : 0.1f * static_cast<float>((i + j) % 12);
                chroma.insert(chroma.end(), {limit, 0.0f, 0.0f, 1.0f});
            }
        chromaTable = runner.floatTexture(16, 16, chroma, true);
        // Hue map: zero vectors, unit vectors and relative chroma vectors.
        std::vector<float> hues;
        for (int i = 0; i < 16; ++i) {
            const float angle = 0.4f * static_cast<float>(i);
            // Texels 0, 4, 8 and 12 hold a vector of length 0, which has no direction and would
            // divide by zero if normalised. Texels 1, 5, 9 and 13 are unit vectors and the rest
            // have length 0.5. The angles end at 0.4 * 15 = 6 radians, just short of a full turn,
            // so no direction repeats.
            const float length = i % 4 == 0 ? 0.0f : (i % 4 == 1 ? 1.0f : 0.5f);
            hues.insert(hues.end(), {length * std::cos(angle), length * std::sin(angle), 0.0f, 1.0f});
        }
        hueMap = runner.floatTexture(16, 1, hues);
    }

    // Draws the program (a fetch program over the fixture itself) and expects finite output.
    void probe(const std::string& what, IShaderProgram* program, const std::vector<ITexture2D*>& inputs) {
        // The null test comes first, so linked is not asked about a missing program. A failure
        // returns from probe only: the calling test goes on to its next program, and this one is
        // not counted in probed.
        ASSERT_TRUE(program && ProgramRunner::linked(program)) << what;
        // Each probe gets a new target, filled before the draw, so a program that reads its target
        // finds the fixture colours there and not the output of an earlier probe. Shift 5 makes
        // them differ from both picture and shifted at every pixel.
        ITexture2D* target = runner.floatTexture(kSize, kSize, fixture(5));
        const std::vector<float> out = runner.drawFloat(program, inputs, target, true);
        // Expects 5 * 5 * 4 = 100 floats. Without this check an empty read-back would give the
        // loop below nothing to count, and the probe would pass.
        ASSERT_EQ(out.size(), static_cast<std::size_t>(kSize * kSize * 4)) << what;
        int bad = 0;
        for (float v : out)
            if (!std::isfinite(v)) ++bad;
        // One expectation on the total gives a single message with the number of bad values,
        // instead of up to 100 messages for one program.
        EXPECT_EQ(bad, 0) << what;
        ++probed;
    }

    // Runs the builder on a new slot and returns the slot, not the program. Callers read the
    // program through it, so a slot the builder left empty shows up as a null program in probe.
    ProgramSlot* build(const std::function<void(ProgramSlot*)>& builder) {
        ProgramSlot* s = runner.slot();
        builder(s);
        return s;
    }

    ProgramRunner runner;
    ITexture2D* picture = nullptr;
    ITexture2D* shifted = nullptr;
    ITexture2D* levelTexture = nullptr;
    ITexture2D* chromaTable = nullptr;
    ITexture2D* hueMap = nullptr;
    // Draws whose output was read back and examined, whether or not it was finite. The
    // distance-field test compares it with a lower bound at its end.
    int probed = 0;
};

// The probe itself: a NaN made by a shader reaches the float target and the read-back.
TEST_F(NaNProbeGLTest, SeesANaNThatAShaderWrites) {
    shaders::ProgramTexts texts;
    texts.vertex = shaders::defaultVertexShaderSource(kHighp);
    // The zero arrives through a uniform, so the shader compiler has no constant expression to
    // fold and the device itself has to divide 0 by 0.
    texts.fragment =
        "precision highp float;\nuniform float uZero;\nvarying vec2 vTexture0;\n"
        "\nvoid main()\n{\n    gl_FragColor = vec4(uZero / uZero);\n}\n";
    ProgramSlot* s = runner.slot();
    // The last argument has one entry for each sampler in the text: none here, one or two in the
    // programs further down.
    shaders::builder::buildInSlot(s, texts, {});
    (*s)->setUniform1f("uZero", 0.0f);
    const std::vector<float> out = runner.drawFloat(*s, {}, runner.floatTexture(kSize, kSize));
    ASSERT_FALSE(out.empty());
    // GLSL does not promise a NaN for 0 / 0, so this has to be seen on the device in use. If the
    // NaN were lost on the way to the target or in the read-back, the finite counts of all the
    // other tests would prove nothing.
    EXPECT_TRUE(std::isnan(out[0]));
}

TEST_F(NaNProbeGLTest, QuantisationAndColourProgramsStayFinite) {
    for (int channel = 0; channel < 4; ++channel) {
        ProgramSlot* gray = build([&](ProgramSlot* s) {
            shaders::buildToneQuantizationProgram(s, shaders::ToneOutput::Gray, false, 0, channel, false,
                                                  kBudget, shaders::Precision::High);
        });
        probe("tone gray", *gray, {levelTexture, picture});
        ProgramSlot* colour = build([&](ProgramSlot* s) {
            // channel % 2 becomes a bool, true for channels 1 and 3, so both values of that flag
            // are covered without a further loop.
            shaders::buildToneQuantizationProgram(s, shaders::ToneOutput::Colour, true, 3, channel,
                                                  channel % 2, kBudget, shaders::Precision::High);
        });
        // Inputs are matched by position. The nullptr keeps the second place so that chromaTable
        // stays third.
        probe("tone colour", *colour, {levelTexture, nullptr, chromaTable});
    }
    for (bool fetch : {false, true})
        for (bool map : {false, true})
            for (bool normalise : {false, true}) {
                ProgramSlot* s = build([&](ProgramSlot* s) {
                    shaders::buildHueQuantizationProgram(s, {.readByFetch = fetch,
                                                             .colorSpace = 3,
                                                             .hueMap = map,
                                                             .normalise = normalise,
                                                             .hueBins = 256,
                                                             .alphaOne = true,
                                                             .budget = kBudget,
                                                             .samplerPrecision = Precision::Low,
                                                             .precision = Precision::High});
                });
                // All eight combinations get the same four inputs, also those built without a hue
                // map, so the chroma table keeps its position.
                probe("hue quantisation", *s, {picture, shifted, hueMap, chromaTable});
            }
    for (bool normalise : {false, true}) {
        ProgramSlot* s = build([&](ProgramSlot* s) {
            shaders::buildHueMapProgram(s, 3, normalise, 256, true, kBudget, shaders::Precision::High);
        });
        probe("hue map", *s, {picture, hueMap, chromaTable});
    }
    ProgramSlot* threshold = build([&](ProgramSlot* s) {
        shaders::buildThresholdProgram(s, {1}, {0}, ".gba = vec3(1.0, 0.0, 0.0)", true, kBudget,
                                       shaders::Precision::Low, shaders::Precision::High);
    });
    probe("threshold", *threshold, {});
    // Colour change: every method with the first amounts (0: pow(0, 0) on black and white) and 1.
    struct Methods {
        shaders::HSVChange hue, saturation, value;
    };
    using shaders::HSVChange;
    const HSVChange exponential = HSVChange::Exponential, inverse = HSVChange::InverseExponential,
                    translate = HSVChange::Translate, literal = HSVChange::Literal;
    // Four rows stand in for the full set of combinations: saturation and value each go through
    // all four kinds of change, and hue alternates between Translate and Literal.
    for (const Methods& m : {Methods{translate, exponential, inverse}, Methods{literal, inverse, exponential},
                             Methods{translate, translate, literal}, Methods{literal, literal, translate}}) {
        {
            ProgramSlot* s = build([&](ProgramSlot* s) {
                shaders::buildHSVAdjustProgram(s, m.hue, m.saturation, m.value, kBudget,
                                               shaders::Precision::High);
            });
            // This draw has to come before the uniforms are set. A program keeps the values it was
            // given, so the initial amounts could not be probed afterwards.
            probe("hsv, amounts 0", *s, {});
            for (const char* amount : {"uHue", "uSaturation", "uValue"}) (*s)->setUniform1f(amount, 1.0f);
            probe("hsv, amounts 1", *s, {});
        }
    }
    ProgramSlot* saturation =
        build([&](ProgramSlot* s) { shaders::buildXDoGSaturationProgram(s, kBudget, shaders::Precision::Low,
                                                                              shaders::Precision::High); });
    // GLSL leaves pow(x, y) undefined for x = 0 with y <= 0. Exponent 0 reaches that case wherever
    // the base is 0; 1 and 3 are ordinary powers. The same program serves all three.
    for (float exponent : {1.0f, 0.0f, 3.0f}) {
        (*saturation)->setUniform1f("uSaturationExponent", exponent);
        probe("xDoG saturation", *saturation, {picture});
    }
    for (bool tensor : {false, true}) {
        ProgramSlot* s = build([&](ProgramSlot* s) {
            shaders::buildArtisticControlProgram(s, {.samples = 5,
                                                     .luminanceType = 6,
                                                     .clampResult = true,
                                                     .fromTensor = tensor,
                                                     .colorSpace = 0,
                                                     .white = shaders::WhitePoint::D65,
                                                     .budget = kBudget,
                                                     .img0Precision = Precision::Low,
                                                     .precision = Precision::High,
                                                     .maxNorm = true});
        });
        (*s)->setUniform2f("uInvTextureDimensions", CVector2<float>(1.0f / kSize, 1.0f / kSize));
        probe("artistic control", *s, {picture, shifted});
    }
    // Colour correction after tone mapping: the pairs include black tone-mapped colours of
    // saturated originals, saturated tone-mapped colours of black or white originals, and equal
    // colours.
    for (bool exponent : {false, true}) {
        shaders::ProgramTexts texts;
        texts.vertex = shaders::defaultVertexShaderSource(kHighp);
        texts.fragment =
            "precision highp float;\nuniform highp sampler2D img0;\nuniform highp sampler2D img1;\n";
        // The declaration, the correction source and the later setUniform1f call all depend on the
        // same flag, so the uniform is set only in the form that declares it.
        if (exponent) texts.fragment += "uniform float uPouliSaturationExponent;\n";
        texts.fragment += "varying vec2 vTexture0;\n";
        // The tone curves go in front of the correction source, and main comes last, because GLSL
        // needs a function to be declared before the place that calls it.
        texts.fragment += "\n" + shaders::nonlinearToLinearToneCurveVec3Source(false, true);
        texts.fragment += "\n" + shaders::linearToNonlinearToneCurveVec3Source();
        texts.fragment += "\n" + shaders::colorCorrectionMethodPouliSource(exponent);
        texts.fragment +=
            "\nvoid main()\n{\n"
            "    vec3 original = texture2D(img0, vTexture0).rgb;\n"
            "    vec3 mapped = texture2D(img1, vTexture0).rgb;\n"
            "    gl_FragColor = vec4(colorCorrectionMethodPouli(original, mapped), 1.0);\n"
            "}\n";
        ProgramSlot* s = runner.slot();
        shaders::builder::buildInSlot(s, texts, {0, 1});
        ASSERT_TRUE(ProgramRunner::linked(*s)) << ProgramRunner::describe(*s, texts);
        for (float e : {1.0f, 0.4f, 1.6f}) {
            if (exponent) (*s)->setUniform1f("uPouliSaturationExponent", e);
            probe("Pouli", *s, {picture, shifted});
            // Sampling one picture twice gives black on black, white on white and each saturated
            // colour on itself. The pair of picture and shifted never produces these.
            probe("Pouli, same colour", *s, {picture, picture});
        }
    }
}

TEST_F(NaNProbeGLTest, DistanceFieldAndSquiggleProgramsStayFinite) {
    for (int test = 0; test < 3; ++test) {
        ProgramSlot* seed = build(
            [&](ProgramSlot* s) { shaders::buildJumpFloodSeedProgram(s, test, shaders::Precision::High); });
        (*seed)->setUniform2f("uTextureDimensions", CVector2<float>(kSize, kSize));
        probe("seed", *seed, {picture});
        ProgramSlot* distance = build([&](ProgramSlot* s) {
            shaders::buildSeedDistanceProgram(s, test, 16.0f, shaders::Precision::High);
        });
        probe("seed distance", *distance, {picture, shifted});
    }
    ProgramSlot* step = build(
        [&](ProgramSlot* s) { shaders::buildJumpFloodStepProgram(s, shaders::Precision::High, 16.0f); });
    probe("jump-flood step", *step, {picture});

    // Line programs: first values, then equal vary edges with exponent 0 and equal band edges.
    auto stress = [&](const std::string& what, IShaderProgram* program, int vary, int kind) {
        probe(what + ", first values", program, {picture, shifted, shifted});
        // The cast is unchecked. It holds because stress is called only with the line, squiggle
        // and eigen squiggle programs, which are handled through this one type.
        static_cast<shaders::DistanceFieldLineProgram*>(program)->wave.set(probeWave(kind));
        program->setUniform2f("uInvTextureDimensions", CVector2<float>(1.0f / kSize, 1.0f / kSize));
        // 0.125 is the reciprocal of the 8.0f given to distanceFieldEdges in the next call; change
        // the two together.
        program->setUniform1f("uInvMaximumAbsoluteDistance", 0.125f);
        program->setUniform2f("uEdges", shaders::distanceFieldEdges(varyOf(vary), 8.0f, 0.0f, 0.0f));
        if (vary) {
            // With both edges at 0.5, a smoothstep would compute (x - 0.5) / 0, which GLSL leaves
            // undefined. Exponent 0 adds the zero power on top of that.
            program->setUniform2f("uVaryEdges", CVector2<float>(0.5f, 0.5f));
            program->setUniform1f("uExponent", 0.0f);
        }
        probe(what + ", degenerate edges", program, {picture, shifted, shifted});
    };
    for (int vary = 0; vary < 4; ++vary) {
        ProgramSlot* line = build([&](ProgramSlot* s) {
            shaders::buildDistanceFieldLineProgram(s, varyOf(vary), true, {3}, shaders::Precision::High);
        });
        stress("df line", *line, vary, 0);
        for (int kind = 0; kind <= 6; ++kind) {
            // Vary type 2 runs through all seven waves and the other three use wave 0 alone. That
            // makes 7 + 3 = 10 pairs, each built as a squiggle and as an eigen squiggle.
            if (vary != 2 && kind != 0) continue;  // every wave kind with the most degenerate vary type
            ProgramSlot* squiggle = build([&](ProgramSlot* s) {
                shaders::buildDistanceFieldSquiggleProgram(s, varyOf(vary), true, {3}, waveOf(kind), kBudget,
                                                           shaders::Precision::High);
            });
            stress("df squiggle", *squiggle, vary, kind);
            ProgramSlot* eigen = build([&](ProgramSlot* s) {
                shaders::buildDistanceFieldEigenSquiggleProgram(s, {.varyType = varyOf(vary),
                                                                    .antialias = true,
                                                                    .channels = {3},
                                                                    .minor = kind % 2 != 0,
                                                                    .waveKind = waveOf(kind),
                                                                    .budget = kBudget,
                                                                    .precision = Precision::High});
            });
            stress("df eigen squiggle", *eigen, vary, kind);
        }
    }
    for (int kind = 0; kind <= 6; ++kind) {
        const bool mask = kind % 2 == 1;
        {
            ProgramSlot* s = build([&](ProgramSlot* s) {
                shaders::buildSquiggleProgram(s, {.channels = {0, 1, 2, 3},
                                                  .kind = waveOf(kind),
                                                  .useMask = mask,
                                                  .budget = kBudget,
                                                  .img0Precision = Precision::Low,
                                                  .precision = Precision::High});
            });
            // The fourth input is bound for every kind, though only the odd kinds use a mask; the
            // nullptr holds the third place. As in stress, the initial uniform values are drawn
            // before any are set.
            probe("squiggle, first values", *s, {picture, shifted, nullptr, shifted});
            static_cast<shaders::SquiggleProgram*>(*s)->wave.set(probeWave(kind));
            (*s)->setUniform2f("uInvTextureDimensions", CVector2<float>(1.0f / kSize, 1.0f / kSize));
            probe("squiggle", *s, {picture, shifted, nullptr, shifted});
        }
    }
    for (bool remap : {false, true})
        for (bool threshold : {false, true}) {
            ProgramSlot* s = build([&](ProgramSlot* s) {
                shaders::buildNoiseMaskProgram(s, remap, threshold, shaders::Precision::High);
            });
            probe("noise mask", *s, {});
        }
    // The bulge at the centre fragment with exponent 0 (pow(0, 0) unguarded) and 1.
    for (bool centre : {false, true}) {
        ProgramSlot* s = build(
            [&](ProgramSlot* s) { shaders::buildFeatureBulgeProgram(s, centre, shaders::Precision::High); });
        for (float exponent : {0.0f, 1.0f, 2.5f}) {
            (*s)->setUniform1f("uBulgeExponent", exponent);
            probe("bulge", *s, {picture, shifted});
        }
    }
    // With every program built, this test makes 79 probes: 7 for seeds, distances and the step, 48
    // in stress, 14 for squiggles, 4 for noise masks and 6 for the bulge. The bound notices if a
    // loop loses a large part of its cases.
    EXPECT_GT(probed, 60);
}

}  // namespace

// The plain (not sign-preserving) tone curves on inputs far below 0, where the power's base
// would be negative: both forms of each curve stay finite, and the decoding curve stays the
// linear segment there.
TEST_F(NaNProbeGLTest, PlainToneCurvesStayFiniteBelowZero) {
    for (bool gamma22 : {false, true}) {
        shaders::ProgramTexts texts;
        texts.vertex = shaders::defaultVertexShaderSource(kHighp);
        texts.fragment = "precision highp float;\nuniform highp sampler2D img0;\nvarying vec2 vTexture0;\n";
        // The second argument, false, selects the form that does not preserve the sign. The
        // decoding curve is taken in its vec3 form and the encoding curve in its float form, so
        // one draw covers both: rgb holds the first and alpha the second.
        texts.fragment += "\n" + shaders::nonlinearToLinearToneCurveVec3Source(gamma22, false);
        texts.fragment += "\n" + shaders::linearToNonlinearToneCurveFloatSource(gamma22);
        // Inputs from -2 to -1 (the fixture's 0 and 1 shifted).
        texts.fragment +=
            "\nvoid main()\n{\n"
            "    vec3 c = texture2D(img0, vTexture0).rgb - 2.0;\n"
            "    gl_FragColor = vec4(nonlinearToLinearToneCurve(c), linearToNonlinearToneCurve(c.r));\n"
            "}\n";
        ProgramSlot* s = runner.slot();
        shaders::builder::buildInSlot(s, texts, {0});
        ASSERT_TRUE(ProgramRunner::linked(*s)) << ProgramRunner::describe(*s, texts);
        probe(gamma22 ? "gamma 2.2 curves" : "sRGB curves", *s, {picture});
        if (!gamma22) {
            // probe does not hand back its pixels, so the program is drawn once more to look at
            // the values. This is done for sRGB only, as the expected numbers belong to its linear
            // segment.
            const std::vector<float> out =
                runner.drawFloat(*s, {picture}, runner.floatTexture(kSize, kSize, fixture(5)), false);
            ASSERT_FALSE(out.empty());
            // The first fixture pixel is black: -2 decodes on the linear segment, -2 / 12.92.
            EXPECT_NEAR(out[0], -2.0f * 0.0773994f, 1e-5f);
            // Encoding multiplies by 12.92 on its linear segment, where decoding divides by it: -2
            // becomes -25.84. The tolerance is wider than for the decoded value because the result
            // is over a hundred times larger.
            EXPECT_NEAR(out[3], -2.0f * 12.92f, 1e-3f);
        }
    }
}
