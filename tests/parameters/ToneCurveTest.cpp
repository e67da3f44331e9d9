// The tone-curve model: spline sampling, the prepared curves, the texel table (indexed by position
// and saturated) and its upload.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/Graphics.h"
#include "parameters/ToneCurve.h"
#include "platform/gl/GL.h"

namespace {

using parameters::CurvePoint;
using parameters::ToneCurveGraphicsController;

std::vector<std::uint8_t> identityTable() {
    std::vector<std::uint8_t> table;
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) table.push_back(static_cast<std::uint8_t>(i));
        table.push_back(255);
    }
    return table;
}

TEST(ToneCurve, StartsAsTheIdentity) {
    ToneCurveGraphicsController controller;
    ASSERT_TRUE(controller.redCurve().has_value());
    EXPECT_EQ(*controller.redCurve(), std::vector<float>(256, 0.0f));
    EXPECT_EQ(*controller.blueCurve(), std::vector<float>(256, 0.0f));
    EXPECT_EQ(controller.toneCurveByteArray(), identityTable());
    EXPECT_EQ(controller.greenControlPoints(), (std::vector<CurvePoint>{{0, 0}, {0.5, 0.5}, {1, 1}}));
}

TEST(ToneCurve, SamplesWholePositionsSegmentBySegment) {
    struct Case {
        std::vector<CurvePoint> points;
        std::size_t entries;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 1}}, 256},                          // 0..254 from the spline, then the last point
        {{{0, 0}, {0.2, 0.2}, {1, 1}}, 256},              // 51 + 204 samples, then the last point
        {{{0, 0}, {0.5, 0.5}, {1, 1}}, 256},              // 127.5: position 127 twice, no last point
        {{{0, 0}, {0.3, 0.3}, {0.7, 0.7}, {1, 1}}, 257},  // 76.5 and 178.5: 76 and 178 twice
        {{{0.1, 0.1}, {1, 1}}, 230},                      // from position 25: a short curve
        {{{0, 0}, {0.9, 0.9}}, 230},                      // does not reach position 255
    };
    for (const Case& c : cases) {
        auto curve = ToneCurveGraphicsController::getPreparedSplineCurve(&c.points);
        ASSERT_TRUE(curve.has_value());
        EXPECT_EQ(curve->size(), c.entries) << c.points.size() << " points from " << c.points[0].x;
    }
    // Two points: second derivatives 0, so the identity.
    const std::vector<CurvePoint> two = {{0, 0}, {255, 255}};
    EXPECT_EQ(*ToneCurveGraphicsController::secondDerivative(two), (std::vector<double>{0, 0}));
    const auto samples = ToneCurveGraphicsController::splineCurve(two);
    ASSERT_EQ(samples.size(), 256u);
    EXPECT_EQ(samples[254], (CurvePoint{254, 254}));
    EXPECT_EQ(samples[255], (CurvePoint{255, 255}));
}

TEST(ToneCurve, ABrightCurveNeverWrapsToBlack) {
    // Control points whose scaled x is not whole, lifting the highlights to the top.
    ToneCurveGraphicsController controller;
    controller.setRGBControlPoints({{0, 0}, {0.3, 0.45}, {0.7, 0.95}, {1, 1.02}});
    const auto& table = controller.toneCurveByteArray();
    for (int i = 1; i < 256; ++i) {
        EXPECT_GE(table[4 * i], table[4 * (i - 1)]) << "position " << i;
    }
    EXPECT_EQ(table[4 * 255], 255);
    EXPECT_EQ(table[4 * 255 + 3], 255);
}

TEST(ToneCurve, EntriesFollowTheSamplesInOrder) {
    // Collinear points make a straight spline, y = x / 2. With whole knots entry i is position i;
    // a knot between two positions samples the position before it again, so later entries move up.
    const std::vector<CurvePoint> whole = {{0, 0}, {0.2, 0.1}, {0.6, 0.3}, {1, 0.5}};
    const auto curve = ToneCurveGraphicsController::getPreparedSplineCurve(&whole);
    ASSERT_TRUE(curve.has_value());
    ASSERT_EQ(curve->size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR((*curve)[i], -i / 2.0, 1e-3) << i;

    const std::vector<CurvePoint> half = {{0, 0}, {0.5, 0.25}, {1, 0.5}};
    const auto shifted = ToneCurveGraphicsController::getPreparedSplineCurve(&half);
    ASSERT_TRUE(shifted.has_value());
    ASSERT_EQ(shifted->size(), 256u);
    EXPECT_NEAR((*shifted)[127], -127 / 2.0, 1e-3);
    EXPECT_NEAR((*shifted)[128], -127 / 2.0, 1e-3);  // position 127 again
    EXPECT_NEAR((*shifted)[255], -254 / 2.0, 1e-3);  // the spline at 254, not the last point
}

TEST(ToneCurve, ChannelsAreSetApartAndSortedCopies) {
    ToneCurveGraphicsController controller;
    const std::vector<CurvePoint> descending = {{1, 0}, {0, 1}};  // an inverting curve
    controller.setRedControlPoints(descending);
    EXPECT_EQ(controller.redControlPoints(), descending) << "the caller's order is kept";
    const auto& table = controller.toneCurveByteArray();
    EXPECT_EQ(table[2], 255);            // red of texel 0
    EXPECT_EQ(table[4 * 255 + 2], 0);    // red of texel 255
    EXPECT_EQ(table[4 * 255 + 1], 255);  // green untouched
    const std::vector<CurvePoint> ascending = {{0, 1}, {1, 0}};
    EXPECT_EQ(*ToneCurveGraphicsController::getPreparedSplineCurve(&descending),
              *ToneCurveGraphicsController::getPreparedSplineCurve(&ascending));
}

TEST(ToneCurve, UnusableControlPointsLeaveTheTableAlone) {
    ToneCurveGraphicsController controller;
    controller.setBlueControlPoints({{0, 0.2}, {1, 0.8}});
    const auto before = controller.toneCurveByteArray();
    const std::vector<std::vector<CurvePoint>> unusable = {
        {},                                        // no points: no curve
        {{0.5, 0.5}},                              // one point: an empty curve
        {{0, 0}, {0.5, 0.2}, {0.5, 0.8}, {1, 1}},  // repeated x: no spline
        {{0, 0}, {NAN, 0.5}, {1, 1}},              // not a number
        {{0.1, 0.1}, {1, 1}},                      // from position 25: too short
    };
    for (const auto& points : unusable) {
        controller.setGreenControlPoints(points);
        EXPECT_EQ(controller.toneCurveByteArray(), before) << points.size();
    }
    EXPECT_FALSE(controller.greenCurve().has_value() && controller.greenCurve()->size() >= 256);
    EXPECT_EQ(ToneCurveGraphicsController::getPreparedSplineCurve(nullptr), std::nullopt);
    const std::vector<CurvePoint> repeated = {{0, 0}, {0, 1}};
    EXPECT_EQ(ToneCurveGraphicsController::secondDerivative(repeated), std::nullopt);
}

TEST(ToneCurve, UploadsToTheRegisteredTextureOnUnitTwo) {
    parameters::ToneCurveTextureHolder holder;
    parameters::setToneCurveTextureHolder(&holder);
    {
        ToneCurveGraphicsController withoutTexture;  // a holder without texture: nothing to upload
        withoutTexture.setRGBControlPoints({{0, 0}, {1, 0.5}});
    }
    auto device = HM::Graphics::createDevice(nullptr, true, false, false, false);
    ASSERT_TRUE(device) << "no OpenGL ES 3 context";
    ASSERT_TRUE(device->makeCurrent());
    holder.texture = device->texture()->createTexture2D(
        HM::Graphics::CTextureTemplate{}, 256, 1, HM::Graphics::TextureFormat::RGBA8,
        HM::Graphics::PixelFormat::RGBA, HM::Graphics::PixelType::UNSIGNED_BYTE, 4, false, false, nullptr);
    ASSERT_NE(holder.texture, nullptr);

    gl::resetCallCounts();
    ToneCurveGraphicsController controller;
    controller.setRGBControlPoints({{0, 0}, {1, 0.5}});
    EXPECT_EQ(gl::callCount(gl::Fn::TexSubImage2D), 2u) << "one upload per texture update";

    device->texture()->destroyTexture(holder.texture);
    parameters::setToneCurveTextureHolder(nullptr);
}

}  // namespace
