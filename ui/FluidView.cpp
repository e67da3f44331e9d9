/*
 * Paints a body of liquid with a wavy surface, rebuilding its outline at every paint from the wave
 * height, the surface height, the tilt and the time. A display link requests repaints between
 * beginAnimating and finishAnimating, which showing and hiding the widget call. The sideways
 * travel comes from a clock that stands still during a pause; wave height, level and tilt have
 * animations of their own. The level moves independently of the waves, so finishAnimating leaves
 * it running.
 */
#include "ui/FluidView.h"

#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace ui {

FluidView::FluidView(QWidget* parent, double startElevation, int maxAmplitude, int minAmplitude, int increment)
    : QWidget(parent), maxAmplitude_(maxAmplitude), minAmplitude_(minAmplitude), increment_(std::max(1, increment)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The step of at least 1 keeps this loop finite. A minimum above the maximum leaves the list
    // empty, and the waves then stay at the maximum height.
    for (int a = minAmplitude_; a <= maxAmplitude_; a += increment_) amplitudes_.push_back(a);
    amplitude_ = maxAmplitude_;
    link_ = new DisplayLink([this] { update(); }, this);
    updateStartElevation(startElevation);
}

void FluidView::updateStartElevation(double elevation) {
    startElevation_ = elevation;
    modelY_ = surfaceY_ = height() * (1 - elevation);
    update();
}

// Resuming adds the length of the pause to pausedTotal_, so this time goes on without a jump:
// paused at 10 and resumed at 13, it reads 10 at both moments.
double FluidView::layerTime() const { return (paused_ ? pausedAt_ : MediaClock::now()) - pausedTotal_; }

// A quadratic curve reaches only half the height of its control point, so an amplitude of 40 shows
// as 20. A width of 100 gives ten half-waves of 50. waveLength() is at least 2, which keeps the
// loop's step above zero.
QPainterPath FluidView::wavePath(double amplitude) const {
    // Half-waves bulging alternately below and above the surface line, repeating every wave length.
    const int length = waveLength();
    const int finalX = 5 * length;
    QPainterPath path;
    path.moveTo(0, 0);
    int sign = 1;
    for (int x = length / 2; x <= finalX; x += length / 2, sign = -sign)
        path.quadTo(QPointF(x - length / 4, sign * amplitude), QPointF(x, 0));
    path.lineTo(finalX, 5.0 * height() - maxAmplitude_);
    path.lineTo(0, 5.0 * height() - maxAmplitude_);
    path.closeSubpath();
    return path;
}

double FluidView::travelOffset() const {
    // The path repeats every wave length: one length per wave duration, rightwards or leftwards.
    const double travel = animating_ && relativeWaveDuration > 0
                              ? std::fmod((layerTime() - travelStart_) / relativeWaveDuration, 1.0)
                              : 0;
    // For a width of 100 the offset runs from -200 towards -100, or towards -300 the other way.
    // The path is 500 wide, so at least one view width is left over on both sides.
    return -2.0 * waveLength() + (waveDirection_ == 0 ? travel : -travel) * waveLength();
}

QPainterPath FluidView::liquidPath() const { return wavePath(amplitude_).translated(travelOffset(), surfaceY_); }

// Eases to a random height from the list in half a wave duration, then calls itself from the
// completion. The checks on entry end that chain once the waves are stopped.
void FluidView::nextCrest() {
    if (!animating_ || paused_ || amplitudes_.empty()) return;
    const int target = amplitudes_[std::uniform_int_distribution<std::size_t>(0, amplitudes_.size() - 1)(random_)];
    const double from = amplitude_;
    crest_ = ViewAnimation::run(this, relativeWaveDuration * 0.5, 0, TimingCurves::curve(TimingCurves::easeIn()),
                                [this, from, target](double t) { amplitude_ = lerp(from, target, t); },
                                [this](bool finished) {
                                    if (finished) nextCrest();
                                });
}

void FluidView::beginAnimating() {
    if (animating_) return;
    amplitude_ = maxAmplitude_;
    animating_ = true;
    travelStart_ = layerTime();
    // Decided only here: if roll is 0 now, addTiltAnimations ignores its samples until the waves
    // start again.
    tilting_ = roll != 0;
    link_->start();
    nextCrest();
}

void FluidView::finishAnimating() {
    // Cleared before the cancel so that nextCrest returns at once if the completion calls it.
    animating_ = false;
    if (crest_) crest_->cancel();
    if (tilting_) {
        if (tiltAnimation_) tiltAnimation_->cancel();
        tilting_ = false;
        tilt_ = 0;
    }
    link_->stop();
    update();
}

void FluidView::pauseAnimations() {
    if (paused_) return;
    paused_ = true;
    pausedAt_ = MediaClock::now();
    if (crest_) crest_->pause();
    if (level_) level_->pause();
}

void FluidView::resumeAnimations() {
    if (!paused_) return;
    pausedTotal_ += MediaClock::now() - pausedAt_;
    paused_ = false;
    if (crest_) crest_->resume();
    if (level_) level_->resume();
}

void FluidView::updateRollAdjustment() {
    constexpr double kHalfPi = 1.57079632679489661923;
    if (orientation_ == 1)
        rollOrientationAdjustment = 0;
    else if (orientation_ == 4)
        rollOrientationAdjustment = kHalfPi;
    else if (orientation_ == 3)
        rollOrientationAdjustment = -kHalfPi;
}

void FluidView::addTiltAnimations(double x, double y, double z, double w) {
    if (!tilting_) return;
    // For a turn about y alone this is the turn itself: 0.5 rad (y = 0.247, w = 0.969) gives 0.5,
    // and in orientation 1 a tilt target of -0.35.
    const double angle = std::atan2(2 * (w * y - x * z), 1 - 2 * (y * y + z * z));
    const double adjusted = angle + rollOrientationAdjustment;
    roll = adjusted < -1 ? -1 : adjusted > 1 ? 1 : angle;
    const int direction = roll > -0.2 ? 1 : 0;
    if (direction != waveDirection_) {
        // The waves turn round where they are.
        const double offset = travelOffset();
        waveDirection_ = direction;
        if (relativeWaveDuration > 0) {
            // Finds the travel that shows the same picture in the new direction. A travel of 0.3
            // becomes 0.7: the offset goes from -1.7 to -2.7 wave lengths, exactly one period
            // apart.
            const double along = (offset + 2.0 * waveLength()) / waveLength() * (direction == 0 ? 1 : -1);
            const double travel = along - std::floor(along);
            travelStart_ = layerTime() - travel * relativeWaveDuration;
        }
    }
    const double from = tilt_, to = (roll + rollOrientationAdjustment) * -0.7;
    if (tiltAnimation_) tiltAnimation_->cancel();
    tiltAnimation_ = ViewAnimation::run(this, relativeWaveDuration * 0.4, 0, TimingCurves::curve(TimingCurves::linear()),
                                        [this, from, to](double t) {
                                            tilt_ = lerp(from, to, t);
                                            update();
                                        });
}

void FluidView::reInitializeLayer() {
    if (level_) level_->cancel();
    modelY_ = surfaceY_ = height();
    initialFill_ = true;
    update();
}

void FluidView::setDeviceOrientation(int orientation) {
    if (orientation == orientation_) return;
    orientation_ = orientation;
    const bool wasAnimating = animating_;
    finishAnimating();
    reInitializeLayer();
    updateRollAdjustment();
    if (wasAnimating || isVisible()) beginAnimating();
    // The liquid comes back up to the level it had.
    const double level = fillLevel_;
    // fillTo measures from fillLevel_ and returns when nothing changes, so it has to start from 0
    // here.
    fillLevel_ = 0;
    if (level != 0) fillTo(level);
}

void FluidView::showEvent(QShowEvent* e) {
    if (e->spontaneous()) return;
    if (roll != 0) updateRollAdjustment();
    beginAnimating();
}

void FluidView::hideEvent(QHideEvent* e) {
    if (e->spontaneous()) return;
    finishAnimating();
    if (removeAllAnimationsWhenRemovedFromSuperview) {
        if (level_) level_->cancel();
        surfaceY_ = modelY_;
        update();
    }
}

void FluidView::moveLevel(double target, double duration) {
    if (level_) level_->cancel();
    // The first change starts from where the liquid was set; later ones from where it shows.
    const double from = initialFill_ ? modelY_ : surfaceY_;
    initialFill_ = false;
    const bool reverse = fillAutoReverse;
    const double repeats = fillRepeatCount;
    // One pass up (and back, when auto-reversing), repeated; an endless repeat runs until stopped.
    const double passes = std::isfinite(repeats) ? std::max(1.0, repeats) : 1e6;
    const double total = duration * passes * (reverse ? 2 : 1);
    level_ = ViewAnimation::run(this, total, 0, TimingCurves::curve(TimingCurves::linear()),
                                [this, from, target, duration, total, reverse](double t) {
                                    const double elapsed = t * total;
                                    // With a duration of 2 and auto-reverse, 3 seconds in gives a
                                    // phase of 1.5 and k = 0.5, half way back.
                                    double phase = duration > 0 ? elapsed / duration : 1;
                                    double k = reverse ? std::fmod(phase, 2.0) : std::min(phase, 1.0);
                                    if (reverse && k > 1) k = 2 - k;
                                    if (!reverse && phase >= 1) k = 1;
                                    surfaceY_ = lerp(from, target, k);
                                    update();
                                });
}

void FluidView::fillTo(double level) {
    const float d = static_cast<float>(level - fillLevel_);
    if (d == 0) return;
    fillLevel_ = level;
    double target = static_cast<float>((1 - level) * height());
    // Full lifts the surface beyond the top edge, by 80 for an amplitude of 40, which takes the
    // wave troughs out of sight.
    if (fillLevel_ == 1)
        target -= 2 * maxAmplitude_;
    else if (fillLevel_ > 0.98)
        target -= maxAmplitude_;
    moveLevel(target, fillDuration * std::fabs(d));
}

// Unlike fillTo, this takes the full fillDuration whatever the distance, and it runs even when the
// level is unchanged.
void FluidView::drainTo(double level) {
    fillLevel_ = level;
    double target = (1 - level) * height();
    if (fillLevel_ == 0)
        target += 2 * maxAmplitude_;
    else if (fillLevel_ <= 0.02)
        target += maxAmplitude_;
    moveLevel(target, fillDuration);
}

void FluidView::keepStationary() {
    fillRepeatCount = 0;
    fillAutoReverse = false;
    if (level_) level_->cancel();
    surfaceY_ = (1 - fillLevel_) * height();
    update();
}

void FluidView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (tilt_ != 0) {
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.rotate(tilt_ * 180 / 3.14159265358979323846);
        p.translate(-c);
    }
    p.setPen(QPen(strokeColor, lineWidth));
    p.setBrush(fillColor);
    p.drawPath(liquidPath());
}

}  // namespace ui
