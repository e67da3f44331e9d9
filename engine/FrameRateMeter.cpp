#include "engine/FrameRateMeter.h"

#include <chrono>

namespace {

std::uint64_t steadyNanoseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

FrameRateMeter::FrameRateMeter(unsigned capacity) : clock_(&steadyNanoseconds) {
    reset(capacity);
}

FrameRateMeter::FrameRateMeter(Clock clock, double secondsPerTick, unsigned capacity)
    : clock_(clock != nullptr ? clock : &steadyNanoseconds), fixedSecondsPerTick_(secondsPerTick) {
    reset(capacity);
}

void FrameRateMeter::reset(unsigned capacity) {
    // The steady clock counts nanoseconds: its timebase is 1/1 of 1e-9 seconds.
    secondsPerTick_ = fixedSecondsPerTick_ > 0.0 ? fixedSecondsPerTick_ : 1e-9;
    capacity_ = capacity > 0 ? capacity : 1;
    stamps_.clear();
    stamps_.reserve(capacity_);
    newest_ = 0;
    ticks_ = 0;
}

void FrameRateMeter::tick() {
    const std::uint64_t now = clock_();
    const std::size_t n = stamps_.size();
    if (n == capacity_) {
        newest_ = static_cast<int>((static_cast<std::size_t>(newest_) + 1) % n);
        stamps_[static_cast<std::size_t>(newest_)] = now;
    } else {
        stamps_.push_back(now);
        newest_ = static_cast<int>(n);
    }
    ++ticks_;
}

double FrameRateMeter::framesPerSecond() const {
    const std::size_t n = stamps_.size();
    if (n < 2) return 0.0;
    std::size_t oldest = 0;
    if (n == capacity_) oldest = (static_cast<std::size_t>(newest_) + 1) % n;
    const std::uint64_t newestStamp = stamps_[static_cast<std::size_t>(newest_)];
    const std::uint64_t oldestStamp = stamps_[oldest];
    if (newestStamp <= oldestStamp) return 0.0;  // no time has passed: no meaningful rate
    return static_cast<double>(n - 1) / (secondsPerTick_ * static_cast<double>(newestStamp - oldestStamp));
}
