// quillora-library-bench: makes a temporary picture folder of small generated JPEG pictures
// spread over album folders (in a temporary home: the user's folders are never touched),
// indexes it and prints timings, one "name=value" per line:
//   indexing (the start-up scan into an empty index), rescan (nothing changed), first grid
//   screen (the newest 60 assets of the library from the index), whole library fetch,
//   first-screen thumbnails (made, then read back from the cache), rebuild of the index.
// Usage: quillora-library-bench [--count N] [--screen N] [--keep]
#include <stdlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "library/LibraryPaths.h"
#include "library/PhotoLibrary.h"
#include "library/Thumbnails.h"
#include "media/Bitmap.h"
#include "media/Image.h"
#include "media/ImageFiles.h"
#include "media/Metadata.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run can't distort a timing or
// make it negative.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Leaves v at the fallback when the text holds no number or one too large for int, because
// from_chars then doesn't write to it. Zero and negative values fall back too, so the result stays
// positive as long as the fallback is. Trailing text is ignored: "12abc" gives 12.
int parseCount(const char* text, int fallback) {
    int v = fallback;
    std::from_chars(text, text + std::strlen(text), v);
    return v > 0 ? v : fallback;
}

// A 64 x 48 picture whose colours and EXIF date depend on its number.
bool writePicture(const fs::path& path, int n) {
    auto bitmap = media::Bitmap::create(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = bitmap->row(y) + x * 4;
            // The casts wrap at 256, so colours repeat as n grows: x = 63 with n = 10 gives 262,
            // stored as 6.
            p[0] = static_cast<std::uint8_t>(x * 4 + n);
            p[1] = static_cast<std::uint8_t>(y * 5 + n * 3);
            p[2] = static_cast<std::uint8_t>(n * 7);
            p[3] = 255;
        }
    media::Metadata md;
    char date[32];
    // Days stop at 28, so each date exists in its month whatever n is. Picture 100 gets
    // "2020:05:17 04:40:00".
    std::snprintf(date, sizeof date, "20%02d:%02d:%02d %02d:%02d:00", 10 + n % 15, 1 + n % 12, 1 + n % 28, n % 24,
                  n % 60);
    md.dictionaryForKey(media::kMetadataExif)["DateTimeOriginal"] = std::string(date);
    auto image = media::Image::create(bitmap);
    return media::writeJpegRepresentation(*image, 0.9, &md, path);
}

}  // namespace

int main(int argc, char** argv) {
    int count = 2000, screen = 60;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The value must follow as its own argument. A trailing "--count" fails the bounds test,
        // drops through to the usage message and exits with 2. An unusable value keeps the current
        // count.
        if (arg == "--count" && i + 1 < argc) count = parseCount(argv[++i], count);
        else if (arg == "--screen" && i + 1 < argc) screen = parseCount(argv[++i], screen);
        else if (arg == "--keep") keep = true;
        else {
            std::fprintf(stderr, "usage: quillora-library-bench [--count N] [--screen N] [--keep]\n");
            return 2;
        }
    }

    std::string pattern = (fs::temp_directory_path() / "quillora-library-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path home = pattern;
    // These are set before forUser() is called, so that paths taken from the environment land in
    // the temporary home. The final 1 overwrites values already set.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (home / "Pictures").c_str(), 1);
    library::LibraryPaths paths = library::LibraryPaths::forUser();

    auto start = Clock::now();
    for (int n = 0; n < count; ++n) {
        // Every fourth picture goes straight into the pictures folder, the rest into albums by
        // last digit: 8 stays at the top, 10 goes to "Album 0".
        fs::path folder = n % 4 == 0 ? paths.pictures : paths.pictures / ("Album " + std::to_string(n % 10));
        fs::create_directories(folder);
        if (!writePicture(folder / ("picture " + std::to_string(n) + ".jpg"), n)) {
            std::fprintf(stderr, "cannot write the pictures\n");
            return 1;
        }
    }
    std::printf("pictures=%d\ngenerate_ms=%.1f\n", count, msSince(start));

    start = Clock::now();
    std::string error;
    auto lib = library::PhotoLibrary::open(paths, &error);
    if (!lib) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Read once, so the total and the per-picture figure come from the same measurement.
    double indexing = msSince(start);
    std::printf("indexed=%lld\nindexing_ms=%.1f\nindexing_per_picture_ms=%.3f\n",
                static_cast<long long>(lib->index().count()), indexing, indexing / count);

    start = Clock::now();
    lib->scan();
    std::printf("rescan_unchanged_ms=%.1f\n", msSince(start));

    // Looked up before the clock restarts, so only the fetch is timed.
    auto collection = lib->smartAlbum(library::kSmartAlbumUserLibrary);
    start = Clock::now();
    auto first = lib->index().fetch(collection, {}, lib->now(), screen, 0, true);
    std::printf("first_screen_assets=%zu\nfirst_screen_list_ms=%.2f\n", first.size(), msSince(start));

    start = Clock::now();
    auto all = lib->fetchAssets(collection);
    std::printf("library_fetch_assets=%zu\nlibrary_fetch_ms=%.1f\n", all.count(), msSince(start));

    start = Clock::now();
    // The returned thumbnails are dropped; this pass is there to fill the cache that the next loop
    // reads.
    for (const auto& asset : first)
        library::thumbnailForFile(paths.thumbnails, library::ThumbnailSize::Normal, lib->absolutePath(asset));
    std::printf("first_screen_thumbnails_made_ms=%.1f\n", msSince(start));
    start = Clock::now();
    std::size_t cached = 0;
    // Adds 1 for each hit, so a total below first_screen_assets means some thumbnails weren't
    // found in the cache.
    for (const auto& asset : first)
        cached += library::cachedThumbnail(paths.thumbnails, library::ThumbnailSize::Normal, lib->absolutePath(asset)).has_value();
    std::printf("first_screen_thumbnails_cached=%zu\nfirst_screen_thumbnails_read_ms=%.1f\n", cached, msSince(start));

    start = Clock::now();
    lib->rebuildIndex();
    std::printf("rebuild_ms=%.1f\n", msSince(start));

    // Lets go of the library before its folder is deleted.
    lib.reset();
    if (keep) {
        std::printf("kept=%s\n", home.c_str());
    } else {
        std::error_code ec;
        // With an error_code, remove_all reports failure without throwing; a failed clean-up
        // doesn't change the exit status.
        fs::remove_all(home, ec);
    }
    return 0;
}
