#include "library/ImageHeader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "library/Exiv2Support.h"
#include "media/Metadata.h"
#include "media/MetadataCodec.h"
#include "media/PictureTypes.h"
#include "platform/files/RegularFile.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace library {

namespace fs = std::filesystem;

namespace {

std::string lowerExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::optional<std::int64_t> parseExifDate(const std::string& text) {
    std::tm tm{};
    int year, month, day, hour, minute, second;
    if (std::sscanf(text.c_str(), "%d:%d:%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
        return std::nullopt;
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(t) * 1000;
}

std::optional<double> gpsCoordinate(const Exiv2::ExifData& exif, const char* key, const char* refKey,
                                    char negative) {
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 3) return std::nullopt;
    double value = 0, scale = 1;
    for (long i = 0; i < 3; ++i) {
        Exiv2::Rational r = it->toRational(i);
        if (r.second == 0) return std::nullopt;
        value += static_cast<double>(r.first) / r.second / scale;
        scale *= 60;
    }
    auto ref = exif.findKey(Exiv2::ExifKey(refKey));
    if (ref != exif.end() && !ref->toString().empty() && ref->toString()[0] == negative) value = -value;
    return value;
}

// A private, writable view of a whole file: changes stay in this process's pages.
class PrivateMapping {
public:
    explicit PrivateMapping(const fs::path& path) {
        const platform::RegularFile file = platform::RegularFile::open(path);
        if (file.isOpen() && file.size() > 0) {
            void* at = ::mmap(nullptr, static_cast<std::size_t>(file.size()), PROT_READ | PROT_WRITE, MAP_PRIVATE,
                              file.fd(), 0);
            if (at != MAP_FAILED) {
                data_ = static_cast<std::uint8_t*>(at);
                size_ = static_cast<std::size_t>(file.size());
            }
        }
    }
    ~PrivateMapping() {
        if (data_) ::munmap(data_, size_);
    }
    PrivateMapping(const PrivateMapping&) = delete;
    PrivateMapping& operator=(const PrivateMapping&) = delete;
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// A PNG's chunks read piece by piece without its pixel data and its XMP (the header needs
// neither); from a chunk that runs past the end of the file on, the bytes as they are, for the
// metadata reader to judge. Empty when the file cannot be read.
std::vector<std::uint8_t> pngWithoutPixelsOrXmp(const fs::path& path) {
    std::vector<std::uint8_t> out;
    const platform::RegularFile file = platform::RegularFile::open(path);
    if (!file.isOpen()) return out;
    const int fd = file.fd();
    const std::size_t size = static_cast<std::size_t>(file.size());
    auto append = [&](std::size_t from, std::size_t count) {
        const std::size_t at = out.size();
        out.resize(at + count);
        const ssize_t got = ::pread(fd, out.data() + at, count, static_cast<off_t>(from));
        out.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        return got == static_cast<ssize_t>(count);
    };
    if (size < 8 || !append(0, 8)) return {};
    for (std::size_t at = 8; at + 12 <= size;) {
        std::uint8_t head[8 + 80];
        const std::size_t wanted = std::min<std::size_t>(sizeof head, size - at);
        if (::pread(fd, head, wanted, static_cast<off_t>(at)) != static_cast<ssize_t>(wanted)) break;
        const std::size_t length = (std::size_t(head[0]) << 24) | (std::size_t(head[1]) << 16) |
                                   (std::size_t(head[2]) << 8) | head[3];
        if (length > size - at - 12) {
            append(at, size - at);
            break;
        }
        const std::uint8_t* type = head + 4;
        bool keep = std::memcmp(type, "IDAT", 4) != 0;
        if (std::memcmp(type, "iTXt", 4) == 0 || std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0) {
            const char* body = reinterpret_cast<const char*>(head + 8);
            const std::string_view key(body, ::strnlen(body, std::min<std::size_t>(length, wanted - 8)));
            keep = key != "XML:com.adobe.xmp" && key != "Raw profile type xmp";
        }
        if (keep && !append(at, 12 + length)) break;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return out;
}

// A BMP's pixel size from its header, by the size of its information header: the old 12-byte
// form keeps unsigned 16-bit sides; the 40-byte one and those after it (52, 56, 108, 124 bytes;
// OS/2's 64) keep signed 32-bit sides, a negative height being a picture stored top-down. Null
// when the header gives none.
std::optional<ImageHeader> bmpHeader(const unsigned char* head, std::size_t got) {
    auto le16 = [&](std::size_t at) { return std::uint32_t(head[at]) | (std::uint32_t(head[at + 1]) << 8); };
    auto le32 = [&](std::size_t at) { return le16(at) | (le16(at + 2) << 16); };
    if (got < 18) return std::nullopt;
    const std::uint32_t infoSize = le32(14);
    std::int64_t width = 0, height = 0;
    if (infoSize == 12 && got >= 22) {
        width = le16(18);
        height = le16(20);
    } else if ((infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 || infoSize == 108 ||
                infoSize == 124) &&
               got >= 26) {
        width = static_cast<std::int32_t>(le32(18));
        height = static_cast<std::int32_t>(le32(22));
        if (height < 0) height = -height;
    }
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
        return std::nullopt;
    ImageHeader header;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    return header;
}

}  // namespace

bool isImageExtension(const fs::path& path) { return media::isOpenedPictureName(path); }

bool isVideoExtension(const fs::path& path) {
    std::string ext = lowerExtension(path);
    return ext == ".mov" || ext == ".mp4" || ext == ".m4v";
}

std::optional<ImageHeader> readImageHeader(const fs::path& path, std::string* error) {
    unsigned char head[26] = {};
    // GIF: the logical screen size follows the signature; BMP: the information header follows the
    // file header. Neither is read through exiv2 (it does not read GIF, and a BMP stored top-down
    // has a negative height there).
    {
        // Opened without waiting: a pipe or a device where a picture was is refused here, before
        // the metadata reader would block on it.
        const platform::RegularFile in = platform::RegularFile::open(path);
        if (!in.isOpen()) {
            if (error) *error = "the picture cannot be read (" + in.problem() + "): " + path.string();
            return std::nullopt;
        }
        const ssize_t read = ::pread(in.fd(), head, sizeof head, 0);
        const std::size_t got = static_cast<std::size_t>(std::max<ssize_t>(read, 0));
        const bool gif = got >= 10 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
        const bool bmp = got >= 2 && std::memcmp(head, "BM", 2) == 0;
        if (gif || bmp) {
            std::optional<ImageHeader> header = bmp ? bmpHeader(head, got) : ImageHeader{};
            if (gif) {
                header->width = head[6] | (head[7] << 8);
                header->height = head[8] | (head[9] << 8);
            }
            if (header && header->width > 0 && header->height > 0) return header;
            if (error) *error = "the picture's header gives no pixel size: " + path.string();
            return std::nullopt;
        }
    }
    ensureExiv2();
    try {
        // A PNG or TIFF is read without its XMP (the header needs none of it); a JPEG's XMP segment
        // is bounded by the format (64 KiB), so the file is read as it is.
        std::vector<std::uint8_t> png;
        std::optional<PrivateMapping> view;
        Exiv2::Image::AutoPtr image;
        if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
            // Read, not mapped: a file cut short while it is read is a damaged picture, not a fault.
            png = pngWithoutPixelsOrXmp(path);
            if (png.empty()) throw std::runtime_error("the file cannot be read");
            image = Exiv2::ImageFactory::open(png.data(), static_cast<long>(png.size()));
        } else if ((std::memcmp(head, "II*", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0) &&
                   view.emplace(path).data() && view->size() >= 8) {
            // Mapped, as the metadata reader maps a TIFF itself.
            media::hideXmp(view->data(), view->size(), media::xmpMarks(view->data(), view->size()));
            Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(view->data(), static_cast<long>(view->size())));
            image = Exiv2::ImageFactory::open(io);
        } else {
            image = Exiv2::ImageFactory::open(path.string());
        }
        if (!image.get()) {
            if (error) *error = "not a picture file: " + path.string();
            return std::nullopt;
        }
        image->readMetadata();
        ImageHeader header;
        header.width = image->pixelWidth();
        header.height = image->pixelHeight();
        const Exiv2::ExifData& exif = image->exifData();
        if (header.width <= 0 || header.height <= 0) {
            // TIFF files keep their size in the first directory.
            auto w = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageWidth"));
            auto h = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageLength"));
            if (w != exif.end() && h != exif.end()) {
                header.width = static_cast<int>(w->toLong());
                header.height = static_cast<int>(h->toLong());
            }
        }
        if (header.width <= 0 || header.height <= 0) {
            if (error) *error = "the picture's header gives no pixel size: " + path.string();
            return std::nullopt;
        }
        auto o = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (o != exif.end()) {
            long v = o->toLong();
            if (v >= 1 && v <= 8) header.orientation = static_cast<int>(v);
        }
        for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"}) {
            auto d = exif.findKey(Exiv2::ExifKey(key));
            if (d == exif.end()) continue;
            if (auto ms = parseExifDate(d->toString())) {
                header.dateOriginal = ms;
                break;
            }
        }
        header.latitude = gpsCoordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S');
        header.longitude = gpsCoordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W');
        if (!header.latitude || !header.longitude) header.latitude = header.longitude = std::nullopt;
        auto maker = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
        if (maker != exif.end() && maker->size() > 0) {
            std::vector<std::uint8_t> raw(static_cast<std::size_t>(maker->size()));
            maker->copy(raw.data(), Exiv2::bigEndian);
            if (auto entries = media::decodeMakerNote(raw.data(), raw.size())) {
                auto id = entries->find(media::kMakerNoteLivePhotoIdentifier);
                if (id != entries->end())
                    if (const auto* text = std::get_if<std::string>(&id->second)) header.contentIdentifier = *text;
            }
        }
        return header;
    } catch (const std::exception& e) {
        if (error) *error = "cannot read the picture " + path.string() + ": " + e.what();
        return std::nullopt;
    }
}

}  // namespace library
