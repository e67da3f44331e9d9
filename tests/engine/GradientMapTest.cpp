// The gradient map: the Luv lookup built from colour stops, the three-tone stops, and the
// setters that decide when the three-tone gradient is built again.
#include "engine/GradientMap.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "shaders/ColorConversions.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace {

using Table = std::array<std::uint8_t, 4 * engine::kGradientEntries>;

Table lookup(const std::vector<CVector4>& stops) {
    Table t{};
    engine::gradientLookupFromStops(stops, t);
    return t;
}

TEST(GradientLookup, OneStopFillsEveryTexel) {
    const Table t = lookup({{0.0f, 1.0f, 0.0f, 1.0f}});
    for (int i = 0; i < engine::kGradientEntries; ++i) {
        EXPECT_EQ(t[4 * i], 0);
        EXPECT_EQ(t[4 * i + 1], 255);
        EXPECT_EQ(t[4 * i + 3], 255);
    }
}

// Black to white: the middle texel is the Luv midpoint (lightness 0.5 -> sRGB about 119), not
// the RGB midpoint 128.
TEST(GradientLookup, InterpolatesInLuv) {
    const Table t = lookup({{0, 0, 0, 0}, {1, 1, 1, 1}});
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[4 * 255], 255);
    CVector3 white, rgb;
    shaders::convertRGBToLuv(false, false, true, CVector3(1, 1, 1), white);
    const float f = 128.0f / 255.0f;
    shaders::convertLuvToRGB(false, false, true, CVector3(white.x * f, white.y * f, white.z * f), rgb);
    EXPECT_NEAR(t[4 * 128], rgb.x * 255.0f, 1.0f);
    EXPECT_LT(t[4 * 128], 124);
}

// Positions off the table (the unset automatic midtone is the largest float) are held to its ends.
TEST(GradientLookup, StopsOutsideTheTableAreHeldToItsEnds) {
    const float unset = std::numeric_limits<float>::max();
    const Table t = lookup({{1, 0, 0, -0.5f}, {0, 0, 1, unset}, {0, 1, 0, 2.0f}});
    EXPECT_EQ(t[0], 255);            // red at 0
    EXPECT_EQ(t[4 * 255 + 1], 255);  // the last stop wins at 255
    const Table nan = lookup({{1, 0, 0, std::numeric_limits<float>::quiet_NaN()}});
    EXPECT_EQ(nan[4 * 100], 255);
}

TEST(GradientLookup, ThreeToneStops) {
    const CVector3 s(0, 0, 1), m(1, 0, 0), h(0, 1, 0);
    EXPECT_EQ(engine::threeToneStops(2, s, m, h, 0.7f).size(), 3u);
    EXPECT_EQ(engine::threeToneStops(3, s, m, h, 0.7f)[0].x, 1.0f);  // midtone from 0
    EXPECT_EQ(engine::threeToneStops(6, s, m, h, 0.7f).size(), 2u);
    EXPECT_EQ(engine::threeToneStops(9, s, m, h, 0.7f).size(), 1u);
}

using GradientEngine = engine_test::EngineFixture;

TEST_F(GradientEngine, SettersMarkTheThreeToneGradient) {
    MoxelGraphicsController& e = *engine;
    derivedOf(e).threeToneGradientDirty = false;
    e.setGradientMapType(0.9f);  // User Defined
    EXPECT_EQ(parametersOf(e).params.gradientMapType, 2);
    EXPECT_FALSE(derivedOf(e).threeToneGradientDirty);
    e.setGradientMapType(0.5f);
    EXPECT_TRUE(derivedOf(e).threeToneGradientDirty);
    derivedOf(e).threeToneGradientDirty = false;
    const CVector3 shadow = parametersOf(e).params.threeToneShadowColor();
    e.setGradientMapColor(0, CVector3(shadow.x + 1e-7f, shadow.y + 1e-7f, shadow.z - 1e-7f));
    EXPECT_FALSE(derivedOf(e).threeToneGradientDirty);
    e.setGradientMapColor(0, CVector3(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(derivedOf(e).threeToneGradientDirty);
    EXPECT_EQ(parametersOf(e).params.threeToneGradientMapShadowG, 0.5f);

    derivedOf(e).hueClustersDirty = false;
    e.setHueQuantMapType(0.5f);
    EXPECT_TRUE(derivedOf(e).hueClustersDirty);
    e.setHueQuantMapType(0.0f);
    EXPECT_FALSE(derivedOf(e).hueClustersDirty);
    programsOf(e).programCache.dirty = false;
    e.setHueQuantNormalize(0.0f);  // unchanged: nothing released
    EXPECT_FALSE(programsOf(e).programCache.dirty);
    e.setHueQuantNormalize(1.0f);
    EXPECT_TRUE(programsOf(e).programCache.dirty);
}

// The first three-tone frame may run before the automatic midtone exists: the gradient is still
// built on the table, with the manual midtone.
TEST_F(GradientEngine, UnsetAutomaticMidtoneFallsBackToTheManualOne) {
    MoxelGraphicsController& e = *engine;
    lookupsOf(e).gradientLookupTexture.reset(device->texture()->createTexture2D(
        engine::linearClampTemplate(), 256, 1, HM::Graphics::TextureFormat::RGBA,
        HM::Graphics::PixelFormat::RGBA, HM::Graphics::PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
    ASSERT_NE(lookupsOf(e).gradientLookupTexture, nullptr);
    parametersOf(e).params.threeToneType = 1;
    EXPECT_EQ(derivedOf(e).threeToneLevels[2], std::numeric_limits<float>::max());
    EXPECT_FALSE(e.anyActiveThreeToneEdge());
    parametersOf(e).layers[0].edge.threeToneOn = true;
    EXPECT_TRUE(e.anyActiveThreeToneEdge());
    gl::resetCallCounts();
    e.rebuildThreeToneGradient();
    EXPECT_FALSE(derivedOf(e).threeToneGradientDirty);
    EXPECT_EQ(gl::callCount(gl::Fn::TexSubImage2D), 1u);
}

}  // namespace
