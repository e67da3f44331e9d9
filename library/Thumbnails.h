// Thumbnails in the freedesktop thumbnail cache (<cache>/thumbnails/normal at 128 pixels and
// large at 256), shared with the desktop's file managers: a PNG named by the MD5 of the file's
// URI, carrying "Thumb::URI" and "Thumb::MTime" so that a thumbnail of a changed file is known
// stale and made again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <QFile>
#include <QImage>

namespace library {

enum class ThumbnailSize : int { Normal = 128, Large = 256 };

// Opens the file for reading by its path's own bytes (a name that is not UTF-8 included, which a
// QString cannot carry); false when it cannot be opened.
bool openForReading(QFile& file, const std::filesystem::path& path);

// The file's URI as the thumbnail rules want it: "file://" and the absolute path's bytes
// percent-encoded.
std::string fileUri(const std::filesystem::path& file);
// <thumbnails>/<normal|large>/<md5 of the URI>.png
std::filesystem::path thumbnailPath(const std::filesystem::path& thumbnailsRoot, ThumbnailSize size,
                                    const std::filesystem::path& file);

// The tEXt entries of a PNG file before its image data (Qt's own reader splits keys at ':', so
// the "Thumb::" keys are read here); empty when the file is no PNG.
std::map<std::string, std::string> pngTextChunks(const std::filesystem::path& png);

// The cached thumbnail when it belongs to the file as it is now (URI and modification time
// match); null otherwise.
std::optional<QImage> cachedThumbnail(const std::filesystem::path& thumbnailsRoot, ThumbnailSize size,
                                      const std::filesystem::path& file);
// The cached thumbnail, or a new one made from the file (upright, the longer side at most the
// size) and stored in the cache (folders 0700, files 0600, written atomically). Null with a
// message for a file that cannot be read.
std::optional<QImage> thumbnailForFile(const std::filesystem::path& thumbnailsRoot, ThumbnailSize size,
                                       const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace library
