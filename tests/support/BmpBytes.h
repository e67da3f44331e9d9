// BMP files written byte by byte, in the header forms encoders seldom write: the old 12-byte
// information header, the 40-byte one stored top-down (a negative height), the 108- and 124-byte
// ones. Each pixel row is drawn in its own colour, so a picture turned upside down shows.
#pragma once

#include <cstdint>
#include <string>

namespace testbmp {

inline std::string le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
inline std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// The colour of the picture's row y counted from its top (blue, green, red as a BMP stores it).
inline std::string rowColour(int y) {
    return {char(40 * y % 256), char(255 - 50 * y % 256), char(y == 0 ? 255 : 0)};
}

// A 24-bit BMP of width x height whose information header is `infoSize` bytes (12, 40, 52, 56,
// 108 or 124), its rows stored bottom-up or, with `topDown`, top-down (not in the 12-byte form).
inline std::string bitmap(std::uint32_t infoSize, int width, int height, bool topDown = false) {
    std::string info = le32(infoSize);
    if (infoSize == 12) {
        info += le16(static_cast<std::uint32_t>(width)) + le16(static_cast<std::uint32_t>(height)) + le16(1) + le16(24);
    } else {
        info += le32(static_cast<std::uint32_t>(width)) +
                le32(static_cast<std::uint32_t>(topDown ? -height : height)) + le16(1) + le16(24) + le32(0);
        info += std::string(infoSize - info.size(), '\0');  // sizes, resolution, colours, masks: none
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::string pixels;
    for (int stored = 0; stored < height; ++stored) {
        const int y = topDown ? stored : height - 1 - stored;
        std::string row;
        for (int x = 0; x < width; ++x) row += rowColour(y);
        pixels += row + std::string(rowBytes - row.size(), '\0');
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + info.size());
    return "BM" + le32(static_cast<std::uint32_t>(offset + pixels.size())) + le32(0) + le32(offset) + info + pixels;
}

}  // namespace testbmp
