#include "parameters/ParameterAssignment.h"

#include <gtest/gtest.h>

#include "parameters/ParameterText.h"
#include "tests/parameters/support/CommaLocale.h"

using namespace parameters;

namespace {

TEST(ParameterAssignment, ConvertsThroughTheTextForm) {
    struct Case {
        const char* argument;
        const char* key;
        float value;
    };
    const Case cases[] = {
        {"Moxel Style=Moxel", "Moxel Style", 0.125f},
        {"NR Type = Guided", "NR Type", 0.5f},
        {"Update Squiggle Frequency=45.0000000", "Update Squiggle Frequency", 0.5f},
        {"Layer0 Edge Thinning Iterations=8", "Layer0 Edge Thinning Iterations", 0.5f},
        {"Layer1 Color On/Off=1", "Layer1 Color On/Off", 1.0f},
        {"Layer0 Edge On/Off=0", "Layer0 Edge On/Off", 0.0f},
        {"CA Pre Pouli Saturation Exponent=0.5", "CA Pre Pouli Saturation Exponent", 0.5f},
        {"CA Post Tone Map=Rose Thorns One", "CA Post Tone Map", 61.5f * (1.0f / 65.0f)},
        {"Sk High-pass Sigma=12", "Sk High-pass Sigma", 1.0f},
        {"ST SigmaC=1", "ST SigmaC", 0.0f},
    };
    testing_support::CommaLocale comma;  // a comma-decimal environment changes nothing
    for (const Case& c : cases) {
        std::string error;
        auto assignment = parseParameterAssignment(c.argument, error);
        ASSERT_TRUE(assignment) << c.argument << ": " << error;
        EXPECT_EQ(assignment->key, c.key);
        EXPECT_FLOAT_EQ(assignment->value, c.value) << c.argument;
        EXPECT_EQ(error, "");
    }
}

TEST(ParameterAssignment, RejectsWithAMessage) {
    struct Case {
        const char* argument;
        const char* message;
    };
    const Case cases[] = {
        {"Moxel Style", "expected NAME=TEXT, got \"Moxel Style\""},
        {"Layer6 Strength=1", "unknown parameter name \"Layer6 Strength\""},
        {"moxel style=Moxel", "unknown parameter name \"moxel style\""},
        {"Moxel Style=moxel",
         "\"moxel\" is not a value of \"Moxel Style\": expected one of \"Moxel\", \"Squiggle Original\", "
         "\"None with Color Adjustments\", \"None\""},
        {"Update Squiggle Frequency=fast",
         "\"fast\" is not a value of \"Update Squiggle Frequency\": expected a decimal number such as 0.5"},
        {"Update Squiggle Frequency=0,5",
         "\"0,5\" is not a value of \"Update Squiggle Frequency\": expected a decimal number such as 0.5"},
        {"Update Squiggle Frequency=nan",
         "\"nan\" is not a value of \"Update Squiggle Frequency\": expected a decimal number such as 0.5"},
        {"Update Squiggle Frequency=1e20",
         "\"1e20\" is not a value of \"Update Squiggle Frequency\": expected a decimal number such as 0.5"},
        {"Update Squiggle Period=", "\"\" is not a value of \"Update Squiggle Period\": expected an integer"},
        {"Layer0 Color On/Off=on", "the flag \"Layer0 Color On/Off\" takes 0 or 1, not \"on\""},
        {"Layer0 Color On/Off=0.7", "the flag \"Layer0 Color On/Off\" takes 0 or 1, not \"0.7\""},
        // Values outside the range row: a kernel of a hundred thousand taps, an iteration count
        // past its maximum, a unit value past 1.
        {"Sk High-pass Sigma=100000",
         "\"100000\" is outside the range 1.000000..12.000000 of \"Sk High-pass Sigma\""},
        {"ST SigmaC=340000000000000000000000000000000000000",
         "\"340000000000000000000000000000000000000\" is outside the range 1.000000..4.000000 of \"ST SigmaC\""},
        {"ST SigmaC=0.5", "\"0.5\" is outside the range 1.000000..4.000000 of \"ST SigmaC\""},
        {"Layer0 Edge Thinning Iterations=17",
         "\"17\" is outside the range 0..16 of \"Layer0 Edge Thinning Iterations\""},
        {"Layer0 Strength=1.5", "\"1.5\" is outside the range 0..1 of \"Layer0 Strength\""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseParameterAssignment(c.argument, error)) << c.argument;
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
