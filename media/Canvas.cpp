/*
 * Draws in software onto an 8-bit premultiplied pixel buffer. Rectangle, gradient and bitmap
 * drawing go backwards: for a device pixel's centre they find the matching user or image point,
 * take a premultiplied colour there and pass it to composite, which blends it in using the clip's
 * coverage. Transform, blend mode, alpha, quality and clip are read when a draw runs, so they must
 * be set before it; save and restore bracket temporary changes. The image context functions at the
 * end wrap a canvas around a callback and turn the result into a picture.
 */
#include "media/Canvas.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "foundation/AppConstants.h"

namespace media {

namespace {

std::atomic<double> gScreenScale{0.0};  // 0: the application's

// Channels run from 0 to 1, colour already multiplied by alpha. The member order follows the bytes
// in the buffer, which the brace initialisers rely on.
struct Pixel {
    float b, g, r, a;
};

inline Pixel load(const std::uint8_t* p) {
    constexpr float k = 1.0f / 255.0f;
    return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
}

// The negated test also sends NaN to 0, so it never reaches the integer cast. Adding 0.5 rounds to
// nearest: 0.5 becomes 127.5, then 128.
inline std::uint8_t store(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

float lum(float r, float g, float b) {
    return 0.3f * r + 0.59f * g + 0.11f * b;
}

void setLum(float& r, float& g, float& b, float l) {
    float d = l - lum(r, g, b);
    r += d;
    g += d;
    b += d;
    float L = lum(r, g, b);
    float n = std::min({r, g, b});
    float x = std::max({r, g, b});
    if (n < 0 && L - n != 0) {
        r = L + (r - L) * L / (L - n);
        g = L + (g - L) * L / (L - n);
        b = L + (b - L) * L / (L - n);
    }
    if (x > 1 && x - L != 0) {
        r = L + (r - L) * (1 - L) / (x - L);
        g = L + (g - L) * (1 - L) / (x - L);
        b = L + (b - L) * (1 - L) / (x - L);
    }
}

// Box-averages the premultiplied pixels by whole factors, for drawing much smaller.
std::vector<std::uint8_t> boxReduce(const std::vector<std::uint8_t>& src, int w, int h, int fx, int fy,
                                    int& outW, int& outH) {
    // Rounds up so that leftover pixels get a block of their own: width 10 by factor 4 gives 3
    // columns, the last averaging 2 pixels.
    outW = (w + fx - 1) / fx;
    outH = (h + fy - 1) / fy;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(outW) * outH * 4);
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(outW) * 4);
    for (int oy = 0; oy < outH; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        int y0 = oy * fy, y1 = std::min(h, y0 + fy);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row = src.data() + static_cast<std::size_t>(y) * w * 4;
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) sums[(x / fx) * 4 + c] += row[x * 4 + c];
        }
        for (int ox = 0; ox < outW; ++ox) {
            int x0 = ox * fx, x1 = std::min(w, x0 + fx);
            // A block cut off by the edge is divided by the pixels it really holds, otherwise the
            // border would fade. Adding n / 2 rounds the average to nearest.
            std::uint32_t n = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
            for (int c = 0; c < 4; ++c)
                out[(static_cast<std::size_t>(oy) * outW + ox) * 4 + c] =
                    static_cast<std::uint8_t>((sums[ox * 4 + c] + n / 2) / n);
        }
    }
    return out;
}

}  // namespace

// The answer is above 0 in each case, with 1 as the last resort, so sizes can be multiplied by it.
double screenScale() {
    const double scale = gScreenScale.load();
    if (scale > 0) return scale;
    const double application = foundation::AppConstants::screenScale();
    return application > 0 ? application : 1.0;
}
void setScreenScale(double scale) {
    gScreenScale = scale > 0 ? scale : 0.0;
}

// A refused size leaves width_ and height_ at 0, which is what isValid tests. The product is taken
// in double because two large ints could overflow before the limit is checked.
Canvas::Canvas(int width, int height, Origin origin) : origin_(origin) {
    if (width < 1 || height < 1 || static_cast<double>(width) * height > 1.0e9) return;
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * height * 4, 0);
}

// The clip is saved as a shared pointer without copying the mask. That works because intersectClip
// builds a new mask and never writes into the old one.
void Canvas::save() {
    stack_.push_back({ctm_, blend_, alpha_, quality_, clip_});
}

// A restore without a matching save changes nothing.
void Canvas::restore() {
    if (stack_.empty()) return;
    const State& s = stack_.back();
    ctm_ = s.ctm;
    blend_ = s.blend;
    alpha_ = s.alpha;
    quality_ = s.quality;
    clip_ = s.clip;
    stack_.pop_back();
}

// For a bottom-left origin the base maps y to height - y: on a canvas 100 high, user y 10 lands at
// device y 90.
AffineTransform Canvas::deviceTransform() const {
    AffineTransform base = origin_ == Origin::BottomLeft ? AffineTransform{1, 0, 0, -1, 0, double(height_)}
                                                         : AffineTransform::identity();
    return ctm_.concat(base);
}

// Multiplies the present clip by the new shape, so clips can only shrink until a restore. The mask
// is held per device pixel, so later transform changes don't move it. Callers check isValid first.
void Canvas::intersectClip(const std::function<float(double x, double y)>& inside) {
    auto mask = std::make_shared<std::vector<float>>(static_cast<std::size_t>(width_) * height_, 1.0f);
    AffineTransform toUser = deviceTransform().inverted();
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * width_ + x;
            Point p = toUser.apply({x + 0.5, y + 0.5});
            (*mask)[i] = clipAt(i) * inside(p.x, p.y);
        }
    clip_ = mask;
}

void Canvas::clipToRect(const Rect& r) {
    if (!isValid()) return;
    intersectClip([r](double x, double y) {
        // The far edges are excluded, so two rectangles that share an edge don't both claim a
        // pixel centre lying on it.
        return (x >= r.x && x < r.maxX() && y >= r.y && y < r.maxY()) ? 1.0f : 0.0f;
    });
}

void Canvas::clipToRoundedRect(const Rect& r, double radius) {
    if (!isValid()) return;
    // Half the shorter side is the largest radius that fits; beyond it the corner centres would
    // cross and the clamps below would get reversed limits.
    double rad = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
    intersectClip([r, rad](double x, double y) {
        if (!(x >= r.x && x < r.maxX() && y >= r.y && y < r.maxY())) return 0.0f;
        if (rad <= 0) return 1.0f;
        // Finds the nearest point of the rectangle inset by the radius; only near a corner does it
        // differ on both axes. For a 10 x 10 rectangle at 0 with radius 3, (0.5, 0.5) is measured
        // from (3, 3): 12.5 exceeds 9, so it is outside.
        double cx = std::clamp(x, r.x + rad, r.maxX() - rad);
        double cy = std::clamp(y, r.y + rad, r.maxY() - rad);
        double dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy <= rad * rad ? 1.0f : 0.0f;
    });
}

// Blends one premultiplied source colour into the pixel at index, which counts pixels, not bytes,
// and isn't range-checked here. Coverage is the clip's share of the pixel; k joins it with the
// global alpha for the modes other than Copy.
void Canvas::composite(std::size_t index, float sr, float sg, float sb, float sa, float coverage) {
    std::uint8_t* p = pixels_.data() + index * 4;
    Pixel d = load(p);
    float k = coverage * static_cast<float>(alpha_);
    float r, g, b, a;
    switch (blend_) {
        // Alpha scales the source but coverage mixes old and new, so a transparent source erases a
        // fully covered pixel and only halves one covered by 0.5.
        case BlendMode::Copy:
            sr *= static_cast<float>(alpha_);
            sg *= static_cast<float>(alpha_);
            sb *= static_cast<float>(alpha_);
            sa *= static_cast<float>(alpha_);
            r = sr * coverage + d.r * (1 - coverage);
            g = sg * coverage + d.g * (1 - coverage);
            b = sb * coverage + d.b * (1 - coverage);
            a = sa * coverage + d.a * (1 - coverage);
            break;
        // Only the source's alpha matters. With sa 0.25 the destination keeps a quarter at k = 1,
        // and 0.625 at k = 0.5. Pixels a draw doesn't reach keep their value.
        case BlendMode::DestinationIn: {
            float f = 1 - k + k * sa;
            r = d.r * f;
            g = d.g * f;
            b = d.b * f;
            a = d.a * f;
            break;
        }
        // The first two terms let either colour show where the other is transparent; with both
        // opaque only the product remains, 0.5 by 0.5 giving 0.25.
        case BlendMode::Multiply:
            sr *= k, sg *= k, sb *= k, sa *= k;
            r = sr * (1 - d.a) + d.r * (1 - sa) + sr * d.r;
            g = sg * (1 - d.a) + d.g * (1 - sa) + sg * d.g;
            b = sb * (1 - d.a) + d.b * (1 - sa) + sb * d.b;
            a = sa + d.a * (1 - sa);
            break;
        case BlendMode::Color: {
            sr *= k, sg *= k, sb *= k, sa *= k;
            float cr = 0, cg = 0, cb = 0;
            // Luminosity needs the colours without their alpha, hence the division. If either
            // alpha is 0, the terms using cr, cg and cb vanish, so zeros will do.
            if (sa > 0 && d.a > 0) {
                cr = sr / sa, cg = sg / sa, cb = sb / sa;
                setLum(cr, cg, cb, lum(d.r / d.a, d.g / d.a, d.b / d.a));
            }
            r = (1 - sa) * d.r + (1 - d.a) * sr + sa * d.a * cr;
            g = (1 - sa) * d.g + (1 - d.a) * sg + sa * d.a * cg;
            b = (1 - sa) * d.b + (1 - d.a) * sb + sa * d.a * cb;
            a = sa + d.a * (1 - sa);
            break;
        }
        case BlendMode::Normal:
        default:
            sr *= k, sg *= k, sb *= k, sa *= k;
            r = sr + d.r * (1 - sa);
            g = sg + d.g * (1 - sa);
            b = sb + d.b * (1 - sa);
            a = sa + d.a * (1 - sa);
            break;
    }
    // A premultiplied colour may not exceed its alpha; capping here keeps that true after float
    // rounding.
    a = std::clamp(a, 0.0f, 1.0f);
    p[0] = store(std::min(b, a));
    p[1] = store(std::min(g, a));
    p[2] = store(std::min(r, a));
    p[3] = store(a);
}

void Canvas::drawBitmap(const Bitmap& bitmap, const Rect& rect) {
    if (!isValid() || rect.isEmpty() || bitmap.width < 1 || bitmap.height < 1) return;
    std::vector<std::uint8_t> src = convertedPixels(bitmap);
    if (src.empty()) return;
    int w = bitmap.width, h = bitmap.height;
    // Image pixel coordinates (u right, v down from the first row) to device pixels.
    AffineTransform imageToUser{rect.width / w, 0, 0, -rect.height / h, rect.x, rect.y + rect.height};
    AffineTransform imageToDevice = imageToUser.concat(deviceTransform());
    // Device pixels per image pixel along each image axis, measured as lengths so that rotation
    // doesn't matter.
    double sx = std::hypot(imageToDevice.a, imageToDevice.b);
    double sy = std::hypot(imageToDevice.c, imageToDevice.d);
    if (sx <= 0 || sy <= 0) return;
    bool nearest = quality_ == InterpolationQuality::None;
    double fu = 1, fv = 1;
    // Bilinear sampling reads four neighbours, so below half size it would skip image pixels.
    // Whole-factor averaging comes first: at sx 0.3 the factor is 3, leaving a scale near 0.9 for
    // the sampler.
    if (!nearest && (sx < 0.5 || sy < 0.5)) {
        int fx = std::max(1, static_cast<int>(std::floor(1 / sx)));
        int fy = std::max(1, static_cast<int>(std::floor(1 / sy)));
        int rw = 0, rh = 0;
        src = boxReduce(src, w, h, fx, fy, rw, rh);
        fu = static_cast<double>(rw) / w;
        fv = static_cast<double>(rh) / h;
        w = rw;
        h = rh;
    }
    // Goes back to original image coordinates first, then to those of the possibly reduced copy.
    // The bounds below still use the bitmap's own size, since imageToDevice is defined on it.
    AffineTransform deviceToImage = imageToDevice.inverted().concat(AffineTransform::makeScale(fu, fv));
    Rect bounds = imageToDevice.applyToRect({0, 0, double(bitmap.width), double(bitmap.height)});
    int x0 = std::max(0, static_cast<int>(std::floor(bounds.x)));
    int y0 = std::max(0, static_cast<int>(std::floor(bounds.y)));
    int x1 = std::min(width_, static_cast<int>(std::ceil(bounds.maxX())));
    int y1 = std::min(height_, static_cast<int>(std::ceil(bounds.maxY())));
    auto texel = [&](int x, int y) { return load(src.data() + (static_cast<std::size_t>(y) * w + x) * 4); };
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            std::size_t index = static_cast<std::size_t>(y) * width_ + x;
            float coverage = clipAt(index);
            if (coverage <= 0) continue;
            Point q = deviceToImage.apply({x + 0.5, y + 0.5});
            const double eps = 1e-9;
            // The bounding box of a rotated image also holds pixels outside it. The small
            // tolerance keeps a centre that rounding put just below 0.
            if (q.x < -eps || q.y < -eps || q.x >= w - eps || q.y >= h - eps) continue;
            Pixel s;
            if (nearest) {
                int u = std::clamp(static_cast<int>(std::floor(q.x + eps)), 0, w - 1);
                int v = std::clamp(static_cast<int>(std::floor(q.y + eps)), 0, h - 1);
                s = texel(u, v);
            } else {
                // Texel centres lie at half coordinates: q.x 2.5 is exactly texel 2, while 3.0
                // mixes texels 2 and 3 equally. Clamping repeats the edge texels instead of
                // reading past them.
                double fx = std::clamp(q.x - 0.5, 0.0, double(w - 1));
                double fy = std::clamp(q.y - 0.5, 0.0, double(h - 1));
                int u0 = static_cast<int>(std::floor(fx)), v0 = static_cast<int>(std::floor(fy));
                int u1 = std::min(u0 + 1, w - 1), v1 = std::min(v0 + 1, h - 1);
                float tx = static_cast<float>(fx - u0), ty = static_cast<float>(fy - v0);
                // Rounding noise just past a texel centre counts as the centre, so no trace of the
                // neighbour is mixed in.
                if (tx < 1e-6f) tx = 0;
                if (ty < 1e-6f) ty = 0;
                Pixel p00 = texel(u0, v0), p10 = texel(u1, v0), p01 = texel(u0, v1), p11 = texel(u1, v1);
                auto mix = [&](float a, float b, float c, float d) {
                    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
                };
                s = {mix(p00.b, p10.b, p01.b, p11.b), mix(p00.g, p10.g, p01.g, p11.g),
                     mix(p00.r, p10.r, p01.r, p11.r), mix(p00.a, p10.a, p01.a, p11.a)};
            }
            composite(index, s.r, s.g, s.b, s.a, coverage);
        }
    }
}

void Canvas::fillRect(const Rect& rect, const Color& color) {
    if (!isValid() || rect.isEmpty()) return;
    AffineTransform toUser = deviceTransform().inverted();
    float a = static_cast<float>(std::clamp(color.alpha, 0.0, 1.0));
    float r = static_cast<float>(std::clamp(color.red, 0.0, 1.0)) * a;
    float g = static_cast<float>(std::clamp(color.green, 0.0, 1.0)) * a;
    float b = static_cast<float>(std::clamp(color.blue, 0.0, 1.0)) * a;
    Rect bounds = deviceTransform().applyToRect(rect);
    int x0 = std::max(0, static_cast<int>(std::floor(bounds.x)));
    int y0 = std::max(0, static_cast<int>(std::floor(bounds.y)));
    int x1 = std::min(width_, static_cast<int>(std::ceil(bounds.maxX())));
    int y1 = std::min(height_, static_cast<int>(std::ceil(bounds.maxY())));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Point p = toUser.apply({x + 0.5, y + 0.5});
            // The box only narrows the search; this test on the pixel centre decides, also under
            // rotation. Edges are not smoothed: untransformed, a rectangle from 0 to 2.4 fills
            // columns 0 and 1.
            if (p.x < rect.x || p.x >= rect.maxX() || p.y < rect.y || p.y >= rect.maxY()) continue;
            std::size_t index = static_cast<std::size_t>(y) * width_ + x;
            float coverage = clipAt(index);
            if (coverage > 0) composite(index, r, g, b, a, coverage);
        }
}

void Canvas::fillLinearGradient(const Color& from, const Color& to, Point p0, Point p1) {
    if (!isValid()) return;
    AffineTransform toUser = deviceTransform().inverted();
    double dx = p1.x - p0.x, dy = p1.y - p0.y;
    double len2 = dx * dx + dy * dy;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            std::size_t index = static_cast<std::size_t>(y) * width_ + x;
            float coverage = clipAt(index);
            if (coverage <= 0) continue;
            Point p = toUser.apply({x + 0.5, y + 0.5});
            // Projects the point onto the line from p0 to p1. From (0, 0) to (10, 0), x 2.5 gives
            // 0.25. Beyond the ends the end colours continue; coinciding points give `from`
            // everywhere.
            double t = len2 > 0 ? std::clamp(((p.x - p0.x) * dx + (p.y - p0.y) * dy) / len2, 0.0, 1.0) : 0.0;
            auto lerp = [t](double a, double b) { return static_cast<float>(a + (b - a) * t); };
            float a = lerp(from.alpha, to.alpha);
            composite(index, lerp(from.red, to.red) * a, lerp(from.green, to.green) * a,
                      lerp(from.blue, to.blue) * a, a, coverage);
        }
}

// Layer pixels match canvas pixels one to one, so neither the transform nor the origin applies.
void Canvas::drawLayer(const std::uint8_t* layer, std::size_t size) {
    if (!isValid() || !layer || size != pixels_.size()) return;
    constexpr float k = 1.0f / 255.0f;
    for (std::size_t index = 0, n = pixels_.size() / 4; index < n; ++index) {
        const std::uint8_t* p = layer + index * 4;
        // Needed for Copy and DestinationIn, where a transparent source would otherwise erase the
        // canvas.
        if (p[3] == 0) continue;
        float coverage = clipAt(index);
        if (coverage > 0) composite(index, p[2] * k, p[1] * k, p[0] * k, p[3] * k, coverage);
    }
}

std::shared_ptr<Bitmap> Canvas::makeBitmap(PixelFormat format) const {
    if (!isValid()) return nullptr;
    return bitmapFromBGRA(width_, height_, pixels_.data(), format);
}

ImageRef beginImageContextWithSize(Size size, bool opaque, double scale,
                                   const std::function<void(Canvas&)>& imageBlock) {
    if (scale <= 0) scale = screenScale();
    double w = std::ceil(size.width * scale), h = std::ceil(size.height * scale);
    // Checked in double before the casts to int, and written so that NaN fails too.
    if (!(w >= 1 && h >= 1 && w < 1e6 && h < 1e6)) return nullptr;
    Canvas canvas(static_cast<int>(w), static_cast<int>(h), Canvas::Origin::TopLeft);
    if (!canvas.isValid()) return nullptr;
    // Lets the callback draw in the units of size: 10.3 wide at scale 2 is a canvas of 21 pixels,
    // still addressed as 10.3.
    canvas.scale(scale, scale);
    if (imageBlock) imageBlock(canvas);
    PixelFormat format = PixelFormat::bgraPremultiplied();
    // Opaque changes only the layout asked of makeBitmap; the callback still starts on a
    // transparent canvas.
    if (opaque) format.alpha = AlphaInfo::NoneSkipFirst;
    auto bitmap = canvas.makeBitmap(format);
    return bitmap ? Image::create(bitmap, scale) : nullptr;
}

ImageRef beginImageContextWithSize(Size size, const std::function<void(Canvas&)>& imageBlock) {
    // The scale is a fixed 1 here; the screen's scale needs the longer form with 0.
    return beginImageContextWithSize(size, false, 1, imageBlock);
}

}  // namespace media
