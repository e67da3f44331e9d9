#include "media/MetadataCodec.h"

// The metadata library's 0.27 interface hands out std::auto_ptr; keep its deprecation warnings
// inside this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace media {

namespace {

constexpr std::uint8_t kSignature[] = {'A', 'p', 'p', 'l', 'e', ' ', 'i', 'O', 'S', 0};
constexpr std::size_t kHeaderSize = 14;  // signature, version, byte order mark

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
std::optional<std::uint16_t> numericTag(const std::string& key) {
    unsigned value = 0;
    auto r = std::from_chars(key.data(), key.data() + key.size(), value);
    if (r.ec != std::errc() || r.ptr != key.data() + key.size() || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::int32_t clampToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::uint32_t clampToUint32(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

struct Reader {
    const std::uint8_t* p;
    std::size_t size;
    bool little;
    bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    std::uint16_t u16(std::size_t at) const {
        return little ? std::uint16_t(p[at] | (p[at + 1] << 8)) : std::uint16_t((p[at] << 8) | p[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t b0 = p[at], b1 = p[at + 1], b2 = p[at + 2], b3 = p[at + 3];
        return little ? (b0 | (b1 << 8) | (b2 << 16) | (b3 << 24))
                      : ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
    }
};

void quietLibrary() {
    static const bool quiet = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    (void)quiet;
}

Exiv2::URational unsignedRational(double v, std::uint32_t denominator) {
    double scaled = std::round(std::fabs(v) * denominator);
    return {clampToUint32(scaled), denominator};
}

void setRationals(Exiv2::ExifData& exif, const char* key, const std::vector<Exiv2::URational>& values) {
    Exiv2::URationalValue v;
    v.value_ = values;
    exif[key].setValue(&v);
}

void setByte(Exiv2::ExifData& exif, const char* key, const std::string& text) {
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(Exiv2::unsignedByte);
    v->read(text);
    exif[key].setValue(v.get());
}

std::vector<Exiv2::URational> degreesMinutesSeconds(double value) {
    value = std::fabs(value);
    double degrees = std::floor(value);
    double minutesAll = (value - degrees) * 60.0;
    double minutes = std::floor(minutesAll);
    double seconds = (minutesAll - minutes) * 60.0;
    return {{clampToUint32(degrees), 1}, {clampToUint32(minutes), 1}, unsignedRational(seconds, 10000)};
}

// Parses "HH:mm:ss" (seconds may carry a fraction).
std::optional<std::vector<Exiv2::URational>> parseTime(const std::string& text) {
    double parts[3] = {0, 0, 0};
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 3; ++i) {
        auto r = std::from_chars(p, end, parts[i]);
        if (r.ec != std::errc()) return std::nullopt;
        p = r.ptr;
        if (i < 2) {
            if (p == end || *p != ':') return std::nullopt;
            ++p;
        }
    }
    return std::vector<Exiv2::URational>{
        {clampToUint32(parts[0]), 1}, {clampToUint32(parts[1]), 1}, unsignedRational(parts[2], 100)};
}

double rationalSum(const Exiv2::Value& v, const double* weights, int n) {
    double sum = 0;
    for (int i = 0; i < n && i < v.count(); ++i) {
        Exiv2::Rational r = v.toRational(i);
        if (r.second != 0) sum += weights[i] * static_cast<double>(r.first) / static_cast<double>(r.second);
    }
    return sum;
}

std::string twoDigits(double v) {
    int i = clampToInt32(std::floor(v + 1e-9));
    std::string s;
    if (i < 10) s.push_back('0');
    char buf[12];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    s.append(buf, r.ptr);
    return s;
}

void writeExif(Exiv2::ExifData& exif, const Metadata& md) {
    // Orientation: the top-level entry, else the TIFF one.
    auto orientation = md.number("", kMetadataOrientation);
    if (!orientation) orientation = md.number(kMetadataTIFF, kMetadataOrientation);
    if (orientation && *orientation >= 1 && *orientation <= 8)
        exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(*orientation);

    struct TextKey {
        const char* dictionary;
        const char* key;
        const char* exifKey;
    };
    static constexpr TextKey texts[] = {
        {kMetadataTIFF, "DateTime", "Exif.Image.DateTime"},
        {kMetadataTIFF, "Make", "Exif.Image.Make"},
        {kMetadataTIFF, "Model", "Exif.Image.Model"},
        {kMetadataTIFF, "Software", "Exif.Image.Software"},
        {kMetadataTIFF, "ImageDescription", "Exif.Image.ImageDescription"},
        {kMetadataExif, "DateTimeOriginal", "Exif.Photo.DateTimeOriginal"},
        {kMetadataExif, "DateTimeDigitized", "Exif.Photo.DateTimeDigitized"},
    };
    for (const TextKey& t : texts) {
        if (auto s = md.string(t.dictionary, t.key)) exif[t.exifKey] = *s;
    }
    if (auto unit = md.number(kMetadataTIFF, "ResolutionUnit"))
        exif["Exif.Image.ResolutionUnit"] = static_cast<std::uint16_t>(std::clamp(*unit, 1.0, 3.0));
    if (auto comment = md.string(kMetadataExif, "UserComment")) {
        bool ascii = std::all_of(comment->begin(), comment->end(), [](char c) { return (c & 0x80) == 0; });
        exif["Exif.Photo.UserComment"] = (ascii ? "charset=Ascii " : "charset=Undefined ") + *comment;
    }
    if (auto zoom = md.number(kMetadataExif, "DigitalZoomRatio"))
        setRationals(exif, "Exif.Photo.DigitalZoomRatio", {unsignedRational(*zoom, 1000)});

    if (const MetadataDictionary* gps = md.findDictionary(kMetadataGPS); gps && !gps->empty()) {
        setByte(exif, "Exif.GPSInfo.GPSVersionID", "2 2 0 0");
        auto text = [&](const char* k) { return md.string(kMetadataGPS, k); };
        auto number = [&](const char* k) { return md.number(kMetadataGPS, k); };
        if (auto ref = text("LatitudeRef")) exif["Exif.GPSInfo.GPSLatitudeRef"] = *ref;
        if (auto v = number("Latitude"))
            setRationals(exif, "Exif.GPSInfo.GPSLatitude", degreesMinutesSeconds(*v));
        if (auto ref = text("LongitudeRef")) exif["Exif.GPSInfo.GPSLongitudeRef"] = *ref;
        if (auto v = number("Longitude"))
            setRationals(exif, "Exif.GPSInfo.GPSLongitude", degreesMinutesSeconds(*v));
        if (auto v = number("Altitude")) {
            double ref = number("AltitudeRef").value_or(*v < 0 ? 1 : 0);
            setByte(exif, "Exif.GPSInfo.GPSAltitudeRef", ref == 1 ? "1" : "0");
            setRationals(exif, "Exif.GPSInfo.GPSAltitude", {unsignedRational(*v, 1000)});
        }
        if (auto t = text("TimeStamp")) {
            if (auto parts = parseTime(*t)) setRationals(exif, "Exif.GPSInfo.GPSTimeStamp", *parts);
        }
        if (auto d = text("DateStamp")) exif["Exif.GPSInfo.GPSDateStamp"] = *d;
        if (auto v = number("DOP")) setRationals(exif, "Exif.GPSInfo.GPSDOP", {unsignedRational(*v, 1000)});
        if (auto ref = text("ImgDirectionRef")) exif["Exif.GPSInfo.GPSImgDirectionRef"] = *ref;
        if (auto v = number("ImgDirection"))
            setRationals(exif, "Exif.GPSInfo.GPSImgDirection", {unsignedRational(*v, 100)});
    }

    if (const MetadataDictionary* maker = md.findDictionary(kMetadataMakerApple)) {
        std::vector<std::uint8_t> block = encodeMakerNote(*maker);
        if (!block.empty()) {
            Exiv2::DataValue v(Exiv2::undefined);
            v.read(block.data(), static_cast<long>(block.size()));
            exif["Exif.Photo.MakerNote"].setValue(&v);
        }
    }
}

void writeIptc(Exiv2::IptcData& iptc, const Metadata& md) {
    auto keywords = md.keywords();
    if (keywords.empty()) return;
    for (auto it = iptc.begin(); it != iptc.end();) {
        if (it->key() == "Iptc.Application2.Keywords")
            it = iptc.erase(it);
        else
            ++it;
    }
    iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
    for (const std::string& k : keywords) {
        Exiv2::StringValue v(k);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &v);
    }
}

void readExif(const Exiv2::ExifData& exif, Metadata& md) {
    for (const Exiv2::Exifdatum& d : exif) {
        const std::string key = d.key();
        const Exiv2::Value& v = d.value();
        auto text = [&]() { return v.toString(); };
        if (key == "Exif.Image.Orientation") {
            std::int64_t o = v.toLong();
            md.topLevel()[kMetadataOrientation] = o;
            md.dictionaryForKey(kMetadataTIFF)[kMetadataOrientation] = o;
        } else if (key == "Exif.Image.DateTime") {
            md.dictionaryForKey(kMetadataTIFF)["DateTime"] = text();
        } else if (key == "Exif.Image.Make") {
            md.dictionaryForKey(kMetadataTIFF)["Make"] = text();
        } else if (key == "Exif.Image.Model") {
            md.dictionaryForKey(kMetadataTIFF)["Model"] = text();
        } else if (key == "Exif.Image.Software") {
            md.dictionaryForKey(kMetadataTIFF)["Software"] = text();
        } else if (key == "Exif.Image.ImageDescription") {
            md.dictionaryForKey(kMetadataTIFF)["ImageDescription"] = text();
        } else if (key == "Exif.Image.ResolutionUnit") {
            md.dictionaryForKey(kMetadataTIFF)["ResolutionUnit"] = static_cast<std::int64_t>(v.toLong());
        } else if (key == "Exif.Photo.DateTimeOriginal") {
            md.dictionaryForKey(kMetadataExif)["DateTimeOriginal"] = text();
        } else if (key == "Exif.Photo.DateTimeDigitized") {
            md.dictionaryForKey(kMetadataExif)["DateTimeDigitized"] = text();
        } else if (key == "Exif.Photo.UserComment") {
            const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&v);
            md.dictionaryForKey(kMetadataExif)["UserComment"] = comment ? comment->comment() : text();
        } else if (key == "Exif.Photo.DigitalZoomRatio") {
            md.dictionaryForKey(kMetadataExif)["DigitalZoomRatio"] = static_cast<double>(v.toFloat());
        } else if (key == "Exif.Photo.MakerNote") {
            std::vector<std::uint8_t> raw(static_cast<std::size_t>(v.size()));
            if (!raw.empty()) v.copy(raw.data(), Exiv2::bigEndian);
            if (auto entries = decodeMakerNote(raw.data(), raw.size()))
                md.dictionaryForKey(kMetadataMakerApple) = *entries;
        } else if (key.rfind("Exif.GPSInfo.", 0) == 0) {
            MetadataDictionary& gps = md.dictionaryForKey(kMetadataGPS);
            static const double dms[] = {1.0, 1.0 / 60.0, 1.0 / 3600.0};
            static const double one[] = {1.0};
            if (key == "Exif.GPSInfo.GPSLatitudeRef")
                gps["LatitudeRef"] = text();
            else if (key == "Exif.GPSInfo.GPSLongitudeRef")
                gps["LongitudeRef"] = text();
            else if (key == "Exif.GPSInfo.GPSLatitude")
                gps["Latitude"] = rationalSum(v, dms, 3);
            else if (key == "Exif.GPSInfo.GPSLongitude")
                gps["Longitude"] = rationalSum(v, dms, 3);
            else if (key == "Exif.GPSInfo.GPSAltitudeRef")
                gps["AltitudeRef"] = static_cast<std::int64_t>(v.toLong());
            else if (key == "Exif.GPSInfo.GPSAltitude")
                gps["Altitude"] = rationalSum(v, one, 1);
            else if (key == "Exif.GPSInfo.GPSDOP")
                gps["DOP"] = rationalSum(v, one, 1);
            else if (key == "Exif.GPSInfo.GPSImgDirectionRef")
                gps["ImgDirectionRef"] = text();
            else if (key == "Exif.GPSInfo.GPSImgDirection")
                gps["ImgDirection"] = rationalSum(v, one, 1);
            else if (key == "Exif.GPSInfo.GPSDateStamp")
                gps["DateStamp"] = text();
            else if (key == "Exif.GPSInfo.GPSTimeStamp" && v.count() >= 3) {
                Exiv2::Rational h = v.toRational(0), m = v.toRational(1), s = v.toRational(2);
                auto q = [](Exiv2::Rational r) {
                    return r.second ? double(r.first) / double(r.second) : 0.0;
                };
                gps["TimeStamp"] = twoDigits(q(h)) + ":" + twoDigits(q(m)) + ":" + twoDigits(q(s));
            }
        }
    }
}

// Writes the image's metadata into its bytes and hands them back in `encoded`.
bool writeBack(Exiv2::Image& image, std::vector<std::uint8_t>& encoded) {
    image.writeMetadata();
    Exiv2::BasicIo& io = image.io();
    if (io.open() != 0) return false;
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    io.close();
    if (buffer.size_ <= 0) return false;
    encoded.assign(buffer.pData_, buffer.pData_ + buffer.size_);
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodeMakerNote(const MetadataDictionary& makerNote) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::vector<std::uint8_t> value;
    };
    std::vector<Entry> entries;
    for (const auto& [key, value] : makerNote) {
        auto tag = numericTag(key);
        if (!tag) continue;
        Entry e{*tag, 0, 0, {}};
        if (auto* s = std::get_if<std::string>(&value)) {
            e.type = 2;  // ASCII, NUL-terminated
            e.value.assign(s->begin(), s->end());
            e.value.push_back(0);
            e.count = static_cast<std::uint32_t>(e.value.size());
        } else if (auto* i = std::get_if<std::int64_t>(&value)) {
            e.type = 9;  // signed 32-bit
            e.count = 1;
            put32(e.value, static_cast<std::uint32_t>(clampToInt32(static_cast<double>(*i))));
        } else if (auto* d = std::get_if<double>(&value)) {
            e.type = 10;  // signed rational
            e.count = 1;
            put32(e.value, static_cast<std::uint32_t>(clampToInt32(std::round(*d * 10000.0))));
            put32(e.value, 10000);
        } else {
            continue;
        }
        entries.push_back(std::move(e));
    }
    if (entries.empty()) return {};
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    std::vector<std::uint8_t> out(kSignature, kSignature + sizeof kSignature);
    put16(out, 1);
    out.push_back('M');
    out.push_back('M');
    put16(out, static_cast<std::uint16_t>(entries.size()));
    std::size_t dataStart = kHeaderSize + 2 + entries.size() * 12 + 4;
    std::vector<std::uint8_t> data;
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.value.size() <= 4) {
            std::vector<std::uint8_t> inline4 = e.value;
            inline4.resize(4, 0);
            out.insert(out.end(), inline4.begin(), inline4.end());
        } else {
            put32(out, static_cast<std::uint32_t>(dataStart + data.size()));
            data.insert(data.end(), e.value.begin(), e.value.end());
            if (data.size() % 2) data.push_back(0);  // values start on word boundaries
        }
    }
    put32(out, 0);  // no next IFD
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::optional<MetadataDictionary> decodeMakerNote(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes || size < kHeaderSize + 2 || std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return std::nullopt;
    bool little;
    if (bytes[12] == 'M' && bytes[13] == 'M')
        little = false;
    else if (bytes[12] == 'I' && bytes[13] == 'I')
        little = true;
    else
        return std::nullopt;
    Reader r{bytes, size, little};
    std::size_t count = r.u16(kHeaderSize);
    std::size_t first = kHeaderSize + 2;
    if (!r.has(first, count * 12)) return std::nullopt;
    static constexpr std::uint32_t typeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    MetadataDictionary out;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = first + i * 12;
        std::uint16_t tag = r.u16(at);
        std::uint16_t type = r.u16(at + 2);
        std::uint32_t n = r.u32(at + 4);
        if (type == 0 || type >= std::size(typeSizes)) continue;
        std::uint64_t total = std::uint64_t(n) * typeSizes[type];
        std::size_t valueAt = total <= 4 ? at + 8 : r.u32(at + 8);
        if (total > size || !r.has(valueAt, static_cast<std::size_t>(total))) continue;
        char key[8];
        auto kr = std::to_chars(key, key + sizeof key, tag);
        std::string name(key, kr.ptr);
        if (type == 2 || type == 7) {
            std::string s(reinterpret_cast<const char*>(bytes + valueAt), static_cast<std::size_t>(total));
            if (type == 2) s = s.substr(0, s.find('\0'));
            out[name] = s;
        } else if (n == 1 && (type == 3 || type == 8)) {
            std::uint16_t v = r.u16(valueAt);
            out[name] = type == 8 ? std::int64_t{static_cast<std::int16_t>(v)} : std::int64_t{v};
        } else if (n == 1 && (type == 4 || type == 9)) {
            std::uint32_t v = r.u32(valueAt);
            out[name] = type == 9 ? std::int64_t{static_cast<std::int32_t>(v)} : std::int64_t{v};
        } else if (n == 1 && (type == 5 || type == 10)) {
            std::uint32_t num = r.u32(valueAt), den = r.u32(valueAt + 4);
            double value =
                type == 10 ? double(static_cast<std::int32_t>(num)) / double(static_cast<std::int32_t>(den))
                           : double(num) / double(den);
            if (den != 0) out[name] = value;
        }
    }
    return out;
}

bool embedMetadata(std::vector<std::uint8_t>& encoded, const Metadata& metadata) {
    quietLibrary();
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
        if (!image.get()) return false;
        image->readMetadata();
        writeExif(image->exifData(), metadata);
        writeIptc(image->iptcData(), metadata);
        return writeBack(*image, encoded);
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
}

namespace {

bool isLocationKey(const std::string& key) {
    // EXIF's GPS directory and its XMP form; the IPTC Extension's places (their coordinates and
    // names); the IPTC Core and Photoshop place names; the same names in IPTC-IIM.
    static const char* const prefixes[] = {
        "Exif.GPSInfo.",
        "Exif.Image.GPSTag",
        "Xmp.exif.GPS",
        "Xmp.iptcExt.LocationCreated",
        "Xmp.iptcExt.LocationShown",
        "Xmp.iptc.Location",
        "Xmp.iptc.CountryCode",
        "Xmp.photoshop.City",
        "Xmp.photoshop.State",
        "Xmp.photoshop.Country",
        "Iptc.Application2.City",
        "Iptc.Application2.SubLocation",
        "Iptc.Application2.ProvinceState",
        "Iptc.Application2.CountryCode",
        "Iptc.Application2.CountryName",
        "Iptc.Application2.LocationCode",
        "Iptc.Application2.LocationName",
    };
    for (const char* prefix : prefixes)
        if (key.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

bool removeLocation(std::vector<std::uint8_t>& encoded) {
    if (encoded.empty() || encoded.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) return false;
    quietLibrary();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size()));
        if (!image.get()) return false;
        image->readMetadata();
        bool found = false;
        auto strip = [&](auto& data) {
            for (auto it = data.begin(); it != data.end();) {
                if (isLocationKey(it->key())) {
                    it = data.erase(it);
                    found = true;
                } else {
                    ++it;
                }
            }
        };
        strip(image->exifData());
        strip(image->xmpData());
        strip(image->iptcData());
        if (!found) return true;
        return writeBack(*image, encoded);
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
}

namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool isPng(const std::uint8_t* d, std::size_t size) { return size >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isLittleTiff(const std::uint8_t* d, std::size_t size) { return size >= 8 && std::memcmp(d, "II*\0", 4) == 0; }
bool isBigTiff(const std::uint8_t* d, std::size_t size) { return size >= 8 && std::memcmp(d, "MM\0*", 4) == 0; }

}  // namespace

std::vector<std::size_t> xmpMarks(const std::uint8_t* d, std::size_t size) {
    std::vector<std::size_t> marks;
    if (!d) return marks;
    if (isPng(d, size)) {
        for (std::size_t at = 8; at + 12 <= size;) {
            const std::size_t length = bigEndian32(d + at);
            if (length > size - at - 12) break;
            const std::uint8_t* type = d + at + 4;
            if (std::memcmp(type, "IEND", 4) == 0) break;
            if (std::memcmp(type, "iTXt", 4) == 0 || std::memcmp(type, "tEXt", 4) == 0 ||
                std::memcmp(type, "zTXt", 4) == 0) {
                const char* body = reinterpret_cast<const char*>(d + at + 8);
                const std::string_view key(body, ::strnlen(body, std::min<std::size_t>(length, 80)));
                if (key == "XML:com.adobe.xmp" || key == "Raw profile type xmp") marks.push_back(at + 4);
            }
            at += 12 + length;
        }
        return marks;
    }
    const bool little = isLittleTiff(d, size);
    if (!little && !isBigTiff(d, size)) return marks;
    auto u16 = [&](std::size_t at) -> std::uint32_t { return little ? d[at] | (d[at + 1] << 8) : (d[at] << 8) | d[at + 1]; };
    const std::size_t directory =
        little ? std::size_t(d[4]) | (std::size_t(d[5]) << 8) | (std::size_t(d[6]) << 16) | (std::size_t(d[7]) << 24)
               : bigEndian32(d + 4);
    if (directory > size - 2) return marks;
    const std::size_t entries = u16(directory);
    for (std::size_t i = 0; i < entries && directory + 2 + (i + 1) * 12 <= size; ++i)
        if (u16(directory + 2 + i * 12) == 700) marks.push_back(directory + 2 + i * 12);
    return marks;
}

void hideXmp(std::uint8_t* d, std::size_t size, const std::vector<std::size_t>& marks) {
    const bool png = isPng(d, size), little = isLittleTiff(d, size);
    for (std::size_t at : marks) {
        if (png) {
            std::memcpy(d + at, "xmPs", 4);  // an ancillary type no reader knows
        } else {
            // 0xFEEF: a private tag no reader knows.
            d[at] = little ? 0xEF : 0xFE;
            d[at + 1] = little ? 0xFE : 0xEF;
        }
    }
}

std::shared_ptr<Metadata> readMetadata(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes || size == 0 || size > static_cast<std::size_t>(std::numeric_limits<long>::max()))
        return nullptr;
    quietLibrary();
    try {
        // What is read here needs nothing of the XMP: a picture that carries some is read from a
        // copy in which it is hidden.
        const std::vector<std::size_t> marks = xmpMarks(bytes, size);
        std::vector<std::uint8_t> hidden;
        if (!marks.empty()) {
            hidden.assign(bytes, bytes + size);
            hideXmp(hidden.data(), hidden.size(), marks);
            bytes = hidden.data();
        }
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes, static_cast<long>(size));
        if (!image.get()) return nullptr;
        image->readMetadata();
        auto md = std::make_shared<Metadata>();
        readExif(image->exifData(), *md);
        std::vector<std::string> keywords;
        for (const Exiv2::Iptcdatum& d : image->iptcData()) {
            if (d.key() == "Iptc.Application2.Keywords") keywords.push_back(d.toString());
        }
        if (!keywords.empty()) md->setKeywords(keywords);
        return md;
    } catch (const std::exception&) {
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace media

#pragma GCC diagnostic pop
