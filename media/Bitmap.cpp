#include "media/Bitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace media {

namespace {

int colorComponents(ColorSpace space) {
    return space == ColorSpace::DeviceGray ? 1 : 3;
}

// Alpha or padding slots before and after the colour components.
struct Slots {
    int before = 0;
    int after = 0;
    bool alphaBefore = false;
    bool alphaAfter = false;
    bool premultiplied = false;
    bool alphaOnly = false;
};

Slots slotsFor(AlphaInfo alpha) {
    switch (alpha) {
        case AlphaInfo::None:
            return {};
        case AlphaInfo::PremultipliedLast:
            return {0, 1, false, true, true, false};
        case AlphaInfo::PremultipliedFirst:
            return {1, 0, true, false, true, false};
        case AlphaInfo::Last:
            return {0, 1, false, true, false, false};
        case AlphaInfo::First:
            return {1, 0, true, false, false, false};
        case AlphaInfo::NoneSkipLast:
            return {0, 1, false, false, false, false};
        case AlphaInfo::NoneSkipFirst:
            return {1, 0, false, false, false, false};
        case AlphaInfo::Only:
            return {0, 0, false, false, true, true};
    }
    return {};
}

int componentCount(const PixelFormat& f, ColorSpace space) {
    Slots s = slotsFor(f.alpha);
    if (s.alphaOnly) return 1;
    return colorComponents(space) + s.before + s.after;
}

// Byte permutation inside one pixel that turns the stored bytes into component order with
// big-endian components.
bool swapUnit(const PixelFormat& f, int& unit) {
    switch (f.byteOrder) {
        case ByteOrder::Default:
        case ByteOrder::Big16:
        case ByteOrder::Big32:
            unit = 0;
            return true;
        case ByteOrder::Little16:
            unit = 2;
            return true;
        case ByteOrder::Little32:
            unit = 4;
            return true;
    }
    return false;
}

bool layoutReadable(const PixelFormat& f, ColorSpace space, int width, std::size_t bytesPerRow) {
    int bpc = f.bitsPerComponent;
    if (f.floatComponents ? bpc != 32 : (bpc != 8 && bpc != 16)) return false;
    int n = componentCount(f, space);
    if (f.bitsPerPixel != n * bpc) return false;
    int unit = 0;
    if (!swapUnit(f, unit)) return false;
    int bytes = f.bitsPerPixel / 8;
    if (unit != 0 && bytes % unit != 0) return false;
    if (width > 0 && bytesPerRow < static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes))
        return false;
    return true;
}

const std::array<float, 256>& srgbToLinearTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            double v = i / 255.0;
            t[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

std::uint8_t linearToSrgb8(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    double e = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::clamp(e * 255.0 + 0.5, 0.0, 255.0));
}

std::uint8_t unitTo8(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// Display P3 to sRGB on premultiplied B, G, R, A pixels, in place.
void convertP3ToDeviceRGB(std::uint8_t* bgra, std::size_t pixels) {
    const auto& lin = srgbToLinearTable();
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* p = bgra + i * 4;
        int a = p[3];
        if (a == 0) continue;
        auto straight = [a](int v) { return std::min(255, (v * 255 + a / 2) / a); };
        float r = lin[straight(p[2])], g = lin[straight(p[1])], b = lin[straight(p[0])];
        float r2 = 1.2249401f * r - 0.2249402f * g;
        float g2 = -0.0420569f * r + 1.0420571f * g;
        float b2 = -0.0196376f * r - 0.0786507f * g + 1.0982884f * b;
        auto premul = [a](std::uint8_t v) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
        p[2] = premul(linearToSrgb8(r2));
        p[1] = premul(linearToSrgb8(g2));
        p[0] = premul(linearToSrgb8(b2));
    }
}

}  // namespace

std::shared_ptr<Bitmap> Bitmap::create(int width, int height, PixelFormat format, ColorSpace space) {
    if (width < 1 || height < 1 || format.bitsPerPixel < 8 || format.bitsPerPixel % 8 != 0) return nullptr;
    std::size_t bpp = static_cast<std::size_t>(format.bitsPerPixel / 8);
    if (static_cast<std::size_t>(width) >
        std::numeric_limits<std::size_t>::max() / bpp / static_cast<std::size_t>(height))
        return nullptr;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bytesPerRow = static_cast<std::size_t>(width) * bpp;
    bitmap->format = format;
    bitmap->colorSpace = space;
    bitmap->data.assign(bitmap->bytesPerRow * static_cast<std::size_t>(height), 0);
    return bitmap;
}

bool Bitmap::isReadable() const {
    return layoutReadable(format, colorSpace, width, bytesPerRow) &&
           data.size() >= bytesPerRow * static_cast<std::size_t>(std::max(height, 0));
}

std::vector<std::uint8_t> convertedPixels(const Bitmap& bm) {
    if (!bm.isReadable() || bm.width < 1 || bm.height < 1) return {};
    const PixelFormat& f = bm.format;
    std::size_t count = static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height);
    std::vector<std::uint8_t> out(count * 4);
    const int bytes = f.bitsPerPixel / 8;
    const int bpc = f.bitsPerComponent;
    int unit = 0;
    swapUnit(f, unit);
    const Slots s = slotsFor(f.alpha);
    const int colors = colorComponents(bm.colorSpace);
    const bool plainBGRA = f == PixelFormat::bgraPremultiplied() && bm.colorSpace != ColorSpace::DeviceGray;
    // What a resize draws: the general path below gives each channel, capped at alpha, unchanged.
    const bool plainRGBA = f == PixelFormat::rgbaPremultiplied() && bm.colorSpace != ColorSpace::DeviceGray;

    std::array<std::uint8_t, 16> px{};
    for (int y = 0; y < bm.height; ++y) {
        const std::uint8_t* src = bm.row(y);
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bm.width) * 4;
        if (plainBGRA) {
            std::memcpy(dst, src, static_cast<std::size_t>(bm.width) * 4);
            continue;
        }
        if (plainRGBA) {
            for (int x = 0; x < bm.width; ++x, src += 4, dst += 4) {
                const std::uint8_t a = src[3];
                dst[0] = std::min(src[2], a);
                dst[1] = std::min(src[1], a);
                dst[2] = std::min(src[0], a);
                dst[3] = a;
            }
            continue;
        }
        for (int x = 0; x < bm.width; ++x, src += bytes, dst += 4) {
            for (int i = 0; i < bytes; ++i) px[i] = src[i];
            if (unit != 0) {
                for (int i = 0; i < bytes; i += unit) std::reverse(px.begin() + i, px.begin() + i + unit);
            }
            float comp[6] = {0, 0, 0, 0, 0, 0};
            int n = s.alphaOnly ? 1 : colors + s.before + s.after;
            for (int k = 0; k < n; ++k) {
                if (f.floatComponents) {
                    std::uint32_t u = (std::uint32_t(px[k * 4]) << 24) |
                                      (std::uint32_t(px[k * 4 + 1]) << 16) |
                                      (std::uint32_t(px[k * 4 + 2]) << 8) | px[k * 4 + 3];
                    float v;
                    std::memcpy(&v, &u, 4);
                    comp[k] = v;
                } else if (bpc == 16) {
                    comp[k] = ((px[k * 2] << 8) | px[k * 2 + 1]) / 65535.0f;
                } else {
                    comp[k] = px[k] / 255.0f;
                }
            }
            float r, g, b, a = 1;
            if (s.alphaOnly) {
                r = g = b = 0;
                a = comp[0];
                // Alpha-only pictures are black with that coverage.
                dst[0] = dst[1] = dst[2] = 0;
                dst[3] = unitTo8(a);
                continue;
            }
            const float* c = comp + s.before;
            if (colors == 1) {
                r = g = b = c[0];
            } else {
                r = c[0];
                g = c[1];
                b = c[2];
            }
            if (s.alphaBefore) a = comp[0];
            if (s.alphaAfter) a = comp[s.before + colors];
            a = std::clamp(a, 0.0f, 1.0f);
            if (!s.premultiplied) {
                r *= a;
                g *= a;
                b *= a;
            }
            dst[0] = unitTo8(std::min(b, a));
            dst[1] = unitTo8(std::min(g, a));
            dst[2] = unitTo8(std::min(r, a));
            dst[3] = unitTo8(a);
        }
    }
    if (bm.colorSpace == ColorSpace::DisplayP3) convertP3ToDeviceRGB(out.data(), count);
    return out;
}

std::shared_ptr<Bitmap> bitmapFromBGRA(int width, int height, const std::uint8_t* bgra, PixelFormat f,
                                       ColorSpace space) {
    if (f.bitsPerComponent != 8 || f.floatComponents) return nullptr;
    if (!layoutReadable(f, space, width, static_cast<std::size_t>(width) * (f.bitsPerPixel / 8)))
        return nullptr;
    auto bm = Bitmap::create(width, height, f, space);
    if (!bm) return nullptr;
    const int bytes = f.bitsPerPixel / 8;
    int unit = 0;
    swapUnit(f, unit);
    const Slots s = slotsFor(f.alpha);
    const int colors = colorComponents(space);
    std::array<std::uint8_t, 8> px{};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = bgra + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        std::uint8_t* dst = bm->row(y);
        if (f == PixelFormat::bgraPremultiplied() && space != ColorSpace::DeviceGray) {
            std::memcpy(dst, src, static_cast<std::size_t>(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x, src += 4, dst += bytes) {
            int b = src[0], g = src[1], r = src[2], a = src[3];
            if (!s.premultiplied && !s.alphaOnly) {
                if (a == 0) {
                    r = g = b = 0;
                } else if (s.alphaBefore || s.alphaAfter) {
                    r = std::min(255, (r * 255 + a / 2) / a);
                    g = std::min(255, (g * 255 + a / 2) / a);
                    b = std::min(255, (b * 255 + a / 2) / a);
                }
            }
            int k = 0;
            if (s.alphaOnly) {
                px[k++] = static_cast<std::uint8_t>(a);
            } else {
                if (s.before) px[k++] = static_cast<std::uint8_t>(s.alphaBefore ? a : 255);
                if (colors == 1) {
                    px[k++] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
                } else {
                    px[k++] = static_cast<std::uint8_t>(r);
                    px[k++] = static_cast<std::uint8_t>(g);
                    px[k++] = static_cast<std::uint8_t>(b);
                }
                if (s.after) px[k++] = static_cast<std::uint8_t>(s.alphaAfter ? a : 255);
            }
            if (unit != 0) {
                for (int i = 0; i < bytes; i += unit) std::reverse(px.begin() + i, px.begin() + i + unit);
            }
            std::memcpy(dst, px.data(), static_cast<std::size_t>(bytes));
        }
    }
    return bm;
}

std::shared_ptr<Bitmap> convertBitmap(const Bitmap& bitmap, PixelFormat format, ColorSpace space) {
    std::vector<std::uint8_t> bgra = convertedPixels(bitmap);
    if (bgra.empty()) return nullptr;
    if (space != ColorSpace::DeviceGray) space = ColorSpace::DeviceRGB;
    return bitmapFromBGRA(bitmap.width, bitmap.height, bgra.data(), format, space);
}

void unpremultiplyBGRAToRGBA(const std::uint8_t* bgra, std::uint8_t* rgba, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, bgra += 4, rgba += 4) {
        int a = bgra[3];
        if (a == 0) {
            rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
            continue;
        }
        rgba[0] = static_cast<std::uint8_t>(std::min(255, (bgra[2] * 255 + a / 2) / a));
        rgba[1] = static_cast<std::uint8_t>(std::min(255, (bgra[1] * 255 + a / 2) / a));
        rgba[2] = static_cast<std::uint8_t>(std::min(255, (bgra[0] * 255 + a / 2) / a));
        rgba[3] = static_cast<std::uint8_t>(a);
    }
}

void premultiplyRGBAToBGRA(const std::uint8_t* rgba, std::uint8_t* bgra, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, bgra += 4, rgba += 4) {
        int a = rgba[3];
        std::uint8_t r = static_cast<std::uint8_t>((rgba[0] * a + 127) / 255);
        std::uint8_t g = static_cast<std::uint8_t>((rgba[1] * a + 127) / 255);
        std::uint8_t b = static_cast<std::uint8_t>((rgba[2] * a + 127) / 255);
        bgra[0] = b;
        bgra[1] = g;
        bgra[2] = r;
        bgra[3] = static_cast<std::uint8_t>(a);
    }
}

}  // namespace media
