/*
 * Supplies timing curves that map progress from 0 to 1 onto a value, and the animation that feeds
 * them. ViewAnimation puts a delay and a duration on one Qt timeline, passes curve values to the
 * step, and reports to the completion once: true at the end, false when cancelled or destroyed
 * early. The completed_ flag guards that single report. The object deletes itself after finishing
 * or cancelling, so a caller that keeps it needs a QPointer.
 */
#include "ui/Animation.h"

#include <QCoreApplication>
#include <QPointF>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// The envelope exp(-zeta * omega * t) reaches 1/1000 at the end of the animation.
constexpr double kSettleLog = 6.907755278982137;  // ln(1000)
// exp(-w)(1 + w) = 1/1000 for the critically damped spring.
constexpr double kSettleLogCritical = 9.233600476;
}  // namespace

QRectF lerpRect(const QRectF& a, const QRectF& b, double t) {
    return QRectF(lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t),
                  lerp(a.height(), b.height(), t));
}

SpringCurve::SpringCurve(double duration, double dampingRatio, double initialVelocity) {
    zeta_ = std::isfinite(dampingRatio) ? std::clamp(dampingRatio, 0.01, 100.0) : 1.0;
    // Without overshoot the slowest decay rate is the slow root (times a polynomial when critical).
    if (zeta_ < 1)
        omega_ = kSettleLog / zeta_;
    else
        omega_ = kSettleLogCritical / (zeta_ - std::sqrt(zeta_ * zeta_ - 1));
    const double d = std::isfinite(duration) && duration > 0 ? duration : 0;
    // Velocity comes per second but the curve runs over t, so 2 with a 0.5 s duration becomes 1.
    velocity_ = std::isfinite(initialVelocity) ? initialVelocity * d : 0;
}

double SpringCurve::operator()(double t) const {
    // The negated test also sends NaN to 0. From 1 on the result is exactly 1, dropping the
    // residue the envelope leaves.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    const double v = velocity_, w = omega_, z = zeta_;
    // The displacement e(t) from the end value: e(0) = -1, e'(0) = v.
    double e;
    if (z < 1) {
        const double wd = w * std::sqrt(1 - z * z);
        e = std::exp(-z * w * t) * (-std::cos(wd * t) + (v - z * w) / wd * std::sin(wd * t));
    } else if (z == 1) {
        // Equal roots need their own form: wd above and r2 - r1 below would both be 0 here, and
        // each is a divisor.
        e = std::exp(-w * t) * (-1 + (v - w) * t);
    } else {
        const double s = w * std::sqrt(z * z - 1);
        const double r1 = -z * w + s, r2 = -z * w - s;
        const double c2 = (v + r1) / (r2 - r1);
        const double c1 = -1 - c2;
        e = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 + e;
}

QEasingCurve TimingCurves::bezier(double c1x, double c1y, double c2x, double c2y) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(c1x, c1y), QPointF(c2x, c2y), QPointF(1, 1));
    return curve;
}

Curve TimingCurves::curve(const QEasingCurve& easing) {
    return [easing](double t) { return easing.valueForProgress(std::clamp(t, 0.0, 1.0)); };
}

Curve TimingCurves::spring(double duration, double dampingRatio, double initialVelocity) {
    return SpringCurve(duration, dampingRatio, initialVelocity);
}

ViewAnimation::ViewAnimation(QObject* owner, double duration, double delay, Curve curve, Step step,
                             Completion completion)
    : QVariantAnimation(owner),
      duration_(std::isfinite(duration) && duration > 0 ? duration : 0),
      delay_(std::isfinite(delay) && delay > 0 ? delay : 0),
      curve_(std::move(curve)),
      step_(std::move(step)),
      completion_(std::move(completion)) {
    // In milliseconds, capped to fit an int. The delay is part of the timeline, so 0.1 s and 0.3 s
    // make 400.
    const double total = std::min((duration_ + delay_) * 1000.0, 2.0e9);
    setStartValue(0.0);
    setEndValue(1.0);
    setDuration(std::max(1, static_cast<int>(std::lround(total))));
    connect(this, &QAbstractAnimation::finished, this, [this] { complete(true); });
}

ViewAnimation* ViewAnimation::run(QObject* owner, double duration, double delay, Curve curve, Step step,
                                  Completion completion) {
    auto* animation = new ViewAnimation(owner, duration, delay, std::move(curve), std::move(step),
                                        std::move(completion));
    if (animation->duration_ + animation->delay_ <= 0) {
        if (animation->step_) animation->step_(1);
        QPointer<ViewAnimation> guard(animation);
        // The completion waits for the event loop, so the caller has the returned pointer before
        // it runs.
        QTimer::singleShot(0, animation, [guard] {
            if (guard) guard->complete(true);
        });
        return animation;
    }
    animation->start();
    return animation;
}

ViewAnimation* ViewAnimation::after(QObject* owner, double delay, std::function<void()> block) {
    return run(owner, 0, delay, Curve{}, {},
               [block](bool finished) {
                   if (finished && block) block();
               });
}

void ViewAnimation::updateCurrentValue(const QVariant&) {
    if (completed_ || !step_) return;
    // ms holds seconds despite its name. At 250 ms with a 0.1 s delay and a 0.3 s duration, t is
    // 0.15 / 0.3 = 0.5.
    const double ms = currentTime() / 1000.0;
    if (ms < delay_ && duration_ > 0) return;
    double t = duration_ > 0 ? (ms - delay_) / duration_ : 1;
    t = std::clamp(t, 0.0, 1.0);
    step_(curve_ ? curve_(t) : t);
}

ViewAnimation::~ViewAnimation() {
    if (completed_) return;
    completed_ = true;
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (!completion) return;
    // The owner may be half destroyed here (its children go last): the completion runs once it
    // has gone, so that what it releases (blocked input, a transition, a flying picture) is
    // released all the same.
    if (QCoreApplication* application = QCoreApplication::instance())
        QTimer::singleShot(0, application, [completion] { completion(false); });
    else
        completion(false);
}

void ViewAnimation::cancel() {
    if (completed_) return;
    stop();
    complete(false);
}

void ViewAnimation::complete(bool finished) {
    if (completed_) return;
    // Set before the step and the completion run, so that a cancel() from inside either does
    // nothing. The completion is moved to a local because it may destroy the owner, and this
    // object with it.
    completed_ = true;
    if (finished && step_) step_(curve_ ? curve_(1) : 1);
    auto completion = std::move(completion_);
    completion_ = nullptr;
    deleteLater();
    if (completion) completion(finished);
}

}  // namespace ui
