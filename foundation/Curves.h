// Smooth curves through points (cubic Bezier control points), the rectangle-to-quadrilateral
// perspective transform, and the pan-gesture value mapping.
#pragma once

#include "foundation/Geometry.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace foundation {

// The two control points of one piece of a smooth curve; piece i runs from point i to point i + 1.
struct CurveSegment {
    Point controlPoint1;
    Point controlPoint2;
};

struct CurveUtility {
    // n points give n - 1 segments of a curve with continuous first and second derivatives;
    // fewer than two points give none.
    static std::vector<CurveSegment> controlPointsFromPoints(const std::vector<Point>& points);
};

// A 4 x 4 layer transform by rows; a point (x, y) maps to
// ((x m11 + y m21 + m41) / w, (x m12 + y m22 + m42) / w), w = x m14 + y m24 + m44.
using Transform3D = std::array<std::array<double, 4>, 4>;

struct QuadTransform {
    static Transform3D identity();
    // The transform that maps the rectangle's corners onto tl, tr, bl, br.
    static Transform3D rectToQuad(const Rect& rect, Point tl, Point tr, Point bl, Point br);
    // The bounding box of four points (note the order: top right, top left, bottom left, bottom right).
    static Rect boundingBoxForQuad(Point tr, Point tl, Point bl, Point br);
    static Point apply(const Transform3D& m, Point p);
    // a then b, in the layer's composition order (row vectors: a x b).
    static Transform3D concat(const Transform3D& a, const Transform3D& b);
    static Transform3D translation(double x, double y);

    // Fitting a view to a quadrilateral given in its superview: the view's new frame (the box) and
    // its layer transform about an anchor at `anchorPoint` (unit coordinates of the bounds).
    struct Fit {
        Rect frame;
        Transform3D transform;
    };
    static Fit fitToQuad(Point tl, Point tr, Point bl, Point br, Point anchorPoint = {0.5, 0.5});
};

// A pan turned into a value between bounds. The start value is asked for while the gesture is
// possible or beginning, and kept for its later states.
class PanValue {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };

    static double clamp(double v, double lo, double hi);
    // clamp(t / width + start, 0, 1)
    double relativeNormalizedX(State state, const std::function<double()>& start, double translationX,
                               double width);
    // clamp(1 - (t / height + start), 0, 1)
    double relativeNormalizedY(State state, const std::function<double()>& start, double translationY,
                               double height);
    // clamp(t + start, min, max)
    double relativeX(State state, const std::function<double()>& start, double translationX, double min,
                     double max);
    static double absoluteNormalized(double location, double extent) { return location / extent; }

private:
    double startValue(State state, const std::function<double()>& start);
    std::optional<float> start_;
};

}  // namespace foundation
