// Resizing, cropping, rotation and orientation of pictures. Every operation makes a new
// picture; sizes are in the picture's points (pixels for the scale-1 pictures made here).
#pragma once

#include <functional>
#include <memory>

#include "media/Canvas.h"
#include "media/Image.h"

namespace media {

enum class ContentMode : int { ScaleToFill = 0, AspectFit = 1, AspectFill = 2 };

// Width and height of the picture scaled to fit (1) or fill (2) the bounds, rounded half up;
// for fit each is limited to the bounds. Any other mode throws std::invalid_argument with
// "Unsupported content mode: <mode>" (a caller's error).
Size resizedImageSizeForImageSize(Size imageSize, int contentMode, Size bounds);

// The transform that turns a picture of this orientation upright on a bottom-left canvas of
// the target size (see the orientation table of the drawing code).
AffineTransform transformForOrientation(ImageOrientation orientation, Size size);
AffineTransform transformForOrientation(const Image& image, Size size);

// Drawing-context resize: an upright result (scale 1, orientation Up unless given).
ImageRef resizedImageWithContentMode(const Image& image, int contentMode, Size bounds,
                                     InterpolationQuality quality);
ImageRef resizedImage(const Image& image, Size size, InterpolationQuality quality);
ImageRef resizedImage(const Image& image, Size size, const AffineTransform& transform, bool drawTransposed,
                      InterpolationQuality quality,
                      ImageOrientation resultOrientation = ImageOrientation::Up);

// High-quality resize: with useContext, the drawing-context resize at high interpolation;
// without it, a separable windowed-sinc resampling of the upright picture into an A, R, G, B
// premultiplied bitmap. (That path turns a non-upright picture upright first and ignores the
// given transform, which only makes sense for upright pictures.)
ImageRef highQualityResizedImageWithContentMode(const Image& image, int contentMode, Size bounds,
                                                bool useContext);
ImageRef highQualityResizedImage(const Image& image, Size size, bool useContext);
ImageRef highQualityResizedImage(const Image& image, Size size, const AffineTransform& transform,
                                 bool drawTransposed, bool useContext);

// The stored bitmap redrawn with the rotation or mirror of the code (0 to 7); null above 7.
ImageRef rotate(const ImageRef& image, int code);
// Turns a bitmap stored in that orientation upright: null for 0, codes 6 and 7 exchanged.
ImageRef rotateFromOrientation(const ImageRef& image, int code);
// Device orientations 2, 3, 4 rotate by code 1, 2, 3; others give the picture itself.
ImageRef rotateFromDeviceOrientation(const ImageRef& image, int deviceOrientation);
// The picture itself when Up, else its bitmap turned upright.
ImageRef normalizeOrientation(const ImageRef& image);
// As normalizeOrientation, but an Up picture is redrawn too (R, G, B, A premultiplied, scale 1).
ImageRef normalize(const ImageRef& image);
// Draws a picture upright, filling a rectangle of a top-left canvas (nothing when it cannot be
// turned upright).
void drawImageInRect(Canvas& canvas, const Image& image, Rect rect);

// The sub-bitmap of a rectangle in stored-bitmap pixels, keeping the orientation; scale 1.
ImageRef croppedImage(const Image& image, Rect rect);
// croppedImage when the rectangle fits the picture; otherwise a black picture of the rectangle's
// size with the covered part of the picture placed into it.
ImageRef croppedImageWithBorder(const Image& image, Rect rect);
// Aspect fill into the size, centred, on a transparent canvas (scale 1).
ImageRef croppedAndResizedImage(const Image& image, Size size);

// A picture placed in an unbounded plane (bottom-left origin), as the Live Photo and library
// code crops and turns it: its bitmap covers `extent`.
struct CIImage {
    ImageRef image;
    Rect extent;
    std::shared_ptr<Metadata> properties;
};
// The part of the plane inside the rectangle as a picture (device RGB, B, G, R, A), carrying the
// properties as its metadata; null for an empty rectangle.
ImageRef imageWithCIImage(const CIImage& image, Rect fromRect);
// Crop of a relative rectangle (fractions from the top left; zero means all) and rotation about
// the centre by minus the angle and minus the offset angle; the callback receives the turned
// image, whether anything changed, and the crop rectangle in its plane.
void applyCropToCIimage(const CIImage& image, Rect relativeRect, double angle, double offsetAngle,
                        const std::function<void(const CIImage&, bool changed, Rect crop)>& completion);

}  // namespace media
