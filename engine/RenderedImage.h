#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture rendered by the engine: B, G, R and an unused byte per pixel in memory (32-bit
// little-endian, alpha none), rows top to bottom, shown upright at scale 1.
struct RenderedImage {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> pixels;
};
