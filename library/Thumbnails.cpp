#include "library/Thumbnails.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QUrl>

#include "library/EditingInput.h"
#include "media/FileUtility.h"
#include "media/ImageData.h"

namespace library {

namespace fs = std::filesystem;

namespace {

std::optional<std::int64_t> modificationSeconds(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

QImage toQImage(const media::ImageRef& upright) {
    QImage out;
    media::UIImageData::data(
        [&](std::uint64_t w, std::uint64_t h, std::int64_t, std::int32_t format, std::int32_t, const std::uint8_t* px) {
            if (!px || w == 0 || h == 0) return;
            QImage::Format f = format == 0 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGBA8888_Premultiplied;
            out = QImage(px, static_cast<int>(w), static_cast<int>(h), static_cast<qsizetype>(w * 4), f).copy();
        },
        upright);
    return out;
}

}  // namespace

std::string fileUri(const fs::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(fs::absolute(file).lexically_normal().string()))
        .toEncoded()
        .toStdString();
}

fs::path thumbnailPath(const fs::path& root, ThumbnailSize size, const fs::path& file) {
    QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(fileUri(file)), QCryptographicHash::Md5);
    return root / (size == ThumbnailSize::Normal ? "normal" : "large") / (digest.toHex().toStdString() + ".png");
}

std::optional<QImage> cachedThumbnail(const fs::path& root, ThumbnailSize size, const fs::path& file) {
    auto mtime = modificationSeconds(file);
    if (!mtime) return std::nullopt;
    QImageReader reader(QString::fromStdString(thumbnailPath(root, size, file).string()), "png");
    if (!reader.canRead()) return std::nullopt;
    if (reader.text("Thumb::URI").toStdString() != fileUri(file)) return std::nullopt;
    if (reader.text("Thumb::MTime").toStdString() != std::to_string(*mtime)) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> thumbnailForFile(const fs::path& root, ThumbnailSize size, const fs::path& file,
                                       std::string* error) {
    if (auto cached = cachedThumbnail(root, size, file)) return cached;
    auto mtime = modificationSeconds(file);
    if (!mtime) {
        if (error) *error = "The file " + file.string() + " does not exist.";
        return std::nullopt;
    }
    int side = static_cast<int>(size);
    media::ImageRef image = loadImageScaledToFit(file, side, error);
    if (!image) return std::nullopt;
    QImage thumb = toQImage(image);
    if (thumb.isNull()) {
        if (error) *error = "The picture " + file.string() + " cannot be decoded.";
        return std::nullopt;
    }
    thumb.setText("Thumb::URI", QString::fromStdString(fileUri(file)));
    thumb.setText("Thumb::MTime", QString::number(*mtime));
    std::error_code ec;
    thumb.setText("Thumb::Size", QString::number(static_cast<qulonglong>(fs::file_size(file, ec))));
    thumb.setText("Software", "Quillora");

    // Folders 0700 and the file 0600, as the cache rules ask: thumbnails may show private pictures.
    fs::path target = thumbnailPath(root, size, file);
    for (const fs::path& dir : {root, target.parent_path()}) {
        if (!fs::exists(dir, ec)) {
            fs::create_directories(dir, ec);
            ::chmod(dir.c_str(), 0700);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!thumb.save(&buffer, "PNG")) return thumb;  // still usable, only not cached
    std::string pattern = (target.parent_path() / ".quillora-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());  // mode 0600
    if (fd < 0) return thumb;
    bool ok = ::write(fd, png.constData(), static_cast<std::size_t>(png.size())) == png.size();
    ::close(fd);
    if (!ok || ::rename(name.data(), target.c_str()) != 0) ::unlink(name.data());
    return thumb;
}

}  // namespace library
