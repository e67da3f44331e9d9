/*
 * Plays a frame sequence by arithmetic alone: the frame shown is worked out from the clock
 * whenever it is asked for. Starting copies the stored frames, and playback reads that copy until
 * the next start or stop.
 */
#include "render_view/OutputImageView.h"

#include <cmath>

namespace render_view {

double HeadlessOutputImageView::phaseNow() const {
    if (!animating_ || playing_.empty()) return 0.0;
    // A zero duration holds the phase still and keeps the rate below from dividing by zero.
    if (duration_ <= 0.0) return phase_;
    const double rate = static_cast<double>(playing_.size()) / duration_;
    return phase_ + (now_() - begin_) * rate;
}

void HeadlessOutputImageView::setAnimationDuration(double seconds) {
    // Keep the frame on screen: fold the elapsed phase in before the rate changes.
    phase_ = phaseNow();
    begin_ = now_();
    duration_ = seconds > 0.0 ? seconds : 0.0;
}

void HeadlessOutputImageView::startAnimatingAtFrame(std::size_t frame) {
    playing_ = frames_;
    animating_ = true;
    ++starts_;
    begin_ = now_();
    phase_ = playing_.empty() ? 0.0 : static_cast<double>(frame % playing_.size());
}

void HeadlessOutputImageView::stopAnimating() {
    animating_ = false;
    playing_.clear();
    phase_ = 0.0;
}

std::size_t HeadlessOutputImageView::animationFrameNumber() const {
    if (!animating_ || playing_.empty()) return 0;
    const double phase = std::floor(phaseNow());
    const auto count = static_cast<double>(playing_.size());
    // With 12 frames, phase 13.7 floors to 13 and wraps to frame 1.
    return static_cast<std::size_t>(std::fmod(phase, count));
}

}  // namespace render_view
