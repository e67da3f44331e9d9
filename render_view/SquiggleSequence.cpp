#include "render_view/SquiggleSequence.h"

namespace render_view {

unsigned squigglePeriodForFrameCount(unsigned frameCount) {
    return frameCount < 3 ? 2u : frameCount;
}

unsigned renderedSquiggleFrameCount(unsigned frameCount, bool oscillating) {
    return oscillating ? frameCount / 2 + 1 : frameCount;
}

std::vector<std::size_t> squiggleSequenceOrder(std::size_t renderedCount, unsigned frameCount, bool oscillating) {
    std::vector<std::size_t> order;
    order.reserve(renderedCount + frameCount);
    for (std::size_t i = 0; i < renderedCount; ++i) order.push_back(i);
    if (!oscillating || renderedCount < 2) return order;
    // Walk back from the frame before the last; the loop closes at frameCount frames or at
    // frame 0, whichever comes first.
    for (std::size_t k = renderedCount - 1; k-- > 0 && order.size() < frameCount;) order.push_back(k);
    return order;
}

bool pictureTakesSquiggleSequence(double width, double height) {
    return width > 256.0 || height > 256.0;
}

}  // namespace render_view
