// Pictures between Qt's image and the media picture, for the library's and the camera's screens.
#pragma once

#include <QImage>

#include "media/Image.h"

namespace library {

// The picture's pixels as a Qt image, its orientation applied; null for none.
QImage qImageFromMediaImage(const media::ImageRef& image);
// The bitmap's pixels as they lie, as a premultiplied ARGB32 Qt image; null when they cannot be read.
QImage qImageFromBitmap(const media::Bitmap& bitmap);
// A Qt image as an upright media picture (scale 1).
media::ImageRef mediaImageFromQImage(const QImage& image, media::ImageOrientation orientation = media::ImageOrientation::Up);

}  // namespace library
