// Small pictures for the render view's tests, and pumping the main queue until the renderer's
// hand-offs have arrived.
#pragma once

#include <cstdint>
#include <vector>

#include "media/Image.h"

namespace render_view_test {

// An opaque R, G, B, A picture with smooth gradients and a dark disc, so that looks draw lines.
media::ImageRef testPicture(int width, int height, media::ImageOrientation orientation = media::ImageOrientation::Up);
// The picture's pixels as R, G, B, A rows (engine read-backs are B, G, R, X; this reorders).
std::vector<std::uint8_t> rgbaOf(const media::Image& image);
// The largest difference of one channel between two pictures of the same size (255 for a size
// mismatch).
int maxChannelDifference(const media::Image& a, const media::Image& b);
// Runs the main queue's waiting blocks (those queued by the renderer before this call included).
void pumpMainQueue();

}  // namespace render_view_test
