// Tuning text: its two line forms, Export and Save loaded back onto an engine, and the table of texts
// that must not load (or load held).
#include "render_view/TuningText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parameters/ParameterVocabulary.h"
#include "tests/render_view/support/EngineTarget.h"

namespace {

using render_view::TuningParse;

using test::EngineTarget;

std::vector<std::string> allNames() {
    std::vector<std::string> names;
    for (const parameters::Parameter& parameter : parameters::vocabulary()) names.push_back(parameter.key);
    return names;
}

TEST(TuningText, LineForms) {
    EXPECT_EQ(render_view::tuningNumberLine("Update Squiggle Period", 0.04f),
              "@\"Update Squiggle Period\" : @0.040000f,\n");
    EXPECT_EQ(render_view::tuningNumberLine("Sk Strength", 0.25f), "@\"Sk Strength\" : @0.250000f,\n");
    EXPECT_EQ(render_view::tuningTextLine("Moxel Style", "None"), "@\"Moxel Style\" : @\"None\",\n");
    EXPECT_TRUE(render_view::isSixDecimalUnit("1.000000"));
    EXPECT_TRUE(render_view::isSixDecimalUnit("0.250000"));
    EXPECT_FALSE(render_view::isSixDecimalUnit("0.2500000"));  // a unit's text form: seven decimals
    EXPECT_FALSE(render_view::isSixDecimalUnit("2.000000"));
    EXPECT_FALSE(render_view::isSixDecimalUnit("12"));
}

// Every parameter moved off its default, written out, reset, and read back: Export (text forms
// through text-to-value) and Save (number form) must both give back the values the engine held.
TEST(TuningText, ExportAndSaveLoadBackTheSameValues) {
    EngineTarget target;
    ASSERT_TRUE(target.start());
    const std::vector<std::string> names = allNames();
    ASSERT_GT(names.size(), 1000u);
    const parameters::AdjustmentDefaults defaults = target.adjustmentDefaults();
    for (std::size_t k = 0; k < names.size(); ++k)
        target.setAdjustment(names[k], static_cast<float>((k * 37 + 11) % 101) / 100.0f);
    std::vector<float> held;
    for (const std::string& name : names) held.push_back(target.getAdjustment(name));

    const std::string exported = render_view::tuningExportText(names, target);
    const std::string saved = render_view::tuningNumberText(names, target);
    // A flag at 1 is written in number form, a real and a choice in their text forms.
    target.setAdjustment("Global Squiggle Always Squiggle Color On/Off", 1.0f);
    target.setAdjustment("Moxel Style", target.adjustmentValueForDescription("Moxel Style", "None"));
    const std::string few = render_view::tuningExportText(
        {"Global Squiggle Always Squiggle Color On/Off", "Moxel Style", "Update Squiggle Frequency"}, target);
    EXPECT_NE(few.find("@\"Global Squiggle Always Squiggle Color On/Off\" : @1.000000f,\n"), std::string::npos) << few;
    EXPECT_NE(few.find("@\"Moxel Style\" : @\"None\",\n"), std::string::npos) << few;
    EXPECT_NE(few.find("@\"Update Squiggle Frequency\" : @\""), std::string::npos) << few;

    for (const std::string* text : {&exported, &saved}) {
        for (const auto& [name, value] : defaults) target.setAdjustment(name, value);
        const TuningParse parse = render_view::loadTuningText(*text, target);
        EXPECT_TRUE(parse.problems.empty()) << render_view::tuningSummary(parse);
        EXPECT_EQ(parse.entries.size(), names.size());
        int differing = 0;
        for (std::size_t k = 0; k < names.size(); ++k) {
            const float value = target.getAdjustment(names[k]);
            if (std::abs(value - held[k]) > 2e-6f && ++differing <= 5)
                ADD_FAILURE() << names[k] << ": " << value << " loaded, " << held[k] << " held ("
                              << (text == &exported ? "export" : "save") << ")";
        }
        EXPECT_EQ(differing, 0);
    }
}

struct BadText {
    const char* what;
    std::string text;
    float loaded;          // the value that loads, or -1 when the line must not load
    const char* reason;    // part of the reported reason, or null when none is reported
};

TEST(TuningText, BadTexts) {
    const std::string name = "Sk Strength";
    const std::vector<BadText> cases = {
        {"number form", "@\"Sk Strength\" : @0.250000f,", 0.25f, nullptr},
        {"plain line", "Sk Strength : 0.5", 0.5f, nullptr},
        {"number without f or comma", "@\"Sk Strength\" : @0.75", 0.75f, nullptr},
        {"quoted text converts", "@\"Sk Strength\" : @\"0.3000000\",", 0.3f, nullptr},
        {"above 1", "@\"Sk Strength\" : @1.5f,", 1.0f, "held to 0..1"},
        {"below 0", "@\"Sk Strength\" : @-2f,", 0.0f, "held to 0..1"},
        {"not a number", "@\"Sk Strength\" : @nanf,", -1, "not finite"},
        {"infinity", "@\"Sk Strength\" : @inf,", -1, "not finite"},
        {"beyond float, finite", "@\"Sk Strength\" : @1e39f,", 1.0f, "held to 0..1"},
        {"largest double range", "@\"Sk Strength\" : @1e308f,", 1.0f, "held to 0..1"},
        {"beyond double", "@\"Sk Strength\" : @1e400f,", -1, "out of range"},
        {"beyond double, negative", "@\"Sk Strength\" : @-1e400,", -1, "out of range"},
        {"beyond double, digits", "Sk Strength : 1" + std::string(400, '0'), -1, "out of range"},
        {"below float", "@\"Sk Strength\" : @1e-50f,", 0.0f, nullptr},
        {"below double", "@\"Sk Strength\" : @1e-320f,", 0.0f, nullptr},
        {"far below double", "@\"Sk Strength\" : @1e-400f,", 0.0f, nullptr},
        {"far below double, negative", "@\"Sk Strength\" : @-1e-99999999999999999999,", 0.0f, nullptr},
        {"below double, digits", "Sk Strength : 0." + std::string(400, '0') + "1", 0.0f, nullptr},
        {"below double, many digits", "Sk Strength : 0.0000000" + std::string(400, '1') + "e-330", 0.0f,
         nullptr},
        {"unknown name", "@\"No Such Parameter\" : @0.5f,", -1, "unknown parameter"},
        {"two colons", "Sk Strength : 0.5 : 0.7", -1, "one \":\""},
        {"text that is no number", "@\"Sk Strength\" : @abc,", -1, "not a number"},
        {"empty value", "@\"Sk Strength\" : @,", -1, "not a number"},
        {"trailing words", "@\"Sk Strength\" : @0.5f, and more", -1, "not a number"},
        {"quoted text that does not convert", "@\"Sk Strength\" : @\"lots\",", -1, "does not convert"},
        {"unterminated name", "@\"Sk Strength : @0.5f,", -1, "unterminated name"},
        {"no value marker", "@\"Sk Strength\" : 0.5f,", -1, "expected @"},
        {"too large", std::string(render_view::kTuningTextLimit + 1, '\n'), -1, "longer than"},
    };
    for (const BadText& c : cases) {
        const TuningParse parse = render_view::parseTuningText(c.text + "\n\n");
        if (c.loaded >= 0) {
            ASSERT_EQ(parse.entries.size(), 1u) << c.what;
            EXPECT_EQ(parse.entries[0].name, name) << c.what;
            EXPECT_NEAR(parse.entries[0].value, c.loaded, 1e-6f) << c.what;
        } else {
            EXPECT_TRUE(parse.entries.empty()) << c.what;
        }
        if (c.reason == nullptr) {
            EXPECT_TRUE(parse.problems.empty()) << c.what << ": " << render_view::tuningSummary(parse);
        } else {
            ASSERT_EQ(parse.problems.size(), 1u) << c.what;
            EXPECT_NE(parse.problems[0].reason.find(c.reason), std::string::npos)
                << c.what << ": " << parse.problems[0].reason;
            EXPECT_EQ(parse.problems[0].skipped, c.loaded < 0) << c.what;
        }
    }
    // The good lines of a mixed text still load, and the bad ones are named by line.
    const TuningParse mixed = render_view::parseTuningText(
        "@\"Sk Strength\" : @0.1f,\n@\"Nope\" : @0.2f,\n\n@\"Sk Tone Curve Strength\" : @0.3f,\n");
    ASSERT_EQ(mixed.entries.size(), 2u);
    ASSERT_EQ(mixed.problems.size(), 1u);
    EXPECT_EQ(mixed.problems[0].line, 2);
    EXPECT_EQ(mixed.problems[0].name, "Nope");
}

// A pasted text with a megabyte name or value: the alert quotes each cut to a readable length with
// its full length, never the whole text (a megabyte in a message box froze the window), and never
// cuts a character apart.
TEST(TuningText, TheSummaryQuotesHugeNamesAndValuesCut) {
    const std::size_t huge = 1'000'000;
    const std::size_t cut = render_view::kQuotedBytes;
    std::string wide;
    for (std::size_t i = 0; i < huge / 2; ++i) wide += "\xC3\xA9";  // two bytes per character
    const struct {
        const char* what;
        std::string text;
        std::string quoted;  // what the alert must quote
    } cases[] = {
        {"unknown name", "@\"" + std::string(huge, 'x') + "\" : @0.5f,", std::string(cut, 'x')},
        {"value that does not convert", "@\"Sk Strength\" : @\"" + std::string(huge, 'y') + "\",",
         std::string(cut, 'y')},
        {"name of two-byte characters, cut at an odd byte", "@\"" + wide + "\" : @0.5f,",
         wide.substr(0, cut % 2 == 0 ? cut : cut - 1)},
        {"name cut one byte into a character", "@\"z" + wide + "\" : @0.5f,", "z" + wide.substr(0, cut - 2)},
    };
    for (const auto& c : cases) {
        const TuningParse parse = render_view::parseTuningText(c.text);
        ASSERT_EQ(parse.problems.size(), 1u) << c.what;
        const std::string summary = render_view::tuningSummary(parse);
        EXPECT_LT(summary.size(), 4 * cut) << c.what;
        EXPECT_NE(summary.find("\"" + c.quoted + "\u2026 (100000"), std::string::npos)
            << c.what << ": " << summary;
    }
}

TEST(TuningText, Replace) {
    EXPECT_EQ(render_view::replacedText("a b a", "", "x"), "a b a");  // empty search: nothing, and it ends
    EXPECT_EQ(render_view::replacedText("a b a", "a", "aa"), "aa b aa");  // replaced text is not searched again
    EXPECT_EQ(render_view::replacedText("aaa", "aa", "b"), "ba");
    EXPECT_EQ(render_view::replacedText("Layer0 Edge", "Layer0", "Layer1"), "Layer1 Edge");
}

}  // namespace
