// Pictures opened from files (the command line, a drop, the desktop, a file dialog). The app
// opens still pictures (a Live Photo as its still); a video is refused as one. A file is read
// only when it is a regular file no larger than the cap; JPEG, PNG, TIFF and GIF are opened as the
// library opens a picture for editing (library::fullSizeImageForFile: capped by area, a JPEG past
// the decode bound at a scale within it), other formats Qt reads through its image reader under
// its allocation limit. The picture is turned upright (its orientation applied).
#pragma once

#include "media/Image.h"
#include "media/Metadata.h"
#include "media/PictureTypes.h"

#include <QImage>
#include <QString>

#include <filesystem>
#include <memory>

namespace app {

// The largest file opened: far above any photograph, far below what would exhaust memory.
inline constexpr qint64 kMaxOpenedFileSize = 200LL * 1024 * 1024;
// Qt's image reader may take at most this much memory for one picture (megabytes).
inline constexpr int kImageReaderAllocationLimitMB = media::kOtherPictureAllocationLimitMB;

struct OpenedPicture {
    media::ImageRef image;                      // upright; null on failure
    std::shared_ptr<media::Metadata> metadata;  // the file's metadata (orientation now up), may be null
    QString error;                              // one line, on failure
    // The picture as it flies into the edit screen (flightPicture), made where the file was read,
    // off the main thread; null when the picture came otherwise.
    QImage preview = QImage();
    bool ok() const { return image != nullptr; }
};

// The path is the file's name as bytes (any bytes). The error names the cause a person can act
// on: no such file, a loop of links, a folder, pipe or device, an empty file, a file too large, a
// video, a picture too large to open (its pixel size), a damaged picture. A pipe or device is
// never read. `maxSide`: the full-resolution maximum the picture is capped by (0: the machine's).
OpenedPicture openPictureFile(const std::filesystem::path& path, qint64 maxFileSize = kMaxOpenedFileSize,
                              int maxSide = 0);
// Why the file cannot be opened, from what is told without decoding it (what it is, its size, its
// first bytes); empty when only decoding can tell.
QString pictureFileProblem(const std::filesystem::path& path, qint64 maxFileSize = kMaxOpenedFileSize);
// The path as a person reads it (bytes that are no UTF-8 shown as replacement characters).
QString displayPath(const std::filesystem::path& path);

// The picture as it flies between the screens: upright, at most 1024 pixels on a side.
QImage flightPicture(const media::Image& image);

// A picture as premultiplied 32-bit pixels for drawing (its orientation applied), and back.
QImage toQImage(const media::Image& image);
media::ImageRef imageFromQImage(const QImage& image);

}  // namespace app
