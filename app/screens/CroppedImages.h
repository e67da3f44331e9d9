// The pictures and sizes a crop gives: a crop is a rectangle relative to the picture (fractions of
// its width and height, origin at the top left), a quarter-turn angle (0, pi/2, pi, 3pi/2) and a
// fine rotation about the picture's centre. Sizes and rectangles are in the picture's points;
// bitmaps are cut in pixels. Every product is upright (orientation Up) and carries a copy of the
// picture's metadata whose orientation says so.
#pragma once

#include "media/Geometry.h"
#include "media/Image.h"

#include <QImage>
#include <QRectF>

namespace screens {

struct CroppedImages {
    // The relative rectangle in the picture's points. A rectangle without area stands for no crop
    // (the whole picture).
    static media::Rect croppedImageRectForImage(media::Size imageSize, const QRectF& relative);
    static media::Rect croppedImageRectForImage(const media::Image& image, const QRectF& relative) {
        return croppedImageRectForImage(image.size(), relative);
    }

    // The picture redrawn upright through the transform about its centre, on an opaque canvas of
    // its size and scale (what the turned picture leaves uncovered is black).
    static media::ImageRef rotatedImage(const media::ImageRef& image, const media::AffineTransform& transform);
    // The same, cut at the rectangle (points); null when the rectangle misses the picture.
    static media::ImageRef rotatedImage(const media::ImageRef& image, const media::AffineTransform& transform,
                                        media::Rect crop);
    // Quarter turns, clockwise as seen; any other angle answers the picture itself.
    static media::ImageRef rotatedImageForRotationAngle(const media::ImageRef& image, double angle);

    // Cut (with the fine rotation), then turned.
    static media::ImageRef croppedAndRotatedImage(const media::ImageRef& image, const QRectF& relative,
                                                  double angle, double offsetAngle);
    // As above, then fitted into the picture's size (its sides exchanged for a quarter or three
    // quarters turn).
    static media::ImageRef croppedAndScaledAndRotatedImage(const media::ImageRef& image, const QRectF& relative,
                                                           double angle, double offsetAngle);
    // Cut at a rectangle in points without rotation, fitted into the picture's size.
    static media::ImageRef croppedAndScaledImage(const media::ImageRef& image, media::Rect crop);

    static media::Size croppedAndScaledImageSize(media::Size imageSize, const QRectF& relative);
    static media::Size croppedAndScaledAndRotatedImageSize(media::Size imageSize, const QRectF& relative,
                                                           double angle);
    static media::Size croppedAndRotatedImageSize(media::Size imageSize, const QRectF& relative, double angle);
};

// Pictures to and from Qt images (upright, 8-bit premultiplied).
QImage toQImage(const media::ImageRef& image);
media::ImageRef fromQImage(const QImage& image, double scale = 1);

}  // namespace screens
