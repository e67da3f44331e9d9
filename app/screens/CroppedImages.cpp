/*
 * Turns a crop description into pictures, and into sizes without touching pixels. A picture passes
 * through in a fixed order: the relative rectangle becomes points, the whole picture is redrawn
 * through the fine rotation, the rectangle is cut in pixels, and the quarter turn comes last, with
 * an optional fit to the original size. A step that fails gives null, which the later steps pass
 * on. The size functions repeat the same arithmetic, so a change to one path has to be made in the
 * other. Two further functions copy pixels to and from QImage.
 */
#include "app/screens/CroppedImages.h"

#include "media/Canvas.h"
#include "media/ImageGeometry.h"
#include "media/Metadata.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace screens {

namespace {

using media::AffineTransform;
using media::Image;
using media::ImageRef;
using media::Rect;
using media::Size;

// The comparison is exact, so it relies on being given one of the four quarter-turn angles;
// anything but 0 or pi counts as exchanging the sides.
bool isQuarterOrThreeQuarters(double angle) { return !(angle == 0 || angle == std::numbers::pi); }

// The product keeps the picture's metadata; its pixels are upright now, so its orientation is Up
// (a writer would otherwise turn it a second time).
ImageRef withMetadataOf(const ImageRef& result, const ImageRef& source) {
    // When a step handed back the source itself, setting metadata on the result would change the
    // caller's picture.
    if (!result || !source || result == source) return result;
    if (auto metadata = source->metadata()) {
        // A copy is changed, so the source keeps its own orientation.
        auto copy = std::make_shared<media::Metadata>(*metadata);
        copy->setImageOrientation(media::ImageOrientation::Up);
        result->setMetadata(std::move(copy));
    }
    return result;
}

}  // namespace

Rect CroppedImages::croppedImageRectForImage(Size size, const QRectF& r) {
    // Written as a negated comparison so that a NaN side also counts as no crop. Otherwise a 400 x
    // 300 picture with (0.25, 0, 0.5, 1) gives (100, 0, 200, 300).
    if (!(r.width() > 0) || !(r.height() > 0)) return {0, 0, size.width, size.height};
    return {r.x() * size.width, r.y() * size.height, r.width() * size.width, r.height() * size.height};
}

ImageRef CroppedImages::rotatedImage(const ImageRef& image, const AffineTransform& transform) {
    if (!image || !image->bitmap()) return nullptr;
    const Size size = image->size();
    const double W = size.width, H = size.height;
    ImageRef out = media::beginImageContextWithSize(size, true, image->scale(), [&](media::Canvas& canvas) {
        // The centre is moved to the origin, transformed and moved back. For 400 x 300 the point
        // (200, 150) stays where it is, whereas the transform alone would turn the picture about
        // its corner.
        canvas.translate(W / 2, H / 2);
        canvas.concat(transform);
        canvas.translate(-W / 2, -H / 2);
        media::drawImageInRect(canvas, *image, {0, 0, W, H});
    });
    return withMetadataOf(out, image);
}

ImageRef CroppedImages::rotatedImage(const ImageRef& image, const AffineTransform& transform, Rect crop) {
    ImageRef redrawn = rotatedImage(image, transform);
    if (!redrawn) return nullptr;
    const double s = redrawn->scale();
    // The rectangle is in points and the cut in pixels: at scale 2, (10, 20, 100, 50) cuts (20,
    // 40, 200, 100). Wrapping the cut at the same scale below makes it 100 x 50 points again.
    ImageRef cut = media::croppedImage(*redrawn, {crop.x * s, crop.y * s, crop.width * s, crop.height * s});
    if (!cut) return nullptr;
    return withMetadataOf(Image::create(cut->bitmap(), image->scale(), redrawn->imageOrientation()), image);
}

ImageRef CroppedImages::rotatedImageForRotationAngle(const ImageRef& image, double angle) {
    constexpr double pi = std::numbers::pi;
    // The codes are the ones media::rotate takes and do not rise with the angle. The tolerance of
    // 0.001 lets a rounded angle such as 1.5708 still match pi / 2.
    int code = -1;
    if (std::fabs(angle - pi / 2) < 0.001) code = 3;
    else if (std::fabs(angle - pi) < 0.001) code = 1;
    else if (std::fabs(angle - 3 * pi / 2) < 0.001) code = 2;
    // A null picture comes back as null here, which croppedAndRotatedImage relies on when its cut
    // fails.
    if (code < 0 || !image) return image;
    ImageRef turned = media::rotate(image, code);
    if (!turned) return nullptr;
    return withMetadataOf(Image::create(turned->bitmap(), image->scale(), media::ImageOrientation::Up), image);
}

ImageRef CroppedImages::croppedAndRotatedImage(const ImageRef& image, const QRectF& relative, double angle,
                                               double offsetAngle) {
    if (!image) return nullptr;
    const Rect rect = croppedImageRectForImage(*image, relative);
    // The cut comes before the quarter turn because the relative rectangle refers to the sides of
    // the unturned picture.
    ImageRef cut = rotatedImage(image, AffineTransform::makeRotation(offsetAngle), rect);
    return rotatedImageForRotationAngle(cut, angle);
}

ImageRef CroppedImages::croppedAndScaledAndRotatedImage(const ImageRef& image, const QRectF& relative,
                                                        double angle, double offsetAngle) {
    ImageRef turned = croppedAndRotatedImage(image, relative, angle, offsetAngle);
    if (!turned) return nullptr;
    const Size size = image->size();
    // A 400 x 300 picture turned by a quarter is fitted into 300 x 400.
    const Size bounds = isQuarterOrThreeQuarters(angle) ? Size{size.height, size.width} : size;
    return withMetadataOf(
        media::resizedImageWithContentMode(*turned, 1, bounds, media::InterpolationQuality::Default), image);
}

ImageRef CroppedImages::croppedAndScaledImage(const ImageRef& image, Rect crop) {
    // The identity redraw changes no positions but makes the pixels upright, so the rectangle is
    // cut in the picture as seen.
    ImageRef redrawn = rotatedImage(image, AffineTransform::identity());
    if (!redrawn) return nullptr;
    const double s = redrawn->scale();
    ImageRef cut = media::croppedImage(*redrawn, {crop.x * s, crop.y * s, crop.width * s, crop.height * s});
    if (!cut) return nullptr;
    ImageRef wrapped = Image::create(cut->bitmap(), s, redrawn->imageOrientation());
    return withMetadataOf(media::resizedImageWithContentMode(*wrapped, 1, redrawn->size(),
                                                             media::InterpolationQuality::Default),
                          image);
}

Size CroppedImages::croppedAndScaledImageSize(Size imageSize, const QRectF& relative) {
    const Rect r = croppedImageRectForImage(imageSize, relative);
    return media::resizedImageSizeForImageSize({r.width, r.height}, 1, imageSize);
}

Size CroppedImages::croppedAndScaledAndRotatedImageSize(Size imageSize, const QRectF& relative, double angle) {
    const Size s = croppedAndScaledImageSize(imageSize, relative);
    // Fitting first and exchanging the sides afterwards matches the picture path, which exchanges
    // the sides of both the crop and its bounds before fitting.
    return isQuarterOrThreeQuarters(angle) ? Size{s.height, s.width} : s;
}

Size CroppedImages::croppedAndRotatedImageSize(Size imageSize, const QRectF& relative, double angle) {
    const Rect r = croppedImageRectForImage(imageSize, relative);
    // Half the width of a 400 x 300 picture is 200 x 300, and 300 x 200 after a quarter turn.
    return isQuarterOrThreeQuarters(angle) ? Size{r.height, r.width} : Size{r.width, r.height};
}

QImage toQImage(const ImageRef& image) {
    if (!image || !image->bitmap()) return {};
    ImageRef upright = media::normalizeOrientation(image);
    if (!upright || !upright->bitmap()) return {};
    const media::Bitmap& bm = *upright->bitmap();
    const std::vector<std::uint8_t> bgra = media::convertedPixels(bm);
    if (bgra.empty()) return {};
    // Premultiplied B, G, R, A bytes are Qt's premultiplied ARGB words on a little-endian machine.
    QImage out(bm.width, bm.height, QImage::Format_ARGB32_Premultiplied);
    // The source rows are packed at width * 4 bytes; going through scanLine leaves the row layout
    // of the target to Qt. The cast comes first so that the offset is computed in size_t and does
    // not overflow int on large pictures.
    for (int y = 0; y < bm.height; ++y)
        std::memcpy(out.scanLine(y), bgra.data() + static_cast<std::size_t>(y) * bm.width * 4,
                    static_cast<std::size_t>(bm.width) * 4);
    // Keeps the size in points: 800 pixels at scale 2 are laid out by Qt as 400.
    out.setDevicePixelRatio(upright->scale());
    return out;
}

// The scale comes from the argument, not from the image's device pixel ratio, so a picture sent
// through toQImage at scale 2 comes back at scale 1 unless the caller passes 2.
ImageRef fromQImage(const QImage& image, double scale) {
    if (image.isNull()) return nullptr;
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto bitmap = media::Bitmap::create(src.width(), src.height());
    if (!bitmap) return nullptr;
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(bitmap->row(y), src.constScanLine(y), static_cast<std::size_t>(src.width()) * 4);
    return Image::create(bitmap, scale);
}

}  // namespace screens
