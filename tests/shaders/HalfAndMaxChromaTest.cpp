#include "shaders/ColorConversions.h"
#include "shaders/Half.h"
#include "shaders/MaxChromaTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace shaders;

// The compiler's own correctly rounded conversion, an independent reference for ours. Compilers
// without a half type on this target (clang before 15) skip the comparisons that need it.
#ifdef __FLT16_MAX__
constexpr bool kHaveReference = true;
std::uint16_t referenceHalf(double x) {
    const _Float16 h = static_cast<_Float16>(x);
    std::uint16_t bits;
    std::memcpy(&bits, &h, sizeof bits);
    return bits;
}
#else
constexpr bool kHaveReference = false;
std::uint16_t referenceHalf(double) {
    return 0;
}
#endif

TEST(Half, MatchesTheCorrectlyRoundedConversion) {
    if (!kHaveReference) GTEST_SKIP() << "no half type in this compiler";
    const double special[] = {0.0,
                              -0.0,
                              1.0,
                              -2.5,
                              65504.0,
                              65519.99,
                              65520.0,  // halfway to 2^16: rounds to infinity
                              1e9,
                              -1e9,
                              0x1p-14,                // smallest normal
                              0x1p-24,                // smallest subnormal
                              0x1p-25,                // halfway to the smallest subnormal: ties to 0
                              0x1.8p-25,              // above halfway: smallest subnormal
                              0x1p-14 - 0x1p-25,      // rounds up into the normal range
                              1.0 + 0x1p-11,          // tie between 1 and 1 + 2^-10: even (1)
                              1.0 + 3 * 0x1p-11,      // tie: even (1 + 2^-9)
                              2047.5 / 1024.0 * 2.0,  // mantissa carry into the next exponent
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::max()};
    for (double x : special) EXPECT_EQ(halfFromDouble(x), referenceHalf(x)) << x;
    EXPECT_EQ(halfFromDouble(std::nan("")) & 0x7C00, 0x7C00);
    EXPECT_NE(halfFromDouble(std::nan("")) & 0x03FF, 0);

    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-30.0, 17.0);
    for (int i = 0; i < 200000; ++i) {
        const double x = (random() & 1 ? -1.0 : 1.0) * std::exp2(exponent(random));
        ASSERT_EQ(halfFromDouble(x), referenceHalf(x)) << x;
    }
}

TEST(Half, EveryFinitePatternSurvivesARoundTrip) {
    for (unsigned h = 0; h < 0x10000; ++h) {
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF)) continue;  // NaN
        ASSERT_EQ(halfFromFloat(floatFromHalf(static_cast<std::uint16_t>(h))), h) << h;
    }
    EXPECT_EQ(floatFromHalf(0x3C00), 1.0f);
    EXPECT_EQ(floatFromHalf(0x0001), std::ldexp(1.0f, -24));
}

TEST(Half, ConvertsABufferInPlace) {
    std::vector<float> values = {0.5f, -1.0f, 3.14159f, 0.0f, 1e-6f, 70000.0f, 0.1f, -0.25f};
    std::vector<std::uint16_t> expected;
    for (float v : values) expected.push_back(halfFromFloat(v));
    auto* halves = reinterpret_cast<std::uint16_t*>(values.data());
    convertFloatsToHalves(values.data(), halves, values.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(halves[i], expected[i]) << i;
}

TEST(MaxChromaTable, HoldsTheSampleValuesAndZeroEnds) {
    const std::uint16_t* table = maxChromaTable();
    EXPECT_EQ(floatFromHalf(table[128 * 256 + 128]), 1.39453125f);
    EXPECT_EQ(floatFromHalf(table[128 * 256 + 64]), 1.232421875f);
    EXPECT_EQ(floatFromHalf(table[1 * 256 + 0]), 0.003108978271484375f);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(table[i], 0) << "row 0, column " << i;
        EXPECT_EQ(table[255 * 256 + i], 0) << "row 255, column " << i;
    }
    EXPECT_EQ(maxChromaTable(), table);  // built once
    EXPECT_NEAR(hsluvMaxChroma(100.0 * 128 / 255, 0.703125), 139.4597, 1e-4);
}

// Every entry recomputed from its rule, with the reference conversion: the table regenerated bit
// for bit, layout (row = lightness, column = hue) included.
TEST(MaxChromaTable, EveryEntryIsTheNearestHalfOfItsRule) {
    if (!kHaveReference) GTEST_SKIP() << "no half type in this compiler";
    const std::uint16_t* table = maxChromaTable();
    for (int j = 0; j < 256; ++j) {
        for (int i = 0; i < 256; ++i) {
            const double theta = ((i + 0.5) / 256.0 - 0.5) * 2.0 * std::numbers::pi;
            double hue = theta * 180.0 / std::numbers::pi;
            if (hue < 0.0) hue += 360.0;
            const double value = 0.01 * hsluvMaxChroma(100.0 * j / 255.0, hue);
            ASSERT_EQ(table[256 * j + i], referenceHalf(value + 0.0)) << "row " << j << " column " << i;
        }
    }
}

// The maximum chroma puts a colour exactly on the sRGB gamut: every linear channel in 0 to 1 and
// one of them at 0 or 1. Checked through the independent Luv conversion.
TEST(MaxChromaTable, MaximumChromaLiesOnTheGamutBoundary) {
    for (double L = 5.0; L <= 95.0; L += 7.5) {
        for (double hue = 0.0; hue < 360.0; hue += 11.0) {
            const double c = hsluvMaxChroma(L, hue);
            const double h = hue * std::numbers::pi / 180.0;
            const CVector3 luv(static_cast<float>(L / 100), static_cast<float>(c * std::cos(h) / 100),
                               static_cast<float>(c * std::sin(h) / 100));
            CVector3 rgb;
            convertLuvToLinearRGB(true, true, luv, rgb);
            double nearestBound = 1.0;
            for (double channel : {rgb.x, rgb.y, rgb.z}) {
                EXPECT_GT(channel, -2e-3) << L << " " << hue;
                EXPECT_LT(channel, 1.0 + 2e-3) << L << " " << hue;
                const double distance = std::min(std::fabs(channel), std::fabs(channel - 1.0));
                nearestBound = std::min(nearestBound, distance);
            }
            EXPECT_LT(nearestBound, 2e-3) << L << " " << hue;
            EXPECT_NEAR(maxChromaOfLuv(luv), c / 100, 1e-4 * std::max(1.0, c / 100));
        }
    }
    for (double hue = 0.0; hue < 360.0; hue += 5.0) EXPECT_EQ(hsluvMaxChroma(100.0, hue), 0.0) << hue;
}

}  // namespace
