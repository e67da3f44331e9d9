/*
 * Draws a repeatable RGBA test picture by formula and compares two pictures byte by byte, after
 * both have gone through the same conversion to R, G, B, A. Nothing here keeps state between
 * calls; the queue loop stands apart from the pixel work.
 */
#include "tests/render_view/support/Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "media/Bitmap.h"
#include "platform/dispatch/Queue.h"

namespace render_view_test {

media::ImageRef testPicture(int width, int height, media::ImageOrientation orientation) {
    auto bitmap = std::make_shared<media::Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bytesPerRow = static_cast<std::size_t>(width) * 4;
    bitmap->format = {8, 32, media::AlphaInfo::PremultipliedLast, media::ByteOrder::Default, false};
    bitmap->data.resize(bitmap->bytesPerRow * static_cast<std::size_t>(height));
    // The disc sits left of centre, so a mirrored picture differs: 100 x 50 gives centre (40, 25)
    // and radius 15.
    const double cx = width * 0.4, cy = height * 0.5, r = std::min(width, height) * 0.3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap->data.data() + static_cast<std::size_t>(y) * bitmap->bytesPerRow + x * 4;
            const bool disc = std::hypot(x - cx, y - cy) < r;
            // Red runs from 40 to 240 across the row; max(1, ...) avoids dividing by zero when the
            // picture is one pixel wide.
            p[0] = static_cast<std::uint8_t>(disc ? 30 : 40 + 200 * x / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(disc ? 20 : 60 + 150 * y / std::max(1, height - 1));
            p[2] = static_cast<std::uint8_t>(disc ? 60 : 180);
            p[3] = 255;
        }
    }
    return media::Image::create(bitmap, 1, orientation);
}

std::vector<std::uint8_t> rgbaOf(const media::Image& image) {
    std::vector<std::uint8_t> bgra = media::convertedPixels(*image.bitmap());
    // Adding to i, not subtracting from size(), keeps an empty buffer from wrapping the unsigned
    // bound.
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return bgra;
}

int maxChannelDifference(const media::Image& a, const media::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 255;
    const std::vector<std::uint8_t> pa = rgbaOf(a), pb = rgbaOf(b);
    if (pa.size() != pb.size()) return 255;
    int worst = 0;
    for (std::size_t i = 0; i < pa.size(); ++i) {
        // The fourth byte is skipped, so a difference there never counts.
        if (i % 4 == 3) continue;
        worst = std::max(worst, std::abs(static_cast<int>(pa[i]) - static_cast<int>(pb[i])));
    }
    return worst;
}

void pumpMainQueue() {
    // Another pass follows each one that ran something, which picks up blocks queued by earlier
    // blocks.
    while (platform::dispatch::mainQueue().runPending() > 0) {
    }
}

}  // namespace render_view_test
