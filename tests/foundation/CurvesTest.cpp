#include "foundation/Curves.h"
#include "foundation/Easing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace foundation;
using E = AnimationEasingUtility;

TEST(Easing, CurveValues) {
    struct Case {
        const char* name;
        double (*f)(double, double, double);
        double t, expected;
    };
    const Case cases[] = {
        {"easeIn", E::easeIn, 0.5, 10 + 20 * 0.25},
        {"easeOut", E::easeOut, 0.5, 10 + 20 * 0.75},
        {"easeOutBounce", E::easeOutBounce, 0, 10},
        {"easeOutBounce", E::easeOutBounce, 1, 30},
        {"easeOutBounce", E::easeOutBounce, 0.5, 10 + 20 * 0.765625},
        {"easeInBounce", E::easeInBounce, 0.5, 10 + 20 * (1 - 0.765625)},
        {"easeOutBack", E::easeOutBack, 1, 30},
        {"easeInBack", E::easeInBack, 1, 30},
        {"easeInBack", E::easeInBack, 0, 10},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.f(10, 30, c.t), c.expected, 1e-12) << c.name << " at " << c.t;
    // The third break point is 0.9: the curve steps there.
    EXPECT_NEAR(E::easeOutBounce(0, 1, 0.8999999999), 0.988125, 1e-6);
    EXPECT_NEAR(E::easeOutBounce(0, 1, 0.9), 1.006875, 1e-9);
}

TEST(Easing, DampedBounce) {
    EXPECT_NEAR(E::bounce(0.001, 1, 0, false, true), 0, 1e-12);
    EXPECT_NEAR(E::bounce(0.001, 1, 0, true, true), 1, 1e-12);
    for (double t : {0.1, 0.37, 0.8}) {
        EXPECT_NEAR(E::bounce(0.5, 2, t, false, true), E::bounce(2, 2, t, false, true), 1e-12) << t;
        // Stiffness 1 does not damp: a pure oscillation.
        EXPECT_NEAR(E::bounce(1, 1, t, false, true), 1 - std::cos(2 * M_PI * t), 1e-12) << t;
        // Without overshoot the value never passes the end.
        EXPECT_LE(E::bounce(3, 3, t, false, false), 1.0) << t;
    }
    // A stiffness of 0 or less damps completely instead of giving NaN.
    for (double s : {0.0, -2.0, std::nan("")}) {
        EXPECT_EQ(E::bounce(s, 1, 0, false, true, 5, 9), 5) << s;
        EXPECT_EQ(E::bounce(s, 1, 0.5, false, true, 5, 9), 9) << s;
        EXPECT_FALSE(std::isnan(E::bounce(s, 1, 0.5, true, false))) << s;
    }
    EXPECT_NEAR(E::bounce(0, 10, 0.5), E::bounce(5, 1, 0.5, false, true, 0, 10), 1e-12);
}

TEST(Easing, SamplesAndAnchorMoves) {
    const auto values = E::sampleValues([](double t) { return t; }, 0.8);
    ASSERT_EQ(values.size(), 48u);
    EXPECT_EQ(values.front(), 0);
    EXPECT_DOUBLE_EQ(values.back(), 47.0 / 48);
    EXPECT_TRUE(E::sampleValues([](double t) { return t; }, 0.01).empty());
    EXPECT_TRUE(E::sampleValues([](double t) { return t; }, -1).empty());

    // Anchor (0.5, 0.5) to (0, 1) of a 100 x 40 view at position (50, 20): the view stays put.
    EXPECT_EQ(E::positionForAnchorPoint({0, 1}, {0.5, 0.5}, {50, 20}, {100, 40}, {}), (Point{0, 40}));
    AffineTransform scaled{2, 0, 0, 2, 0, 0};
    EXPECT_EQ(E::positionForAnchorPoint({0, 1}, {0.5, 0.5}, {50, 20}, {100, 40}, scaled), (Point{-50, 60}));
}

TEST(CurveUtility, ControlPoints) {
    auto two = CurveUtility::controlPointsFromPoints({{0, 0}, {3, 3}});
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].controlPoint1, (Point{1, 1}));
    EXPECT_EQ(two[0].controlPoint2, (Point{2, 2}));

    auto three = CurveUtility::controlPointsFromPoints({{0, 0}, {1, 1}, {2, 2}});
    ASSERT_EQ(three.size(), 2u);
    const double expected[4] = {1.0 / 3, 2.0 / 3, 4.0 / 3, 5.0 / 3};
    const Point got[4] = {three[0].controlPoint1, three[0].controlPoint2, three[1].controlPoint1,
                          three[1].controlPoint2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].x, expected[i], 1e-6) << i;
        EXPECT_NEAR(got[i].y, expected[i], 1e-6) << i;
    }
    // Smoothness at inner points: the tangent is continuous (C1 - P = P - C2 of the piece before).
    const std::vector<Point> wave = {{0, 0}, {1, 2}, {2, -1}, {3, 1}, {4, 0}};
    auto segments = CurveUtility::controlPointsFromPoints(wave);
    ASSERT_EQ(segments.size(), 4u);
    for (std::size_t i = 1; i < segments.size(); ++i) {
        EXPECT_NEAR(segments[i].controlPoint1.x - wave[i].x, wave[i].x - segments[i - 1].controlPoint2.x,
                    1e-5);
        EXPECT_NEAR(segments[i].controlPoint1.y - wave[i].y, wave[i].y - segments[i - 1].controlPoint2.y,
                    1e-5);
    }
    EXPECT_TRUE(CurveUtility::controlPointsFromPoints({{1, 1}}).empty());
    EXPECT_TRUE(CurveUtility::controlPointsFromPoints({}).empty());
}

TEST(QuadTransform, MapsTheRectangleOntoTheQuad) {
    const Rect rect{0, 0, 100, 50};
    struct Quad {
        Point tl, tr, bl, br;
    };
    for (const Quad& q :
         {Quad{{0, 0}, {100, 0}, {0, 50}, {100, 50}}, Quad{{10, 5}, {90, 0}, {0, 60}, {110, 45}},
          Quad{{20, 20}, {80, 10}, {30, 40}, {70, 45}}}) {
        const Transform3D m = QuadTransform::rectToQuad(rect, q.tl, q.tr, q.bl, q.br);
        const std::pair<Point, Point> corners[4] = {
            {{0, 0}, q.tl}, {{100, 0}, q.tr}, {{0, 50}, q.bl}, {{100, 50}, q.br}};
        for (const auto& [from, to] : corners) {
            const Point p = QuadTransform::apply(m, from);
            EXPECT_NEAR(p.x, to.x, 1e-6);
            EXPECT_NEAR(p.y, to.y, 1e-6);
        }
    }
    const Transform3D same = QuadTransform::rectToQuad(rect, {0, 0}, {100, 0}, {0, 50}, {100, 50});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(same[i][j], QuadTransform::identity()[i][j], 1e-12);

    // The view's own corners moved by (10, 20): the frame moves, the transform stays the identity.
    const auto fit = QuadTransform::fitToQuad({10, 20}, {110, 20}, {10, 70}, {110, 70});
    EXPECT_EQ(fit.frame, (Rect{10, 20, 100, 50}));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(fit.transform[i][j], QuadTransform::identity()[i][j], 1e-12);
    EXPECT_EQ(QuadTransform::boundingBoxForQuad({90, 0}, {10, 5}, {0, 60}, {110, 45}), (Rect{0, 0, 110, 60}));
}

TEST(PanValue, StartValueIsKeptAfterTheGestureBegins) {
    PanValue pan;
    double current = 0.25;
    auto start = [&] { return current; };
    EXPECT_DOUBLE_EQ(pan.relativeNormalizedX(PanValue::State::Began, start, 0, 200), 0.25);
    current = 0.9;  // the control moves under the finger: the kept start is used
    EXPECT_DOUBLE_EQ(pan.relativeNormalizedX(PanValue::State::Changed, start, 100, 200), 0.75);
    EXPECT_DOUBLE_EQ(pan.relativeNormalizedX(PanValue::State::Changed, start, 300, 200), 1);
    current = 0.25;
    PanValue vertical;
    EXPECT_DOUBLE_EQ(vertical.relativeNormalizedY(PanValue::State::Possible, start, 0, 100), 0.75);
    PanValue points;
    EXPECT_DOUBLE_EQ(points.relativeX(
                         PanValue::State::Began, [] { return 40.0; }, 100, 0, 120),
                     120);
}

}  // namespace
