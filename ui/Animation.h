// View animations on Qt's animation framework: timing curves (Bezier curves as
// QEasingCurve::BezierSpline, our damped spring), and one runner that steps a block from
// progress 0 to 1 over a duration after a delay and reports completion once.
#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>

#include <functional>

namespace ui {

// Maps a time fraction 0..1 to a progress (a spring may pass 1 and come back).
using Curve = std::function<double(double)>;

// A damped spring from 0 to 1 over a whole animation: damping ratio (1 = critically damped,
// below 1 overshoots), initial velocity in animation distances per second, and the animation's
// duration in seconds. The stiffness is chosen so that the motion has settled to 1/1000 of the
// distance at the end, where the curve lands exactly on 1.
class SpringCurve {
public:
    SpringCurve(double duration, double dampingRatio, double initialVelocity);
    double operator()(double t) const;
    double naturalFrequency() const { return omega_; }  // per unit of time fraction
    double dampingRatio() const { return zeta_; }
    double velocity() const { return velocity_; }        // per unit of time fraction

private:
    double zeta_;
    double omega_;
    double velocity_;
};

struct TimingCurves {
    // A cubic Bezier timing curve from (0, 0) to (1, 1) with two control points.
    static QEasingCurve bezier(double c1x, double c1y, double c2x, double c2y);
    static QEasingCurve easeInEaseOut() { return bezier(0.42, 0, 0.58, 1); }  // the default view curve
    static QEasingCurve easeIn() { return bezier(0.42, 0, 1, 1); }
    static QEasingCurve easeOut() { return bezier(0, 0, 0.58, 1); }
    static QEasingCurve linear() { return QEasingCurve(QEasingCurve::Linear); }
    static Curve curve(const QEasingCurve& easing);
    static Curve defaultCurve() { return curve(easeInEaseOut()); }
    static Curve spring(double duration, double dampingRatio, double initialVelocity);
};

// One running view animation. It is a child of its owner: destroying the owner (or the
// animation) stops it, and its completion then runs with false on the next pass of the event
// loop, once the owner has gone. A completion that uses the owner therefore checks that the owner
// still exists (a QPointer taken when the animation starts).
class ViewAnimation : public QVariantAnimation {
    Q_OBJECT
public:
    using Step = std::function<void(double progress)>;
    using Completion = std::function<void(bool finished)>;

    // Starts at once. A total time (delay + duration) of 0 applies the end state now and reports
    // completion at the next pass of the event loop. The completion runs exactly once: with true
    // at the end, with false when the animation is cancelled or destroyed before its end.
    static ViewAnimation* run(QObject* owner, double duration, double delay, Curve curve, Step step,
                              Completion completion = {});
    static ViewAnimation* run(QObject* owner, double duration, Step step, Completion completion = {}) {
        return run(owner, duration, 0, TimingCurves::defaultCurve(), std::move(step), std::move(completion));
    }
    static ViewAnimation* spring(QObject* owner, double duration, double delay, double damping,
                                 double velocity, Step step, Completion completion = {}) {
        return run(owner, duration, delay, TimingCurves::spring(duration, damping, velocity), std::move(step),
                   std::move(completion));
    }
    // Runs the block after the delay (on the animation clock).
    static ViewAnimation* after(QObject* owner, double delay, std::function<void()> block);

    ~ViewAnimation() override;

    // Stops where it is and reports completion with false.
    void cancel();

protected:
    void updateCurrentValue(const QVariant&) override;

private:
    ViewAnimation(QObject* owner, double duration, double delay, Curve curve, Step step, Completion completion);
    void complete(bool finished);

    double duration_;
    double delay_;
    Curve curve_;
    Step step_;
    Completion completion_;
    bool completed_ = false;
};

// Linear interpolation helpers for steps.
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }
QRectF lerpRect(const QRectF& a, const QRectF& b, double t);

}  // namespace ui
