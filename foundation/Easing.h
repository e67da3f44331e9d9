// Easing curves (time fraction to a value between a start and an end value), their sampling into
// keyframe values, and the anchor-point move that keeps a view in place on screen.
#pragma once

#include "foundation/Geometry.h"

#include <functional>
#include <vector>

namespace foundation {

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

struct AnimationEasingUtility {
    static double easeIn(double start, double end, double t);
    static double easeOut(double start, double end, double t);
    static double easeOutBounce(double start, double end, double t);
    static double easeInBounce(double start, double end, double t);
    static double easeOutBack(double start, double end, double t);
    static double easeInBack(double start, double end, double t);
    // The damped bounce. A stiffness of 1 does not damp; smaller or larger ones damp alike
    // (0.5 like 2). A stiffness of 0 or less (or NaN) damps completely: the value is at the end
    // at once for t > 0.
    static double bounce(double stiffness, double numberOfBounces, double t, bool shake, bool overshoot,
                         double start, double end);
    static double bounce(double start, double end, double t) {
        return bounce(5, 1, t, false, true, start, end);
    }
    static double bounce(double stiffness, double numberOfBounces, double t, bool shake, bool overshoot) {
        return bounce(stiffness, numberOfBounces, t, shake, overshoot, 0, 1);
    }

    // The keyframe values of an animation of `duration` seconds at 60 samples a second:
    // N = duration x 60 truncated, values f(i / N) for i = 0 ... N - 1.
    static std::vector<double> sampleValues(const std::function<double(double)>& easing, double duration);

    // The layer position after moving a view's anchor point to `point` without moving the view:
    // position - T(old anchor x size) + T(point x size).
    static Point positionForAnchorPoint(Point point, Point currentAnchor, Point position, Size boundsSize,
                                        const AffineTransform& transform);
};

}  // namespace foundation
