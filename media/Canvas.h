// A drawing context over an 8-bit premultiplied B, G, R, A buffer, with a current transform,
// blend mode, global alpha, interpolation quality and clip, in the conventions the image
// operations are written for: a bitmap context has its origin at the bottom left (y up), an
// image context at the top left (y down); drawing a bitmap into a rectangle puts the bitmap's
// first row at the rectangle's greatest y, so a bitmap drawn into a bottom-left context shows
// upright.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/Bitmap.h"
#include "media/Geometry.h"
#include "media/Image.h"

namespace media {

enum class BlendMode : int { Normal = 0, Multiply = 1, Color = 14, Copy = 17, DestinationIn = 22 };
enum class InterpolationQuality : int { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
};

class Canvas {
public:
    enum class Origin { BottomLeft, TopLeft };
    // A transparent canvas of the pixel size; empty (isValid false) for a size below 1.
    Canvas(int width, int height, Origin origin);

    bool isValid() const { return width_ > 0 && height_ > 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::vector<std::uint8_t>& pixels() { return pixels_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    void translate(double x, double y) { ctm_ = ctm_.translated(x, y); }
    void scale(double sx, double sy) { ctm_ = ctm_.scaled(sx, sy); }
    void rotate(double angle) { ctm_ = ctm_.rotated(angle); }
    void concat(const AffineTransform& t) { ctm_ = t.concat(ctm_); }
    const AffineTransform& transform() const { return ctm_; }
    void save();
    void restore();

    void setBlendMode(BlendMode mode) { blend_ = mode; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    void setInterpolationQuality(InterpolationQuality q) { quality_ = q; }
    // Intersects the clip with the rectangle, or with a rounded rectangle (corner radius in
    // user units; 0 gives the plain rectangle), in the current transform.
    void clipToRect(const Rect& rect);
    void clipToRoundedRect(const Rect& rect, double radius);

    void drawBitmap(const Bitmap& bitmap, const Rect& rect);
    void fillRect(const Rect& rect, const Color& color);
    // A linear gradient from colour `from` at point p0 to `to` at p1, filling the clip.
    void fillLinearGradient(const Color& from, const Color& to, Point p0, Point p1);

    // Composites a layer of the canvas's pixel size (premultiplied B, G, R, A rows of width x 4
    // bytes, as drawn by another renderer, such as text) through the blend mode, alpha and clip;
    // the layer's transparent pixels leave the canvas unchanged. Ignored when the size differs.
    void drawLayer(const std::uint8_t* layer, std::size_t size);
    // User space to device pixels: the current transform, then the origin's flip.
    AffineTransform deviceTransform() const;

    // The canvas as a bitmap of the layout (device RGB).
    std::shared_ptr<Bitmap> makeBitmap(PixelFormat format = PixelFormat::bgraPremultiplied()) const;

private:
    struct State {
        AffineTransform ctm;
        BlendMode blend;
        double alpha;
        InterpolationQuality quality;
        std::shared_ptr<std::vector<float>> clip;
    };
    void composite(std::size_t index, float r, float g, float b, float a, float coverage);
    float clipAt(std::size_t index) const { return clip_ ? (*clip_)[index] : 1.0f; }
    void intersectClip(const std::function<float(double x, double y)>& inside);

    int width_ = 0;
    int height_ = 0;
    Origin origin_;
    std::vector<std::uint8_t> pixels_;
    AffineTransform ctm_;
    BlendMode blend_ = BlendMode::Normal;
    double alpha_ = 1;
    InterpolationQuality quality_ = InterpolationQuality::Default;
    std::shared_ptr<std::vector<float>> clip_;
    std::vector<State> stack_;
};

// Opens an image context (top-left origin) of the size x scale pixels, runs the callback with it
// and answers the picture (with that scale); null for an empty size.
ImageRef beginImageContextWithSize(Size size, bool opaque, double scale,
                                   const std::function<void(Canvas&)>& imageBlock);
ImageRef beginImageContextWithSize(Size size, const std::function<void(Canvas&)>& imageBlock);

}  // namespace media

namespace media {
// The screen's scale used where an operation asks for "the screen's scale" (scale 0): the scale
// given to setScreenScale, else the application's (foundation's AppConstants::screenScale: the
// device pixel ratio of the GUI application's screen, or what the application object answers;
// 1 without a GUI application). setScreenScale with 0 or less returns to the application's.
double screenScale();
void setScreenScale(double scale);
}  // namespace media
