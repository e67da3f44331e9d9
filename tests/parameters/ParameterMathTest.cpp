#include "parameters/ParameterMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "tests/parameters/support/CommaLocale.h"

using namespace parameters;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ParameterMath, FloatToIntegerLimitsInFloatFirst) {
    struct Case {
        float x;
        int expected;
    };
    // Choice 0..3 (trunc(4x), limited): out-of-range inputs end at the ends, never undefined.
    const Case cases[] = {
        {0.0f, 0},  {0.2499f, 0}, {0.25f, 1}, {0.5f, 2},  {0.74f, 2}, {0.75f, 3}, {1.0f, 3},
        {-0.1f, 0}, {-1e30f, 0},  {1.5f, 3},  {1e30f, 3}, {kNaN, 0},  {-kInf, 0}, {kInf, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(integerFromNormalized(c.x, 0.0f, 3.0f), c.expected) << c.x;

    EXPECT_EQ(truncLimited(kNaN, -5, 5), -5);
    EXPECT_EQ(truncLimited(3e9f, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
              std::numeric_limits<int>::max());
    EXPECT_EQ(truncLimited(-3e9f, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
              std::numeric_limits<int>::min());
    EXPECT_EQ(truncLimited(-1.5f, -10, 10), -1);  // toward zero
}

TEST(ParameterMath, Step2IntegersStayOnTheirStepsAndInRange) {
    struct Case {
        float x;
        int expected;
    };
    // Row 87 (2 to 120): 2 + 2 * trunc(60 x), limited to 120.
    const Case period[] = {{0.0f, 2},  {0.03f, 4},  {0.04f, 6}, {0.5f, 62},  {1.0f, 120},
                           {-3.0f, 2}, {7.0f, 120}, {kNaN, 2},  {kInf, 120}, {-kInf, 2}};
    for (const Case& c : period) EXPECT_EQ(step2FromNormalized(c.x, 2.0f, 120.0f), c.expected) << c.x;
    // Row 12 (3 to 5): 3 below one half, 5 from one half.
    EXPECT_EQ(step2FromNormalized(0.49f, 3.0f, 5.0f), 3);
    EXPECT_EQ(step2FromNormalized(0.5f, 3.0f, 5.0f), 5);
    EXPECT_EQ(step2FromNormalized(1.0f, 3.0f, 5.0f), 5);
    // Row 35 (3 to 17): only odd sizes.
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(step2FromNormalized(i / 100.0f, 3.0f, 17.0f) % 2, 1);
}

TEST(ParameterMath, ReadingFormsAreBandMiddles) {
    EXPECT_FLOAT_EQ(normalizedFromStep2(4.0f, 2.0f, 120.0f), 0.025f);
    EXPECT_EQ(normalizedFromStep2(120.0f, 2.0f, 120.0f), 0.99166673f);
    EXPECT_EQ(normalizedFromStep2(2.0f, 2.0f, 120.0f), 0.008333334f);
    EXPECT_EQ(normalizedFromStep2(3.0f, 3.0f, 5.0f), 0.25f);
    EXPECT_EQ(normalizedFromStep2(5.0f, 3.0f, 5.0f), 0.75f);
    const float choices[] = {0.125f, 0.375f, 0.625f, 0.875f};
    for (int v = 0; v < 4; ++v) EXPECT_EQ(normalizedFromInteger(float(v), 0.0f, 3.0f), choices[v]);
    EXPECT_EQ(normalizedFromInteger(0.0f, 0.0f, 6.0f), 0.071428575f);
    EXPECT_EQ(normalizedFromInteger(0.0f, 0.0f, 64.0f), 0.0076923077f);
    EXPECT_EQ(normalizedFromReal(7.0f, 1.0f, 12.0f), 0.54545456f);
}

struct TextCase {
    const char* text;
    bool accepted;
    float value;
};
const TextCase kDecimalCases[] = {
    {"0.5000000", true, 0.5f},
    {"-1.25", true, -1.25f},
    {"+2", true, 2.0f},
    {"  30.0000000 ", true, 30.0f},
    {".5", true, 0.5f},
    {"5.", true, 5.0f},
    {"1.80312", true, 1.80312f},
    {"0,5", false, 0.0f},
    {"nan", false, 0.0f},
    {"NaN", false, 0.0f},
    {"inf", false, 0.0f},
    {"-infinity", false, 0.0f},
    {"1e20", false, 0.0f},
    {"1E5", false, 0.0f},
    {"0x10", false, 0.0f},
    {"", false, 0.0f},
    {".", false, 0.0f},
    {"-", false, 0.0f},
    {"1.2.3", false, 0.0f},
    {"12abc", false, 0.0f},
    {"1 2", false, 0.0f},
    {"99999999999999999999999999999999999999999999", false, 0.0f},  // beyond the float range
};

void expectDecimalCases() {
    for (const TextCase& c : kDecimalCases) {
        auto v = parsePlainDecimal(c.text);
        EXPECT_EQ(v.has_value(), c.accepted) << '"' << c.text << '"';
        if (v && c.accepted) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
    EXPECT_EQ(parsePlainInteger("24.9"), 24);
    EXPECT_EQ(parsePlainInteger("-3.7"), -3);
    EXPECT_EQ(parsePlainInteger("16777217"), 16777217);  // read from the digits, not through a float
    EXPECT_EQ(parsePlainInteger("99999999999"), std::numeric_limits<int>::max());
    EXPECT_FALSE(parsePlainInteger("7e2"));

    EXPECT_EQ(formatSevenDecimals(30.0), "30.0000000");
    EXPECT_EQ(formatSevenDecimals(0.5f), "0.5000000");
    EXPECT_EQ(formatSevenDecimals(-0.18f), "-0.1800000");
    EXPECT_EQ(formatSevenDecimals(61.3635f), "61.3634990");
    EXPECT_EQ(formatSixDecimals(0.25), "0.250000");
    EXPECT_EQ(formatSixDecimals(1.0), "1.000000");
    EXPECT_EQ(formatInteger(-12), "-12");
}

TEST(ParameterMath, PlainDecimalsOnly) {
    expectDecimalCases();
}

TEST(ParameterMath, NumberTextIgnoresACommaDecimalLocale) {
    testing_support::CommaLocale comma;
    // The environment really is comma-decimal for iostreams, and for printf when a comma locale is
    // installed on this machine.
    std::ostringstream stream;
    stream << 0.5;
    EXPECT_EQ(stream.str(), "0,5");
    if (comma.cLocaleHasComma()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
        EXPECT_STREQ(buffer, "0,5");
        EXPECT_EQ(std::strtof("0.5", nullptr), 0.0f);  // what a locale-bound reader would get
    }
    expectDecimalCases();
}

}  // namespace
