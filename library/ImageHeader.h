// What the index and the editing loader need from a picture file without decoding its pixels:
// the pixel size from the header, the EXIF orientation, original date and position, and the
// Live Photo content identifier of its maker note.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace library {

struct ImageHeader {
    int width = 0;
    int height = 0;
    int orientation = 1;                      // EXIF orientation code, 1 when absent
    std::optional<std::int64_t> dateOriginal; // milliseconds since 1970 (the date read as local time)
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::string contentIdentifier;            // empty when the maker note carries none
};

// Reads the header and metadata of a picture of a type the app opens (media/PictureTypes.h). Null with a message in `error`
// for a file that is not a readable picture or whose header gives no pixel size.
std::optional<ImageHeader> readImageHeader(const std::filesystem::path& path, std::string* error = nullptr);

// Whether the name is that of a picture type the app opens (media::isOpenedPictureName).
bool isImageExtension(const std::filesystem::path& path);
bool isVideoExtension(const std::filesystem::path& path);

}  // namespace library
