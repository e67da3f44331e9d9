#include "shaders/ColorConversions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace shaders;

void expectNear(const CVector3& actual, const CVector3& expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(ColorConversions, ReferenceValues) {
    CVector3 out;
    convertRGBToLuv(false, false, true, {1, 0, 0}, out);
    expectNear(out, {0.532408f, 1.750150f, 0.377564f}, 2e-5f, "Luv of red");
    convertRGBToLuv(false, false, true, {1, 1, 1}, out);
    expectNear(out, {1, 0, 0}, 2e-6f, "Luv of white");
    convertLinearRGBToLab(true, {1, 0, 0}, out);
    expectNear(out, {0.532408f, 0.800925f, 0.672032f}, 2e-5f, "Lab of red");
    convertRGBToLab(false, false, false, {1, 1, 1}, out);
    expectNear(out, {1, 0, 0}, 2e-4f, "Lab of white, D50 (its matrix has six-digit entries)");

    // No division by zero at black.
    convertXYZToLuv(true, {0, 0, 0}, out);
    EXPECT_EQ(out, CVector3(0, 0, 0));
    convertLuvToXYZ(true, {0, 0.3f, -0.2f}, out);
    EXPECT_EQ(out, CVector3(0, 0, 0));

    // IPT of white and greys is neutral (P = T = 0), for either white.
    for (bool d65 : {false, true}) {
        for (float g : {0.2f, 0.5f, 1.0f}) {
            convertLinearRGBToIPT(d65, {g, g, g}, out);
            EXPECT_NEAR(out.y, 0.0f, 2e-3f) << d65 << " " << g;
            EXPECT_NEAR(out.z, 0.0f, 2e-3f) << d65 << " " << g;
        }
        convertRGBToIPT(false, false, d65, {1, 1, 1}, out);
        EXPECT_NEAR(out.x, 1.0f, 2e-3f);
    }

    // Luminance and lightness.
    EXPECT_EQ(luminanceWeights(true, true), CVector3(0.299f, 0.587f, 0.114f));
    for (bool d65 : {false, true}) {
        const CVector3 w = luminanceWeights(false, d65);
        EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 5e-5f);  // the D50 row sums to 0.99997
    }
    float y = 0;
    convertRGBToLinearY(false, false, true, {0, 1, 0}, y);
    EXPECT_FLOAT_EQ(y, 0.7151522f);
    convertRGBToLinearY(false, true, true, {2, 2, 2}, y);
    EXPECT_GT(y, 1.0f);  // extended: not clamped
    convertRGBToLinearY(false, false, true, {2, 2, 2}, y);
    EXPECT_EQ(y, 1.0f);
    convertRGBToLightness(false, false, {1, 1, 1}, y);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
    convertRGBToLightness(false, false, {0, 0, 0}, y);
    EXPECT_EQ(y, 0.0f);
    convertLinearRGBToNonlinearY(false, false, true, {0.18f, 0.18f, 0.18f}, y);
    EXPECT_NEAR(y, 0.4613561f, 1e-5f);
}

TEST(ColorConversions, TransferCurvesFollowTheSRGBStandardAtTheirJoins) {
    float out = 0;
    convertLinearToNonlinear(false, out, 0.0031308f);
    EXPECT_EQ(out, 12.92f * 0.0031308f);  // still the linear segment
    CVector3 v;
    convertNonlinearToLinearRGB(false, false, {0.04045f, 0.04045f, 0.04045f}, v);
    EXPECT_EQ(v.x, 0.04045f * 0.07739938f);
    // Both segments meet: no visible step at the join.
    float above = 0;
    convertLinearToNonlinear(false, above, std::nextafter(0.0031308f, 1.0f));
    EXPECT_NEAR(above, out, 1e-6f);
    CVector3 after;
    const float next = std::nextafter(0.04045f, 1.0f);
    convertNonlinearToLinearRGB(false, false, {next, next, next}, after);
    EXPECT_NEAR(after.x, v.x, 1e-6f);
    // Gamma 2.2 and the extended sign rule.
    convertLinearToNonlinear(true, out, 0.5f);
    EXPECT_NEAR(out, std::pow(0.5f, 1 / 2.2f), 1e-6f);
    convertLinearToNonlinearRGB(false, true, {-0.5f, 0.5f, 0.0f}, v);
    EXPECT_EQ(v.x, -v.y);
    EXPECT_EQ(v.z, 0.0f);
}

TEST(ColorConversions, RoundTripsOnAGrid) {
    // The pure power curve is steep at 0, so a rounding error in linear light near black shows
    // much larger once encoded: gamma round trips get a looser bound.
    float worstColour[2] = {0, 0}, worstCurve = 0, worstXyz = 0;
    for (bool gamma : {false, true}) {
        for (bool d65 : {false, true}) {
            for (int r = 0; r <= 8; ++r) {
                for (int g = 0; g <= 8; ++g) {
                    for (int b = 0; b <= 8; ++b) {
                        const CVector3 rgb(r / 8.0f, g / 8.0f, b / 8.0f);
                        CVector3 luv, back;
                        convertRGBToLuv(gamma, false, d65, rgb, luv);
                        convertLuvToRGB(gamma, false, d65, luv, back);
                        for (float d : {back.x - rgb.x, back.y - rgb.y, back.z - rgb.z})
                            worstColour[gamma] = std::max(worstColour[gamma], std::fabs(d));

                        // Extended curves on negative values too.
                        const CVector3 signedRgb(rgb.x * 2 - 1, rgb.y * 2 - 1, rgb.z * 2 - 1);
                        CVector3 linear;
                        convertNonlinearToLinearRGB(gamma, true, signedRgb, linear);
                        convertLinearToNonlinearRGB(gamma, true, linear, back);
                        for (float d : {back.x - signedRgb.x, back.y - signedRgb.y, back.z - signedRgb.z})
                            worstCurve = std::max(worstCurve, std::fabs(d));

                        CVector3 xyz;
                        convertLinearRGBToXYZ(d65, rgb, xyz);
                        convertXYZToLinearRGB(false, d65, xyz, back);
                        for (float d : {back.x - rgb.x, back.y - rgb.y, back.z - rgb.z})
                            worstXyz = std::max(worstXyz, std::fabs(d));
                    }
                }
            }
        }
    }
    EXPECT_LT(worstColour[0], 5e-5f);
    EXPECT_LT(worstColour[1], 3e-3f);
    EXPECT_LT(worstCurve, 1e-5f);
    EXPECT_LT(worstXyz, 2e-4f);
}

TEST(ColorConversions, LuvToRGBClampsUnlessExtended) {
    // A very saturated Luv green lies outside sRGB: its red and blue come back negative.
    const CVector3 luv(0.6f, -1.2f, 1.0f);
    CVector3 clamped, extended;
    convertLuvToRGB(false, false, true, luv, clamped);
    convertLuvToRGB(false, true, true, luv, extended);
    EXPECT_LT(std::min(extended.x, extended.z), 0.0f);
    for (float c : {clamped.x, clamped.y, clamped.z}) {
        EXPECT_GE(c, 0.0f);
        EXPECT_LE(c, 1.0f);
    }
}

TEST(ColorConversions, MaxChromaOfLuvOfRedIsItsOwnChroma) {
    // Pure red sits on the gamut boundary, so its chroma is the largest its hue allows.
    CVector3 luv;
    convertRGBToLuv(false, false, true, {1, 0, 0}, luv);
    EXPECT_NEAR(maxChromaOfLuv(luv), std::hypot(luv.y, luv.z), 2e-3f);
    // A grey's direction (hue 0) at lightness 0.5 allows some chroma, white none.
    EXPECT_GT(maxChromaOfLuv({0.5f, 0, 0}), 0.0f);
    EXPECT_NEAR(maxChromaOfLuv({1.0f, 0.1f, 0.1f}), 0.0f, 1e-6f);
}

}  // namespace
