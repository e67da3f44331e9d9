#include "app/OpenedFiles.h"

#include "library/EditingInput.h"
#include "library/screens/MediaImages.h"
#include "media/Bitmap.h"
#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"
#include "media/PictureTypes.h"
#include "platform/files/RegularFile.h"

#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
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

// Formats other than our own decoders', through Qt's reader under its allocation limit. The file
// open already is read (its name may be no text), the format told by its content.
media::ImageRef readWithQt(int fd, QString* error) {
    QFile file;
    if (::lseek(fd, 0, SEEK_SET) != 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kImageReaderAllocationLimitMB);
    const QSize size = reader.size();
    const int maxSide = media::maximumHighResolutionImageSize();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide)) {
        *error = QString::fromStdString(media::tooLargeToOpen(size.width(), size.height()));
        return nullptr;
    }
    const QImage image = reader.read();
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide) {
        *error = reader.errorString();
        return nullptr;
    }
    return imageFromQImage(image);
}

// Whether the first bytes are those of a movie: an ISO media file (MP4, QuickTime) whose brand
// is no still-picture brand, an old QuickTime file opening with its movie or data box, Matroska
// or WebM, AVI, an MPEG stream.
bool isVideoHeader(const std::uint8_t* b, std::size_t n) {
    auto at = [&](std::size_t offset, const char* text) {
        const std::size_t length = std::strlen(text);
        return n >= offset + length && std::memcmp(b + offset, text, length) == 0;
    };
    if (at(4, "ftyp")) {
        for (const char* still : {"heic", "heix", "heim", "heis", "mif1", "msf1", "avif", "avis"})
            if (at(8, still)) return false;
        return true;
    }
    if (at(4, "moov") || at(4, "mdat") || at(4, "wide")) return true;
    if (n >= 4 && b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3) return true;
    if (at(0, "RIFF") && at(8, "AVI ")) return true;
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && (b[3] == 0xBA || b[3] == 0xB3)) return true;
    return false;
}

// An ISO media or QuickTime file may open with padding boxes ("free", "skip") before the box that
// tells what it is. The first bytes of the first box after them (the file's own first bytes when
// there are none); empty when the padding runs to the end or is damaged.
std::size_t bytesAfterPadding(int fd, std::uint8_t* header, std::size_t got, std::size_t capacity) {
    constexpr int kMostPaddingBoxes = 16;
    auto be32 = [](const std::uint8_t* p) {
        return (std::uint64_t(p[0]) << 24) | (std::uint64_t(p[1]) << 16) | (std::uint64_t(p[2]) << 8) | p[3];
    };
    std::uint64_t offset = 0;
    for (int box = 0; box < kMostPaddingBoxes; ++box) {
        if (got < 8 || (std::memcmp(header + 4, "free", 4) != 0 && std::memcmp(header + 4, "skip", 4) != 0))
            return got;
        std::uint64_t size = be32(header);
        if (size == 1) {
            if (got < 16) return 0;
            size = (be32(header + 8) << 32) | be32(header + 12);
            if (size < 16) return 0;
        } else if (size < 8) {
            return 0;  // 0: the padding runs to the end of the file
        }
        if (offset > std::numeric_limits<std::uint64_t>::max() - size ||
            offset + size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return 0;
        offset += size;
        got = 0;
        while (got < capacity) {
            const ssize_t n = ::pread(fd, header + got, capacity - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    }
    return 0;
}

// What kind of thing a path names when it is no regular file.
QString notRegular(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("no file");
}

// The cause in one of the library's messages, without the path it names (this road names the file
// in its own way): "The picture P is too large to open (...)." gives "too large to open (...)",
// "The picture P cannot be decoded: damaged JPEG: ..." gives "damaged JPEG: ...".
std::string causeWithoutPath(std::string message, const std::filesystem::path& file) {
    const std::string named = "The picture " + file.string() + " ";
    if (message.starts_with(named)) message.erase(0, named.size());
    for (const std::string head : {"is ", "cannot be decoded: "})
        if (message.starts_with(head)) message.erase(0, head.size());
    for (const std::string& tail : {": " + file.string(), " " + file.string()})
        if (message.ends_with(tail)) message.erase(message.size() - tail.size());
    if (message.ends_with('.')) message.pop_back();
    return message;
}

}  // namespace

QString displayPath(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

namespace {

// The file opened without waiting (a pipe with no writer, a device) and never read unless it is a
// regular file, no larger than the cap and no video; its first bytes. Closed with the object.
struct CheckedFile {
    platform::RegularFile file;
    QString error;  // one line when it is not to be read further
    std::uint8_t header[16] = {};
    std::size_t got = 0;
};

void checkFile(const std::filesystem::path& file, qint64 maxFileSize, CheckedFile& checked) {
    const QString path = displayPath(file);
    auto fail = [&](const QString& message) { checked.error = message; };
    checked.file = platform::RegularFile::open(file);
    if (checked.file.notRegular())
        return fail(QStringLiteral("%1 is not a regular file (it is %2)").arg(path, notRegular(checked.file.type())));
    if (!checked.file.isOpen()) {
        const int cause = checked.file.error();
        if (cause == ENOENT) return fail(QStringLiteral("%1 does not exist").arg(path));
        if (cause == ELOOP) return fail(QStringLiteral("%1 is a loop of symbolic links").arg(path));
        return fail(QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(cause))));
    }
    const int fd = checked.file.fd();
    const qint64 size = static_cast<qint64>(checked.file.size());
    if (size == 0) return fail(QStringLiteral("%1 is empty").arg(path));
    if (size > maxFileSize)
        return fail(QStringLiteral("%1 is too large (%2 MB; at most %3 MB)").arg(path).arg(size >> 20).arg(maxFileSize >> 20));

    std::uint8_t* header = checked.header;
    std::size_t& got = checked.got;
    while (got < sizeof checked.header) {
        const ssize_t n = ::read(fd, header + got, sizeof checked.header - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::uint8_t boxes[sizeof checked.header] = {};
    std::memcpy(boxes, header, got);
    const std::size_t boxBytes = bytesAfterPadding(fd, boxes, got, sizeof boxes);
    if (isVideoHeader(boxes, boxBytes))
        return fail(QStringLiteral("%1 is a video. Quillora opens still pictures (%2); a Live Photo opens as its still.")
                        .arg(path, QString::fromStdString(media::openedPictureTypeNames())));
}

}  // namespace

QString pictureFileProblem(const std::filesystem::path& file, qint64 maxFileSize) {
    CheckedFile checked;
    checkFile(file, maxFileSize, checked);
    return checked.error;
}

OpenedPicture openPictureFile(const std::filesystem::path& file, qint64 maxFileSize, int maxSide) {
    const QString path = displayPath(file);
    CheckedFile checked;
    checkFile(file, maxFileSize, checked);
    if (!checked.error.isEmpty()) return failure(checked.error);
    const int fd = checked.file.fd();
    const std::uint8_t* header = checked.header;
    const std::size_t got = checked.got;
    media::ImageRef image;
    QString error;
    if (media::imageFileKind(std::span<const std::uint8_t>(header, got)) != media::ImageFileKind::Unknown) {
        // As the library opens a picture for editing, so that a start and the library give one
        // picture of one file.
        std::string reason;
        image = library::fullSizeImageForFile(file, maxSide, &reason);
        if (!image) error = QString::fromStdString(causeWithoutPath(reason, file));
    } else {
        image = readWithQt(fd, &error);
    }
    if (!image && error.startsWith(QLatin1String("too large to open")))
        return failure(QStringLiteral("%1 is %2").arg(path, error));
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
    result.preview = flightPicture(*result.image);
    return result;
}

QImage flightPicture(const media::Image& picture) {
    // An upright picture in the screens' own layout is scaled where it lies, without a copy first.
    const media::Bitmap* bitmap = picture.bitmap().get();
    const bool asDrawn = bitmap && picture.imageOrientation() == media::ImageOrientation::Up &&
                         bitmap->format == media::PixelFormat::bgraPremultiplied() &&
                         bitmap->colorSpace != media::ColorSpace::DeviceGray &&
                         bitmap->colorSpace != media::ColorSpace::DisplayP3 && bitmap->isReadable();
    const QImage image = asDrawn ? QImage(bitmap->row(0), bitmap->width, bitmap->height,
                                          static_cast<qsizetype>(bitmap->bytesPerRow),
                                          QImage::Format_ARGB32_Premultiplied)
                                 : toQImage(picture);
    if (asDrawn && image.width() <= 1024 && image.height() <= 1024) return image.copy();
    // The flight needs no more than the screen's size.
    return image.width() > 1024 || image.height() > 1024
               ? image.scaled(1024, 1024, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               : image;
}

QImage toQImage(const media::Image& source) {
    media::ImageRef image = source.bitmap() ? media::Image::create(source.bitmap(), 1, source.imageOrientation()) : nullptr;
    image = upright(image);
    if (!image || !image->bitmap()) return {};
    return library::qImageFromBitmap(*image->bitmap());
}

media::ImageRef imageFromQImage(const QImage& source) { return library::mediaImageFromQImage(source); }

}  // namespace app
