// The colour work of a layer on Mesa: the tone lookup textures' contents, the real programs the
// rebuild makes for every colour, quantisation and distance-field option set, and mode-0 frames
// with Color sub-layers on (analysis read-back at most once per change, no GL error).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ColorPasses.h"
#include "engine/FrameProfile.h"
#include "engine/passes/ColorChange.h"
#include "engine/passes/DistanceFieldLines.h"
#include "engine/passes/ToneAnalyses.h"
#include "shaders/DistanceFieldLines.h"
#include "shaders/JumpFlood.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"
#include "tests/support/RecordingProgram.h"

using engine::MoxelGraphicsController;

namespace engine_test {
namespace {

using ColorPasses = EngineFixture;

// Lets the tests name a sub-layer kind by number in loops. The cast checks no range, so the caller
// must pass a number that SubLayerKind has.
ProgramLabel entry(int kind, int layer, int subLayer) {
    return subLayerEntry(static_cast<SubLayerKind>(kind), layer, subLayer);
}

// ---- Tone lookup textures ----

const std::uint8_t* texel(const std::vector<std::uint8_t>& texels, int x) {
    // Four bytes per texel, so texel 100 starts at byte 400. The pointer refers into the vector
    // and is valid while the vector lives unchanged; x must be below the texel count.
    return &texels[static_cast<std::size_t>(x) * 4];
}

TEST(ToneLookup, OneLevelFillsEveryTexelWithIt) {
    shaders::ToneQuantizationTable table;
    table.levels.fill(128);
    // A table that maps every input to 128 has one distinct level, so the list of levels has one
    // entry, stored as a fraction: 128 / 255 is about 0.502.
    const engine::ToneLookupData data = engine::toneLookupData(table);
    ASSERT_EQ(data.levels.size(), 1u);
    EXPECT_NEAR(data.levels[0], 128.0f / 255.0f, 1e-6f);
    for (int x = 0; x < 256; ++x) {
        // With no other level above or below, the neighbour channels fall back to the level
        // itself, so all four hold 128.
        for (int c = 0; c < 4; ++c) EXPECT_EQ(texel(data.tone, x)[c], 128) << x;
        EXPECT_EQ(texel(data.shade, x)[0], 0) << x;
        for (int c = 1; c < 4; ++c) EXPECT_EQ(texel(data.shade, x)[c], 128) << x;
    }
}

TEST(ToneLookup, ThreeLevelsGiveNeighbourLevelsAndSmoothCurves) {
    shaders::ToneQuantizationTable table;
    // Inputs 0 to 84 map to 0, 85 to 169 to 128, and 170 to 255 to 255, giving three distinct
    // levels with known edges.
    for (int x = 0; x < 256; ++x)
        table.levels[static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(x < 85 ? 0 : (x < 170 ? 128 : 255));
    const engine::ToneLookupData data = engine::toneLookupData(table);
    ASSERT_EQ(data.levels.size(), 3u);
    // Input 100 lies in the middle band. Red holds its own level 128, green the next level above,
    // 255, and blue the next below, 0.
    const std::uint8_t* t = texel(data.tone, 100);
    EXPECT_EQ(t[0], 128);
    EXPECT_EQ(t[1], 255);
    EXPECT_EQ(t[2], 0);
    EXPECT_EQ(t[3], 0);
    EXPECT_EQ(texel(data.tone, 0)[0], 0);
    EXPECT_EQ(texel(data.tone, 255)[0], 255);
    EXPECT_EQ(texel(data.tone, 255)[1], 255);  // no level above the last: itself
    // The shade texture is indexed by gray value, so its curves break at 128, the middle level
    // itself, and not at 85 or 170, where the table steps.
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t* s = texel(data.shade, x);
        // Green climbs linearly from 128 at x = 0 to 255 at x = 128 and stays there. At x = 64 it
        // is 128 + 63.5 = 191.5, and the added 0.5 before floor rounds that to 192, as the texture
        // must.
        const int green = x <= 128 ? static_cast<int>(std::floor(
                                         128.0f + 127.0f * (1.0f / 128.0f) * static_cast<float>(x) + 0.5f))
                                   : 255;
        EXPECT_EQ(s[0], 0) << x;
        EXPECT_EQ(s[1], green) << x;
        // Blue steps from 0 to 128 just after x = 128, so 128 itself still belongs to the lower
        // part.
        EXPECT_EQ(s[2], x <= 128 ? 0 : 128) << x;
        EXPECT_EQ(s[3], 0) << x;
    }
}

// ---- Programs ----

// The entries of the colour work that must hold linked programs after a rebuild.
std::vector<ProgramLabel> colourEntries(const MoxelGraphicsController& e) {
    using E = ProgramEntry;
    // These entries belong to no layer and are expected whatever the options are. The loop below
    // adds the ones that depend on which sub-layers are on.
    std::vector<ProgramLabel> entries = {E::ArtisticControl,
                                         E::XDoGSaturation,
                                         E::ToneQuantization0,
                                         E::ToneQuantization1,
                                         E::ToneQuantization2,
                                         E::ToneQuantization3,
                                         E::ShadedToneQuantization1,
                                         E::ShadedToneQuantization2,
                                         E::ShadedToneQuantization3,
                                         E::HueQuantization,
                                         E::HueQuantizationWithMap,
                                         E::HueMap,
                                         E::ThresholdIntoRed,
                                         E::Threshold,
                                         E::ThresholdOfLastIntoRed,
                                         E::JumpFloodSeedLines,
                                         E::JumpFloodSeedColor,
                                         E::JumpFloodStep,
                                         E::FeatureBulge,
                                         E::NoiseMask,
                                         E::NoiseMaskThreshold,
                                         E::Squiggle,
                                         E::SquiggleWithFeatureMask,
                                         E::SquiggleFeatureMask};
    for (int l = 0; l < MoxelGraphicsController::kLayerCount; ++l) {
        // An inactive layer gets no programs, so asking for its entries would fail the test for a
        // correct rebuild.
        if (!e.isLayerActive(l)) continue;
        const Layer& layer = parametersOf(e).layers[l];
        // The order Color, Edge, Mask is the sub-layer index that entry() takes, 0 to 2, so it
        // must not be changed.
        const bool on[3] = {layer.color.on, layer.edge.on, layer.mask.on};
        for (int s = 0; s < 3; ++s)
            if (on[s])
                for (int kind : {17, 18}) entries.push_back(entry(kind, l, s));
        // Being on is not enough here: a Color sub-layer whose colour-change settings alter
        // nothing has no such program to look for.
        if (MoxelGraphicsController::isColorChangeActive(layer.color)) entries.push_back(colorChangeEntry(l));
    }
    return entries;
}

TEST_F(ColorPasses, TheRebuildMakesRealColourProgramsForEveryOptionSet) {
    // A named change to a fresh engine's settings. The changes are stored now and run later, after
    // the loops that make them have ended, so the lambdas capture their loop variables by value.
    struct OptionSet {
        std::string name;
        std::function<void(MoxelGraphicsController&)> apply;
    };
    std::vector<OptionSet> sets;
    // Each colour-change method on saturation and value, and every hue method (2 and 3 fall back
    // to translate).
    for (int method = 0; method < 4; ++method) {
        sets.push_back({"colour method " + std::to_string(method), [method](MoxelGraphicsController& e) {
                            Layer& l = parametersOf(e).layers[1];
                            l.color.on = true;
                            l.color.hueChangeMethod = method;
                            l.color.saturationChangeMethod = method;
                            // Value runs through the methods in the opposite order, 3 down to 0,
                            // so saturation and value use different methods in each set and a
                            // mix-up of the two is easier to see.
                            l.color.valueChangeMethod = 3 - method;
                            l.color.translateHue = 0.2f;
                            l.color.translateSaturation = 0.1f;
                            l.color.exponentialSaturation = 0.5f;
                            l.color.inverseExponentialValue = 2.0f;
                        }});
    }
    // Every distance-field squiggle type on Color, Edge and Mask, with vary types and waves.
    for (int type = 0; type < 4; ++type) {
        // Four types with two waves make eight sets. With the four colour methods before and the
        // four hue-map sets after, the test runs sixteen.
        for (int wave : {0, 5}) {
            sets.push_back({"squiggle type " + std::to_string(type) + " wave " + std::to_string(wave),
                            [type, wave](MoxelGraphicsController& e) {
                                parametersOf(e).params.globalSquiggleBasedOn = wave;
                                Layer& l = parametersOf(e).layers[2];
                                l.color.on = l.edge.on = l.mask.on = true;
                                l.color.dfSquiggleType = type;
                                l.edge.dfSquiggleType = type;
                                l.mask.dfSquiggleType = type;
                                // Edge and Mask take opposite vary types, for example 1 and 2 when
                                // type is 1, so each type is built on both sub-layers over the
                                // loop.
                                l.edge.dfVaryType = type;  // 0 to 3
                                l.mask.dfVaryType = 3 - type;
                                // The distance grows with the type: 1, 6, 11 and 16 pixels.
                                l.color.dfMaximumAbsoluteDistance = 1.0f + 5.0f * static_cast<float>(type);
                            }});
        }
    }
    for (bool normalise : {false, true}) {
        for (int map : {0, 1}) {
            sets.push_back({"hue map " + std::to_string(map) + (normalise ? " normalised" : ""),
                            [normalise, map](MoxelGraphicsController& e) {
                                parametersOf(e).params.hueQuantNormalizeOn = normalise;
                                parametersOf(e).params.hueQuantMapType = map;
                                parametersOf(e).params.squiggleOriginalInvertFeaturesOn = normalise;
                            }});
        }
    }
    for (const OptionSet& set : sets) {
        SCOPED_TRACE(set.name);
        // A new engine for each set, since programs and settings left from the previous one could
        // satisfy the checks below in place of the rebuild.
        freshEngine();
        set.apply(*engine);
        engine->prepareAllPrograms();
        for (const ProgramLabel& e : colourEntries(*engine)) {
            HM::Graphics::IShaderProgram* program = programsOf(*engine).programCache.program(e);
            // Stops at a missing program, because the next check reads its link state and its log.
            ASSERT_NE(program, nullptr) << engine::profile::entryName(e);
            EXPECT_TRUE(linked(program)) << engine::profile::entryName(e) << ": " << program->infoLog();
        }
    }
}

TEST_F(ColorPasses, AnExponentialHueMethodStillGetsAColourChangeProgram) {
    Layer& l = parametersOf(*engine).layers[0];
    l.color.on = true;
    // Hue has no exponential form, so the rebuild must report this method and go on with
    // translation. Saturation takes method 1, whose value comes from literalSaturation.
    l.color.hueChangeMethod = 2;
    l.color.saturationChangeMethod = 1;
    l.color.literalSaturation = 0.3f;
    // The capture has to start before the rebuild, which prints the message, and reading it back
    // also ends the capture.
    testing::internal::CaptureStdout();
    engine->prepareAllPrograms();
    const std::string out = testing::internal::GetCapturedStdout();
    // Searches within the output instead of comparing all of it, so other lines printed during the
    // rebuild do no harm.
    EXPECT_NE(out.find("Hue change method error: change method cannot be exponential or inverse exponential; "
                       "changing method to translate.\n"),
              std::string::npos);
    EXPECT_TRUE(linked(programsOf(*engine).programCache.program(colorChangeEntry(0))));
    // Hue was left untranslated, so x is 0, and y is the literal saturation 0.3. This shows that
    // the values follow the same fallback as the program.
    const CVector3 values = engine::passes::colorChangeValues(l.color);
    EXPECT_FLOAT_EQ(values.x, 0.0f);
    EXPECT_FLOAT_EQ(values.y, 0.3f);
}

// ---- Frames ----

class ColorFrame : public EngineFixture {
protected:
    static constexpr int kWidth = 24;
    static constexpr int kHeight = 16;

    // Black, white, saturated colours and a gray ramp.
    bool setPicture() {
        // Columns 0 to 3 are black, 4 to 7 white, 8 to 15 diagonal stripes of pure red, green and
        // blue, and 16 to 23 a gray ramp. The first two groups do not vary with y, which the
        // brightness check of the frame test relies on.
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t r, g, b;
                if (x < 4) {
                    r = g = b = 0;
                } else if (x < 8) {
                    r = g = b = 255;
                } else if (x < 16) {
                    // Adding y shifts the colours by one pixel per row. At (8, 0) k is 2 and the
                    // pixel is blue; at (8, 1) it is 0 and red.
                    const int k = (x + y) % 3;
                    r = k == 0 ? 255 : 0;
                    g = k == 1 ? 255 : 0;
                    b = k == 2 ? 255 : 0;
                } else {
                    // The ramp runs down the picture from 0 to 16 * 15 = 240, so it fits in a
                    // byte.
                    r = g = b = static_cast<std::uint8_t>(16 * y);
                }
                pixels.insert(pixels.end(), {r, g, b, 255});
            }
        }
        return engine->setInputPixels(
            InputFrame::whole(MediaTime{0, 60, true}, kWidth, kHeight, 2, pixels.data()));
    }

    // A disc with a gradient in front of stripes: smooth and flat regions, where the flow field's
    // hole filling shows.
    bool setDisc() {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The squared radius of 40 is about 6.3 pixels around (12, 8), so the disc spans
                // columns 6 to 18 and stays inside the picture.
                const bool inside = (x - 12) * (x - 12) + (y - 8) * (y - 8) < 40;
                // Inside, the value falls from 230 - 42 = 188 at column 6 to 230 - 126 = 104 at
                // column 18. Outside, stripes three pixels wide alternate between 20 and 170. Both
                // stay within a byte.
                const auto v = static_cast<std::uint8_t>(inside ? 230 - 7 * x : 20 + 150 * ((x / 3) % 2));
                pixels.insert(pixels.end(),
                              {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(8 * x), 255});
            }
        }
        return engine->setInputPixels(
            InputFrame::whole(MediaTime{0, 60, true}, kWidth, kHeight, 2, pixels.data()));
    }

    std::optional<RenderedImage> frame() {
        // Marked by hand, so that repeated calls with no other change still ask for a new drawing.
        // The call-count tests depend on this.
        modesOf(*engine).frameDirty = true;
        return engine->drawCurrentImageToImage();
    }

    // A frame of the picture with the first layer's Color sub-layer on and no shock chain, so that
    // its distance-field programs are built.
    bool drawColorLayerWithoutShock() {
        engine->setStyleMode(StyleMode::Layers);
        parametersOf(*engine).layers[0].color.on = true;
        // Type 2 runs no shock chain. The tests that count passes or fetch the distance-field
        // programs rely on this frame having built them.
        parametersOf(*engine).layers[0].color.shockType = 2;
        // The frame is drawn only once the picture is accepted; either failure gives false, which
        // callers must assert on.
        return setPicture() && frame().has_value();
    }
};

TEST_F(ColorFrame, ModeZeroWithColourLayersDrawsWithoutAnError) {
    struct Case {
        std::string name;
        std::function<void(MoxelGraphicsController&)> apply;
    };
    std::vector<Case> cases;
    // Each quantisation type with a squiggle type and a hue map type.
    for (int type = 0; type < 4; ++type) {
        // The remainder pairs types 0 to 3 with hue maps 0, 1, 2 and 0, covering each map without
        // running every combination.
        const int map = type % 3;
        cases.push_back({"quant type " + std::to_string(type) + ", hue map " + std::to_string(map),
                         [type, map](MoxelGraphicsController& e) {
                             parametersOf(e).layers[0].color.grayscaleQuantType = type;
                             parametersOf(e).layers[0].color.dfSquiggleType = type;
                             parametersOf(e).params.hueQuantMapType = map;
                         }});
    }
    cases.push_back(
        {"no tone quantisation, input hue map, colour change, saved colour", [](MoxelGraphicsController& e) {
             // With gray quantisation off, a stale tone table is allowed, which is why the check
             // after the frame tests both conditions together.
             parametersOf(e).params.grayscaleQuantOn = false;
             parametersOf(e).params.hueQuantMapType = 1;
             parametersOf(e).layers[0].color.translateHue = 0.3f;
             parametersOf(e).layers[0].color.saveOn = true;
             parametersOf(e).layers[1].mask.on = true;
             parametersOf(e).layers[1].mask.useColorSaveOn = true;
             parametersOf(e).layers[1].color.grayscaleQuantType = 2;
         }});
    // These two override the plain base picture and so skip the brightness comparison at the end.
    for (int shock : {0, 1})
        cases.push_back({shock == 1 ? "GPU4 shock" : "Baseline shock", [shock](MoxelGraphicsController& e) {
                             parametersOf(e).layers[0].color.shockType = shock;
                             parametersOf(e).layers[0].color.dfSquiggleType = 3;
                         }});
    cases.push_back({"smoothing along the flow, two seed levels", [](MoxelGraphicsController& e) {
                         parametersOf(e).params.grayscaleQuantNumLevels = 3;
                         parametersOf(e).layers[0].color.dfSmoothingFlowFieldOn = true;
                         parametersOf(e).layers[0].color.dfSquiggleType = 1;
                     }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshEngine();
        engine->setStyleMode(StyleMode::Layers);
        parametersOf(*engine).layers[0].color.on = true;
        parametersOf(*engine).layers[0].edge.on = false;
        // Set before the case is applied, so that a case can still choose its own shock type.
        parametersOf(*engine).layers[0].color.shockType =
            2;  // the plain base picture unless a case says otherwise
        c.apply(*engine);
        ASSERT_TRUE(setPicture());
        // OpenGL keeps errors until they are read and may hold more than one. Draining them all
        // first means that an error found after the frame was raised by the frame.
        while (gl::GetError() != 0) {
        }
        const std::optional<RenderedImage> image = frame();
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(gl::GetError(), 0u);
        EXPECT_FALSE(derivedOf(*engine).toneTableDirty && parametersOf(*engine).params.grayscaleQuantOn);
        // A division by zero in the analysis would show up here as an infinite or NaN level.
        for (float level : derivedOf(*engine).toneQuantizationLevels) EXPECT_TRUE(std::isfinite(level));
        // The picture is drawn: the white stripe stays light, the black one dark.
        const std::uint8_t* white = image->pixels.data() + 5 * 4;
        // Pixels 5 and 1 of the first row lie in the white and the black stripe. Both stripes fill
        // whole columns, so the check holds whichever way up the rows are stored.
        const std::uint8_t* black = image->pixels.data() + 1 * 4;
        // A shock chain reworks the base picture, so the brightness of single pixels is compared
        // just for the cases without one.
        if (parametersOf(*engine).layers[0].color.shockType == 2) {
            EXPECT_GT(white[1], black[1] + 100) << int(white[1]) << " " << int(black[1]);
        }
    }
}

TEST_F(ColorFrame, TheAnalysisReadsBackOnlyOnAFrameWithAStaleTable) {
    engine->setStyleMode(StyleMode::Layers);
    parametersOf(*engine).layers[0].color.on = true;
    parametersOf(*engine).layers[0].edge.on = false;
    // This map type takes its hues from the picture, so the first frame has to make both the tone
    // table and the hue clusters.
    parametersOf(*engine).params.hueQuantMapType = 1;
    ASSERT_TRUE(setPicture());
    ASSERT_TRUE(frame().has_value());
    EXPECT_FALSE(derivedOf(*engine).toneTableDirty);
    EXPECT_FALSE(derivedOf(*engine).hueClustersDirty);
    EXPECT_FALSE(derivedOf(*engine).toneQuantizationLevels.empty());

    // A frame with both tables fresh reads back only the rendered image.
    gl::resetCallCounts();
    ASSERT_TRUE(frame().has_value());
    // Reading the image out costs read-backs of its own. Their number is measured here and the
    // later frames are compared with it, so the test does not depend on how many there are.
    const auto imageOnly = gl::callCount(gl::Fn::ReadPixels);

    // "User Defined" hue map with stale hue clusters: still no analysis read-back.
    parametersOf(*engine).params.hueQuantMapType = 2;
    // The clusters are stale, but a user-defined map does not use them. The flag must therefore
    // stay set after the frame, so that a later switch back to the input's hues still finds work
    // to do.
    derivedOf(*engine).hueClustersDirty = true;
    gl::resetCallCounts();
    ASSERT_TRUE(frame().has_value());
    EXPECT_EQ(gl::callCount(gl::Fn::ReadPixels), imageOnly);
    EXPECT_TRUE(derivedOf(*engine).hueClustersDirty);

    // A stale tone table: one more read-back, then none again.
    derivedOf(*engine).toneTableDirty = true;
    gl::resetCallCounts();
    ASSERT_TRUE(frame().has_value());
    // Exactly one more than the baseline: the tone table is made again, and the clusters, still
    // stale, add nothing.
    EXPECT_EQ(gl::callCount(gl::Fn::ReadPixels), imageOnly + 1);
    EXPECT_FALSE(derivedOf(*engine).toneTableDirty);
}

// The analyses read the base picture, which follows the flow-field settings through the shock chain:
// after such a setting changes, the next frame makes them again and draws what an engine given the
// setting before its first frame draws, whatever the earlier frames drew.
TEST_F(ColorFrame, TheAnalysesFollowAChangedFlowSetting) {
    struct Case {
        const char* name;
        std::function<void(MoxelGraphicsController&)> apply;
    };
    // Each case leaves a different analysis in use, and the comparison below covers the pixels,
    // the tone levels and the three-tone levels in all of them.
    const Case cases[] = {
        {"tone table", [](MoxelGraphicsController&) {}},
        {"hue clusters",
         [](MoxelGraphicsController& e) {
             // Gray quantisation goes off so that a difference in the picture can reach it through
             // the hue clusters and not through the tone table.
             parametersOf(e).params.grayscaleQuantOn = false;
             parametersOf(e).params.hueQuantMapType = 1;
         }},
        {"automatic three-tone levels",
         [](MoxelGraphicsController& e) {
             parametersOf(e).layers[0].color.on = false;
             parametersOf(e).layers[0].edge.on = true;
             parametersOf(e).layers[0].edge.threeToneOn = true;
             parametersOf(e).params.threeToneType = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the frame drew and the analyses it used.
        using Drawn = std::tuple<std::vector<std::uint8_t>, std::vector<float>, std::array<float, 3>>;
        // The frame is drawn first and the analyses are read afterwards, since drawing is what
        // brings them up to date.
        auto drawn = [&] {
            const std::optional<RenderedImage> image = frame();
            // A lambda that returns a value cannot use ASSERT, which needs a void return. A failed
            // frame gives empty pixels instead, and the ASSERT on the direct drawing stops the
            // test there.
            EXPECT_TRUE(image.has_value());
            return Drawn{image.value_or(RenderedImage{}).pixels, derivedOf(*engine).toneQuantizationLevels,
                         derivedOf(*engine).threeToneLevels};
        };
        // Builds a new engine with the case's options and the given step count in place before its
        // first frame, so no earlier drawing can influence it.
        auto start = [&](int jacobiSteps) {
            freshEngine();
            engine->setStyleMode(StyleMode::Layers);
            parametersOf(*engine).layers[0].color.on = true;
            parametersOf(*engine).layers[0].edge.on = false;
            c.apply(*engine);
            parametersOf(*engine).params.stJacobiSteps = jacobiSteps;
            EXPECT_TRUE(setDisc());
        };
        // Three drawings are compared: direct has 6 steps from the start, before has 1 step, and
        // after is the same engine as before once it is switched to 6.
        start(6);
        const Drawn direct = drawn();
        start(1);
        const Drawn before = drawn();
        parametersOf(*engine).params.stJacobiSteps = 6;
        // The changed value is also announced by name. This is the route under test, by which the
        // analyses made with 1 step become stale.
        engine->setAdjustment("ST Jacobi Steps", true, 6.0f);
        const Drawn after = drawn();
        ASSERT_FALSE(std::get<0>(direct).empty());
        // Guards the comparisons below: if 1 and 6 steps drew the same picture, stale analyses
        // would go unnoticed.
        EXPECT_NE(std::get<0>(before), std::get<0>(direct));  // the setting shows in the picture
        // Byte for byte, with no tolerance, because both engines do the same work with the same
        // settings.
        EXPECT_EQ(std::get<0>(after), std::get<0>(direct));
        EXPECT_EQ(std::get<1>(after), std::get<1>(direct));
        EXPECT_EQ(std::get<2>(after), std::get<2>(direct));
    }
}

// The distance-field stage draws seeds, jump-flooding steps, distances, smoothing and the line per
// seed level, and nothing for an empty range; the work pair's sampling is restored.
TEST_F(ColorFrame, TheDistanceFieldStageDrawsOnePassChainPerSeedLevel) {
    // The frame must be drawn first: its rebuild fills the cache entries that are fetched next.
    ASSERT_TRUE(drawColorLayerWithoutShock());
    engine::passes::DistanceFieldPrograms programs;
    programs.seedEntry = ProgramEntry::JumpFloodSeedColor;
    programs.seedDistance = programsOf(*engine).programCache.programAs<shaders::JumpFloodSeedProgram>(
        subLayerEntry(SubLayerKind::SeedDistance, 0, 0));
    programs.firstSmoothing =
        programsOf(*engine).programCache.program(subLayerEntry(SubLayerKind::DistanceFieldSmoothing1, 0, 0));
    programs.secondSmoothing =
        programsOf(*engine).programCache.program(subLayerEntry(SubLayerKind::DistanceFieldSmoothing2, 0, 0));
    programs.line = programsOf(*engine).programCache.programAs<shaders::DistanceFieldLineProgram>(
        subLayerEntry(SubLayerKind::DistanceFieldLine, 0, 0));
    const engine::WorkTextureLease pair = workOf(*engine).workPairTexture(0, 0);
    // Remembered before any pass runs. The stage changes the sampling of this pair while it works,
    // and later passes that read the pair expect the old one.
    const HM::Graphics::CTextureTemplate before = pair->currentTemplate();
    struct Case {
        // Both ends are included, so 0 to 1 means two levels and 1 to 0 means none.
        int first, last;
        float distance;
        int smoothing;
        // Per seed level there are 3 draws (seed, distance, line), one per jump-flooding step and
        // two per smoothing iteration. For two levels, two steps and two iterations that is 2 * (3
        // + 2 + 4) = 18.
        unsigned draws;
    };
    // 24 x 16 and D = 4: steps 2 and 1. D = 1: no step.
    const Case cases[] = {{1, 0, 4.0f, 2, 0},
                          {0, 0, 1.0f, 0, 3},
                          {0, 0, 4.0f, 0, 5},
                          {0, 1, 4.0f, 2, 18},
                          {0, 9, 1.0f, 0, 6}};  // the last stops at the list's end
    // Just two levels, so the range 0 to 9 has to stop at index 1 and gives 2 * 3 = 6 draws at
    // distance 1.
    const std::vector<float> grays = {0.25f, 0.75f};
    for (const Case& c : cases) {
        engine::passes::DistanceFieldSettings settings;
        settings.maximumAbsoluteDistance = c.distance;
        settings.smoothingIterations = c.smoothing;
        // Counted from zero for each case, so the expected number is that of one call.
        gl::resetCallCounts();
        engine::passes::drawDistanceFieldLines(layerPassOf(*engine), grays, c.first, c.last, settings,
                                               programs, engine::kQuadMatrix, nullptr, false, nullptr, false);
        EXPECT_EQ(gl::callCount(gl::Fn::DrawArrays), c.draws) << c.first << ".." << c.last;
        EXPECT_EQ(gl::GetError(), 0u);
        // Checked after every case, including the empty range, which must leave the sampling alone
        // as well.
        EXPECT_TRUE(pair->currentTemplate() == before);
    }
}

// The line program takes the band edges as they are made: for the vary types "Width" and "Offset
// With Min" the pair is (offset, width), and a width below the offset (a 1.53 px offset with a
// 0.25 px width, as the cross-hatch variants have) must not trade places with it.
TEST_F(ColorFrame, TheLineProgramGetsTheEdgePairUnsorted) {
    ASSERT_TRUE(drawColorLayerWithoutShock());
    struct Case {
        // Decides how offset and width turn into the pair of edges. The two vary types named above
        // are the ones where the second edge can be smaller than the first.
        shaders::DistanceFieldVary varyType;
        float offset, width;
    };
    using shaders::DistanceFieldVary;
    const Case cases[] = {
        {DistanceFieldVary::Width, 1.52589f, 0.250681f},              // offset above width
        {DistanceFieldVary::OffsetWithMinimum, 1.52589f, 0.125341f},  // offset above width
        {DistanceFieldVary::Width, 0.25f, 1.5f},                      // offset below width
        {DistanceFieldVary::None, 1.5f, 0.25f},    // (offset, offset + width), ascending anyway
        {DistanceFieldVary::Offset, 1.5f, 0.25f},  // the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.varyType));
        // The slot holds the program that the builder makes, and line points to that same program,
        // so line must not be used once the slot is deleted.
        shaders::ProgramSlot slot = nullptr;
        shaders::DistanceFieldLineProgram* line =
            shaders::buildDistanceFieldLineProgram(&slot, c.varyType, true, {3}, shaders::Precision::High);
        ASSERT_NE(line, nullptr);
        // The seed-distance and smoothing programs stay unset, which works because the empty range
        // of levels never draws with them.
        engine::passes::DistanceFieldPrograms programs;
        programs.seedEntry = ProgramEntry::JumpFloodSeedColor;
        programs.line = line;
        engine::passes::DistanceFieldSettings settings;
        settings.varyType = c.varyType;
        settings.maximumAbsoluteDistance = 8.0f;
        settings.edgeOffset = c.offset;
        settings.edgeWidth = c.width;
        // An empty range of seed levels sets the uniforms and draws nothing.
        engine::passes::drawDistanceFieldLines(layerPassOf(*engine), {0.5f}, 1, 0, settings, programs,
                                               engine::kQuadMatrix, nullptr, false, nullptr, false);
        // The value is copied before the program is deleted, and the ASSERT comes after the
        // deletion, so a failed check does not leave the program behind.
        const std::optional<CVector2<float>> edges = line->edges.value();
        HM::Graphics::currentDevice()->shader()->deleteProgram(slot);
        ASSERT_TRUE(edges.has_value());
        // Compares with the shared edge formula first. The last check then works out the first
        // edge on its own, so an error in that formula cannot hide there.
        const CVector2<float> expected = shaders::distanceFieldEdges(c.varyType, 8.0f, c.offset, c.width);
        EXPECT_FLOAT_EQ(edges->x, expected.x);
        EXPECT_FLOAT_EQ(edges->y, expected.y);
        // For the first case this is 1.52589 / 8, about 0.191. If the pair were sorted, the
        // smaller edge made from the 0.250681 width would stand here instead.
        EXPECT_FLOAT_EQ(edges->x, c.offset / 8.0f);  // edge0 is the offset, always
    }
}

// The automatic three-tone levels come from the read-back picture, once, and lie in 0 to 1.
TEST_F(ColorFrame, AutomaticThreeToneLevelsAreComputedFromThePicture) {
    ASSERT_TRUE(setPicture());
    // The frame comes first because the analysis reads a texture of the engine's sized work set,
    // which has to hold the picture.
    ASSERT_TRUE(frame().has_value());
    // Raised by hand, since these settings need no automatic levels. The update is then called
    // directly, and clearing the flag is what limits it to one computation per change.
    derivedOf(*engine).threeToneLevelsDirty = true;
    engine::passes::updateAutoThreeToneLevels(layerPassOf(*engine),
                                              workOf(*engine).sized.levelInputTexture[0]);
    EXPECT_FALSE(derivedOf(*engine).threeToneLevelsDirty);
    // A NaN fails both comparisons, so this also checks that the levels are real numbers.
    for (float v : derivedOf(*engine).threeToneLevels) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    // The first two levels must come out in ascending order; equal values are allowed, as a flat
    // picture may give them.
    EXPECT_LE(derivedOf(*engine).threeToneLevels[0], derivedOf(*engine).threeToneLevels[1]);
}

}  // namespace
}  // namespace engine_test
