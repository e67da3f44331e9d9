#include "parameters/ParameterAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "parameters/ParameterMath.h"
#include "parameters/ParameterText.h"
#include "tests/parameters/support/RecordingEffects.h"
#include "tests/parameters/support/TableDefaults.h"

using namespace parameters;
using testing_support::RecordingEffects;
using testing_support::Records;

namespace {

class ParameterAccess : public ::testing::Test {
protected:
    void set(const std::string& key, float x) {
        const Parameter* p = findParameter(key);
        ASSERT_NE(p, nullptr) << key;
        applySetter(*p, records.view(), effects, x);
    }
    float get(const std::string& key) { return readGetter(*findParameter(key), records.view()); }
    std::string text(const std::string& key) { return describeValue(key, get(key)).value_or("(no text)"); }

    Records records;
    RecordingEffects effects{records};
};

// A new set of records reads, through the getters, the table's default of every key.
TEST_F(ParameterAccess, FreshRecordsReadTheDefaults) {
    for (const testing_support::TableDefault& row : testing_support::tableDefaults()) {
        const float value = get(row.key);
        EXPECT_TRUE(testing_support::holdsTableDefault(row, value, describeValue(row.key, value)));
        EXPECT_EQ(value, findParameter(row.key)->defaultNormalized()) << row.key;
    }
}

// Setting x and reading it back gives x: to the last bit for unit values (stored as they are); for
// reals, which pass through own units, within two units of the last place of 1, far inside the
// change test, so that setting the read-back value again changes nothing at all.
TEST_F(ParameterAccess, GetOfSetIsX) {
    int checked = 0, keys = 0;
    for (const Parameter& p : vocabulary()) {
        if (p.kind() != Kind::Real && p.kind() != Kind::Unit) continue;
        ++keys;
        for (int k = 0; k <= 64; ++k) {
            for (float x : {k / 64.0f, k / 64.0f + 0.0037f}) {
                if (x > 1.0f) continue;
                applySetter(p, records.view(), effects, 0.9876543f);  // away from x, past any change test
                applySetter(p, records.view(), effects, x);
                const float read = readGetter(p, records.view());
                if (p.kind() == Kind::Unit) {
                    ASSERT_EQ(read, x) << p.key;
                } else {
                    ASSERT_NEAR(read, x, 2.4e-7f) << p.key;
                }
                effects.clear();
                applySetter(p, records.view(), effects, read);
                ASSERT_EQ(readGetter(p, records.view()), read) << p.key;
                ASSERT_EQ(effects.summary(), "") << p.key;
                ++checked;
            }
        }
    }
    EXPECT_GT(keys, 0);
    EXPECT_EQ(checked, keys * 129);  // every real and unit key (with those of the engine setters), each value
}

// Choices and integers read back as the middle of their band, which sets the same value again;
// flags read 0 or 1, and exactly 0.5 is off.
TEST_F(ParameterAccess, IntegerKindsReadTheirBandMiddles) {
    for (const Parameter& p : vocabulary()) {
        const Range& r = p.range();
        if (p.kind() == Kind::Flag) {
            applySetter(p, records.view(), effects, 1.0f);
            EXPECT_EQ(readGetter(p, records.view()), 1.0f) << p.key;
            applySetter(p, records.view(), effects, 0.5f);
            EXPECT_EQ(readGetter(p, records.view()), 0.0f) << p.key;
            applySetter(p, records.view(), effects, std::nextafter(0.5f, 1.0f));
            EXPECT_EQ(readGetter(p, records.view()), 1.0f) << p.key;
            continue;
        }
        const bool step2 = p.kind() == Kind::Step2;
        if (p.kind() != Kind::Choice && p.kind() != Kind::Integer && !step2) continue;
        for (int v = int(r.min); v <= int(r.max); v += step2 ? 2 : 1) {
            const float middle = step2 ? normalizedFromStep2(float(v), r.min, r.max)
                                       : normalizedFromInteger(float(v), r.min, r.max);
            applySetter(p, records.view(), effects, middle);
            EXPECT_EQ(readGetter(p, records.view()), middle) << p.key << " " << v;
            // The band's left edge stores the same value.
            const float width =
                step2 ? 1.0f / std::fma(r.max - r.min, 0.5f, 1.0f) : 1.0f / (r.max - r.min + 1.0f);
            applySetter(p, records.view(), effects, middle - 0.49f * width);
            EXPECT_EQ(readGetter(p, records.view()), middle) << p.key << " " << v;
        }
        applySetter(p, records.view(), effects, 1.0f);
        EXPECT_EQ(describeValue(p.key, readGetter(p, records.view())),
                  p.text() == TextForm::Option ? std::string(*p.options()->name(int(r.max)))
                                               : formatInteger(int(r.max)))
            << p.key;
    }
}

// A value within the change test asks nothing of the engine but is taken all the same, so that the
// records hold what fresh records hold after the same x, whatever was there before: x in own units,
// or the default itself within the test of the default's normalised value. A value that already
// reads back as x stays to the last bit, so that setting a getter's reading changes nothing.
TEST_F(ParameterAccess, AValueWithinTheChangeTestIsTakenWithoutEffects) {
    const auto frequency = [](Records& r) -> float& { return r.params.updateSquiggleFrequency; };
    const auto width = [](Records& r) -> float& { return r.params.grayscaleQuantHighlightsWidth; };
    const struct {
        const char* name;
        const char* key;
        float& (*field)(Records&);
        float before;
        float x;
        float stored;
        const char* effects;
    } cases[] = {
        {"real within the test", "Update Squiggle Frequency", frequency, 45.00001f, 0.5f, 45.0f, ""},
        {"real reading back as x", "Update Squiggle Frequency", frequency, 45.0000076f,
         normalizedFromReal(45.0000076f, 0.0f, 90.0f), 45.0000076f, ""},
        {"real past the test near its default", "Update Squiggle Frequency", frequency, 60.0f, 0.33333385f,
         30.0f, ""},
        {"unit within the test", "Grayscale Quant Highlights Width", width, 0.4000005f, 0.4f, 0.4f, ""},
        {"unit past the test near its default", "Grayscale Quant Highlights Width", width, 0.3f, 0.8500004f,
         0.85f, "tone; levels"},
        {"unit within the test of its default", "Grayscale Quant Highlights Width", width, 0.8500004f, 0.8499997f,
         0.85f, ""},
    };
    for (const auto& c : cases) {
        records = Records();
        c.field(records) = c.before;
        effects.clear();
        set(c.key, c.x);
        EXPECT_EQ(c.field(records), c.stored) << c.name;
        EXPECT_EQ(effects.summary(), c.effects) << c.name;
    }
}

TEST_F(ParameterAccess, PhotoFilterSwitchReadsWhetherTheFilterIsInEffect) {
    set("CA Post Photo Filter On/Off", 1.0f);
    EXPECT_EQ(get("CA Post Photo Filter On/Off"), 1.0f);
    set("CA Post Photo Filter Strength", 0.0f);
    EXPECT_EQ(get("CA Post Photo Filter On/Off"), 0.0f);
    EXPECT_TRUE(records.caPost.photoFilterOn);  // the switch itself stays on
    set("CA Post Photo Filter Strength", 1.0f);
    EXPECT_EQ(get("CA Post Photo Filter On/Off"), 1.0f);
    set("CA Post Photo Filter Tone Map Strength Multiplier", 0.0000005f);
    EXPECT_EQ(get("CA Post Photo Filter On/Off"), 0.0f);
}

TEST_F(ParameterAccess, ChangeMethodsReadTheirOwnValue) {
    set("Layer0 Color Saturation Change Method", 0.6f);
    EXPECT_EQ(get("Layer0 Color Saturation Change Method"), 0.625f);
    EXPECT_EQ(get("Layer0 Color Hue Change Method"), 0.125f);
    EXPECT_EQ(records.layers[0].color.saturationChangeMethod, 2);
}

// What a setter stores and what it asks of the engine, case by case.
TEST_F(ParameterAccess, SetterCases) {
    struct Case {
        const char* name;
        std::function<void(Records&)> before;  // state before the set (effects are cleared after)
        const char* key;
        float x;
        const char* text;  // the stored value's text form (or "0"/"1" for a flag)
        const char* effects;
    };
    auto none = [](Records&) {};
    const Case cases[] = {
        {"choice at 1 limited", none, "Moxel Style", 1.0f, "None", ""},
        {"choice 0.74", none, "Moxel Style", 0.74f, "None with Color Adjustments", ""},
        {"choice 0.75", none, "Moxel Style", 0.75f, "None", ""},
        {"period at 1", none, "Update Squiggle Period", 1.0f, "120", "phase"},
        {"period at 0", none, "Update Squiggle Period", 0.0f, "2", "phase"},
        {"period at 0.5", none, "Update Squiggle Period", 0.5f, "62", "phase"},
        {"period already 4", none, "Update Squiggle Period", 0.03f, "4", ""},
        {"period 6", none, "Update Squiggle Period", 0.04f, "6", "phase"},
        {"frequency within the change test", [](Records& r) { r.params.updateSquiggleFrequency = 45.00001f; },
         "Update Squiggle Frequency", 0.5f, "45.0000000", ""},
        {"thresholding at 0", none, "Three-tone Gradient Thresholding Function", 0.0f, "Three-tone", ""},
        {"thresholding at 1", [](Records& r) { r.params.gradientMapType = 1; },
         "Three-tone Gradient Thresholding Function", 1.0f, "Shadows", "gradient"},
        {"strength to 0 only stores", [](Records& r) { r.layers[3].strength = 0.8f; }, "Layer3 Strength",
         0.0f, "0.0000000", ""},
        {"strength from 0 only stores", [](Records& r) { r.layers[3].strength = 0.0f; }, "Layer3 Strength",
         0.6f, "0.6000000", ""},
        {"strength of an active layer",
         [](Records& r) { r.layers[3].strength = 0.6f, r.layers[3].color.on = true; }, "Layer3 Strength",
         0.7f, "0.7000000", ""},
        {"strength unchanged at 0", [](Records& r) { r.layers[2].strength = 0.0f; }, "Layer2 Strength", 0.0f,
         "0.0000000", ""},
        {"strength of Layer0 with Color on", none, "Layer0 Strength", 0.5f, "0.5000000", ""},
        {"strength of an empty layer", [](Records& r) { r.layers[4].strength = 0.0f; }, "Layer4 Strength",
         1.0f, "1.0000000", ""},
        {"background switch only stores", none, "Layer1 Use Background Color On/Off", 1.0f, "1", ""},
        {"bulge exponent", none, "Layer1 Face Bulge Exponent", 1.0f, "1.5000000", ""},
        {"inverse exponential saturation in effect",
         [](Records& r) {
             r.layers[0].color.saturationChangeMethod = 3,
             r.layers[0].color.inverseExponentialSaturation = 2.0f;
         },
         "Layer0 Color Inverse Exponential Saturation", 0.5f, "1.5500000", ""},
        {"inverse exponential saturation under another method",
         [](Records& r) {
             r.layers[0].color.saturationChangeMethod = 2, r.layers[0].color.exponentialSaturation = 2.0f;
         },
         "Layer0 Color Inverse Exponential Saturation", 0.5f, "1.5500000", ""},
        {"translate hue turns the change on", none, "Layer0 Color Translate Hue", 0.2f, "0.2000000", ""},
        {"literal hue of layer 2 under Literal", [](Records& r) { r.layers[2].color.hueChangeMethod = 1; },
         "Layer2 Color Literal Hue", 0.25f, "0.2500000", ""},
        {"change method", none, "Layer1 Color Value Change Method", 0.3f, "Literal", ""},
        {"NR dimension without NR", none, "NR Dimension", 0.0f, "3", "tone; hue=1; levels"},
        {"NR dimension with NR", [](Records& r) { r.params.nrType = 2; }, "NR Dimension", 0.0f, "3",
         "tone; hue=1; levels"},
        {"NR type", none, "NR Type", 0.5f, "Guided", "tone; hue=1; levels"},
        {"guided epsilon", none, "NR Guided Epsilon", 1.0f, "0.0200000", "tone; hue=1; levels"},
        {"white point", none, "Grayscale Quant White Point", 0.0f, "0.7500000", "tone"},
        {"black point", none, "Grayscale Quant Black Point", 0.0f, "0.0000000", "tone; levels"},
        {"unchanged no-test setter", none, "ST Jacobi Steps", 0.05f, "1", ""},
        {"sketch exposure", none, "Sk High-pass Exposure", 1.0f, "1.0000000", ""},
        {"sketch sigma", none, "Sk High-pass Sigma", 0.0f, "1.0000000", ""},
        {"structure tensor tau", none, "ST TauR", 0.0f, "0.0000000", ""},
        {"hue levels without a map", none, "Hue Quant Num Levels Exponent", 0.0f, "2", "hue=0"},
        {"hue levels with a map", [](Records& r) { r.params.hueQuantMapType = 1; },
         "Hue Quant Num Levels Exponent", 0.0f, "2", "hue=1"},
        {"hue normalise", none, "Hue Quant Normalize On/Off", 1.0f, "1", "hue=0"},
        {"hue map type", none, "Hue Quant Map Type", 0.5f, "Input", "hue=1"},
        {"gradient map type", none, "Gradient Map Type", 0.5f, "Three-tone", "gradient"},
        {"gradient colour", [](Records& r) { r.params.gradientMapType = 1; },
         "Three-tone Gradient Map Midtone G", 0.5f, "0.5000000", "gradient"},
        {"invert features", none, "Squiggle Original Invert Features On/Off", 1.0f, "1", "feature"},
        {"squiggle base", [](Records& r) { r.layers[2].mask.dfSquiggleType = 3; }, "Global Squiggle Based On",
         0.5f, "Cos", "phase"},
        {"eigenvector order", none, "NME Order", 0.0f, "1", ""},
        // The vignette range is a uniform of the stage's program: with the vignette off it is only stored.
        {"vignette end is the value itself", none, "CA Post Vignette End", 0.25f, "0.2500000", ""},
        {"vignette begin through its row", none, "CA Post Vignette Begin", 0.5f, "0.3535540", ""},
        {"vignette switch", none, "CA Post Vignette On/Off", 1.0f, "1", ""},
        {"temperature within an active adjustment", [](Records& r) { r.caPost.temperature = 0.3f; },
         "CA Post Temperature", 0.75f, "0.5000000", ""},
        {"colour adjustment before the layers", none, "CA Pre Shadows Strength", 0.5f, "0.5000000",
         "tone; hue=1"},
        {"channel switch", none, "Layer1 Mask On/Off", 1.0f, "1", ""},
        {"sigma E at its value", none, "Layer1 Edge xDoG SigmaE", 1.0f / 3.0f, "1.0000000", ""},
        {"sigma E", none, "Layer1 Edge xDoG SigmaE", 0.0f, "0.5000000", "levels"},
        {"colour sigma C", none, "Layer0 Color xDoG SigmaC", 0.0f, "1.0000000", "tone; hue=1"},
        {"baseline shock value under GPU4", [](Records& r) { r.layers[0].color.shockType = 1; },
         "Layer0 Color Shock Iterations", 0.5f, "12", ""},
        {"GPU4 shock value under GPU4", [](Records& r) { r.layers[0].edge.shockType = 1; },
         "Layer0 Edge GPU4 Shock SigmaG", 0.0f, "0.1000000", "levels"},
        {"saturation exponent with saturation off",
         [](Records& r) { r.layers[0].edge.xDoGSaturationOn = false; },
         "Layer0 Edge xDoG Saturation Exponent", 0.0f, "0.0000000", ""},
        {"post-pass switched off only stores",
         [](Records& r) { r.layers[0].edge.xDoGPostPass1SmoothingOn = true; },
         "Layer0 Edge xDoG Post-pass 1 Smoothing On/Off", 0.0f, "0", ""},
        // The sub-layer step-2 sizes compare normalised values: 0.49 differs from the middle of 3.
        {"post-pass dimension 0.49", none, "Layer0 Edge xDoG Post-pass 1 Smoothing Dimension", 0.49f, "3",
         ""},
        {"post-pass dimension at the middle of 3", none, "Layer0 Edge xDoG Post-pass 1 Smoothing Dimension",
         0.25f, "3", ""},
        {"post-pass dimension 0.5", none, "Layer0 Edge xDoG Post-pass 1 Smoothing Dimension", 0.5f, "5", ""},
        {"smoothing dimension odd", none, "Layer2 Mask DF Smoothing Dimension", 0.3f, "7", ""},
        {"three-tone switch of an active layer", [](Records& r) { r.params.gradientMapType = 1; },
         "Layer0 Edge Three-tone On/Off", 1.0f, "1", "gradient"},
        {"three-tone function while three-tone is off", none, "Layer0 Mask Three-tone Thresholding Function",
         0.5f, "Midtone also on Shadows", ""},
        {"squiggle type of a channel", none, "Layer0 Edge DF Squiggle Type", 0.5f, "Major", ""},
    };
    for (const Case& c : cases) {
        records = Records();
        c.before(records);
        effects.clear();
        set(c.key, c.x);
        const Parameter* p = findParameter(c.key);
        std::string stored = p->kind() == Kind::Flag ? (get(c.key) != 0.0f ? "1" : "0") : text(c.key);
        EXPECT_EQ(stored, c.text) << c.name;
        EXPECT_EQ(effects.summary(), c.effects) << c.name;
    }
}

}  // namespace
