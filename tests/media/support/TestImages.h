// Small fixtures for the media tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/Bitmap.h"
#include "media/Image.h"

namespace media::test {

// A w x h opaque pattern in which every pixel has its own colour, so any turn or mirror shows.
std::shared_ptr<Bitmap> patternBitmap(int w, int h);
// The colour of pixel (x, y) of the bitmap as 0xRRGGBBAA (from any readable layout).
std::uint32_t pixelAt(const Bitmap& bitmap, int x, int y);
// Whether two bitmaps show the same pixels, each channel within the tolerance.
bool samePixels(const Bitmap& a, const Bitmap& b, int tolerance = 0);
// A fresh, empty folder for one test, removed by the caller's TearDown.
std::filesystem::path makeTestFolder(const std::string& name);
// Runs a program with arguments (no shell) and answers its standard output; empty on failure.
std::string runProgram(const std::vector<std::string>& argv);

// The creation and modification times of a movie's movie, track and media headers as exiftool
// reads them (its name for each, seconds since 1970; -1 for a time it shows as none), or nothing
// without exiftool.
struct HeaderTime {
    std::string tag;
    std::int64_t seconds = -1;
};
std::optional<std::vector<HeaderTime>> movieHeaderTimes(const std::filesystem::path& path);

}  // namespace media::test
