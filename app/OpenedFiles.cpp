#include "app/OpenedFiles.h"

#include "library/camera/CameraImages.h"
#include "media/Bitmap.h"
#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"

#include <QImageReader>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace app {

namespace {

OpenedPicture failure(const QString& message) {
    OpenedPicture result;
    result.error = message;
    return result;
}

media::ImageRef upright(const media::ImageRef& image) {
    if (!image || image->imageOrientation() == media::ImageOrientation::Up) return image;
    media::ImageRef turned = media::rotateFromOrientation(image, static_cast<int>(image->imageOrientation()));
    return turned ? turned : image;
}

// Formats other than our own decoders', through Qt's reader under its allocation limit.
media::ImageRef readWithQt(const QString& path, QString* error) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kImageReaderAllocationLimitMB);
    const QSize size = reader.size();
    const int maxSide = media::maximumHighResolutionImageSize();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide)) {
        *error = QStringLiteral("the picture is larger than %1 pixels on a side").arg(maxSide);
        return nullptr;
    }
    const QImage image = reader.read();
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide) {
        *error = reader.errorString();
        return nullptr;
    }
    return imageFromQImage(image);
}

}  // namespace

OpenedPicture openPictureFile(const QString& path, qint64 maxFileSize) {
    const std::filesystem::path file = path.toStdString();
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) return failure(QStringLiteral("%1 does not exist").arg(path));
    if (!std::filesystem::is_regular_file(status)) return failure(QStringLiteral("%1 is not a regular file").arg(path));
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return failure(QStringLiteral("%1 cannot be read").arg(path));
    if (static_cast<qint64>(size) > maxFileSize)
        return failure(QStringLiteral("%1 is too large (%2 MB; at most %3 MB)")
                           .arg(path)
                           .arg(static_cast<qint64>(size) >> 20)
                           .arg(maxFileSize >> 20));

    // Our decoders for the kinds they know; the first bytes say which.
    std::uint8_t header[16] = {};
    {
        std::ifstream in(file, std::ios::binary);
        in.read(reinterpret_cast<char*>(header), sizeof header);
    }
    media::ImageRef image;
    QString error;
    if (media::imageFileKind(std::span<const std::uint8_t>(header, sizeof header)) != media::ImageFileKind::Unknown) {
        std::string reason;
        image = media::imageWithContentsOfFile(file, media::maximumHighResolutionImageSize(), &reason);
        error = QString::fromStdString(reason);
    } else {
        image = readWithQt(path, &error);
    }
    if (!image) return failure(QStringLiteral("%1 is not a picture Quillora can open%2")
                                   .arg(path, error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    OpenedPicture result;
    result.metadata = image->metadata();
    result.image = upright(image);
    if (result.metadata) {
        result.metadata = std::make_shared<media::Metadata>(*result.metadata);
        result.metadata->setImageOrientation(media::ImageOrientation::Up);
        result.image->setMetadata(result.metadata);
    }
    return result;
}

QImage toQImage(const media::Image& source) {
    media::ImageRef image = source.bitmap() ? media::Image::create(source.bitmap(), 1, source.imageOrientation()) : nullptr;
    image = upright(image);
    if (!image || !image->bitmap()) return {};
    return library::qImageFromBitmap(*image->bitmap());
}

media::ImageRef imageFromQImage(const QImage& source) { return library::mediaImageFromQImage(source); }

}  // namespace app
