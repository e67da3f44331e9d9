#include "foundation/Positioning.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace foundation;

TEST(Positioning, RoundedDimensionsAndSizes) {
    struct Case {
        double value, reference, expected;
    };
    for (const Case& c :
         {Case{5.3, 4, 4}, Case{5.7, 0, 6}, Case{5.0, 0, 4}, Case{4.4, 0, 4.4}, Case{479.9, 480, 480},
          Case{5196, 0, 5196}, Case{3897, 0, 3896}, Case{3897.6, 0, 3898}, Case{-3.2, 0, -4}})
        EXPECT_DOUBLE_EQ(PositioningUtility::roundedDimension(c.value, c.reference), c.expected)
            << c.value << " against " << c.reference;
    EXPECT_EQ(PositioningUtility::roundedSize({1001, 751}, {750, 1000}), (Size{1000, 750}));
    EXPECT_EQ(PositioningUtility::roundedSize({1001, 751}, {1000, 750}), (Size{1000, 750}));
    EXPECT_EQ(PositioningUtility::roundedSize({5196, 3897}, {0, 0}), (Size{5196, 3896}));
}

TEST(Positioning, RectangleFunctions) {
    const Rect r{10, 20, 100, 50}, s{0, 0, 20, 10};
    EXPECT_EQ(PositioningRectPortrait({10, 20, 300, 200}), (Rect{10, 20, 200, 300}));
    EXPECT_EQ(PositioningRectPortrait({10, 20, 200, 300}), (Rect{10, 20, 200, 300}));
    EXPECT_EQ(PositioningRectCenterInRect(r, s), (Rect{50, 40, 20, 10}));
    EXPECT_EQ(PositioningRectAlignRight(r, s), (Rect{90, 0, 20, 10}));
    EXPECT_EQ(PositioningRectAlignBottom(r, s), (Rect{0, 60, 20, 10}));
    EXPECT_EQ(PositioningRectCenterXAlignBottom(r, s), (Rect{50, 60, 20, 10}));
    EXPECT_EQ(PositioningRectAlignRightCenterY(r, s), (Rect{90, 40, 20, 10}));
    EXPECT_EQ(PositioningUtility::rectWithSizeCenteredInRect({20, 10}, r), (Rect{50, 40, 20, 10}));
    // Relative heights count from the bottom.
    EXPECT_EQ(PositioningUtility::relativeCenterY({100, 50}, 0), (Point{50, 50}));
    EXPECT_EQ(PositioningUtility::relativeCenterY({100, 50}, 1), (Point{50, 0}));
    EXPECT_FLOAT_EQ(PositioningUtility::angleBetweenPoints({0, 0}, {0, 1}), static_cast<float>(M_PI / 2));
}

TEST(Positioning, RowsTentsAndCircles) {
    auto xs = [](const std::vector<Point>& points) {
        std::vector<double> r;
        for (auto p : points) r.push_back(p.x);
        return r;
    };
    EXPECT_EQ(xs(PositioningUtility::rowCenters(3, 40, 320, 5, false)), (std::vector<double>{70, 160, 250}));
    EXPECT_EQ(xs(PositioningUtility::rowCenters(3, 40, 320, 5, true)), (std::vector<double>{20, 160, 300}));
    EXPECT_EQ(xs(PositioningUtility::rowCenters(1, 40, 320, 5, true, 8)), (std::vector<double>{28}));
    EXPECT_TRUE(PositioningUtility::rowCenters(0, 40, 320, 5, true).empty());

    auto tent =
        PositioningUtility::tentOrigins({{0, 100, 20, 20}, {0, 100, 20, 20}, {0, 100, 20, 20}}, 100, 10, 5);
    ASSERT_EQ(tent.size(), 3u);
    EXPECT_EQ(tent[0], (Point{15, 100}));
    EXPECT_EQ(tent[1], (Point{40, 90}));  // the middle one raised by the arc
    EXPECT_EQ(tent[2], (Point{65, 100}));
    auto single = PositioningUtility::tentOrigins({{0, 100, 20, 20}}, 100, 10, 5);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], (Point{40, 100})) << "one view is centred flat, not NaN";

    auto arc = PositioningUtility::circleCenters(3, {0, 0}, 10, {10, 0}, {0, 10}, 0);
    ASSERT_EQ(arc.size(), 3u);
    EXPECT_NEAR(arc[0].x, 10, 1e-5);
    // The raw directions are 0 and -3/2 pi: the views run the long way round, as the angles say.
    EXPECT_NEAR(arc[1].x, 10 * std::cos(-3 * M_PI / 4), 1e-5);
    EXPECT_NEAR(arc[1].y, 10 * std::sin(-3 * M_PI / 4), 1e-5);
    EXPECT_NEAR(arc[2].x, 0, 1e-5);
    EXPECT_NEAR(arc[2].y, 10, 1e-5);
    auto one = PositioningUtility::circleCenters(1, {0, 0}, 10, {0, 10}, {10, 0}, 2);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].x, 0, 1e-5) << "one view sits at the start direction";
    EXPECT_NEAR(one[0].y, 12, 1e-5);
}

}  // namespace
