// The XMP sidecar beside a picture ("<file>.xmp", as darktable and digiKam keep their edits):
// the favourite flag and the content-editing exchange of this application (its adjustment data
// and the file name of the rendered version). Entries of other programs in a sidecar are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace library {

inline constexpr const char* kAdjustmentFormatIdentifier = "com.hollowmere.quillora";
inline constexpr const char* kAdjustmentFormatVersion = "1.0";

struct AdjustmentData {
    std::string formatIdentifier;
    std::string formatVersion;
    std::vector<std::uint8_t> data;
    bool operator==(const AdjustmentData&) const = default;
};
// The application's adjustment data with the given bytes.
AdjustmentData applicationAdjustmentData(std::vector<std::uint8_t> bytes);
// Only our identifier with our version is understood.
bool canHandleAdjustmentData(const AdjustmentData& data);

struct Sidecar {
    bool favorite = false;
    std::optional<AdjustmentData> adjustment;
    std::string renderedVersion;  // file name inside the album's ".quillora" folder; empty for none
    bool operator==(const Sidecar&) const = default;
};

// The largest sidecar read, in bytes. Other programs keep long edit histories in their sidecars
// (hundreds of kilobytes); a packet of this size made of such entries parses in about 0.1 s.
inline constexpr std::size_t kSidecarSizeLimit = 1024 * 1024;
// The XMP toolkit files each named entry (a property, a structure's field) by a search of the
// entries already under the same node, and each namespace by a search of those already seen: its
// time grows with the square of those counts, not with the packet (48,000 properties side by
// side in 1 MiB take 22 s). A sidecar is parsed only when the sum of the squares of its nodes'
// entry counts and of its namespace declarations (weighted 4, their search costs about that much
// more) stays within this bound, about 0.15 s of parsing: 4096 properties side by side, 2048
// namespaces. A real sidecar's largest node holds a few hundred entries.
inline constexpr std::uint64_t kSidecarStructureLimit = std::uint64_t(4096) * 4096;

std::filesystem::path sidecarPath(const std::filesystem::path& file);
// The folder beside the pictures that holds rendered versions (skipped by the scan).
std::filesystem::path renderedVersionsFolder(const std::filesystem::path& file);

// The sidecar of the file: an empty record when there is none; null with a message for a sidecar
// that cannot be read or parsed, or that is beyond the bounds above (its name and which bound).
std::optional<Sidecar> readSidecar(const std::filesystem::path& file, std::string* error = nullptr);
// Writes our entries into the sidecar (atomically), keeping every other entry; a sidecar left
// without any entry is removed. False with a message on failure, the old sidecar untouched: a
// sidecar that cannot be read is never replaced, so no other program's entry is lost, and one
// is never written that readSidecar would refuse (over either bound above): that is refused
// with its cause.
bool writeSidecar(const std::filesystem::path& file, const Sidecar& sidecar, std::string* error = nullptr);
// Whether writeSidecar would write these entries now, and if not why, without writing anything.
bool canWriteSidecar(const std::filesystem::path& file, const Sidecar& sidecar, std::string* error = nullptr);

// The structure cost of an XMP packet as `kSidecarStructureLimit` counts it, found by a plain scan
// of its tags; the count stops once it passes `stopAbove`.
std::uint64_t xmpStructureCost(const std::string& packet, std::uint64_t stopAbove = kSidecarStructureLimit);

}  // namespace library
