/*
 * Carries pixels between Qt images and media bitmaps as premultiplied 32-bit rows, giving a null
 * result for what cannot be read or allocated. Towards Qt the orientation is applied to the
 * pixels; on the way back it is passed on with the picture and the pixels stay as they lie.
 */
#include "library/screens/MediaImages.h"

#include <cstring>

#include "media/ImageGeometry.h"

namespace library {

QImage qImageFromMediaImage(const media::ImageRef& source) {
    if (!source || !source->bitmap()) return {};
    media::ImageRef image = media::normalize(source);
    if (!image || !image->bitmap()) return {};
    return qImageFromBitmap(*image->bitmap());
}

QImage qImageFromBitmap(const media::Bitmap& bitmap) {
    const std::vector<std::uint8_t> pixels = media::convertedPixels(bitmap);
    if (pixels.empty()) return {};
    QImage result(bitmap.width, bitmap.height, QImage::Format_ARGB32_Premultiplied);
    const std::size_t row = static_cast<std::size_t>(bitmap.width) * 4;
    // The converted pixels are read as rows without padding, while scanLine gives Qt's own row
    // start: at 100 pixels wide, row 3 is read from byte 1200.
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(result.scanLine(y), pixels.data() + static_cast<std::size_t>(y) * row, row);
    return result;
}

media::ImageRef mediaImageFromQImage(const QImage& source, media::ImageOrientation orientation) {
    if (source.isNull()) return nullptr;
    // Premultiplied ARGB32 is B, G, R, A in memory on this little-endian machine.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::shared_ptr<media::Bitmap> bitmap = media::Bitmap::create(image.width(), image.height());
    if (!bitmap) return nullptr;
    const std::size_t row = static_cast<std::size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) std::memcpy(bitmap->row(y), image.constScanLine(y), row);
    return media::Image::create(bitmap, 1, orientation);
}

}  // namespace library
