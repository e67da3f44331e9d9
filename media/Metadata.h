// The image-metadata dictionary every still carries: top-level properties plus the Exif, TIFF,
// GPS, IPTC and maker-note sub-dictionaries, with the operations that stamp a still with dates,
// the product's software name and keywords, make and model, orientation and position. The still
// writers turn it into EXIF, IPTC and the maker note of the files; the reader turns files back
// into it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "media/Orientation.h"

namespace media {

// Sub-dictionary names.
inline constexpr const char* kMetadataExif = "{Exif}";
inline constexpr const char* kMetadataTIFF = "{TIFF}";
inline constexpr const char* kMetadataGPS = "{GPS}";
inline constexpr const char* kMetadataIPTC = "{IPTC}";
inline constexpr const char* kMetadataMakerApple = "{MakerApple}";
// Top-level orientation entry (also an entry of the TIFF dictionary).
inline constexpr const char* kMetadataOrientation = "Orientation";
// Maker-note entries: the Live Photo identifier and the burst identifier.
inline constexpr const char* kMakerNoteLivePhotoIdentifier = "17";
inline constexpr const char* kMakerNoteBurst = "11";

inline constexpr const char* kProductName = "Quillora";
inline constexpr const char* kEditKeyword = "Quillora Edit";

using MetadataValue = std::variant<std::int64_t, double, std::string, std::vector<std::string>>;
using MetadataDictionary = std::map<std::string, MetadataValue>;

// Auto-populate bits.
enum MetadataAutoPopulate : std::uint32_t {
    kAutoPopulateLocation = 1u << 0,
    kAutoPopulateDateOriginal = 1u << 1,
    kAutoPopulateDateDigitized = 1u << 2,
    kAutoPopulateSoftware = 1u << 3,
    kAutoPopulateEditKeyword = 1u << 4,
    kAutoPopulateOrientationUp = 1u << 5,
    kAutoPopulateMakeModel = 1u << 6,
};

struct Location {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 0;
    std::chrono::system_clock::time_point timestamp;
};

// What the position bit and the make/model bit read; the app sets these from its location
// service and device facts. Defaults: no location, no heading, model "Linux".
struct MetadataEnvironment {
    std::function<std::optional<Location>()> location;
    std::function<std::optional<double>()> trueHeading;
    std::string deviceModel = "Linux";
    // The clock the date bits read (the system clock unless a test sets one).
    std::function<std::chrono::system_clock::time_point()> now;
};
void setMetadataEnvironment(MetadataEnvironment environment);
MetadataEnvironment metadataEnvironment();

// The product's software text: "Quillora <version>".
std::string softwareText();
std::string productVersion();

class Metadata {
public:
    MetadataDictionary& topLevel() { return top_; }
    const MetadataDictionary& topLevel() const { return top_; }
    // The sub-dictionary under the key, made empty when missing.
    MetadataDictionary& dictionaryForKey(const std::string& key) { return subs_[key]; }
    // The sub-dictionary or null, without making one.
    const MetadataDictionary* findDictionary(const std::string& key) const;
    void removeDictionary(const std::string& key) { subs_.erase(key); }
    const std::map<std::string, MetadataDictionary>& dictionaries() const { return subs_; }
    bool operator==(const Metadata&) const = default;

    void autoPopulateMetadata(std::uint32_t bits);

    static std::string getLocalFormattedDate(std::chrono::system_clock::time_point date);
    static std::string getUTCFormattedDate(std::chrono::system_clock::time_point date);

    void setDateOriginal(std::chrono::system_clock::time_point date);
    void setDateDigitized(std::chrono::system_clock::time_point date);
    void setUserComment(const std::string& comment);
    void setDigitalZoom(float zoom);
    void setMake(const std::string& make, const std::string& model);
    void setMake(const std::string& make, const std::string& model, const std::string& software);
    void setSoftware(const std::string& software);
    void setDescription(const std::string& description);
    void setKeywords(const std::vector<std::string>& keywords);
    void appendKeyword(const std::string& keyword);
    void setOrientation(std::int32_t exifOrientation);
    void setImageOrientation(ImageOrientation orientation);
    void setLivePhotoIdentifier(const std::string& identifier);
    // GPS: references and absolute values for latitude, longitude and altitude (altitude
    // reference 0 above, 1 below sea level), the UTC date stamp "yyyy:MM:dd" and time stamp
    // "HH:mm:ss" of the fix, and the horizontal accuracy as DOP.
    void setLocation(const std::optional<Location>& location);
    void setHeading(double trueHeading);

    std::optional<Location> location() const;
    double trueHeading() const;
    std::vector<std::string> keywords() const;
    bool hasKeyword(const std::string& keyword) const;
    std::int64_t orientation() const;
    ImageOrientation imageOrientation() const;
    std::optional<std::string> softwareMetadata() const;
    bool hasSoftwareMetadata(const std::string& prefix) const;
    std::optional<std::string> livePhotoIdentifier() const;
    bool isLivePhoto() const { return livePhotoIdentifier().has_value(); }
    bool hasResolutionUnit() const;
    bool hasBurstMetadata() const;
    void removeBurstMetadata();

    // Typed lookups of one entry.
    std::optional<std::string> string(const std::string& dictionary, const std::string& key) const;
    std::optional<double> number(const std::string& dictionary, const std::string& key) const;

private:
    MetadataDictionary top_;
    std::map<std::string, MetadataDictionary> subs_;
};

// One item of movie metadata in the common key space ("software", "subject") or the QuickTime
// metadata key space.
struct MovieMetadataItem {
    std::string keySpace;  // "comn" or "mdta"
    std::string key;
    std::string value;
    std::string dataType;
    bool operator==(const MovieMetadataItem&) const = default;
};
inline constexpr const char* kContentIdentifierKey = "com.apple.quicktime.content.identifier";

// Software and keywords of image metadata as movie items; nullopt when there are neither.
std::optional<std::vector<MovieMetadataItem>> assetMetadataForImageMetadata(const Metadata* metadata);
// The reverse: software and keywords (split at ",") from movie items; null when neither exists.
std::shared_ptr<Metadata> imageMetadataFromMovieItems(const std::vector<MovieMetadataItem>& items);
std::optional<std::string> livePhotoIdentifier(const std::vector<MovieMetadataItem>& items);
// The items with the first content-identifier item replaced by one holding the identifier.
std::vector<MovieMetadataItem> metadataWithLivePhotoIdentifier(std::vector<MovieMetadataItem> items,
                                                               const std::string& identifier);

}  // namespace media
