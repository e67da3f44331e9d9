/*
 * Resizes, rotates, mirrors and crops pictures by drawing their bitmaps into a new Canvas, or by
 * filtering the pixels directly. Orientation is handled in two ways: the canvas resizers turn the
 * drawing with transformForOrientation, while the filter path and drawImageInRect first make an
 * upright bitmap through normalizeOrientation, which ends in rotate. The content-mode functions
 * work out a size and pass it to the matching resizer. Most failures come back as a null picture,
 * so callers must test the result. The CIImage functions at the end work in a y-up plane and keep
 * an extent beside the pixels.
 */
#include "media/ImageGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>

#include "media/Metadata.h"

namespace media {

namespace {

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
double roundHalfUp(double v) {
    return std::floor(v + 0.5);
}

// Turns a length into a canvas side, with 0 meaning unusable. The negated comparison also catches
// NaN, and the upper limit keeps the cast to int in range; callers must test for 0 before making a
// canvas.
int pixelCount(double v) {
    if (!(v >= 1)) return 0;
    if (v > 1e6) return 0;
    return static_cast<int>(v);
}

// One output sample's source taps and weights.
struct Taps {
    // Index of the source sample that weights[0] applies to; the other weights follow it without
    // gaps.
    int first = 0;
    std::vector<float> weights;
};

// Windowed sinc that is zero from 3 outwards and negative in places between 1 and 3. The early
// return for tiny x avoids 0/0 at the centre.
double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1;
    if (x >= 3) return 0;
    double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Both sides must be positive. Enlarging uses three source samples to each side; shrinking widens
// that by 1/scale so that skipped samples still count and fine detail does not alias. For 100 to
// 50, sample 25 has its centre at 51 and takes sources 45 to 57, with distances halved before they
// reach lanczos3.
std::vector<Taps> makeTaps(int in, int out) {
    std::vector<Taps> taps(static_cast<std::size_t>(out));
    double scale = static_cast<double>(out) / in;
    double support = scale < 1 ? 3 / scale : 3;
    double stretch = scale < 1 ? scale : 1;
    for (int o = 0; o < out; ++o) {
        // Half offsets line up pixel centres rather than edges; without them the result would
        // shift by part of a pixel.
        double center = (o + 0.5) / scale;
        int lo = static_cast<int>(std::floor(center - support));
        int hi = static_cast<int>(std::ceil(center + support));
        lo = std::max(lo, 0);
        hi = std::min(hi, in - 1);
        Taps& t = taps[o];
        t.first = lo;
        double sum = 0;
        for (int i = lo; i <= hi; ++i) {
            double w = lanczos3((i + 0.5 - center) * stretch);
            t.weights.push_back(static_cast<float>(w));
            sum += w;
        }
        // Weights are divided by their sum so that a flat colour keeps its value, also at the
        // borders where taps outside the picture were cut off.
        if (sum != 0)
            for (float& w : t.weights) w = static_cast<float>(w / sum);
    }
    return taps;
}

// Separable resampling of premultiplied B, G, R, A pixels.
std::vector<std::uint8_t> resample(const std::vector<std::uint8_t>& src, int w, int h, int ow, int oh) {
    std::vector<Taps> tx = makeTaps(w, ow), ty = makeTaps(h, oh);
    // The horizontal pass shrinks or widens rows but keeps all h of them, so this buffer is ow by
    // h. It stays in float because the filter can overshoot below 0 or above 255, and clamping
    // here would lose that before the vertical pass.
    std::vector<float> mid(static_cast<std::size_t>(ow) * h * 4);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = src.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < ow; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const Taps& t = tx[x];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const std::uint8_t* p = row + (t.first + static_cast<int>(k)) * 4;
                for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
            }
            std::memcpy(&mid[(static_cast<std::size_t>(y) * ow + x) * 4], acc, sizeof acc);
        }
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(ow) * oh * 4);
    for (int y = 0; y < oh; ++y) {
        const Taps& t = ty[y];
        for (int x = 0; x < ow; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const float* p = &mid[(static_cast<std::size_t>(t.first + static_cast<int>(k)) * ow + x) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
            }
            std::uint8_t* d = &out[(static_cast<std::size_t>(y) * ow + x) * 4];
            // Alpha is limited first and then caps the colours, since a premultiplied colour may
            // not exceed its alpha. Adding 0.5 rounds to nearest, and at most 255.5 is cut to 255,
            // so the byte cannot wrap.
            float a = std::clamp(acc[3], 0.0f, 255.0f);
            for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(std::clamp(acc[c], 0.0f, a) + 0.5f);
            d[3] = static_cast<std::uint8_t>(a + 0.5f);
        }
    }
    return out;
}

}  // namespace

// Draws the picture upright into a rect of a canvas whose y axis runs down. A picture that cannot
// be made upright draws nothing, and the canvas state is restored afterwards.
void drawImageInRect(Canvas& canvas, const Image& image, Rect rect) {
    ImageRef upright =
        normalizeOrientation(Image::create(image.bitmap(), image.scale(), image.imageOrientation()));
    if (!upright) return;
    canvas.save();
    // The origin moves to the rect's lower edge and y is flipped, as drawBitmap would otherwise
    // put the picture upside down. For the rect {10, 20, 100, 50}, local (0, 0) lands on (10, 70)
    // and local (0, 50) on (10, 20).
    canvas.translate(rect.x, rect.y + rect.height);
    canvas.scale(1, -1);
    canvas.drawBitmap(*upright->bitmap(), {0, 0, rect.width, rect.height});
    canvas.restore();
}

// Mode 1 fits inside the bounds and mode 2 covers them; any other mode throws. A 4000x3000 picture
// in 1000x1000 bounds has factors 0.25 and 0.333, giving 1000x750 in mode 1 and 1333x1000 in mode
// 2.
Size resizedImageSizeForImageSize(Size imageSize, int contentMode, Size bounds) {
    double sx = bounds.width / imageSize.width;
    double sy = bounds.height / imageSize.height;
    double factor;
    if (contentMode == 1)
        factor = std::min(sx, sy);
    else if (contentMode == 2)
        factor = std::max(sx, sy);
    else
        throw std::invalid_argument("Unsupported content mode: " + std::to_string(contentMode));
    Size s{roundHalfUp(imageSize.width * factor), roundHalfUp(imageSize.height * factor)};
    // Rounding can step past fractional bounds: 100.5 becomes 101 and is brought back to 100.5
    // here.
    if (contentMode == 1) {
        s.width = std::min(s.width, bounds.width);
        s.height = std::min(s.height, bounds.height);
    }
    return s;
}

// The size is that of the finished, upright picture, not of the stored bitmap. The step appended
// last acts first on a point, so mirroring comes before turning. For code 2 a point (x, y) goes to
// (w - y, x), which fills w by h only if the bitmap was drawn into a rect of h by w; callers must
// swap the sides for codes 2, 3, 6 and 7.
AffineTransform transformForOrientation(ImageOrientation orientation, Size size) {
    double w = size.width, h = size.height;
    AffineTransform t;
    switch (static_cast<int>(orientation)) {
        case 1:
        case 5:
            t = t.translated(w, h).rotated(std::numbers::pi);
            break;
        case 2:
        case 6:
            t = t.translated(w, 0).rotated(std::numbers::pi / 2);
            break;
        case 3:
        case 7:
            t = t.translated(0, h).rotated(-std::numbers::pi / 2);
            break;
        default:
            break;
    }
    switch (static_cast<int>(orientation)) {
        case 4:
        case 5:
            t = t.translated(w, 0).scaled(-1, 1);
            break;
        // The mirror happens before the quarter turn, where the drawn rect is still h wide, hence
        // h and not w.
        case 6:
        case 7:
            t = t.translated(h, 0).scaled(-1, 1);
            break;
        default:
            break;
    }
    return t;
}

AffineTransform transformForOrientation(const Image& image, Size size) {
    return transformForOrientation(image.imageOrientation(), size);
}

// Draws the stored bitmap through the given transform and labels the result with
// resultOrientation. The transform and drawTransposed must belong together, or the picture misses
// part of the canvas. Null without a bitmap or for an unusable size.
ImageRef resizedImage(const Image& image, Size size, const AffineTransform& transform, bool drawTransposed,
                      InterpolationQuality quality, ImageOrientation resultOrientation) {
    if (!image.bitmap()) return nullptr;
    Rect canvasRect = integralRect({0, 0, size.width, size.height});
    int w = pixelCount(canvasRect.width), h = pixelCount(canvasRect.height);
    if (w == 0 || h == 0) return nullptr;
    Canvas canvas(w, h, Canvas::Origin::BottomLeft);
    canvas.concat(transform);
    canvas.setInterpolationQuality(quality);
    // The transform turns this rect onto the canvas, so a 300x400 result is drawn into 400x300
    // when transposed.
    Rect target = drawTransposed ? Rect{0, 0, canvasRect.height, canvasRect.width} : canvasRect;
    canvas.drawBitmap(*image.bitmap(), target);
    auto bitmap = canvas.makeBitmap(PixelFormat::rgbaPremultiplied());
    return bitmap ? Image::create(bitmap, 1, resultOrientation) : nullptr;
}

ImageRef resizedImage(const Image& image, Size size, InterpolationQuality quality) {
    return resizedImage(image, size, transformForOrientation(image, size),
                        isTransposed(image.imageOrientation()), quality);
}

ImageRef resizedImageWithContentMode(const Image& image, int contentMode, Size bounds,
                                     InterpolationQuality quality) {
    return resizedImage(image, resizedImageSizeForImageSize(image.size(), contentMode, bounds), quality);
}

// The transform and drawTransposed matter only with useContext. The filter path ignores them and
// takes the turn from the picture's own orientation, so a custom transform has no effect there.
ImageRef highQualityResizedImage(const Image& image, Size size, const AffineTransform& transform,
                                 bool drawTransposed, bool useContext) {
    if (useContext) return resizedImage(image, size, transform, drawTransposed, InterpolationQuality::High);
    if (!image.bitmap()) return nullptr;
    Rect rect = integralRect({0, 0, size.width, size.height});
    int ow = pixelCount(rect.width), oh = pixelCount(rect.height);
    if (ow == 0 || oh == 0) return nullptr;
    // The pixels must be upright before filtering, because ow and oh are the sides of the upright
    // result.
    ImageRef upright = normalizeOrientation(Image::create(image.bitmap(), 1, image.imageOrientation()));
    if (!upright) return nullptr;
    const Bitmap& source = *upright->bitmap();
    std::vector<std::uint8_t> pixels = convertedPixels(source);
    if (pixels.empty()) return nullptr;
    std::vector<std::uint8_t> out = resample(pixels, source.width, source.height, ow, oh);
    auto bitmap = bitmapFromBGRA(ow, oh, out.data(), PixelFormat::argbPremultiplied());
    return bitmap ? Image::create(bitmap) : nullptr;
}

ImageRef highQualityResizedImage(const Image& image, Size size, bool useContext) {
    return highQualityResizedImage(image, size, transformForOrientation(image, size),
                                   isTransposed(image.imageOrientation()), useContext);
}

ImageRef highQualityResizedImageWithContentMode(const Image& image, int contentMode, Size bounds,
                                                bool useContext) {
    return highQualityResizedImage(image, resizedImageSizeForImageSize(image.size(), contentMode, bounds),
                                   useContext);
}

// Codes 0 to 7 name the turn or mirroring to perform; 0 makes a plain copy. The result is built
// from the new bitmap alone, so the source's orientation and metadata do not carry over.
ImageRef rotate(const ImageRef& image, int code) {
    if (!image || !image->bitmap() || code < 0 || code > 7) return nullptr;
    const Bitmap& bm = *image->bitmap();
    double W = bm.width, H = bm.height;
    // These codes include a quarter turn, so the canvas takes the bitmap's height as its width.
    bool transposed = code == 2 || code == 3 || code == 6 || code == 7;
    Canvas canvas(transposed ? bm.height : bm.width, transposed ? bm.width : bm.height,
                  Canvas::Origin::TopLeft);
    if (!canvas.isValid()) return nullptr;
    AffineTransform t;
    switch (code) {
        case 1:
            t = t.translated(W, H).rotated(std::numbers::pi);
            break;
        case 2:
            t = t.translated(0, W).rotated(3 * std::numbers::pi / 2);
            break;
        case 3:
            t = t.translated(H, 0).rotated(std::numbers::pi / 2);
            break;
        case 4:
            t = t.translated(W, 0).scaled(-1, 1);
            break;
        case 5:
            t = t.translated(0, H).scaled(1, -1);
            break;
        case 6:
            t = t.translated(H, W).scaled(-1, 1).rotated(3 * std::numbers::pi / 2);
            break;
        case 7:
            t = t.scaled(-1, 1).rotated(std::numbers::pi / 2);
            break;
        default:
            break;
    }
    // Undo the canvas's top-left origin, then the code's transform.
    if (transposed) {
        // Transposed codes are mirrored in x across the new width H, the others in y across the
        // height. With code 2 and a 400x300 bitmap, corner (0, 0) goes to (0, 400) by the code's
        // transform and then to (300, 400) by this flip, inside the 300x400 canvas.
        canvas.scale(-1, 1);
        canvas.translate(-H, 0);
    } else {
        canvas.scale(1, -1);
        canvas.translate(0, -H);
    }
    canvas.concat(t);
    canvas.drawBitmap(bm, {0, 0, W, H});
    auto bitmap = canvas.makeBitmap();
    return bitmap ? Image::create(bitmap) : nullptr;
}

// Takes an orientation value rather than a rotate code. The two numberings differ in 6 and 7, and
// the swap makes the result agree with transformForOrientation. Value 0 gives null, not a copy, so
// callers with an upright picture must handle it themselves, as normalizeOrientation does.
ImageRef rotateFromOrientation(const ImageRef& image, int code) {
    if (code == 0) return nullptr;
    if (code == 6)
        code = 7;
    else if (code == 7)
        code = 6;
    return rotate(image, code);
}

// Values 2, 3 and 4 become rotate codes 1, 2 and 3. Any other value returns the same picture
// object, not a copy.
ImageRef rotateFromDeviceOrientation(const ImageRef& image, int deviceOrientation) {
    if (deviceOrientation < 2 || deviceOrientation > 4) return image;
    return rotate(image, deviceOrientation - 1);
}

// An upright picture, or null, is handed back as it is, so the result may share its bitmap with
// the input.
ImageRef normalizeOrientation(const ImageRef& image) {
    if (!image || image->imageOrientation() == ImageOrientation::Up) return image;
    return rotateFromOrientation(image, static_cast<int>(image->imageOrientation()));
}

// Unlike normalizeOrientation, this redraws an upright picture too, at the size the picture
// reports and in premultiplied RGBA. A picture with another orientation takes the rotate path and
// gets that path's pixel format.
ImageRef normalize(const ImageRef& image) {
    if (!image) return nullptr;
    if (image->imageOrientation() != ImageOrientation::Up) return normalizeOrientation(image);
    Size s = image->size();
    Rect rect = integralRect({0, 0, s.width, s.height});
    int w = pixelCount(rect.width), h = pixelCount(rect.height);
    if (w == 0 || h == 0 || !image->bitmap()) return nullptr;
    Canvas canvas(w, h, Canvas::Origin::BottomLeft);
    canvas.drawBitmap(*image->bitmap(), rect);
    auto bitmap = canvas.makeBitmap(PixelFormat::rgbaPremultiplied());
    return bitmap ? Image::create(bitmap) : nullptr;
}

// The rect counts in pixels of the stored bitmap, before any orientation is applied, and the
// orientation is passed on to the result. The rect is cut to the bitmap: {-10, 20, 50, 100} on
// 100x80 gives 40x60 pixels from (0, 20). Null when nothing overlaps.
ImageRef croppedImage(const Image& image, Rect rect) {
    const BitmapRef& bm = image.bitmap();
    if (!bm) return nullptr;
    Rect r = integralRect(rect);
    double x0 = std::max(0.0, r.x), y0 = std::max(0.0, r.y);
    double x1 = std::min<double>(bm->width, r.maxX()), y1 = std::min<double>(bm->height, r.maxY());
    if (!(x1 > x0 && y1 > y0)) return nullptr;
    int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
    int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
    auto out = std::make_shared<Bitmap>();
    out->width = w;
    out->height = h;
    out->format = bm->format;
    out->colorSpace = bm->colorSpace;
    // Rows are copied as raw bytes in the source's own format, which relies on each pixel taking a
    // whole number of bytes.
    std::size_t bpp = static_cast<std::size_t>(bm->format.bitsPerPixel / 8);
    out->bytesPerRow = static_cast<std::size_t>(w) * bpp;
    out->data.resize(out->bytesPerRow * h);
    for (int y = 0; y < h; ++y) std::memcpy(out->row(y), bm->row(iy + y) + ix * bpp, out->bytesPerRow);
    return Image::create(out, 1, image.imageOrientation());
}

// A rect no larger than the picture in both directions is simply cropped, even if it hangs over an
// edge. Otherwise the result has the full rect size with black around the picture. For a 100x80
// picture and {-20, 10, 140, 50}, the part {0, 10, 100, 50} is drawn at x = 20 on a 140x50 canvas.
ImageRef croppedImageWithBorder(const Image& image, Rect rect) {
    Size size = image.size();
    if (rect.width <= size.width && rect.height <= size.height) return croppedImage(image, rect);
    bool wider = rect.width > size.width, taller = rect.height > size.height;
    Rect source{wider ? 0 : rect.x, taller ? 0 : rect.y, wider ? size.width : rect.width,
                taller ? size.height : rect.height};
    Point at{wider ? -rect.x : 0, taller ? -rect.y : 0};
    ImageRef part = croppedImage(image, source);
    return beginImageContextWithSize({rect.width, rect.height}, false, 1, [&](Canvas& c) {
        c.fillRect({0, 0, rect.width + 1, rect.height + 1}, {0, 0, 0, 1});
        // With no overlap there is no part, and the result is all black instead of null.
        if (part) drawImageInRect(c, *part, {at.x, at.y, part->size().width, part->size().height});
    });
}

// Fills the size completely and centres the picture, letting the excess fall outside the canvas. A
// 400x300 picture into 100x100 scales by 1/3 to about 133x100 and starts at x = -16.7. The check
// on the sides prevents a division by zero.
ImageRef croppedAndResizedImage(const Image& image, Size size) {
    Size s = image.size();
    if (!(s.width > 0 && s.height > 0)) return nullptr;
    double factor = std::max(size.width / s.width, size.height / s.height);
    Rect target{(size.width - s.width * factor) / 2, (size.height - s.height * factor) / 2, s.width * factor,
                s.height * factor};
    return beginImageContextWithSize(size, false, 1, [&](Canvas& c) { drawImageInRect(c, image, target); });
}

// Renders the part of the plane under fromRect. Shifting by its corner puts that corner at the
// canvas origin, and places outside the extent stay unpainted.
ImageRef imageWithCIImage(const CIImage& ci, Rect fromRect) {
    Rect r = integralRect(fromRect);
    int w = pixelCount(r.width), h = pixelCount(r.height);
    if (!ci.image || !ci.image->bitmap() || w == 0 || h == 0) return nullptr;
    Canvas canvas(w, h, Canvas::Origin::BottomLeft);
    canvas.translate(-r.x, -r.y);
    canvas.drawBitmap(*ci.image->bitmap(), ci.extent);
    auto bitmap = canvas.makeBitmap();
    ImageRef out = bitmap ? Image::create(bitmap) : nullptr;
    // The picture gets its own Metadata object, so replacing entries in it leaves those of the
    // CIImage as they were.
    if (out && ci.properties) out->setMetadata(std::make_shared<Metadata>(*ci.properties));
    return out;
}

namespace {

// The new extent is the whole-pixel box around the transformed one, and its origin may be
// negative: 100x50 turned a quarter about its centre covers 50x100 from about (25, -25). If
// nothing can be drawn, the extent and properties are still set but the image is null.
CIImage transformed(const CIImage& in, const AffineTransform& t) {
    Rect extent = t.applyToRect(in.extent);
    Rect pixels = integralRect(extent);
    int w = pixelCount(pixels.width), h = pixelCount(pixels.height);
    CIImage out{nullptr, pixels, in.properties};
    if (!in.image || !in.image->bitmap() || w == 0 || h == 0) return out;
    Canvas canvas(w, h, Canvas::Origin::BottomLeft);
    // A point passes through t first and is then shifted into the canvas, so this call must come
    // before concat.
    canvas.translate(-pixels.x, -pixels.y);
    canvas.concat(t);
    canvas.drawBitmap(*in.image->bitmap(), in.extent);
    auto bitmap = canvas.makeBitmap();
    out.image = bitmap ? Image::create(bitmap) : nullptr;
    return out;
}

AffineTransform rotationAbout(const Rect& extent, double angle) {
    double cx = extent.x + extent.width / 2, cy = extent.y + extent.height / 2;
    return AffineTransform::makeTranslation(cx, cy).rotated(angle).translated(-cx, -cy);
}

}  // namespace

// Turns the picture and works out where the crop lies, but cuts nothing: the completion receives
// the crop rect and has to apply it. It runs before this function returns, and an empty one is
// skipped.
void applyCropToCIimage(const CIImage& image, Rect rel, double angle, double offsetAngle,
                        const std::function<void(const CIImage&, bool changed, Rect crop)>& completion) {
    double W = image.extent.width, H = image.extent.height;
    // rel holds fractions measured from the top, while the extent has y running up, so y is
    // flipped. With 400x300 and {0.25, 0.1, 0.5, 0.4} the crop is x 100, y 300 - 30 - 120 = 150,
    // 200 wide and 120 high. An all-zero rel means the whole extent.
    Rect crop = rel.isZero() ? image.extent
                             : Rect{rel.x * W, H - rel.y * H - rel.height * H, rel.width * W, rel.height * H};
    bool changed = !rel.isZero();
    CIImage current = image;
    // This turn moves the pixels under the crop; the crop rect itself stays where it was.
    if (offsetAngle != 0) {
        AffineTransform t =
            AffineTransform::makeTranslation(W / 2, H / 2).rotated(-offsetAngle).translated(-W / 2, -H / 2);
        current = transformed(current, t);
        changed = true;
    }
    if (angle == 0) {
        if (completion) completion(current, changed, crop);
        return;
    }
    // The centre is taken from the extent left by the offset turn, so that step must come first.
    // Here the crop goes through the same transform as the pixels and is reported as the box
    // around the turned rect.
    AffineTransform t = rotationAbout(current.extent, -angle);
    CIImage rotated = transformed(current, t);
    if (completion) completion(rotated, true, t.applyToRect(crop));
}

}  // namespace media
