// The line-boil frame sequence of a still picture: which frame numbers are rendered and in which
// order the rendered frames are shown. An oscillating boil renders the first half of its frames
// (n / 2 + 1 of n) and plays them back in reverse to close the loop.
#pragma once

#include <cstddef>
#include <vector>

namespace render_view {

// The value written to "Update Squiggle Period" for a frame count: the count, at least 2.
unsigned squigglePeriodForFrameCount(unsigned frameCount);

// How many frames (numbers 0, 1, ...) are rendered for a loop of `frameCount` frames.
unsigned renderedSquiggleFrameCount(unsigned frameCount, bool oscillating);

// The order in which the rendered frames are shown: indices into the list of frames that were
// rendered successfully (`renderedCount` of them; a frame the engine could not render is missing
// from that list). Not oscillating: every rendered frame once. Oscillating: the rendered frames,
// then the same frames backwards from the one before the last, until the loop holds `frameCount`
// frames; the tail only ever names frames that exist, so a short list gives a short tail.
std::vector<std::size_t> squiggleSequenceOrder(std::size_t renderedCount, unsigned frameCount, bool oscillating);

// Whether a picture of this size is shown with a boiling sequence: one side above 256 pixels.
bool pictureTakesSquiggleSequence(double width, double height);

}  // namespace render_view
