// PNG files written byte by byte, for tests that need a header no encoder would write (a size far
// beyond any limit) without the pixels it declares.
#pragma once

#include <cstdint>
#include <string>

namespace testpng {

inline std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// One chunk: its length, type, data and checksum.
inline std::string chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A PNG whose well-formed header declares the size (8-bit, the colour type given), followed by
// the image data given and the end chunk.
inline std::string declaring(std::uint32_t width, std::uint32_t height, char colourType, const std::string& imageData) {
    const std::string ihdr = be32(width) + be32(height) + std::string{'\x08', colourType, '\0', '\0', '\0'};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", imageData) + chunk("IEND", "");
}

}  // namespace testpng
