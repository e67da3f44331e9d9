/*
 * Turns one picture into another by byte edits or by drawing. Byte edits take a B, G, R, A
 * premultiplied copy from convertedPixels, change it in place and wrap it with bitmapFromBGRA;
 * drawing edits open a context or a Canvas and let blend modes, clips and alpha do the work. No
 * state is kept between calls, and the source bitmap is read, not written. Byte edits return null
 * for a picture without a bitmap, while blur and imageWithAlpha hand the argument back. Stored
 * colour is already multiplied by alpha, so comparing or weighing straight colours means dividing
 * by alpha first and skipping alpha 0.
 */
#include "media/ImageEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/ImageGeometry.h"
#include "platform/gl/PixelBuffer.h"

namespace media {

namespace {

// Touches only the alpha byte of each pixel (offsets 3, 7, 11 and so on); the colour bytes keep
// their premultiplied values. Without inversion this amounts to the picture over black:
// half-transparent red stored as 128 with alpha 128 becomes opaque red 128.
ImageRef editAlpha(const Image& image, bool invert) {
    if (!image.bitmap()) return nullptr;
    std::vector<std::uint8_t> bgra = convertedPixels(*image.bitmap());
    if (bgra.empty()) return nullptr;
    for (std::size_t i = 3; i < bgra.size(); i += 4)
        bgra[i] = invert ? static_cast<std::uint8_t>(255 - bgra[i]) : 255;
    auto bitmap = bitmapFromBGRA(image.bitmap()->width, image.bitmap()->height, bgra.data(),
                                 PixelFormat::rgbaPremultiplied());
    return bitmap ? Image::create(bitmap) : nullptr;
}

// Shared by tintedImage and applyGradient. It stacks an opaque black ground, the picture, then the
// colour or gradient in the requested blend mode, and finally cuts the result back to the
// picture's shape. The ground gives the blend mode something opaque to work on where the picture
// is translucent.
ImageRef tintOrGradient(const Image& image, const Color& color, BlendMode mode, double scale, bool gradient) {
    Size size = image.size();
    return beginImageContextWithSize(size, false, scale, [&](Canvas& c) {
        Rect rect{0, 0, size.width, size.height};
        // Bottom-left origin, as the drawing steps expect.
        c.translate(0, size.height);
        c.scale(1, -1);
        c.setBlendMode(BlendMode::Normal);
        c.fillRect(rect, {0, 0, 0, 1});
        // drawBitmap gets a bare bitmap, which carries no orientation, so the rotation has to be
        // worked into the pixels first.
        ImageRef upright =
            normalizeOrientation(Image::create(image.bitmap(), image.scale(), image.imageOrientation()));
        if (!upright) return;
        c.drawBitmap(*upright->bitmap(), rect);
        c.setBlendMode(mode);
        if (gradient)
            c.fillLinearGradient(color, {1, 1, 1, 1}, {0, 0}, {0, size.height});
        else
            c.fillRect(rect, color);
        // DestinationIn keeps what is already drawn in proportion to the alpha of what is drawn
        // now. This second drawing therefore adds no colour; it removes the black ground and the
        // tint wherever the picture is transparent.
        c.setBlendMode(BlendMode::DestinationIn);
        c.drawBitmap(*upright->bitmap(), rect);
    });
}

}  // namespace

bool CGColorSpaceIsDisplayP3(ColorSpace space) {
    return space == ColorSpace::DisplayP3;
}

bool CGColorSpaceIsDisplayP3(const Image& image) {
    return image.bitmap() && CGColorSpaceIsDisplayP3(image.bitmap()->colorSpace);
}

bool CVImageBufferIsDisplayP3(const platform::PixelBuffer& buffer) {
    return buffer.colorPrimaries() == platform::ColorPrimaries::P3_D65;
}

ImageRef convertToColorSpace(const Image& image, ColorSpace space) {
    if (!image.bitmap()) return nullptr;
    auto bitmap = convertBitmap(*image.bitmap(), PixelFormat::bgraPremultiplied(), space);
    return bitmap ? Image::create(bitmap) : nullptr;
}

// Lets the canvas do the averaging by drawing the whole picture into a single pixel. Copy replaces
// that pixel instead of blending with it. The bytes lie as blue, green, red, hence the reversed
// indices in the result. Without a bitmap the answer is opaque black.
Color averageColor(const Image& image) {
    if (!image.bitmap()) return {0, 0, 0, 1};
    Canvas canvas(1, 1, Canvas::Origin::TopLeft);
    canvas.setInterpolationQuality(InterpolationQuality::Medium);
    canvas.setBlendMode(BlendMode::Copy);
    drawImageInRect(canvas, image, {0, 0, 1, 1});
    const auto& p = canvas.pixels();
    return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, 1};
}

ImageRef tintedImage(const Image& image, const Color& color, BlendMode mode, double scale) {
    return tintOrGradient(image, color, mode, scale, false);
}

ImageRef applyGradient(const Image& image, const Color& color, BlendMode mode, double scale) {
    return tintOrGradient(image, color, mode, scale, true);
}

ImageRef grayscaleImage(const Image& image) {
    if (!image.bitmap()) return nullptr;
    std::vector<std::uint8_t> bgra = convertedPixels(*image.bitmap());
    if (bgra.empty()) return nullptr;
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        int a = bgra[i + 3];
        // Avoids dividing by zero below; a fully transparent pixel stays as it is.
        if (a == 0) continue;
        // The grey of the straight colour, then premultiplied again by the kept alpha.
        int r = bgra[i + 2] * 255 / a, g = bgra[i + 1] * 255 / a, b = bgra[i] * 255 / a;
        // The weights add up to 256, so the shift by 8 divides by their sum, and 128 rounds to
        // nearest. Red stored as 128 with alpha 128 is 255 straight, gives grey 77 and is stored
        // as 39. The cap matters when a stored channel exceeds its alpha and the division yields
        // more than 255.
        int grey = std::min(255, (r * 77 + g * 150 + b * 29 + 128) >> 8);
        bgra[i] = bgra[i + 1] = bgra[i + 2] = static_cast<std::uint8_t>((grey * a + 127) / 255);
    }
    auto bitmap = bitmapFromBGRA(image.bitmap()->width, image.bitmap()->height, bgra.data(),
                                 PixelFormat::bgraPremultiplied());
    return bitmap ? Image::create(bitmap, image.scale(), image.imageOrientation()) : nullptr;
}

ImageRef removeAlpha(const Image& image) {
    return editAlpha(image, false);
}
ImageRef invertAlpha(const Image& image) {
    return editAlpha(image, true);
}

ImageRef addAlpha(const Image& image, double alpha) {
    Size size = image.size();
    return beginImageContextWithSize(size, false, 0, [&](Canvas& c) {
        c.setBlendMode(BlendMode::Multiply);
        c.setAlpha(alpha);
        drawImageInRect(c, image, {0, 0, size.width, size.height});
    });
}

ImageRef makeColorTransparent(const Image& image, const Color& color) {
    if (!image.bitmap()) return nullptr;
    std::vector<std::uint8_t> bgra = convertedPixels(*image.bitmap());
    if (bgra.empty()) return nullptr;
    // In the byte order of the pixels, so that index c means the same channel in both.
    double target[3] = {color.blue * 255, color.green * 255, color.red * 255};
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        int a = bgra[i + 3];
        if (a == 0) continue;
        bool inside = true;
        for (int c = 0; c < 3 && inside; ++c) {
            // Compared as straight colour, so one target matches at different opacities: 100
            // stored with alpha 128 is 199.2 and matches a target of 200. The tolerance absorbs
            // rounding from premultiplication.
            double straight = bgra[i + c] * 255.0 / a;
            inside = straight >= target[c] - 1.5 && straight <= target[c] + 1.5;
        }
        // Clears colour along with alpha, because a premultiplied pixel with alpha 0 must not keep
        // any colour.
        if (inside) std::memset(&bgra[i], 0, 4);
    }
    auto bitmap = bitmapFromBGRA(image.bitmap()->width, image.bitmap()->height, bgra.data(),
                                 PixelFormat::bgraPremultiplied());
    return bitmap ? Image::create(bitmap) : nullptr;
}

ImageRef autoAdjust(const ImageRef& image) {
    return image;
}
ImageRef autoAdjustWithReferenceImage(const ImageRef& image, const ImageRef&) {
    return image;
}

// Two one-dimensional passes with triangular weights replace one two-dimensional blur. Radius 2
// weighs neighbours 1, 2, 3, 2, 1. The work per pixel grows with the radius, which is capped at
// 254. The result is created from the bitmap alone, without the source's scale or orientation.
ImageRef blur(const ImageRef& image, unsigned radius) {
    if (!image || !image->bitmap() || radius == 0 || image->pixelWidth() == 0 || image->pixelHeight() == 0)
        return image;
    const Bitmap& src = *image->bitmap();
    int w = src.width, h = src.height;
    int r = static_cast<int>(std::min(radius, 254u));
    // Work on B, G, R, A premultiplied copies; the alpha byte keeps its value.
    std::vector<std::uint8_t> pixels = convertedPixels(src);
    if (pixels.empty()) return nullptr;
    int div = 2 * r + 1;
    int sum = (r + 1) * (r + 1);
    // Replaces a division per channel by a lookup. The weights add up to (r + 1) squared, so the
    // largest total is 255 times that and stays inside the table: for radius 2 the sum is 9, the
    // table has 2304 entries and the highest index used is 2295.
    std::vector<std::uint8_t> table(static_cast<std::size_t>(256) * sum);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i / sum);
    std::vector<int> weights(div);
    for (int k = 0; k < div; ++k) weights[k] = r + 1 - std::abs(k - r);
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(w) * h * 3);
    auto pass = [&](int lines, int length, auto at, auto out) {
        std::vector<int> line(length * 3);
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < 3; ++c) line[i * 3 + c] = at(l, i, c);
            for (int i = 0; i < length; ++i) {
                int acc[3] = {0, 0, 0};
                for (int k = -r; k <= r; ++k) {
                    // Beyond the ends the edge pixel is repeated, so the weights still add up to
                    // the full sum and borders do not darken.
                    int j = std::clamp(i + k, 0, length - 1);
                    for (int c = 0; c < 3; ++c) acc[c] += weights[k + r] * line[j * 3 + c];
                }
                for (int c = 0; c < 3; ++c) out(l, i, c, table[static_cast<std::size_t>(acc[c])]);
            }
        }
    };
    // Horizontal into three planes, then vertical back into the copy.
    pass(
        h, w, [&](int y, int x, int c) { return pixels[(static_cast<std::size_t>(y) * w + x) * 4 + c]; },
        [&](int y, int x, int c, std::uint8_t v) {
            planes[(static_cast<std::size_t>(y) * w + x) * 3 + c] = v;
        });
    pass(
        w, h, [&](int x, int y, int c) { return planes[(static_cast<std::size_t>(y) * w + x) * 3 + c]; },
        [&](int x, int y, int c, std::uint8_t v) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            // The colour was blurred but the alpha was not, so a bright neighbour could push a
            // channel above its pixel's alpha; the cap keeps the pixel validly premultiplied.
            p[c] = std::min(v, p[3]);
        });
    auto bitmap = bitmapFromBGRA(w, h, pixels.data(), PixelFormat::bgraPremultiplied());
    return bitmap ? Image::create(bitmap) : nullptr;
}

ImageRef imageWithAlpha(const ImageRef& image) {
    if (!image || !image->bitmap()) return image;
    // An alpha-only bitmap does have alpha but no colour channels, so it is redrawn like an opaque
    // one.
    if (image->bitmap()->format.hasAlpha() && image->bitmap()->format.alpha != AlphaInfo::Only) return image;
    auto bitmap = convertBitmap(*image->bitmap(), PixelFormat::bgraPremultiplied());
    return bitmap ? Image::create(bitmap, image->scale()) : nullptr;
}

ImageRef roundCorners(const ImageRef& image, int cornerSize, int borderSize) {
    ImageRef withAlpha = imageWithAlpha(image);
    // Also covers a null argument, which imageWithAlpha hands back; the scale may be read only
    // after this test.
    if (!withAlpha) return nullptr;
    double s = std::max(1.0, image->scale());
    int w = withAlpha->pixelWidth(), h = withAlpha->pixelHeight();
    Canvas canvas(w, h, Canvas::Origin::BottomLeft);
    if (!canvas.isValid()) return nullptr;
    // Points become pixels here: at scale 2 a border of 3 insets each side by 6, leaving 88 of 100
    // pixels, and a corner size of 10 gives a radius of 20.
    double inset = borderSize * s;
    canvas.clipToRoundedRect({inset, inset, w - 2 * inset, h - 2 * inset}, cornerSize * s);
    canvas.drawBitmap(*withAlpha->bitmap(), {0, 0, double(w), double(h)});
    auto bitmap = canvas.makeBitmap();
    return bitmap ? Image::create(bitmap, image->scale()) : nullptr;
}

ImageRef imageWithColor(const Color* color, Size size) {
    if (!color) return nullptr;
    return beginImageContextWithSize(size, false, 1, [&](Canvas& c) {
        c.fillRect({0, 0, size.width, size.height}, *color);
    });
}

ImageRef drawImage(const Image& image, const Image& other, Rect rect) {
    return drawImage(image, other, 1, rect);
}

ImageRef drawImage(const Image& image, const Image& other, double alpha, Rect rect) {
    Size size = image.size();
    return beginImageContextWithSize(size, false, 1, [&](Canvas& c) {
        drawImageInRect(c, image, {0, 0, size.width, size.height});
        // Set after the base picture is drawn, so only the overlay is faded.
        c.setAlpha(alpha);
        drawImageInRect(c, other, rect);
    });
}

}  // namespace media
