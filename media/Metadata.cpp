#include "media/Metadata.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#ifndef QUILLORA_VERSION
#define QUILLORA_VERSION "0.0.0"
#endif

namespace media {

namespace {

std::mutex& environmentMutex() {
    static std::mutex m;
    return m;
}

MetadataEnvironment& environmentStorage() {
    static MetadataEnvironment e;
    return e;
}

void appendDigits(std::string& out, int value, int width) {
    char buf[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(value < 0 ? 0 : value);
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i) out.push_back('0');
    while (n > 0) out.push_back(buf[--n]);
}

std::string formatDate(const std::tm& t, bool date, bool time) {
    std::string s;
    if (date) {
        appendDigits(s, t.tm_year + 1900, 4);
        s.push_back(':');
        appendDigits(s, t.tm_mon + 1, 2);
        s.push_back(':');
        appendDigits(s, t.tm_mday, 2);
    }
    if (date && time) s.push_back(' ');
    if (time) {
        appendDigits(s, t.tm_hour, 2);
        s.push_back(':');
        appendDigits(s, t.tm_min, 2);
        s.push_back(':');
        appendDigits(s, t.tm_sec, 2);
    }
    return s;
}

std::tm utcTime(std::chrono::system_clock::time_point date) {
    std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

double single(double v) {
    return static_cast<double>(static_cast<float>(v));
}

}  // namespace

void setMetadataEnvironment(MetadataEnvironment environment) {
    std::lock_guard lock(environmentMutex());
    environmentStorage() = std::move(environment);
}

MetadataEnvironment metadataEnvironment() {
    std::lock_guard lock(environmentMutex());
    return environmentStorage();
}

std::string productVersion() {
    return QUILLORA_VERSION;
}
std::string softwareText() {
    return std::string(kProductName) + " " + productVersion();
}

const MetadataDictionary* Metadata::findDictionary(const std::string& key) const {
    auto it = subs_.find(key);
    return it == subs_.end() ? nullptr : &it->second;
}

std::optional<std::string> Metadata::string(const std::string& dictionary, const std::string& key) const {
    const MetadataDictionary* d = dictionary.empty() ? &top_ : findDictionary(dictionary);
    if (!d) return std::nullopt;
    auto it = d->find(key);
    if (it == d->end()) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

std::optional<double> Metadata::number(const std::string& dictionary, const std::string& key) const {
    const MetadataDictionary* d = dictionary.empty() ? &top_ : findDictionary(dictionary);
    if (!d) return std::nullopt;
    auto it = d->find(key);
    if (it == d->end()) return std::nullopt;
    if (auto* i = std::get_if<std::int64_t>(&it->second)) return static_cast<double>(*i);
    if (auto* f = std::get_if<double>(&it->second)) return *f;
    return std::nullopt;
}

std::string Metadata::getLocalFormattedDate(std::chrono::system_clock::time_point date) {
    std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm tm{};
    localtime_r(&t, &tm);
    return formatDate(tm, true, true);
}

std::string Metadata::getUTCFormattedDate(std::chrono::system_clock::time_point date) {
    return formatDate(utcTime(date), true, true);
}

void Metadata::autoPopulateMetadata(std::uint32_t bits) {
    MetadataEnvironment env = metadataEnvironment();
    auto now = env.now ? env.now() : std::chrono::system_clock::now();
    if (bits & kAutoPopulateOrientationUp) setOrientation(1);
    if (bits & kAutoPopulateDateOriginal) setDateOriginal(now);
    if (bits & kAutoPopulateDateDigitized) setDateDigitized(now);
    if (bits & kAutoPopulateSoftware) {
        appendKeyword(kProductName);
        setSoftware(softwareText());
    }
    if (bits & kAutoPopulateEditKeyword) appendKeyword(kEditKeyword);
    if (bits & kAutoPopulateMakeModel) setMake("Apple", env.deviceModel);
    if (bits & kAutoPopulateLocation) {
        if (env.location) {
            if (auto location = env.location()) setLocation(location);
        }
        if (env.trueHeading) {
            if (auto heading = env.trueHeading()) setHeading(*heading);
        }
    }
}

void Metadata::setDateOriginal(std::chrono::system_clock::time_point date) {
    std::string text = getLocalFormattedDate(date);
    dictionaryForKey(kMetadataExif)["DateTimeOriginal"] = text;
    dictionaryForKey(kMetadataTIFF)["DateTime"] = text;
}

void Metadata::setDateDigitized(std::chrono::system_clock::time_point date) {
    dictionaryForKey(kMetadataExif)["DateTimeDigitized"] = getLocalFormattedDate(date);
}

void Metadata::setUserComment(const std::string& comment) {
    dictionaryForKey(kMetadataExif)["UserComment"] = comment;
}

void Metadata::setDigitalZoom(float zoom) {
    dictionaryForKey(kMetadataExif)["DigitalZoomRatio"] = static_cast<double>(zoom);
}

void Metadata::setMake(const std::string& make, const std::string& model) {
    MetadataDictionary& tiff = dictionaryForKey(kMetadataTIFF);
    tiff["Make"] = make;
    tiff["Model"] = model;
}

void Metadata::setMake(const std::string& make, const std::string& model, const std::string& software) {
    setMake(make, model);
    setSoftware(software);
}

void Metadata::setSoftware(const std::string& software) {
    dictionaryForKey(kMetadataTIFF)["Software"] = software;
}

void Metadata::setDescription(const std::string& description) {
    dictionaryForKey(kMetadataTIFF)["ImageDescription"] = description;
}

void Metadata::setKeywords(const std::vector<std::string>& keywords) {
    dictionaryForKey(kMetadataIPTC)["Keywords"] = keywords;
}

void Metadata::appendKeyword(const std::string& keyword) {
    if (hasKeyword(keyword)) return;
    std::vector<std::string> list = keywords();
    list.push_back(keyword);
    setKeywords(list);
}

void Metadata::setOrientation(std::int32_t exifOrientation) {
    top_[kMetadataOrientation] = static_cast<std::int64_t>(exifOrientation);
    dictionaryForKey(kMetadataTIFF)[kMetadataOrientation] = static_cast<std::int64_t>(exifOrientation);
}

void Metadata::setImageOrientation(ImageOrientation orientation) {
    setOrientation(ImageMetadataUtility::metadataOrientationFromImageOrientation(
        static_cast<std::int64_t>(orientation)));
}

void Metadata::setLivePhotoIdentifier(const std::string& identifier) {
    dictionaryForKey(kMetadataMakerApple)[kMakerNoteLivePhotoIdentifier] = identifier;
}

void Metadata::setLocation(const std::optional<Location>& location) {
    if (!location) return;
    MetadataDictionary& gps = dictionaryForKey(kMetadataGPS);
    std::tm fix = utcTime(location->timestamp);
    gps["DateStamp"] = formatDate(fix, true, false);
    gps["TimeStamp"] = formatDate(fix, false, true);
    gps["LatitudeRef"] = std::string(location->latitude < 0 ? "S" : "N");
    gps["Latitude"] = single(std::fabs(location->latitude));
    gps["LongitudeRef"] = std::string(location->longitude < 0 ? "W" : "E");
    gps["Longitude"] = single(std::fabs(location->longitude));
    gps["DOP"] = single(location->horizontalAccuracy);
    gps["AltitudeRef"] = static_cast<std::int64_t>(location->altitude < 0 ? 1 : 0);
    gps["Altitude"] = single(std::fabs(location->altitude));
}

void Metadata::setHeading(double trueHeading) {
    MetadataDictionary& gps = dictionaryForKey(kMetadataGPS);
    gps["ImgDirectionRef"] = std::string("T");
    gps["ImgDirection"] = single(trueHeading);
}

std::optional<Location> Metadata::location() const {
    if (!findDictionary(kMetadataGPS)) return std::nullopt;
    Location l;
    l.latitude = single(number(kMetadataGPS, "Latitude").value_or(0));
    l.longitude = single(number(kMetadataGPS, "Longitude").value_or(0));
    if (string(kMetadataGPS, "LatitudeRef") == "S") l.latitude = -l.latitude;
    if (string(kMetadataGPS, "LongitudeRef") == "W") l.longitude = -l.longitude;
    l.altitude = number(kMetadataGPS, "Altitude").value_or(0);
    if (number(kMetadataGPS, "AltitudeRef").value_or(0) == 1) l.altitude = -l.altitude;
    l.horizontalAccuracy = number(kMetadataGPS, "DOP").value_or(0);
    return l;
}

double Metadata::trueHeading() const {
    if (!findDictionary(kMetadataGPS)) return 0;
    return number(kMetadataGPS, "ImgDirection").value_or(0);
}

std::vector<std::string> Metadata::keywords() const {
    const MetadataDictionary* iptc = findDictionary(kMetadataIPTC);
    if (!iptc) return {};
    auto it = iptc->find("Keywords");
    if (it == iptc->end()) return {};
    if (auto* list = std::get_if<std::vector<std::string>>(&it->second)) return *list;
    if (auto* one = std::get_if<std::string>(&it->second)) return {*one};
    return {};
}

bool Metadata::hasKeyword(const std::string& keyword) const {
    auto list = keywords();
    return std::find(list.begin(), list.end(), keyword) != list.end();
}

std::int64_t Metadata::orientation() const {
    auto v = number("", kMetadataOrientation);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e9) return 0;
    return static_cast<std::int64_t>(*v);
}

ImageOrientation Metadata::imageOrientation() const {
    std::int64_t o = orientation();
    if (o < 1 || o > 8) return ImageOrientation::Up;
    return ImageMetadataUtility::imageOrientationFromMetadataOrientation(static_cast<std::int32_t>(o));
}

std::optional<std::string> Metadata::softwareMetadata() const {
    return string(kMetadataTIFF, "Software");
}

bool Metadata::hasSoftwareMetadata(const std::string& prefix) const {
    auto s = softwareMetadata();
    return s && s->compare(0, prefix.size(), prefix) == 0;
}

std::optional<std::string> Metadata::livePhotoIdentifier() const {
    return string(kMetadataMakerApple, kMakerNoteLivePhotoIdentifier);
}

bool Metadata::hasResolutionUnit() const {
    const MetadataDictionary* tiff = findDictionary(kMetadataTIFF);
    return tiff && tiff->count("ResolutionUnit");
}

bool Metadata::hasBurstMetadata() const {
    const MetadataDictionary* maker = findDictionary(kMetadataMakerApple);
    return maker && maker->count(kMakerNoteBurst);
}

void Metadata::removeBurstMetadata() {
    if (!hasBurstMetadata()) return;
    subs_[kMetadataMakerApple].erase(kMakerNoteBurst);
}

std::optional<std::vector<MovieMetadataItem>> assetMetadataForImageMetadata(const Metadata* metadata) {
    if (!metadata) return std::nullopt;
    std::vector<MovieMetadataItem> items;
    if (auto software = metadata->softwareMetadata())
        items.push_back({"comn", "software", *software, "com.apple.metadata.datatype.UTF-8"});
    auto keywords = metadata->keywords();
    if (!keywords.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < keywords.size(); ++i) {
            if (i) joined += ",";
            joined += keywords[i];
        }
        items.push_back({"comn", "subject", joined, "com.apple.metadata.datatype.UTF-8"});
    }
    if (items.empty()) return std::nullopt;
    return items;
}

std::shared_ptr<Metadata> imageMetadataFromMovieItems(const std::vector<MovieMetadataItem>& items) {
    auto metadata = std::make_shared<Metadata>();
    bool found = false;
    for (const auto& item : items) {
        if (item.keySpace != "comn") continue;
        if (item.key == "software") {
            metadata->setSoftware(item.value);
            found = true;
        } else if (item.key == "subject") {
            std::vector<std::string> keywords;
            std::size_t start = 0;
            for (;;) {
                std::size_t comma = item.value.find(',', start);
                keywords.push_back(item.value.substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            metadata->setKeywords(keywords);
            found = true;
        }
    }
    return found ? metadata : nullptr;
}

std::optional<std::string> livePhotoIdentifier(const std::vector<MovieMetadataItem>& items) {
    for (const auto& item : items)
        if (item.key == kContentIdentifierKey) return item.value;
    return std::nullopt;
}

std::vector<MovieMetadataItem> metadataWithLivePhotoIdentifier(std::vector<MovieMetadataItem> items,
                                                               const std::string& identifier) {
    auto it = std::find_if(items.begin(), items.end(),
                           [](const MovieMetadataItem& i) { return i.key == kContentIdentifierKey; });
    if (it != items.end()) items.erase(it);
    items.push_back({"mdta", kContentIdentifierKey, identifier, "com.apple.metadata.datatype.UTF-8"});
    return items;
}

}  // namespace media
