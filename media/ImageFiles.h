// Still image files: JPEG, PNG and TIFF bytes and files with their metadata, and decoding of
// image files into pictures. Files are written to a temporary name and renamed into place, so
// a failed write leaves nothing and reports false.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/Image.h"
#include "media/Metadata.h"

namespace media {

// The save-type setting: 0 JPEG, 1 PNG, 2 TIFF.
enum class ImageSaveType : int { JPEG = 0, PNG = 1, TIFF = 2 };

inline constexpr float kJpegSaveQuality = 0.9f;

// What a still is written with: the quality and whether colours are optimised for sharing
// (set while `optimizeImageDestinationForSharing` runs its callback, for Display P3 pictures).
// Pixels are always written in device RGB: a Display P3 picture is converted, since the files
// carry no colour profile.
struct DestinationOptions {
    double lossyCompressionQuality = 1;
    bool optimizeColorForSharing = false;
};
DestinationOptions destinationOptions(const Image& image, double quality);

// Runs the callback with the sharing switch on (optimize true) and clears it afterwards.
void optimizeImageDestinationForSharing(const std::function<void()>& callback, bool optimize = true);
bool isOptimizingImageDestinationForSharing();

// Encoded bytes of the picture's stored bitmap with the metadata (may be null); empty on failure.
std::vector<std::uint8_t> jpegRepresentation(const Image& image, double quality, const Metadata* metadata);
std::vector<std::uint8_t> pngRepresentationWithMetadata(const Image& image, const Metadata* metadata);
std::vector<std::uint8_t> tiffRepresentation(const Image& image, double quality, const Metadata* metadata);

// Writes the file (atomically, whatever the copy flag says: the flag only chose whether the
// bytes were made in memory first). False when nothing could be written.
bool writeJpegRepresentation(const Image& image, double quality, const Metadata* metadata,
                             const std::filesystem::path& path, bool copyData = true);
bool writePngRepresentationWithMetadata(const Image& image, const Metadata* metadata,
                                        const std::filesystem::path& path, bool copyData = true);
bool writeTiffRepresentation(const Image& image, double quality, const Metadata* metadata,
                             const std::filesystem::path& path);

// Writes "<name>.jpg" (type 0, quality 0.9), "<name>.png" (1) or "<name>.tiff" (2) into the
// directory and answers its path; nullopt for another type or a failed write, with the cause in
// error ("No space left on device"). Stills only: what rides on the picture (a movie, a Live Photo)
// is not written here.
std::optional<std::filesystem::path> writeImage(const Image& image, const std::filesystem::path& directory,
                                                const std::string& name, ImageSaveType type,
                                                const Metadata* metadata, bool copyData = true,
                                                std::string* error = nullptr);
// The same into the private temporary folder, under a name reserved there (the name itself
// unless it is held); give it back with HMFileUtility::markUniqueFilenameForDelete.
std::optional<std::filesystem::path> writeImage(const Image& image, const std::string& name,
                                                ImageSaveType type, const Metadata* metadata,
                                                bool copyData = true, std::string* error = nullptr);
// Does nothing (kept for callers that copy metadata between files).
void copyMetadataFromImageUrl(const std::filesystem::path& from, const std::filesystem::path& to);

// The largest picture side decoded at full size: 5500 with at least 4 GB of memory, else 4500.
int maximumHighResolutionImageSize();

// The most memory one decode may take besides the picture itself: twice a picture at the
// full-resolution limit (libjpeg's coefficients of a progressive file, libtiff's strips), and
// never less than 16 MiB. A GIF keeps its composed frames within twice this.
std::size_t decoderMemoryBudget(int maxSide);

// The one cause given for a picture whose header declares more pixels than a reader takes:
// "too large to open (W x H pixels)".
std::string tooLargeToOpen(std::int64_t width, std::int64_t height);

enum class ImageFileKind { Unknown, JPEG, PNG, TIFF, GIF };
// The kind of picture file the first bytes announce.
ImageFileKind imageFileKind(std::span<const std::uint8_t> bytes);
// The largest file of that kind a reader takes (0 for an unknown kind), from its first bytes.
std::size_t imageFileSizeLimit(std::span<const std::uint8_t> header);

// Decodes JPEG, PNG, TIFF or GIF bytes into a picture carrying the file's metadata and EXIF
// orientation. The pixel size is checked before any pixel memory is taken: a JPEG larger than
// maxSide on a side is decoded at the largest reduced scale (1/2, 1/4, 1/8) that fits, other
// formats larger than maxSide are refused. Every decoder works within decoderMemoryBudget.
// Damaged data is refused, never passed on as a partly grey picture or a shortened animation:
// data cut short, corrupt compressed data, a strip that cannot be read, a GIF without its
// trailer. Null on failure, with a one-line reason in error when given.
ImageRef imageWithData(const std::uint8_t* bytes, std::size_t size,
                       int maxSide = maximumHighResolutionImageSize(), std::string* error = nullptr);
// The same for a file: only a regular file is read, its first bytes before the rest, and a file
// larger than imageFileSizeLimit allows for its kind is refused unread.
ImageRef imageWithContentsOfFile(const std::filesystem::path& path,
                                 int maxSide = maximumHighResolutionImageSize(), std::string* error = nullptr);

// The scale in eighths (1 to 8) a JPEG of that size is decoded at for a wanted longer side with
// neither side past `bound`: the smallest whose longer side reaches `wanted`, or where that one
// passes the bound, the largest within it; 0 where even 1/8 passes it.
int jpegScaleEighths(std::int64_t width, std::int64_t height, int wanted, int bound);
// The file decoded for a wanted longer side, no side past `bound`: a JPEG at the scale
// jpegScaleEighths gives (refused as too large to open where there is none), the other kinds
// whole and refused beyond the bound, as imageWithContentsOfFile(path, bound) decodes them.
ImageRef imageWithContentsOfFileForSide(const std::filesystem::path& path, int wanted, int bound,
                                        std::string* error = nullptr);

}  // namespace media
