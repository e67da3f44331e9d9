// A temporary home for the library tests: a picture folder and XDG data, cache and config
// folders under one fresh temporary folder (the real home is never touched), and small picture
// files made with the media layer.
#pragma once

// Options are given by designated initializers that leave the other members at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/LibraryPaths.h"
#include "library/PhotoLibrary.h"
#include "media/Bitmap.h"
#include "media/Image.h"
#include "media/Metadata.h"

namespace library::test {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the library on the temporary folders (the start-up scan runs).
    std::unique_ptr<PhotoLibrary> openLibrary();

    std::filesystem::path root_;      // the temporary home
    std::filesystem::path pictures_;  // its picture folder
    LibraryPaths paths_;
};

// A w x h opaque pattern in which every pixel has its own colour, so any turn or mirror shows.
std::shared_ptr<media::Bitmap> patternBitmap(int w, int h);
media::ImageRef patternImage(int w, int h, media::ImageOrientation o = media::ImageOrientation::Up);
// Whether two pictures look the same once turned upright, each channel within the tolerance.
bool sameUpright(const media::ImageRef& a, const media::ImageRef& b, int tolerance);

struct PictureOptions {
    int width = 8;
    int height = 6;
    int exifOrientation = 1;
    std::optional<std::string> dateOriginal;  // "yyyy:MM:dd HH:mm:ss"
    std::optional<media::Location> location;
    std::optional<std::string> contentIdentifier;  // a Live Photo still's identifier (maker note)
};
// Writes a JPEG (or PNG/TIFF by the extension) with the options; the folder is made.
void writePicture(const std::filesystem::path& path, const PictureOptions& options = {});
void writeBytes(const std::filesystem::path& path, const std::string& bytes);
// Writes a tiny real movie; with an identifier it carries it as a Live Photo movie does.
void writeMovie(const std::filesystem::path& path, const std::optional<std::string>& contentIdentifier = {});
// Damages the index of a running library the way a failing disk would: through a second
// connection its table is pointed at a page beyond the file, so the next query finds it
// malformed.
void damageIndexOfRunningLibrary(const std::filesystem::path& indexFile);
// Moves a file's modification time by the seconds (so that a change is seen whatever the clock's grain).
void shiftModificationTime(const std::filesystem::path& path, int seconds);

// Runs the check without root's power over permissions (as user "nobody" in a child process when
// the tests run as root; the folder trees given, whose parents must let anyone pass, are handed to
// that user first). Answers the check's
// result.
bool runUnprivileged(const std::vector<std::filesystem::path>& trees, const std::function<bool()>& check);

// Runs the check in a child process whose address space may grow by `extra` bytes at most (a
// decoder asked for more fails there); answers whether it passed.
bool withinAddressSpace(std::size_t extra, const std::function<bool()>& check);

}  // namespace library::test
