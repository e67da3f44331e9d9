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

// The largest sidecar read, in bytes: a JPEG's XMP segment holds at most this much, ours hold a few
// kilobytes, and the XMP parser's time grows much faster than the packet.
inline constexpr std::size_t kSidecarSizeLimit = 64 * 1024;

std::filesystem::path sidecarPath(const std::filesystem::path& file);
// The folder beside the pictures that holds rendered versions (skipped by the scan).
std::filesystem::path renderedVersionsFolder(const std::filesystem::path& file);

// The sidecar of the file: an empty record when there is none; null with a message for a sidecar
// that cannot be read or parsed.
std::optional<Sidecar> readSidecar(const std::filesystem::path& file, std::string* error = nullptr);
// Writes our entries into the sidecar (atomically), keeping every other entry; a sidecar left
// without any entry is removed. False with a message on failure, the old sidecar untouched.
bool writeSidecar(const std::filesystem::path& file, const Sidecar& sidecar, std::string* error = nullptr);

}  // namespace library
