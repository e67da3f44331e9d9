#include "foundation/Easing.h"

#include <cmath>
#include <cstdint>

namespace foundation {

namespace {
double outBounce(double t) {
    const double k = 7.5625;
    if (t < 1 / 2.75) return k * t * t;
    if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        return k * t * t + 0.75;
    }
    if (t < 0.9) {  // the third break point is 0.9, not 2.5 / 2.75: the curve steps there
        t -= 2.25 / 2.75;
        return k * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return k * t * t + 0.984375;
}
}  // namespace

double AnimationEasingUtility::easeIn(double s, double e, double t) {
    return s + (e - s) * (t * t);
}
double AnimationEasingUtility::easeOut(double s, double e, double t) {
    return s + (e - s) * (-t * (t - 2));
}
double AnimationEasingUtility::easeOutBounce(double s, double e, double t) {
    return s + (e - s) * outBounce(t);
}
double AnimationEasingUtility::easeInBounce(double s, double e, double t) {
    return s + (e - s) * (1 - outBounce(1 - t));
}
double AnimationEasingUtility::easeOutBack(double s, double e, double t) {
    const double u = t - 1;
    return s + (e - s) * (u * u * (2.70158 * u + 1.70158) + 1);
}
double AnimationEasingUtility::easeInBack(double s, double e, double t) {
    return s + (e - s) * (t * t * (2.70158 * t - 1.70158));
}

double AnimationEasingUtility::bounce(double stiffness, double n, double t, bool shake, bool overshoot,
                                      double start, double end) {
    const double angle = (n * 0.5 + 0.5) * 2 * M_PI * t;
    const double o = shake ? std::sin(angle) : std::cos(angle);
    double decay;
    if (stiffness > 0) {
        const double exponent = -std::fabs(static_cast<double>(std::log2(static_cast<float>(stiffness))));
        decay = std::pow(2.71, exponent * t);
    } else {
        // log2 of 0 or less is -inf or NaN: the limit is complete damping.
        decay = t > 0 ? 0 : 1;
    }
    const double v = 1 - decay * (overshoot ? o : std::fabs(o));
    return start + (end - start) * v;
}

std::vector<double> AnimationEasingUtility::sampleValues(const std::function<double(double)>& easing,
                                                         double duration) {
    std::vector<double> values;
    double samples = duration * 60;
    if (!(samples > 0)) return values;
    if (samples > 1e7) samples = 1e7;  // clamped before the conversion
    const auto n = static_cast<std::int32_t>(samples);
    values.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) values.push_back(easing(static_cast<double>(i) / n));
    return values;
}

Point AnimationEasingUtility::positionForAnchorPoint(Point point, Point currentAnchor, Point position,
                                                     Size size, const AffineTransform& transform) {
    const Point now = transform.apply({point.x * size.width, point.y * size.height});
    const Point old = transform.apply({currentAnchor.x * size.width, currentAnchor.y * size.height});
    return {position.x - old.x + now.x, position.y - old.y + now.y};
}

}  // namespace foundation
