// Bitmaps: rows of pixels with a described layout (component depth, pixel size, alpha
// placement, byte order, colour space). Most of the system works on one layout, 8-bit
// premultiplied B, G, R, A in memory (`PixelFormat::bgraPremultiplied()`); pictures read from
// elsewhere may come in other layouts and are converted to it on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace media {

enum class AlphaInfo {
    None,                // no alpha slot (three components)
    PremultipliedLast,   // R, G, B, A (in the component order of the byte order)
    PremultipliedFirst,  // A, R, G, B
    Last,                // straight alpha last
    First,               // straight alpha first
    NoneSkipLast,        // R, G, B, unused
    NoneSkipFirst,       // unused, R, G, B
    Only,                // alpha only, one component
};

enum class ByteOrder { Default, Little16, Big16, Little32, Big32 };

enum class ColorSpace {
    Unnamed,    // a colour space without a name; treated as device RGB
    DeviceRGB,  // the RGB space the drawing code makes (sRGB primaries and curve)
    SRGB,
    DisplayP3,
    DeviceGray,
};

struct PixelFormat {
    int bitsPerComponent = 8;
    int bitsPerPixel = 32;
    AlphaInfo alpha = AlphaInfo::PremultipliedFirst;
    ByteOrder byteOrder = ByteOrder::Little32;
    bool floatComponents = false;

    bool operator==(const PixelFormat&) const = default;

    // B, G, R, A in memory, premultiplied (32-bit little-endian, alpha first).
    static PixelFormat bgraPremultiplied() { return {}; }
    // R, G, B, A in memory, premultiplied (default byte order, alpha last).
    static PixelFormat rgbaPremultiplied() {
        return {8, 32, AlphaInfo::PremultipliedLast, ByteOrder::Default, false};
    }
    // A, R, G, B in memory, premultiplied (32-bit big-endian, alpha first).
    static PixelFormat argbPremultiplied() {
        return {8, 32, AlphaInfo::PremultipliedFirst, ByteOrder::Big32, false};
    }
    bool hasAlpha() const {
        return alpha == AlphaInfo::PremultipliedLast || alpha == AlphaInfo::PremultipliedFirst ||
               alpha == AlphaInfo::Last || alpha == AlphaInfo::First || alpha == AlphaInfo::Only;
    }
};

struct Bitmap {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    PixelFormat format;
    ColorSpace colorSpace = ColorSpace::DeviceRGB;
    std::vector<std::uint8_t> data;

    // A zero-filled bitmap of the layout, rows of exactly width x bytes per pixel; null for an
    // empty or oversized size.
    static std::shared_ptr<Bitmap> create(int width, int height,
                                          PixelFormat format = PixelFormat::bgraPremultiplied(),
                                          ColorSpace space = ColorSpace::DeviceRGB);

    const std::uint8_t* row(int y) const { return data.data() + static_cast<std::size_t>(y) * bytesPerRow; }
    std::uint8_t* row(int y) { return data.data() + static_cast<std::size_t>(y) * bytesPerRow; }
    // Whether the layout is one that `convertedPixels` can read.
    bool isReadable() const;
};

using BitmapRef = std::shared_ptr<const Bitmap>;

// The bitmap's pixels as tightly packed 8-bit premultiplied B, G, R, A rows (width x 4 bytes per
// row), converted from its layout and, for Display P3, from its colour space into device RGB.
// Empty when the layout cannot be read.
std::vector<std::uint8_t> convertedPixels(const Bitmap& bitmap);

// The bitmap redrawn into the layout and colour space (device RGB for every RGB target); null
// when the source cannot be read.
std::shared_ptr<Bitmap> convertBitmap(const Bitmap& bitmap, PixelFormat format,
                                      ColorSpace space = ColorSpace::DeviceRGB);

// Writes tightly packed premultiplied B, G, R, A pixels into a bitmap of the given layout.
std::shared_ptr<Bitmap> bitmapFromBGRA(int width, int height, const std::uint8_t* bgra, PixelFormat format,
                                       ColorSpace space = ColorSpace::DeviceRGB);

// Straight (unpremultiplied) 8-bit R, G, B, A from premultiplied B, G, R, A, and back.
void unpremultiplyBGRAToRGBA(const std::uint8_t* bgra, std::uint8_t* rgba, std::size_t pixels);
void premultiplyRGBAToBGRA(const std::uint8_t* rgba, std::uint8_t* bgra, std::size_t pixels);

}  // namespace media
