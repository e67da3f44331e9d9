#include "ui/FluidView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui {

FluidView::FluidView(QWidget* parent, double startElevation, int maxAmplitude, int minAmplitude, int increment)
    : QWidget(parent), maxAmplitude_(maxAmplitude), minAmplitude_(minAmplitude), increment_(std::max(1, increment)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    for (int a = minAmplitude_; a <= maxAmplitude_; a += increment_) amplitudes_.push_back(a);
    amplitude_ = maxAmplitude_;
    link_ = new DisplayLink([this] { update(); }, this);
    updateStartElevation(startElevation);
}

void FluidView::updateStartElevation(double elevation) { surfaceY_ = height() * (1 - elevation); }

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

QPainterPath FluidView::liquidPath() const {
    const double travel = animating_ && relativeWaveDuration > 0
                              ? std::fmod((MediaClock::now() - travelStart_) / relativeWaveDuration, 1.0)
                              : 0;
    const double x = -2.0 * waveLength() + travel * waveLength();
    return wavePath(amplitude_).translated(x, surfaceY_);
}

void FluidView::nextCrest() {
    if (!animating_ || amplitudes_.empty()) return;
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
    travelStart_ = MediaClock::now();
    link_->start();
    nextCrest();
}

void FluidView::finishAnimating() {
    animating_ = false;
    if (crest_) crest_->cancel();
    link_->stop();
    update();
}

void FluidView::moveLevel(double target, double duration) {
    if (level_) level_->cancel();
    const double from = surfaceY_;
    const bool reverse = fillAutoReverse;
    const double repeats = fillRepeatCount;
    // One pass up (and back, when auto-reversing), repeated; an endless repeat runs until stopped.
    const double passes = std::isfinite(repeats) ? std::max(1.0, repeats) : 1e6;
    const double total = duration * passes * (reverse ? 2 : 1);
    level_ = ViewAnimation::run(this, total, 0, TimingCurves::curve(TimingCurves::linear()),
                                [this, from, target, duration, total, reverse](double t) {
                                    const double elapsed = t * total;
                                    double phase = duration > 0 ? elapsed / duration : 1;
                                    double k = reverse ? std::fmod(phase, 2.0) : std::min(phase, 1.0);
                                    if (reverse && k > 1) k = 2 - k;
                                    if (!reverse && phase >= 1) k = 1;
                                    surfaceY_ = lerp(from, target, TimingCurves::defaultCurve()(k));
                                    update();
                                });
}

void FluidView::fillTo(double level) {
    const float d = static_cast<float>(level - fillLevel_);
    if (d == 0) return;
    fillLevel_ = level;
    double target = static_cast<float>((1 - level) * height());
    if (fillLevel_ == 1)
        target -= 2 * maxAmplitude_;
    else if (fillLevel_ > 0.98)
        target -= maxAmplitude_;
    moveLevel(target, fillDuration * std::fabs(d));
}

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
    p.setPen(QPen(strokeColor, lineWidth));
    p.setBrush(fillColor);
    p.drawPath(liquidPath());
}

}  // namespace ui
