// The colour units' key functions, called with parameter records alone: what reaches a key and
// what must not, and that the keys they make are the keys of the programs the engine builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/ProgramKey.h"
#include "engine/passes/ColorChange.h"
#include "engine/passes/DistanceFieldLines.h"
#include "engine/passes/Quantization.h"
#include "shaders/DistanceFieldLines.h"
#include "shaders/HSVAdjustProgram.h"
#include "shaders/JumpFlood.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace engine_test {
namespace {

namespace passes = engine::passes;
using shaders::Precision;
using Form = shaders::DistanceFieldLineProgram::Form;

// ---- Colour change ----

TEST(ColorChangeKeys, MethodsReachTheKeyAndAmountsDoNot) {
    // Each row holds three method settings and the three codes they should become. Settings and
    // codes are numbered differently: setting 2 becomes code 2 for hue but code 0 for saturation.
    struct Case {
        int hue, saturation, value;
        int hueCode, saturationCode, valueCode;  // the program's codes of the changes
    };
    // Hue: literal 4, everything else translate 2 (the program has no exponential hue). Saturation
    // and value: translate 2, literal 4, exponential 0, inverse exponential 1.
    const Case cases[] = {
        {0, 0, 0, 2, 2, 2},
        {1, 1, 1, 4, 4, 4},
        {2, 2, 3, 2, 0, 1},
        {3, 3, 2, 2, 1, 0},
    };
    // The expected codes are plain integers cast to the enumeration, so the table pins its numeric
    // values and not only its names.
    const auto change = [](int code) { return static_cast<shaders::HSVChange>(code); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hue) + " " + std::to_string(c.saturation) + " " +
                     std::to_string(c.value));
        ColorSubLayer color;
        color.hueChangeMethod = c.hue;
        color.saturationChangeMethod = c.saturation;
        color.valueChangeMethod = c.value;
        // This key is the reference for the comparisons below. It is taken while the amounts still
        // have their defaults.
        const passes::ColorChangeKey key = passes::colorChangeKey(color, 8, Precision::High);
        EXPECT_EQ(key.hueMethod, change(c.hueCode));
        EXPECT_EQ(key.saturationMethod, change(c.saturationCode));
        EXPECT_EQ(key.valueMethod, change(c.valueCode));
        // Hue settings 2 and 3 get code 2, the same as setting 0, so the key alone cannot tell an
        // unsupported method from translate. This separate query has to report it.
        EXPECT_EQ(passes::colorChangeHueUnsupported(color), c.hue == 2 || c.hue == 3);
        // The amounts are uniforms: a new amount is the same program.
        ColorSubLayer moved = color;
        // Each amount is changed in at least one row whose method uses it: translate is chosen for
        // hue in the first row, literal for saturation in the second and exponential for value in
        // the last. The equal keys therefore cover amounts that are in use.
        moved.translateHue = 0.4f;
        moved.literalSaturation = 0.7f;
        moved.exponentialValue = 3.0f;
        EXPECT_EQ(passes::colorChangeKey(moved, 8, Precision::High), key);
        // Precision does belong to the key. This also shows that the comparison can tell two keys
        // apart, so the equality above means something.
        EXPECT_NE(passes::colorChangeKey(color, 8, Precision::Medium), key);
    }
}

// ---- The keys of the engine's programs ----

// The key a rebuild gives the program `builder` writes from `args` for `label`.
template <class R, class... Args>
std::uint64_t keyOf(const ProgramLabel& label, R (*builder)(shaders::ProgramSlot*, Args...),
                    std::type_identity_t<Args>... args) {
    // The argument types are deduced from the builder alone, because type_identity_t keeps the
    // passed values out of deduction. Values are converted to the builder's own parameter types
    // before they are hashed, and a caller may pass a braced list. The builder's leading slot
    // pointer is not part of the key. The arguments must follow the order of the builder's
    // parameters.
    return engine::ProgramKey::of(label, engine::builderTag(builder), args...).hash();
}

// ---- Quantisation ----

TEST(QuantizationKeys, NormalisingReachesOnlyTheProgramsWithAHueMap) {
    // The flag is set on both records instead of trusting its default, and it is the only
    // difference between them.
    EngineParameters plain;
    plain.hueQuantNormalizeOn = false;
    EngineParameters normalised = plain;
    normalised.hueQuantNormalizeOn = true;
    // The label and builder stay the same even when a hue map is asked for, so a difference
    // between two hashes can come only from the options record.
    const auto hue = [](const EngineParameters& params, bool hueMap) {
        return keyOf(ProgramEntry::HueQuantization, &shaders::buildHueQuantizationProgram,
                     passes::hueQuantizationKey(params, hueMap, 8, Precision::High));
    };
    // Without a hue map the flag must leave the key alone, or switching it would ask for another
    // program where the same one serves.
    EXPECT_EQ(hue(plain, false), hue(normalised, false));
    EXPECT_NE(hue(plain, true), hue(normalised, true));
    EXPECT_NE(passes::hueMapKey(plain, 8, Precision::High),
              passes::hueMapKey(normalised, 8, Precision::High));
    // The three thresholds are three programs; the seeds drawn again read the target's red.
    const passes::ThresholdKey intoRed =
        passes::thresholdKey(passes::ThresholdForm::IntoRed, 8, Precision::High);
    const passes::ThresholdKey plainForm =
        passes::thresholdKey(passes::ThresholdForm::Plain, 8, Precision::High);
    const passes::ThresholdKey again =
        passes::thresholdKey(passes::ThresholdForm::OfLastIntoRed, 8, Precision::High);
    EXPECT_NE(intoRed, plainForm);
    EXPECT_NE(intoRed, again);
    EXPECT_TRUE(again.readByFetch);
    EXPECT_EQ(again.inputChannels, std::vector<int>{1});
    // The plain and shaded tone quantisations of one type are different programs.
    EXPECT_NE(passes::toneQuantizationKey(2, 8, Precision::High),
              passes::shadedToneQuantizationKey(2, 8, Precision::High));
}

// ---- Distance-field lines ----

TEST(DistanceFieldKeys, TheSquiggleTypeChoosesTheFormAndOnlySquigglesFollowTheWave) {
    // Types 2 and 3 share a form and are told apart only by the minor flag, so the form by itself
    // does not identify the squiggle type.
    struct Case {
        int squiggleType;
        Form form;
        bool minor;
    };
    const Case cases[] = {{0, Form::Plain, false},
                          {1, Form::Squiggle, false},
                          {2, Form::EigenSquiggle, false},
                          {3, Form::EigenSquiggle, true}};
    // The two records differ in the wave setting alone, 0 against 5.
    EngineParameters params;
    params.globalSquiggleBasedOn = 0;
    EngineParameters otherWave = params;
    otherWave.globalSquiggleBasedOn = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.squiggleType);
        LineSubLayer line;
        line.dfSquiggleType = c.squiggleType;
        line.dfVaryType = 2;
        const passes::DistanceFieldSettings settings = passes::distanceFieldSettings(line);
        const passes::DistanceFieldLineKey key =
            passes::distanceFieldLineKey(settings, params, 8, Precision::High);
        EXPECT_EQ(key.form, c.form);
        EXPECT_EQ(key.minor, c.minor);
        EXPECT_EQ(key.varyType, shaders::DistanceFieldVary::Offset);
        // One flag drives both expectations below. For types 1 to 3 a new wave or a budget of 12
        // instead of 8 must change the key; for type 0, which draws no wave, both must leave it
        // equal.
        const bool squiggled = c.squiggleType != 0;
        EXPECT_EQ(passes::distanceFieldLineKey(settings, otherWave, 8, Precision::High) != key, squiggled);
        EXPECT_EQ(passes::distanceFieldLineKey(settings, params, 12, Precision::High) != key, squiggled);
        // The edge pair and the squiggle's frequency are uniforms.
        LineSubLayer moved = line;
        moved.dfEdgeOffset = 1.53f;
        moved.dfEdgeWidth = 0.25f;
        moved.dfSquiggleFrequency = 12.0f;
        EXPECT_EQ(
            passes::distanceFieldLineKey(passes::distanceFieldSettings(moved), params, 8, Precision::High),
            key);
    }
    // The Color sub-layer has no vary setting: its lines never vary.
    ColorSubLayer color;
    // With a squiggle type set, the missing vary is shown on a squiggled line and not just on a
    // plain one.
    color.dfSquiggleType = 1;
    EXPECT_EQ(passes::distanceFieldLineKey(passes::distanceFieldSettings(color), params, 8, Precision::High)
                  .varyType,
              shaders::DistanceFieldVary::None);
}

// The first argument of seedDistanceKey is the sub-layer's index and selects the seed test: index
// 0, Color, gives 2, and index 1 gives 0. The maximum distance comes from the settings record
// instead.
TEST(DistanceFieldKeys, SeedsTestTheToneForColourAndTheRedForLines) {
    LineSubLayer line;
    // The two distances differ, so a key that carried the other sub-layer's distance would fail.
    line.dfMaximumAbsoluteDistance = 6.0f;
    ColorSubLayer color;
    color.dfMaximumAbsoluteDistance = 3.0f;
    const passes::SeedDistanceKey lines =
        passes::seedDistanceKey(1, passes::distanceFieldSettings(line), Precision::High);
    const passes::SeedDistanceKey tones =
        passes::seedDistanceKey(0, passes::distanceFieldSettings(color), Precision::High);
    EXPECT_EQ(lines.seedTest, 0);
    EXPECT_FLOAT_EQ(lines.maximumDistance, 6.0f);
    EXPECT_EQ(tones.seedTest, 2);
    EXPECT_FLOAT_EQ(tones.maximumDistance, 3.0f);
    // The jump flood's seed key takes a flag where the distance key takes an index, but must
    // arrive at the same numbers: 2 for tone and 0 for red.
    EXPECT_EQ(passes::jumpFloodSeedKey(true, Precision::High).seedTest, 2);
    EXPECT_EQ(passes::jumpFloodSeedKey(false, Precision::High).seedTest, 0);
}

using PassUnitsColor = EngineFixture;

// The settings are written first, then the rebuild runs, and only then are keys recomputed from
// the same records. A setting changed after the rebuild would make the recomputed keys disagree
// with the cached ones.
TEST_F(PassUnitsColor, TheUnitsKeysAreTheKeysOfTheProgramsTheEngineBuilt) {
    parametersOf(*engine).params.globalSquiggleBasedOn = 3;
    parametersOf(*engine).params.hueQuantNormalizeOn = true;
    Layer& l = parametersOf(*engine).layers[2];
    l.color.on = l.edge.on = l.mask.on = true;
    // The three sub-layers get different squiggle types, so one rebuild exercises the three line
    // builders.
    l.color.dfSquiggleType = 1;
    l.color.dfMaximumAbsoluteDistance = 4.0f;
    l.edge.dfSquiggleType = 3;
    l.edge.dfVaryType = 1;
    l.mask.dfSquiggleType = 0;
    l.mask.dfVaryType = 3;
    l.color.saturationChangeMethod = 2;
    l.color.exponentialSaturation = 0.5f;
    // The colour change program is looked up below, so the test stops here unless method 2 with an
    // amount of 0.5 counts as an active change.
    ASSERT_TRUE(MoxelGraphicsController::isColorChangeActive(l.color));
    engine->prepareAllPrograms();
    ASSERT_TRUE(engine->isLayerActive(2));
    const ProgramCache& cache = programsOf(*engine).programCache;
    // Budget and precision are read back from the engine, not fixed at 8 and High as in the tests
    // above, because the cached hashes were made with the engine's own values.
    const int b = programsOf(*engine).varyingBudget;
    const Precision precision = cache.precision;

    const passes::ColorChangeKey change = passes::colorChangeKey(l.color, b, precision);
    // This builder takes separate arguments, so the record is unpacked in the builder's order.
    // Swapping two of the methods would change the hash.
    EXPECT_EQ(cache.keyHash(colorChangeEntry(2)),
              keyOf(colorChangeEntry(2), &shaders::buildHSVAdjustProgram, change.hueMethod,
                    change.saturationMethod, change.valueMethod, change.budget, precision));
    EXPECT_EQ(cache.keyHash(ProgramEntry::HueQuantizationWithMap),
              keyOf(ProgramEntry::HueQuantizationWithMap, &shaders::buildHueQuantizationProgram,
                    passes::hueQuantizationKey(parametersOf(*engine).params, true, b, precision)));
    const passes::ThresholdKey again =
        passes::thresholdKey(passes::ThresholdForm::OfLastIntoRed, b, precision);
    EXPECT_EQ(cache.keyHash(ProgramEntry::ThresholdOfLastIntoRed),
              keyOf(ProgramEntry::ThresholdOfLastIntoRed, &shaders::buildThresholdProgram,
                    again.inputChannels, again.outputChannels, again.otherChannels, again.readByFetch,
                    again.budget, again.samplerPrecision, precision));

    // The position in this array is also the sub-layer index given to seedDistanceKey and
    // subLayerEntry below, so Color has to stay first.
    const passes::DistanceFieldSettings settings[3] = {passes::distanceFieldSettings(l.color),
                                                       passes::distanceFieldSettings(l.edge),
                                                       passes::distanceFieldSettings(l.mask)};
    // The forms the squiggle types above ask for: wave (Color), along the minor direction (Edge),
    // none (Mask).
    const Form forms[3] = {Form::Squiggle, Form::EigenSquiggle, Form::Plain};
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const passes::SeedDistanceKey seed = passes::seedDistanceKey(s, settings[s], precision);
        const ProgramLabel seedLabel = subLayerEntry(SubLayerKind::SeedDistance, 2, s);
        EXPECT_EQ(cache.keyHash(seedLabel), keyOf(seedLabel, &shaders::buildSeedDistanceProgram,
                                                  seed.seedTest, seed.maximumDistance, precision));
        const passes::DistanceFieldLineKey k =
            passes::distanceFieldLineKey(settings[s], parametersOf(*engine).params, b, precision);
        const ProgramLabel line = subLayerEntry(SubLayerKind::DistanceFieldLine, 2, s);
        // The switch picks the builder from the expected form. A key of another form would have
        // its fields hashed for the wrong builder, so the test stops here with the real cause.
        ASSERT_EQ(k.form, forms[s]);
        std::uint64_t expected = 0;
        switch (forms[s]) {
            case Form::Plain:
                // Wave and budget are not passed for a plain line, which is why changing them
                // leaves such a key equal.
                expected = keyOf(line, &shaders::buildDistanceFieldLineProgram, k.varyType, k.antialias,
                                 k.channels, precision);
                break;
            case Form::Squiggle:
                expected = keyOf(line, &shaders::buildDistanceFieldSquiggleProgram, k.varyType, k.antialias,
                                 k.channels, k.waveKind, k.budget, precision);
                break;
            case Form::EigenSquiggle:
                // The options go in as one braced record that includes the precision. The minor
                // flag is written as true because only Edge, with squiggle type 3, reaches this
                // case.
                expected = keyOf(line, &shaders::buildDistanceFieldEigenSquiggleProgram,
                                 {.varyType = k.varyType,
                                  .antialias = k.antialias,
                                  .channels = k.channels,
                                  .minor = true,
                                  .waveKind = k.waveKind,
                                  .budget = k.budget,
                                  .precision = k.precision});
                break;
        }
        // Zero is ruled out separately, since the expected value also starts at zero and two zeros
        // would compare equal.
        EXPECT_NE(cache.keyHash(line), 0u);
        EXPECT_EQ(cache.keyHash(line), expected);
    }
}

}  // namespace
}  // namespace engine_test
