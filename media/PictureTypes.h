// The picture types the app opens: the one list the desktop entry's MIME types, the library's
// scan, the files a start or a drop names and the words that name them all take theirs from.
// JPEG, PNG, TIFF and GIF go through our own decoders; the others through Qt's image reader
// (WebP with the image-format plugins), under its allocation limit.
#pragma once

#include "media/Image.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace media {

struct PictureType {
    std::string_view name;                     // as a person reads it: "JPEG"
    std::string_view mimeType;                 // "image/jpeg"
    std::vector<std::string_view> extensions;  // lower case, without the dot: "jpg", "jpeg"
};

const std::vector<PictureType>& openedPictureTypes();
// Whether the file's name ends in one of their extensions (any case).
bool isOpenedPictureName(const std::filesystem::path& path);
// Their names as a sentence reads them: "JPEG, PNG, TIFF, GIF, WebP and BMP".
std::string openedPictureTypeNames();

// The most memory Qt's image reader may take for one picture (megabytes).
inline constexpr int kOtherPictureAllocationLimitMB = 256;
// A picture of a listed type that our own decoders do not read (WebP, BMP), through Qt's image
// reader: null (and why) when it cannot be decoded or a side is longer than `maxSide`.
ImageRef decodeOtherPicture(const std::filesystem::path& path, int maxSide, std::string* error = nullptr);

}  // namespace media
