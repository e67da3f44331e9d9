// Pictures opened from files (the command line, a drop, the desktop, a file dialog). A file is
// read only when it is a regular file no larger than the cap; JPEG, PNG, TIFF and GIF go through
// our own decoders with their pixel and memory limits, other formats Qt reads through its image
// reader under its allocation limit. The picture is turned upright (its orientation applied).
#pragma once

#include "media/Image.h"
#include "media/Metadata.h"

#include <QImage>
#include <QString>

#include <memory>

namespace app {

// The largest file opened: far above any photograph, far below what would exhaust memory.
inline constexpr qint64 kMaxOpenedFileSize = 200LL * 1024 * 1024;
// Qt's image reader may take at most this much memory for one picture (megabytes).
inline constexpr int kImageReaderAllocationLimitMB = 256;

struct OpenedPicture {
    media::ImageRef image;                      // upright; null on failure
    std::shared_ptr<media::Metadata> metadata;  // the file's metadata (orientation now up), may be null
    QString error;                              // one line, on failure
    bool ok() const { return image != nullptr; }
};

OpenedPicture openPictureFile(const QString& path, qint64 maxFileSize = kMaxOpenedFileSize);

// A picture as premultiplied 32-bit pixels for drawing (its orientation applied), and back.
QImage toQImage(const media::Image& image);
media::ImageRef imageFromQImage(const QImage& image);

}  // namespace app
