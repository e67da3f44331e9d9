/*
 * Turns media clock time into a frame index and paints that frame, or the still image when no
 * frames are installed. Starting copies the frame list and pass length, so a new list waits for
 * the next start, while a new duration only alters the clock's rate. As a sequence runs, the
 * display link calls tick, which asks for a repaint only when the index differs from the one last
 * painted.
 */
#include "ui/AnimatedImageView.h"

#include "ui/Clock.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui {

AnimatedImageView::AnimatedImageView(QWidget* parent) : QWidget(parent) {
    link_ = new DisplayLink([this] { tick(); }, this);
    setAnimationDuration(0.5);
}

void AnimatedImageView::setAnimationDuration(double duration) {
    animationDuration_ = duration;
    if (!installed_) return;
    const double now = MediaClock::now();
    // The offset must be taken while the old begin and speed still hold; moving beginTime_ first
    // would lose the local time gone by. With a track built for 2 s and a new duration of 1 s,
    // speed becomes 2.
    timeOffset_ = localTime(now);
    beginTime_ = now;
    speed_ = duration > 0 && currentDuration_ > 0 ? static_cast<float>(currentDuration_ / duration) : 0.0;
}

void AnimatedImageView::setImage(const QImage& image) {
    still_ = image;
    if (!installed_) update();
}

void AnimatedImageView::setContentMode(ContentMode mode) {
    mode_ = mode;
    update();
}

void AnimatedImageView::startAnimatingAtFrame(std::size_t k) {
    const auto count = static_cast<std::size_t>(animationImages_.size());
    speed_ = 1;
    timeOffset_ = 0;
    beginTime_ = 0;
    currentFrames_ = animationImages_;
    const double d = animationDuration_;
    // Frame k's share of the pass begins at D x k / N. With one frame (or none) there is nothing to
    // place: the track stays at its start.
    trackOffset_ = count > 1 && d > 0 ? d * static_cast<double>(k % count) / static_cast<double>(count) : 0;
    // Read after the clock is reset, since localTime depends on those three values. Four frames, a
    // 2 s pass and k = 5 give an offset of 0.5 s, so frame 1 shows first.
    trackStart_ = localTime(MediaClock::now());
    currentDuration_ = d;
    installed_ = true;
    painted_ = kNotFound;
    link_->start();
    update();
}

void AnimatedImageView::stopAnimating() {
    currentFrames_.clear();
    installed_ = false;
    link_->stop();
    update();
}

std::size_t AnimatedImageView::frameIndexAt(double now) const {
    const auto count = static_cast<std::size_t>(currentFrames_.size());
    if (count <= 1) return 0;
    const double d0 = currentDuration_;
    if (!(d0 > 0)) return 0;
    double a = localTime(now) - trackStart_ + trackOffset_;
    if (a < 0) a = 0;
    if (repeatCount_ > 0 && a >= d0 * repeatCount_) return count - 1;  // held at the end
    const double phase = std::fmod(a, d0) / (d0 / static_cast<double>(count));
    // The small addend keeps a quotient that rounding left just under a whole number, such as
    // 2.9999999999999996, from showing the previous frame.
    const double index = std::floor(phase + 1e-9);
    return std::min(count - 1, static_cast<std::size_t>(std::max(0.0, index)));
}

std::size_t AnimatedImageView::animationFrameNumber() const {
    if (!installed_ || currentFrames_.isEmpty()) return 0;
    const QImage& shown = currentFrames_[static_cast<qsizetype>(frameIndexAt(MediaClock::now()))];
    // Compares by cacheKey, so frames that are copies of one QImage report the index of the first.
    for (qsizetype i = 0; i < currentFrames_.size(); ++i)
        if (currentFrames_[i].cacheKey() == shown.cacheKey()) return static_cast<std::size_t>(i);
    return kNotFound;
}

QImage AnimatedImageView::shownImage() const {
    if (!installed_ || currentFrames_.isEmpty()) return still_;
    return currentFrames_[static_cast<qsizetype>(frameIndexAt(MediaClock::now()))];
}

void AnimatedImageView::tick() {
    if (!installed_) return;
    const std::size_t index = frameIndexAt(MediaClock::now());
    if (index != painted_) update();
}

void AnimatedImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (installed_ && !currentFrames_.isEmpty()) {
        painted_ = frameIndexAt(MediaClock::now());
        drawImage(painter, currentFrames_[static_cast<qsizetype>(painted_)], QRectF(rect()), mode_);
        return;
    }
    // A sequence without frames shows the still image.
    drawImage(painter, still_, QRectF(rect()), mode_);
}

}  // namespace ui
