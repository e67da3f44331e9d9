// The library's screens for quillora-gallery, over a library generated in a temporary home: the
// grid (portrait and landscape), the album list and an album, the pager and a frame of the flight
// into it, the context menu with its preview, the empty and failed states, the video player and
// its button.
#include "library/screens/AccessViewController.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "library/screens/PhotoCollectionView.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "library/screens/PhotoGroupCollectionView.h"
#include "library/screens/VideoPlayerView.h"
#include "media/MovieFile.h"
#include "ui/AppAppearance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

using SaveFn = std::function<void(QWidget*, const QString&, const QString&)>;
using AdvanceFn = std::function<void(double)>;

namespace {

namespace fs = std::filesystem;

// Runs the event loop in real time for up to `ms`, or until `until` holds. It returns nothing, so
// a caller can't tell a timeout from success; the pictures are taken either way. Without a
// condition it is a plain wait: turn(50) handles events for about 50 ms. Simulated time does not
// move here; that is the job of `advance`.
void turn(int ms, const std::function<bool()>& until = {}) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Tested after the events of the round, so that what they have just delivered counts at
        // once.
        if (until && until()) return;
        QThread::msleep(3);
    }
}

// The pictures on screen have arrived (or failed) and nothing is queued.
void settle(library::PhotoCollectionView* grid) {
    // Gives up after 15 s. The grid counts as settled when the loader's queue is empty and no
    // visible cell is still waiting; a failed cell counts as finished, or a broken picture would
    // use up the whole wait.
    turn(15000, [grid] {
        if (grid->loader().queuedCount() > 0) return false;
        for (int r = 0; r < grid->itemModel()->rowCount(); ++r)
            if (grid->cellVisible(r) && grid->cellImage(r).isNull() && !grid->cellFailed(r)) {
                // A visible cell without a picture asks for another paint before the next check,
                // so the grid keeps painting while it waits.
                grid->collectionView()->viewport()->update();
                return false;
            }
        return true;
    });
}

// A picture for the library: a part of the photograph, its colours turned by the number.
QImage variant(const QImage& photo, int n, QSize size) {
    // The part's size runs from 0.45 of the photograph (n % 6 = 0) to 0.85 (n % 6 = 5). For a 512
    // x 384 photograph and n = 7 the zoom is 0.53 and the part 271 x 203, at x = 241 * 59 / 100 =
    // 142 and y = 181 * 71 / 100 = 128. The percentages stay below 100, so the part lies within
    // the photograph.
    const double zoom = 0.45 + 0.08 * (n % 6);
    const QSize part(static_cast<int>(photo.width() * zoom), static_cast<int>(photo.height() * zoom));
    const int x = (photo.width() - part.width()) * ((n * 37) % 100) / 100;
    const int y = (photo.height() - part.height()) * ((n * 53) % 100) / 100;
    QImage image = photo.copy(x, y, part.width(), part.height()).scaled(size, Qt::KeepAspectRatioByExpanding,
                                                                         Qt::SmoothTransformation);
    // The scaled picture covers `size` and may exceed it in one direction, so the middle is cut
    // out. RGB32 gives four bytes a pixel, which the QRgb access to the lines below depends on.
    image = image.copy((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(), size.height())
                .convertToFormat(QImage::Format_RGB32);
    const double shift = (n % 5) * 0.18;
    for (int yy = 0; yy < image.height(); ++yy) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(yy));
        for (int xx = 0; xx < image.width(); ++xx) {
            QColor c = QColor::fromRgb(line[xx]);
            float h, s, l;
            c.getHslF(&h, &s, &l);
            // Greys have no hue (Qt reports -1) and keep their colour. For the others fmod wraps
            // the turned hue back below 1: with n % 5 = 4 the shift is 0.72, and a hue of 0.5
            // becomes 1.22 and then 0.22.
            if (h >= 0) c.setHslF(std::fmod(h + static_cast<float>(shift), 1.0f), s, l);
            line[xx] = c.rgb();
        }
    }
    return image;
}

// Writes ten frames at ten a second. Times are in units of 1/600 s, so frame i stands at i * 60 /
// 600 s: frame 4 at 0.4 s, the last at 0.9 s. If the writer can't be made, it returns without a
// movie and without a message.
void writeMovie(const fs::path& path, const QImage& photo) {
    media::MovieWriterSettings settings = media::MovieWriterSettings::sized(320, 240);
    settings.frameRate = 10;
    std::string error;
    auto writer = media::MovieFileWriter::create(path, settings, &error);
    if (!writer) return;
    writer->startSession(MediaTime{0, 600, true});
    for (int i = 0; i < 10; ++i) {
        // Converted to ARGB32 because the writer is given the raw pixels and their line length;
        // `frame` keeps them alive during the call.
        QImage frame = variant(photo, i, QSize(320, 240)).convertToFormat(QImage::Format_ARGB32);
        writer->appendVideoFrame(frame.constBits(), static_cast<std::size_t>(frame.bytesPerLine()), MediaTime{i * 60, 600, true});
    }
    writer->finish(&error);
}

// The caller owns the window. Views made with it as their parent are deleted with it, at the end
// of the caller's block.
std::unique_ptr<QWidget> host(int w, int h) {
    auto widget = std::make_unique<QWidget>();
    widget->resize(w, h);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ui::AppAppearance::defaultBackgroundColor());
    widget->setPalette(palette);
    return widget;
}

}  // namespace

// Two clocks are at work: `advance` moves the simulated time of the animations, `turn` and
// `settle` let real time pass for the loading of pictures. A step that needs both calls `advance`
// first and then turns the loop. The blocks run in order over the same temporary home.
void drawLibraryScreens(const SaveFn& save, const AdvanceFn& advance, const QImage& photo) {
    // A home of its own, so that the index and thumbnails never touch the user's.
    QTemporaryDir home;
    // The variables belong to the whole process, so their values are kept and put back at the end,
    // for the parts drawn afterwards.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    const fs::path pictures = home.filePath(QStringLiteral("Pictures")).toStdString();
    const fs::path emptyPictures = home.filePath(QStringLiteral("Empty")).toStdString();
    fs::create_directories(pictures);
    fs::create_directories(emptyPictures);
    // 40 pictures: most loose, some in "Trip", "Home" and the application's album; shapes vary.
    for (int n = 0; n < 40; ++n) {
        // Numbers 0 to 7 go to "Trip", 8 to 12 to "Home", 13 to 15 to "Quillora", and the other 24
        // lie loose in the folder.
        const QString folder = n < 8 ? QStringLiteral("Trip/") : n < 13 ? QStringLiteral("Home/") : n < 16 ? QStringLiteral("Quillora/") : QString();
        // The first test that fits decides: n = 31 meets both (31 % 7 = 3, 31 % 5 = 1) and becomes
        // a portrait.
        const QSize size = n % 7 == 3 ? QSize(240, 320) : n % 5 == 1 ? QSize(400, 200) : QSize(320, 240);
        const fs::path file = pictures / (folder + QStringLiteral("IMG_%1.jpg").arg(1000 + n)).toStdString();
        fs::create_directories(file.parent_path());
        variant(photo, n, size).save(QString::fromStdString(file.string()), "JPG", 85);
        // Dates follow the numbers, so the newest is the last.
        const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * (40 - n));
        // Set after saving, which would otherwise leave the present time on the file. Number 0 is
        // dated 40 days back, number 39 one day back.
        fs::last_write_time(file, when);
    }
    // The provider holds `photo` by reference, so it is taken away again at the end of this
    // function, while the photograph still exists.
    library::setExamplePhotoProvider([&photo](const QString& name) {
        QString digits = name;
        digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        // A name without digits gives 0 and so variant 100; a name with 12 in it gives variant
        // 112.
        const int n = digits.toInt();
        const bool thumb = name.contains(QStringLiteral("Thumbnail"));
        return variant(photo, 100 + n, thumb ? QSize(160, 160) : QSize(640, 640));
    });

    // Makes the library's shell as a child of `parent`, fills it and opens `folder`. If opening
    // fails, the error is printed and the shell is still returned, so the pictures are taken
    // regardless.
    auto shellFor = [](const fs::path& folder, QWidget* parent) {
        auto* shell = new library::PhotoCollectionNavigationController(parent);
        // Set before refreshNavigationItems is called. A bare 44 x 44 widget holds the place on
        // the left of the bar.
        shell->navigationItemBlock = [](library::NavigationItem& item) {
            auto* settings = new QWidget;
            settings->setFixedSize(44, 44);
            item.setLeftItems({settings});
        };
        shell->refreshNavigationItems();
        shell->setGeometry(parent->rect());
        library::LibraryPaths paths = library::LibraryPaths::forUser(folder);
        std::string error;
        if (!shell->openLibrary(paths, &error)) std::fprintf(stderr, "library: %s\n", error.c_str());
        return shell;
    };

    {
        auto h = host(375, 667);
        auto* shell = shellFor(pictures, h.get());
        h->show();
        library::PhotoCollectionView* grid = shell->photoCollectionView();
        settle(grid);
        save(h.get(), QStringLiteral("library"), QStringLiteral("grid"));

        // The album list sliding up, then up.
        shell->titleViewTapped();
        // Pictures the slide after 0.1 s; the further 0.3 s below bring the list to rest.
        advance(0.1);
        turn(50);
        save(h.get(), QStringLiteral("library"), QStringLiteral("albums-sliding"));
        advance(0.3);
        turn(50);
        // Waits up to 3 s for the albums' key pictures. An album without a first asset has none to
        // wait for and is passed over.
        turn(3000, [&] {
            auto* albums = shell->photoGroupCollectionView();
            for (int r = 0; r < static_cast<int>(albums->groups().size()); ++r)
                if (albums->groupAt(r).firstAsset && albums->keyImage(r).isNull()) return false;
            return true;
        });
        shell->photoGroupCollectionView()->collectionView()->viewport()->update();
        save(h.get(), QStringLiteral("library"), QStringLiteral("albums"));

        // An album.
        auto* albums = shell->photoGroupCollectionView();
        for (int r = 0; r < static_cast<int>(albums->groups().size()); ++r)
            if (albums->groups()[r].name == QStringLiteral("Trip")) albums->didSelectGroupAtIndexPath(r);
        advance(0.3);
        settle(grid);
        save(h.get(), QStringLiteral("library"), QStringLiteral("album"));
        // Leaves the album again, so that index 4 below counts in the whole collection and not in
        // "Trip".
        shell->setPhotoCollectionAssetsSavedPhotosGroup();
        advance(0.3);
        settle(grid);

        // The context menu: the preview over the grid, and the menu itself.
        grid->selectItem(4, false);
        auto* preview = grid->previewingViewForIndexPath(4, h.get());
        if (preview) {
            // Within the 375 x 667 window this leaves 295 x 367 for the preview.
            preview->setBounds(h->rect().adjusted(40, 120, -40, -180));
            preview->setBackgroundColor(QColor(0, 0, 0, 160));
            // The preview's picture counts as arrived once it is wider than a grid cell, which a
            // thumbnail of the cell's size is not.
            turn(3000, [&] { return preview->image().width() > grid->gridLayoutItemSize().width(); });
            save(h.get(), QStringLiteral("library"), QStringLiteral("context-preview"));
            delete preview;
        }
        if (QMenu* menu = grid->contextMenuForIndexPath(4)) {
            menu->adjustSize();
            save(menu, QStringLiteral("library"), QStringLiteral("context-menu"));
            delete menu;
        }

        // Into the pager: a frame of the flight, then the page.
        bool done = false;
        // The callback sets `done`, a local held by reference; the loop below gives the flight up
        // to 20 steps of 0.1 s to report its end.
        grid->setPhotoCollectionLayout(library::PhotoCollectionLayout::Single, 4, true, [&](bool) { done = true; });
        advance(0.08);
        turn(30);
        save(h.get(), QStringLiteral("library"), QStringLiteral("pager-flying"));
        for (int i = 0; i < 20 && !done; ++i) {
            advance(0.1);
            turn(20);
        }
        // The page's own picture is loaded apart from the grid's thumbnails, so the wait is for
        // its key in the loader's cache.
        turn(3000, [&] { return !grid->loader().cached(grid->pageKey(4)).isNull(); });
        grid->collectionView()->viewport()->update();
        save(h.get(), QStringLiteral("library"), QStringLiteral("pager"));
        // A toolbar below the pager, and the ring while the page's picture is read for editing.
        auto* bar = new QWidget;
        bar->setAutoFillBackground(true);
        QPalette barPalette = bar->palette();
        barPalette.setColor(QPalette::Window, QColor(40, 40, 44));
        bar->setPalette(barPalette);
        bar->setGeometry(0, grid->height() - 44, grid->width(), 44);
        grid->setToolbar(bar);
        grid->setProgressViewShowing(true, 0.4);
        turn(30);
        grid->collectionView()->viewport()->update();
        save(h.get(), QStringLiteral("library"), QStringLiteral("pager-toolbar-progress"));
        // The ring of a fetch that tells no progress (a high-frame-rate video), spinning.
        if (grid->progressView()) {
            grid->progressView()->setIndeterminate(true);
            advance(0.3);
            turn(30);
            save(h.get(), QStringLiteral("library"), QStringLiteral("pager-toolbar-spinning"));
        }
        grid->setProgressViewShowing(false, 1);
        grid->setPhotoCollectionLayout(library::PhotoCollectionLayout::Grid, std::nullopt, false);
        advance(1);
        turn(30);
        // Deleted by hand while its host still exists; the host then has no shell left to delete.
        delete shell;
    }
    {
        auto h = host(800, 500);
        auto* shell = shellFor(pictures, h.get());
        h->show();
        settle(shell->photoCollectionView());
        save(h.get(), QStringLiteral("library"), QStringLiteral("grid-landscape"));
        delete shell;
    }
    {
        // An empty folder, and one whose newest picture cannot be read.
        auto h = host(375, 400);
        auto* shell = shellFor(emptyPictures, h.get());
        h->show();
        turn(100);
        save(h.get(), QStringLiteral("library"), QStringLiteral("empty"));
        const fs::path bad = emptyPictures / "broken.jpg";
        variant(photo, 1, QSize(100, 80)).save(QString::fromStdString((emptyPictures / "fine.jpg").string()), "JPG");
        variant(photo, 2, QSize(100, 80)).save(QString::fromStdString(bad.string()), "JPG");
        // Both files are indexed while they can still be read; one is spoiled only afterwards.
        turn(3000, [&] { return shell->photoCollectionView()->itemModel()->rowCount() == 2; });
        const auto size = fs::file_size(bad);
        const auto time = fs::last_write_time(bad);
        {
            std::ofstream out(bad, std::ios::binary | std::ios::trunc);
            // As many bytes as before but no JPEG. With the date put back below, neither size nor
            // date tells that the file has changed.
            out << std::string(size, 'x');
        }
        fs::last_write_time(bad, time);
        // An hour older than the broken picture, which makes the broken one the newest.
        fs::last_write_time(emptyPictures / "fine.jpg", time - std::chrono::hours(1));
        shell->photoCollectionView()->collectionView()->viewport()->update();
        settle(shell->photoCollectionView());
        save(h.get(), QStringLiteral("library"), QStringLiteral("failed-thumbnail"));
        delete shell;
    }
    {
        // The player: a frame of a movie playing, and the button over a picture.
        const fs::path movie = home.filePath(QStringLiteral("movie.mov")).toStdString();
        writeMovie(movie, photo);
        auto h = host(320, 240);
        auto* player = new library::VideoPlayerView(h.get());
        player->setGeometry(h->rect());
        player->setPlayerItem(movie);
        h->show();
        player->play();
        // Plays in real time until past frame 4 (0.4 s), for at most 4 s.
        turn(4000, [&] { return player->player()->currentTime() > 0.45; });
        save(h.get(), QStringLiteral("video-player"), QStringLiteral("playing"));
        player->stop(false);
        turn(50);
        save(h.get(), QStringLiteral("video-player"), QStringLiteral("stopped"));
    }
    {
        // The access screen over a missing folder, once its views have bounced in.
        auto h = host(375, 667);
        // The "Missing" folder is never made in the temporary home, and that is the state this
        // screen is shown for.
        library::AccessViewController::requestPhotoAccess(h.get(), home.filePath(QStringLiteral("Missing")).toStdString(),
                                                          {});
        h->show();
        advance(1.5);
        save(h.get(), QStringLiteral("screen-access"), QStringLiteral("start"));
    }
    library::setExamplePhotoProvider(nullptr);
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CACHE_HOME", oldCache);
    // An unset variable was read as empty too; putting that back would leave it set to nothing, so
    // it is removed instead.
    if (oldData.isEmpty()) qunsetenv("XDG_DATA_HOME");
    if (oldCache.isEmpty()) qunsetenv("XDG_CACHE_HOME");
}
