#include "render_view/LineBoilClock.h"

#include <algorithm>
#include <cmath>

namespace render_view {

double LineBoilClock::interval(double framesPerSecond) {
    return framesPerSecond > 0.0 && std::isfinite(framesPerSecond) ? 1.0 / framesPerSecond : 0.1;
}

bool LineBoilClock::step(double seconds, double framesPerSecond) {
    if (stepped_ && seconds >= last_ && seconds - last_ < interval(framesPerSecond)) return false;
    stepped_ = true;
    last_ = seconds;
    return true;
}

std::optional<unsigned> StreamedLineBoil::advance(double seconds, double framesPerSecond, unsigned frameCount) {
    if (seconds == 0.0) clock_.reset();
    if (!clock_.step(seconds, framesPerSecond)) return std::nullopt;
    frame_ = seconds == 0.0 ? 0u : (frame_ + 1) % std::max(frameCount, 1u);
    return frame_;
}

}  // namespace render_view
