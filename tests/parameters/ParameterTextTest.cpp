#include "parameters/ParameterText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "parameters/ParameterMath.h"
#include "tests/parameters/support/CommaLocale.h"

using namespace parameters;

namespace {

// Every case runs twice: under the classic locale and under a comma-decimal one.
class ParameterText : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) comma_ = std::make_unique<testing_support::CommaLocale>();
    }
    void TearDown() override { comma_.reset(); }
    std::unique_ptr<testing_support::CommaLocale> comma_;
};

INSTANTIATE_TEST_SUITE_P(Locales, ParameterText, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CommaDecimal" : "Classic"; });

TEST_P(ParameterText, DescribeCases) {
    struct Case {
        const char* key;
        float x;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"Update Squiggle Frequency", 0.5f, "45.0000000"},
        {"Update Squiggle Frequency", 1.0f / 3.0f, "30.0000000"},
        {"Moxel Style", 0.5f, "None with Color Adjustments"},
        {"Moxel Style", 1.0f, "None"},
        {"Moxel Style", 0.74f, "None with Color Adjustments"},
        {"Layer1 Edge Thinning Iterations", 0.5f, "8"},
        {"Layer0 Edge Three-tone Thresholding Function", 0.0f, "Three-tone"},
        {"Layer0 Edge Three-tone Thresholding Function", 0.9f, "Shadows"},
        {"Layer0 Edge Three-tone Thresholding Function", 1.0f, "Shadows"},
        {"Layer0 Edge Three-tone Thresholding Function", -0.1f, std::nullopt},
        {"Layer0 Color Shock Type", -1.0f, std::nullopt},
        {"CA Post Tone Map", -0.1f, "None"},
        {"CA Post Tone Map", 1.5f / 65.0f, "Gotham"},
        {"Layer0 Color On/Off", 1.0f, "1.000000"},
        {"not a key", 0.25f, "0.250000"},
        {"Update Squiggle Period", 0.025f, "4"},
        {"Update Squiggle Period", 1.0f, "120"},
        {"Layer0 Color Save Index", 0.75f, "1"},
        {"Layer0 Mask Color Save Index", 0.25f, "0"},
        {"CA Pre Pouli Saturation Exponent", 0.5f, "0.5000000"},
        {"CA Post Vignette Begin", 1.0f, "0.7071070"},
        {"Sk High-pass Exposure", 0.0f, "-4.0000000"},
        {"Layer0 Color Translate Saturation", 0.0f, "-1.0000000"},
        // Nothing limits from below: integers and reals below their minimum.
        {"Layer0 Edge Iterations", -0.5f, "0"},
        {"Update Squiggle Frequency", -0.1f, "-9.0000000"},
        {"Layer0 Edge Mipmap", -1e30f, "-2147483648"},
        // Values that are not numbers have no text.
        {"Update Squiggle Frequency", std::numeric_limits<float>::quiet_NaN(), std::nullopt},
        {"Moxel Style", std::numeric_limits<float>::infinity(), std::nullopt},
        {"Layer0 Color On/Off", std::numeric_limits<float>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(describeValue(c.key, c.x), c.text) << c.key << " at " << c.x;
}

TEST_P(ParameterText, ParseCases) {
    struct Case {
        const char* key;
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"Moxel Style", "Moxel", 0.125f},
        {"NR Type", "Guided", 0.5f},
        {"Layer2 Edge Shock Type", "GPU4", 0.5f},
        {"Layer2 Edge Shock Type", "gpu4", 0.0f},
        {"Layer0 Edge Thinning Iterations", "8", 0.5f},
        {"Layer0 Edge Mipmap", "2.9", 0.625f},
        {"Update Squiggle Period", "24", 11.5f / 60.0f},
        {"Update Squiggle Period", "25", 12.0f / 60.0f},
        {"CA Post Tone Map", "Gotham", 1.5f * (1.0f / 65.0f)},
        {"CA Post Tone Map", "None", 0.5f * (1.0f / 65.0f)},
        {"Layer0 Color xDoG SigmaC", "2.5000000", 0.5f},
        {"CA Pre Pouli Saturation Exponent", "0.5000000", 0.5f},
        {"Layer0 Color On/Off", "1", 0.0f},
        {"not a key", "1", 0.0f},
        {"Three-tone Gradient Thresholding Function", "Shadows", 0.9f},
        // Leading-integer keys read the integer part of the text.
        {"NR Guided Iterations", "3.9", (3.0f + 0.5f - 1.0f) * (1.0f / 16.0f)},
        // A numeric text reads its leading plain decimal, whatever follows; a text that does not
        // begin with one reads as the number 0 in own units.
        {"Update Squiggle Frequency", "fast", 0.0f},
        {"Layer0 Color xDoG SigmaC", "nan", (0.0f - 1.0f) / 3.0f},
        {"Layer0 Color xDoG SigmaC", "2.5abc", 0.5f},
        {"Layer0 Color xDoG SigmaC", "1e20", (1.0f - 1.0f) / 3.0f},
        {"Layer0 Edge Thinning Iterations", "8 px", 0.5f},
        {"Layer0 Edge Mipmap", "-1.5.7", -0.125f},
        {"NR Guided Iterations", " 3,9", (3.0f + 0.5f - 1.0f) * (1.0f / 16.0f)},
        {"Manual Three-tone Edge0", "inf", 0.0f},
        {"Manual Three-tone Edge0", "0,25", 0.0f},
        {"Manual Three-tone Edge0", "3,5", 3.0f},
        {"Manual Three-tone Edge0", " 0.25 ", 0.25f},
        {"Manual Three-tone Edge0", ".5x", 0.5f},
    };
    // Within a few units of the last place: the expected values are written as plain fractions.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(parseValue(c.key, c.text), c.value) << c.key << " \"" << c.text << '"';
}

// Describing the parse of a text in its describe form gives the text back, for every key with a
// text form: every option name, every integer of the range, and reals at several points.
TEST_P(ParameterText, DescribeOfParseIsTheText) {
    int checked = 0;
    auto roundTrip = [&](const Parameter& p, const std::string& text) {
        EXPECT_EQ(describeValue(p.key, parseValue(p.key, text)), text) << p.key;
        ++checked;
    };
    for (const Parameter& p : vocabulary()) {
        const Range& r = p.range();
        switch (p.text()) {
            case TextForm::None:
                break;
            case TextForm::Option:
                for (std::string_view name : p.options()->names) roundTrip(p, std::string(name));
                break;
            case TextForm::Integer:
            case TextForm::IntegerLead:
                for (int n = int(r.min); n <= int(r.max); ++n) roundTrip(p, formatInteger(n));
                break;
            case TextForm::Step2:
            case TextForm::Step2Lead:
                for (int n = int(r.min); n <= int(r.max); n += 2) roundTrip(p, formatInteger(n));
                break;
            case TextForm::Real:
            case TextForm::Unit:
                for (int k = 0; k <= 160; ++k)
                    roundTrip(p, *describeValue(p.key, k / 160.0f + 0.00013f * (k % 7)));
                roundTrip(p, *describeValue(p.key, p.defaultNormalized()));
                break;
        }
    }
    EXPECT_GT(checked, 1107 * 3);
}

TEST_P(ParameterText, StrictParseReportsWhatDoesNotConvert) {
    const Parameter& frequency = *findParameter("Update Squiggle Frequency");
    EXPECT_EQ(parseValueStrict(frequency, "45.0000000"), 0.5f);
    EXPECT_FALSE(parseValueStrict(frequency, "45,0"));
    EXPECT_FALSE(parseValueStrict(frequency, "inf"));
    EXPECT_FALSE(parseValueStrict(*findParameter("Moxel Style"), "moxel"));
    EXPECT_FALSE(parseValueStrict(*findParameter("Layer0 Color On/Off"), "1"));
    EXPECT_EQ(parseValueStrict(*findParameter("Layer0 Color Save Index"), "1"), 0.75f);
}

}  // namespace
