/*
 * Finds a file's thumbnail in an on-disk cache of PNGs, or makes and stores one. The cache name is
 * derived from the file's URI, and each PNG carries that URI and the source's modification time as
 * text, which a lookup compares before it decodes the picture. On a miss the source is loaded
 * scaled down, encoded in memory with those keys and renamed into place. Failing to store the
 * result costs only the caching: the caller still gets the picture.
 */
#include "library/Thumbnails.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <cstring>

#include <QCryptographicHash>
#include <QImageReader>
#include <QUrl>

#include "library/EditingInput.h"
#include "media/FileUtility.h"
#include "media/ImageData.h"
#include "platform/files/RegularFile.h"
#include "foundation/PercentEncoding.h"

namespace library {

namespace fs = std::filesystem;

namespace {

// Whole seconds, the fraction dropped; writing and checking both take the time from here, so their
// decimal strings compare equal for an unchanged file.
std::optional<std::int64_t> modificationSeconds(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

// Stays a null image when the callback gets no pixels, which `thumbnailForFile` reports as a
// picture that cannot be decoded.
QImage toQImage(const media::ImageRef& upright) {
    QImage out;
    media::UIImageData::data(
        [&](std::uint64_t w, std::uint64_t h, std::int64_t, std::int32_t format, std::int32_t, const std::uint8_t* px) {
            if (!px || w == 0 || h == 0) return;
            QImage::Format f = format == 0 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGBA8888_Premultiplied;
            // This QImage constructor only wraps the caller's pixels, so `copy()` is needed for
            // the image to outlive the callback. Rows are taken as tightly packed, four bytes a
            // pixel.
            out = QImage(px, static_cast<int>(w), static_cast<int>(h), static_cast<qsizetype>(w * 4), f).copy();
        },
        upright);
    return out;
}

// The I/O pointer is the vector that `encodePng` registered with `png_set_write_fn`.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void flushNothing(png_structp) {}

// The thumbnail as PNG bytes with its keys in plain tEXt chunks, as every cache reader expects.
std::vector<std::uint8_t> encodePng(const QImage& image, const std::vector<std::pair<std::string, std::string>>& text) {
    // PNG stores alpha unpremultiplied, so premultiplied pixels are converted before their rows
    // are written.
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this `setjmp`; the empty result then tells the
    // caller there is nothing to cache.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgba.width()), static_cast<png_uint_32>(rgba.height()), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_text> chunks(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(text[i].first.c_str());
        chunks[i].text = const_cast<char*>(text[i].second.c_str());
        chunks[i].text_length = text[i].second.size();
    }
    png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
    png_write_info(png, info);
    for (int y = 0; y < rgba.height(); ++y) png_write_row(png, rgba.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

// The descriptor belongs to this function until `QFile` accepts it; from then on `AutoCloseHandle`
// makes the file close it.
bool openForReading(QFile& file, const fs::path& path) {
    // What is no file in a thumbnail's place is not read.
    const int fd = platform::RegularFile::open(path).release();
    if (fd < 0) return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// The path is made absolute and normalised as text only: "a/../b.jpg" and "b.jpg" give one URI,
// while a symbolic link keeps its own, apart from its target's.
std::string fileUri(const fs::path& file) {
    // The path's own bytes (a name need not be UTF-8), escaped as the desktop's file managers
    // escape them: letters, digits, "-_.!~*'()" and the path characters "/:@&=+$," stay.
    return "file://" + foundation::percentEncoded(fs::absolute(file).lexically_normal().string(), "-_.!~*'()/:@&=+$,");
}

fs::path thumbnailPath(const fs::path& root, ThumbnailSize size, const fs::path& file) {
    QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(fileUri(file)), QCryptographicHash::Md5);
    return root / (size == ThumbnailSize::Normal ? "normal" : "large") / (digest.toHex().toStdString() + ".png");
}

// Reads the text chunks ahead of the image data, where `encodePng` puts them; a repeated key keeps
// its last value, and a file without the PNG signature gives an empty map.
std::map<std::string, std::string> pngTextChunks(const fs::path& png) {
    std::map<std::string, std::string> out;
    auto bytes = media::readFile(png, 64u << 20);
    if (!bytes || bytes->size() < 8 || std::memcmp(bytes->data(), "\x89PNG\r\n\x1a\n", 8) != 0) return out;
    const std::uint8_t* d = bytes->data();
    std::size_t size = bytes->size(), at = 8;
    // A chunk is 12 bytes plus its data: length, type and checksum of 4 each. From offset 8, a
    // 13-byte IHDR leads to 33. This condition also keeps the subtraction below from wrapping:
    // with 100 bytes at offset 33, a length up to 55 is accepted.
    while (at + 12 <= size) {
        std::size_t length = (std::size_t(d[at]) << 24) | (std::size_t(d[at + 1]) << 16) | (std::size_t(d[at + 2]) << 8) | d[at + 3];
        if (length > size - at - 12) break;
        std::string type(reinterpret_cast<const char*>(d + at + 4), 4);
        if (type == "IDAT" || type == "IEND") break;
        if (type == "tEXt") {
            std::string body(reinterpret_cast<const char*>(d + at + 8), length);
            std::size_t nul = body.find('\0');
            if (nul != std::string::npos) out[body.substr(0, nul)] = body.substr(nul + 1);
        }
        at += 12 + length;
    }
    return out;
}

std::optional<QImage> cachedThumbnail(const fs::path& root, ThumbnailSize size, const fs::path& file) {
    auto mtime = modificationSeconds(file);
    if (!mtime) return std::nullopt;
    fs::path png = thumbnailPath(root, size, file);
    auto text = pngTextChunks(png);
    // A missing key reads as an empty string and so counts as a mismatch. The times must be equal,
    // so a source replaced by an older file misses too.
    if (text["Thumb::URI"] != fileUri(file) || text["Thumb::MTime"] != std::to_string(*mtime)) return std::nullopt;
    QImageReader reader(QString::fromStdString(png.string()), "png");
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> thumbnailForFile(const fs::path& root, ThumbnailSize size, const fs::path& file,
                                       std::string* error) {
    if (auto cached = cachedThumbnail(root, size, file)) return cached;
    // Taken before decoding: if the file is rewritten meanwhile in a later second, the stored time
    // no longer matches and the next lookup makes the thumbnail again.
    auto mtime = modificationSeconds(file);
    if (!mtime) {
        if (error) *error = "The file " + file.string() + " does not exist.";
        return std::nullopt;
    }
    int side = static_cast<int>(size);
    // A thumbnail shows a GIF's first frame: only that one is composed.
    media::ImageRef image = loadImageScaledToFit(file, side, error, true);
    if (!image) return std::nullopt;
    QImage thumb = toQImage(image);
    if (thumb.isNull()) {
        if (error) *error = "The picture " + file.string() + " cannot be decoded.";
        return std::nullopt;
    }
    std::error_code ec;
    std::vector<std::pair<std::string, std::string>> text{
        {"Thumb::URI", fileUri(file)},
        {"Thumb::MTime", std::to_string(*mtime)},
        {"Thumb::Size", std::to_string(fs::file_size(file, ec))},
        {"Software", "Quillora"},
    };

    // Folders 0700 and the file 0600, as the cache rules ask: thumbnails may show private pictures.
    fs::path target = thumbnailPath(root, size, file);
    // The root comes first so that it gets its own `chmod`; creating the subfolder alone would
    // make the root on the way with default permissions. Folders already there keep their mode.
    for (const fs::path& dir : {root, target.parent_path()}) {
        if (!fs::exists(dir, ec)) {
            fs::create_directories(dir, ec);
            ::chmod(dir.c_str(), 0700);
        }
    }
    std::vector<std::uint8_t> png = encodePng(thumb, text);
    if (png.empty()) return thumb;  // still usable, only not cached
    // The temporary file lies in the target's own folder, so the rename stays on one file system
    // and readers see the old thumbnail or the whole new one.
    std::string pattern = (target.parent_path() / ".quillora-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());  // mode 0600
    if (fd < 0) return thumb;
    // A short write counts as a failure, and the partial file is then removed without being
    // renamed.
    bool ok = ::write(fd, png.data(), png.size()) == static_cast<ssize_t>(png.size());
    ::close(fd);
    if (!ok || ::rename(name.data(), target.c_str()) != 0) ::unlink(name.data());
    return thumb;
}

}  // namespace library
