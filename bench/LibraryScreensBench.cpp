// quillora-library-screens-bench: the photo grid over a generated library of small JPEG
// pictures (in a temporary home: the user's folders are never touched). It opens the library's
// screen off screen at phone size and scrolls the grid from the top to the end, then prints, one
// "name=value" per line:
//   index_ms (the start-up scan of an empty index), open_ms (the screen built on the index),
//   first_screen_ms (from the start of building to a screen whose every cell shows its thumbnail),
//   scroll_frames, scroll_ms, scroll_fps (frames drawn while scrolling end to end, one step of a
//   third of the screen a frame, each frame drawn at once), cells_drawn and cells_with_thumbnail
//   (how many of the drawn cells already had their picture), peak_rss_mb (the process's peak
//   resident memory), thumbnail_cache_mb.
// Usage: quillora-library-screens-bench [--count N] [--step FRACTION] [--width W --height H]
#include "library/LibraryPaths.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "library/screens/PhotoCollectionView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QThread>

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

template <typename T>
T parse(const char* text, T fallback) {
    T v = fallback;
    std::from_chars(text, text + std::strlen(text), v);
    return v > 0 ? v : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 10000, width = 375, height = 667;
    double step = 1.0 / 3;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--count" && i + 1 < argc) count = parse(argv[++i], count);
        else if (arg == "--step" && i + 1 < argc) step = parse(argv[++i], step);
        else if (arg == "--width" && i + 1 < argc) width = parse(argv[++i], width);
        else if (arg == "--height" && i + 1 < argc) height = parse(argv[++i], height);
        else {
            std::fprintf(stderr, "usage: quillora-library-screens-bench [--count N] [--step FRACTION] [--width W --height H]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::string pattern = (fs::temp_directory_path() / "quillora-screens-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path home = pattern;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (home / "Pictures").c_str(), 1);
    const library::LibraryPaths paths = library::LibraryPaths::forUser();

    // Small pictures of their own colours, their dates following their numbers.
    auto start = Clock::now();
    QImage picture(96, 72, QImage::Format_RGB32);
    for (int n = 0; n < count; ++n) {
        const fs::path folder = n % 4 == 0 ? paths.pictures : paths.pictures / ("Album " + std::to_string(n % 10));
        fs::create_directories(folder);
        picture.fill(QColor::fromHsv((n * 37) % 360, 120 + n % 100, 140 + n % 110));
        const fs::path file = folder / ("picture " + std::to_string(n) + ".jpg");
        if (!picture.save(QString::fromStdString(file.string()), "JPG", 80)) {
            std::fprintf(stderr, "cannot write the pictures\n");
            return 1;
        }
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(count - n));
    }
    std::printf("pictures=%d\ngenerate_ms=%.1f\n", count, msSince(start));

    // The index first (what a start finds after the first one), so that the screen's own cost shows.
    start = Clock::now();
    {
        std::string error;
        if (!library::PhotoLibrary::open(paths, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    std::printf("index_ms=%.1f\n", msSince(start));

    start = Clock::now();
    library::PhotoCollectionNavigationController shell;
    std::string error;
    if (!shell.openLibrary(paths, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    shell.resize(width, height);
    shell.show();
    QCoreApplication::processEvents();
    std::printf("open_ms=%.1f\n", msSince(start));
    library::PhotoCollectionView* grid = shell.photoCollectionView();
    QListView* list = grid->collectionView();
    auto screenComplete = [&] {
        for (int r = 0; r < grid->itemModel()->rowCount(); ++r) {
            if (!grid->cellVisible(r)) {
                if (r > 0 && grid->cellVisible(r - 1)) break;
                continue;
            }
            if (grid->cellImage(r).isNull() && !grid->cellFailed(r)) return false;
        }
        return true;
    };
    QElapsedTimer wait;
    wait.start();
    while (!screenComplete() && wait.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    list->viewport()->repaint();
    std::printf("rows=%d\ncolumns=%d\nfirst_screen_ms=%.1f\n", grid->itemModel()->rowCount(), grid->gridColumns(),
                msSince(start));

    // Scrolling end to end: each frame moves a step and is drawn at once; pictures arrive in the
    // background as they would while a finger moves.
    long cellsDrawn = 0, cellsWithThumbnail = 0;
    int frames = 0;
    list->verticalScrollBar()->setValue(0);
    QScrollBar* bar = list->verticalScrollBar();
    const int stepPixels = std::max(1, static_cast<int>(list->viewport()->height() * step));
    start = Clock::now();
    for (;;) {
        const int next = std::min(bar->maximum(), bar->value() + stepPixels);
        bar->setValue(next);
        QCoreApplication::processEvents();
        list->viewport()->repaint();
        ++frames;
        for (int r = list->indexAt(QPoint(1, 1)).row(); r >= 0 && r < grid->itemModel()->rowCount(); ++r) {
            if (!grid->cellVisible(r)) break;
            ++cellsDrawn;
            if (!grid->cellImage(r).isNull()) ++cellsWithThumbnail;
        }
        if (next >= bar->maximum()) break;
    }
    const double scrollMs = msSince(start);
    std::printf("scroll_frames=%d\nscroll_ms=%.1f\nscroll_fps=%.1f\n", frames, scrollMs, frames * 1000.0 / scrollMs);
    std::printf("cells_drawn=%ld\ncells_with_thumbnail=%ld\n", cellsDrawn, cellsWithThumbnail);
    std::printf("thumbnail_cache_mb=%.1f\npeak_rss_mb=%.1f\n", grid->loader().cachedBytes() / 1048576.0, peakRssMb());

    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
