// QuickTime boxes of our own: what the movie muxer does not write. A movie file is a sequence
// of boxes (32-bit size, four-character type, payload; size 1 means a 64-bit size follows, size
// 0 runs to the end of the file); container boxes hold further boxes. This code reads a box
// tree with every size checked against its parent, writes boxes with their sizes patched in,
// and edits a finished movie in place (the muxer leaves the movie box last): it replaces the
// video track's matrix, adds the QuickTime metadata items (keys and item list under the movie
// box) and adds timed-metadata tracks whose samples go into a media-data box of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/Geometry.h"
#include "media/Metadata.h"

namespace media::qt {

constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
std::string fourccText(std::uint32_t type);

// Well-known data types of QuickTime metadata values.
inline constexpr std::uint32_t kDataTypeUTF8 = 1;
inline constexpr std::uint32_t kDataTypeSignedInt8 = 65;
inline constexpr const char* kDataTypeNameUTF8 = "com.apple.metadata.datatype.UTF-8";
inline constexpr const char* kDataTypeNameInt8 = "com.apple.metadata.datatype.int8";
inline constexpr const char* kStillImageTimeKey = "com.apple.quicktime.still-image-time";
// The well-known type of a data-type name; 0 for one we do not write.
std::uint32_t wellKnownDataType(const std::string& name);
std::string dataTypeName(std::uint32_t wellKnown);

// One parsed box: where it lies in the file, its header and payload, its children when it is
// a container (by the table of containers).
struct Box {
    std::uint32_t type = 0;
    std::uint64_t offset = 0;      // of the header, from the start of the file
    std::uint64_t size = 0;        // header and payload
    std::uint32_t headerSize = 8;  // 8, or 16 with a 64-bit size
    std::vector<Box> children;
    std::uint64_t payloadOffset() const { return offset + headerSize; }
    std::uint64_t payloadSize() const { return size - headerSize; }
    const Box* child(std::uint32_t t) const;
    std::vector<const Box*> childrenOf(std::uint32_t t) const;
};

// Parses the boxes of bytes (taken to start at file offset `base`); children of containers
// are parsed too. Nullopt when any size runs past its parent or a container's children do not
// fill it exactly.
std::optional<std::vector<Box>> parseBoxes(const std::uint8_t* bytes, std::size_t size, std::uint64_t base = 0);
// The top-level boxes of a file (headers only, large media data is not read), each checked
// against the file's length; nullopt for a damaged file.
std::optional<std::vector<Box>> readTopLevelBoxes(const std::filesystem::path& path);

// Builds boxes in a growable buffer; begin/end pairs patch the size in.
class BoxWriter {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void text(const std::string& s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
    void raw(const std::uint8_t* p, std::size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    void raw(const std::vector<std::uint8_t>& v) { raw(v.data(), v.size()); }
    // A box header with a size to be patched; with fullBox also version and flags.
    void begin(std::uint32_t type);
    void beginFull(std::uint32_t type, std::uint8_t version, std::uint32_t flags);
    void end();
    // The 3 x 3 matrix of a track or movie header (a, b, u, c, d, v, tx, ty, w).
    void matrix(const AffineTransform& t);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;
};

// A key of a timed-metadata track's format and one timed sample of it.
struct TimedMetadataKey {
    std::string keySpace = "mdta";
    std::string key;
    std::string dataType;  // a data-type name
    bool operator==(const TimedMetadataKey&) const = default;
};
struct TimedMetadataItemValue {
    std::size_t keyIndex = 0;          // into the track's keys
    std::vector<std::uint8_t> value;   // raw big-endian value bytes
};
struct TimedMetadataSample {
    std::int64_t time = 0;       // in the track's timescale, from the movie's start
    std::int64_t duration = 0;
    std::vector<std::uint8_t> bytes;  // the sample as stored: item boxes (size, local key id, value)
};
struct TimedMetadataTrack {
    std::int32_t timescale = 600;
    std::vector<TimedMetadataKey> keys;
    std::vector<TimedMetadataSample> samples;
};
// The stored bytes of a timed group of items (local key ids are key index + 1).
std::vector<std::uint8_t> encodeTimedMetadataGroup(const std::vector<TimedMetadataItemValue>& items);
// The still-image-time track of a Live Photo movie: one item, value 0, at 0 for 200/3000 s.
TimedMetadataTrack stillImageTimeTrack();

// Edits applied to a movie the muxer finished.
struct MovieBoxEdits {
    std::optional<AffineTransform> videoTransform;  // the first video track's matrix
    std::vector<MovieMetadataItem> items;           // QuickTime metadata items (keys / item list)
    std::vector<TimedMetadataTrack> metadataTracks;
};
// Applies the edits to the file in place. The file must end with its movie box (the muxer's
// layout); false, with an error text, when it does not or when writing fails (the file is
// then damaged and must be thrown away by the caller).
bool applyMovieBoxEdits(const std::filesystem::path& path, const MovieBoxEdits& edits, std::string* error);

// What our reader finds in a movie's boxes.
struct MovieTrackBoxes {
    std::uint32_t handler = 0;  // 'vide', 'soun', 'meta'...
    std::uint32_t sampleEntry = 0;  // the first sample description's format
    AffineTransform matrix;
    std::int32_t timescale = 0;
    std::vector<TimedMetadataKey> keys;  // of a 'mebx' sample description
    std::vector<TimedMetadataSample> samples;  // of a timed-metadata track (with bytes)
    bool mediaHeader = false;            // the track has a media header (and so a time scale)
    std::uint64_t sampleCount = 0;       // samples in the time-to-sample table
    std::uint64_t timedSampleCount = 0;  // of them, those lasting neither 0 nor 0xFFFFFFFF ticks
};
struct MovieBoxInfo {
    std::vector<MovieMetadataItem> items;  // QuickTime metadata items of the movie box
    std::vector<MovieTrackBoxes> tracks;
    std::vector<std::uint32_t> userData;  // the types of the movie box's user-data entries
};
// Reads a movie's items and tracks; nullopt for a damaged file (any size that does not add up),
// with the reason in `error` when given.
std::optional<MovieBoxInfo> readMovieBoxInfo(const std::filesystem::path& path, std::string* error = nullptr);
// Why a file that begins as a QuickTime or ISO movie cannot be read: the reason our reader
// refuses its index, or a video track whose frames have no usable times (a time scale of 0, or
// every frame lasting 0 or 0xFFFFFFFF ticks). Empty when it reads, and for files of other kinds.
std::string movieIndexProblem(const std::filesystem::path& path);
// The timed items of one stored sample (key index + 1 = local key id); nullopt when damaged.
std::optional<std::vector<TimedMetadataItemValue>> decodeTimedMetadataGroup(const std::vector<std::uint8_t>& bytes);

}  // namespace media::qt
