/*
 * Paces line-boil steps by measuring each frame's time against the last step taken.
 */
#include "render_view/LineBoilClock.h"

#include <cmath>

namespace render_view {

double LineBoilClock::interval(double framesPerSecond) {
    return framesPerSecond > 0.0 && std::isfinite(framesPerSecond) ? 1.0 / framesPerSecond : 0.1;
}

bool LineBoilClock::step(double seconds, double framesPerSecond) {
    if (stepped_ && seconds >= last_ && seconds - last_ < interval(framesPerSecond)) return false;
    stepped_ = true;
    // Lateness carries over: at rate 10, a step taken at 0.12 makes the next due near 0.22, not
    // 0.2.
    last_ = seconds;
    return true;
}

bool StreamedLineBoil::step(double seconds, double framesPerSecond) {
    // Without the reset, a second frame at 0 would be refused.
    if (seconds == 0.0) clock_.reset();
    return clock_.step(seconds, framesPerSecond);
}

}  // namespace render_view
