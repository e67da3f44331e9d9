// The library's screens over a generated picture folder: the grid lists the index's order and
// follows files added and removed on disk, the pager opens on the tapped photo, albums list their
// pictures (and a vanished album gives way to the whole library), the context menu's Copy puts
// the picture on the clipboard, its actions reach the picture it was opened on (or nothing when
// that picture has gone) and say when they fail, and an empty library or an unreadable picture
// shows a sound state.
#include <cmath>
#include "foundation/AppConstants.h"
#include "library/Access.h"
#include "library/Sidecar.h"
#include "library/screens/PhotoCollectionNavigationController.h"
#include "library/screens/PhotoCollectionView.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "library/screens/PhotoGroupCollectionView.h"
#include "tests/library/screens/support/ScreensSupport.h"
#include "tests/library/support/LibraryFixture.h"
#include "media/ImageFiles.h"
#include "ui/AppAppearance.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>

namespace library::test {
namespace {

// A Qt warning printed while the screens are drawn fails the test.
const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

namespace fs = std::filesystem;

class LibraryScreens : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        ui::Localization::setTable({});
    }
    // The shell on the temporary library, shown at phone size, once its start-up scan has landed.
    std::unique_ptr<PhotoCollectionNavigationController> openShell(QSize size = QSize(375, 667)) {
        auto shell = std::make_unique<PhotoCollectionNavigationController>();
        bool scanned = false;
        QObject::connect(shell.get(), &PhotoCollectionNavigationController::scanFinished, [&scanned] { scanned = true; });
        std::string error;
        EXPECT_TRUE(shell->openLibrary(paths_, &error)) << error;
        shell->resize(size);
        shell->show();
        EXPECT_TRUE(waitFor([&] { return scanned; })) << "the start-up scan did not land";
        QObject::disconnect(shell.get(), &PhotoCollectionNavigationController::scanFinished, nullptr, nullptr);
        QCoreApplication::processEvents();
        return shell;
    }
    // A picture dated a day after 2020-01-01 plus the day number, so the index's order is known.
    void picture(const std::string& relative, int day, int w = 40, int h = 30) {
        char date[32];
        std::snprintf(date, sizeof date, "2020:01:%02d 12:00:00", day);
        writePicture(pictures_ / relative, {.width = w, .height = h, .dateOriginal = std::string(date)});
    }
    static std::vector<QString> rows(PhotoCollectionView* grid) {
        std::vector<QString> out;
        auto* items = grid->itemModel();
        for (int r = 0; r < items->rowCount(); ++r)
            out.push_back(items->data(items->index(r), PhotoItemModel::PathRole).toString());
        return out;
    }
};

TEST_F(LibraryScreens, TheGridShowsTheIndexOrderAndFollowsTheDisk) {
    for (int day = 1; day <= 5; ++day) picture("p" + std::to_string(day) + ".jpg", day);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    ASSERT_TRUE(grid);
    // The whole library, newest first: the index's order turned round.
    EXPECT_EQ(rows(grid), (std::vector<QString>{"p5.jpg", "p4.jpg", "p3.jpg", "p2.jpg", "p1.jpg"}));
    EXPECT_EQ(shell->title(), grid->assetGroupName());
    EXPECT_FALSE(grid->emptyLabel()->isVisible());
    // Thumbnails arrive off the main thread, at the cell's size.
    ASSERT_TRUE(waitFor([&] { return !grid->cellImage(0).isNull(); }));
    EXPECT_LE(grid->cellImage(0).width(), grid->gridLayoutItemSize().width());

    // A file added on disk appears, in its place, without a reload.
    picture("album/p6.jpg", 6);
    ASSERT_TRUE(waitFor([&] { return grid->itemModel()->rowCount() == 6; }));
    EXPECT_EQ(rows(grid).front(), "album/p6.jpg");
    // A file removed while its cell is on screen disappears: no stale cell stays.
    fs::remove(pictures_ / "p3.jpg");
    ASSERT_TRUE(waitFor([&] { return grid->itemModel()->rowCount() == 5; }));
    EXPECT_EQ(rows(grid), (std::vector<QString>{"album/p6.jpg", "p5.jpg", "p4.jpg", "p2.jpg", "p1.jpg"}));
    for (int r = 0; r < 5; ++r) EXPECT_TRUE(grid->cellVisible(r));
    EXPECT_FALSE(grid->grab().isNull());
}

// The start-up scan reads the folders off the main thread: the shell is up, on what the index
// held, before any file is read, and the event loop turns while the reading runs (here over
// pictures whose sidecars are as slow to parse as a sidecar may be); what it found then reaches
// the grid, and a file the scan cannot read is among its errors.
TEST_F(LibraryScreens, TheStartUpScanReadsTheFoldersOffTheMainThread) {
    std::string slowPacket = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                             "rdf:about='' xmlns:o='http://example.com/other/'>";
    const std::string close = "</rdf:Description></rdf:RDF></x:xmpmeta>";
    // Properties side by side, as many as the structure bound lets through.
    const int properties = static_cast<int>(std::sqrt(static_cast<double>(kSidecarStructureLimit))) - 16;
    for (int n = 0; n < properties; ++n) slowPacket += "<o:p" + std::to_string(n) + ">v</o:p" + std::to_string(n) + ">";
    slowPacket += close;
    ASSERT_LE(xmpStructureCost(slowPacket), kSidecarStructureLimit);
    for (int day = 1; day <= 6; ++day) {
        picture("p" + std::to_string(day) + ".jpg", day);
        writeBytes(sidecarPath(pictures_ / ("p" + std::to_string(day) + ".jpg")), slowPacket);
    }
    // A PNG cut short inside its pixel data.
    writePicture(pictures_ / "cut.png", {.width = 64, .height = 48});
    fs::resize_file(pictures_ / "cut.png", fs::file_size(pictures_ / "cut.png") / 2);

    auto shell = std::make_unique<PhotoCollectionNavigationController>();
    int turns = 0, turnsWhenScanned = -1;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    QObject::connect(shell.get(), &PhotoCollectionNavigationController::scanFinished,
                     [&] { turnsWhenScanned = turns; });
    std::string error;
    ASSERT_TRUE(shell->openLibrary(paths_, &error)) << error;
    EXPECT_FALSE(shell->library()->assetForFile(pictures_ / "p1.jpg")) << "the folders were read on the main thread";
    EXPECT_EQ(shell->photoCollectionView()->itemModel()->rowCount(), 0);
    EXPECT_TRUE(shell->photoCollectionView()->emptyLabel()->isHidden()) << "\"No Photos\" before the scan has found any";
    ASSERT_TRUE(waitFor([&] { return turnsWhenScanned >= 0; }, 60000)) << "the scan did not land";
    EXPECT_GT(turnsWhenScanned, 0) << "the event loop did not turn while the folders were read";
    EXPECT_EQ(shell->photoCollectionView()->itemModel()->rowCount(), 6);
    ASSERT_EQ(shell->library()->scanErrors().size(), 1u);
    EXPECT_EQ(shell->library()->scanErrors()[0].path, (pictures_ / "cut.png").string());
}

// A change the folders notify while a scan reads them is scanned once that reading has landed:
// the start-up reading is held after its walk, a picture is added, and its notification is taken
// while the reading is still out.
TEST_F(LibraryScreens, AChangeNotifiedWhileAScanReadsIsScannedOnceTheReadingLands) {
    picture("p1.jpg", 1);
    std::atomic<bool> walked{false}, released{false};
    auto shell = std::make_unique<PhotoCollectionNavigationController>();
    shell->readFolders = [&](ScanReading& reading, const std::atomic<bool>* stop) {
        reading.run(stop);
        walked = true;
        released.wait(false);
    };
    struct Release {
        std::atomic<bool>& released;
        ~Release() {
            released = true;
            released.notify_all();
        }
    } release{released};  // before the shell joins its thread, whatever fails
    int scans = 0;
    QObject::connect(shell.get(), &PhotoCollectionNavigationController::scanFinished, [&] { ++scans; });
    std::string error;
    ASSERT_TRUE(shell->openLibrary(paths_, &error)) << error;
    ASSERT_TRUE(waitFor([&] { return walked.load(); }));
    picture("p2.jpg", 2);
    const int notifications = shell->library()->notificationDescriptor();
    ASSERT_GE(notifications, 0);
    ASSERT_TRUE(waitFor([&] {
        pollfd pending{notifications, POLLIN, 0};
        return ::poll(&pending, 1, 0) == 0;
    })) << "the notification was not taken";
    EXPECT_EQ(scans, 0);
    released = true;
    released.notify_all();
    PhotoCollectionView* grid = shell->photoCollectionView();
    EXPECT_TRUE(waitFor([&] { return grid->itemModel()->rowCount() == 2; }))
        << "the change notified during the scan was dropped; rows: " << grid->itemModel()->rowCount();
    EXPECT_EQ(rows(grid), (std::vector<QString>{"p2.jpg", "p1.jpg"}));
    EXPECT_GE(scans, 2);
}

TEST_F(LibraryScreens, AnEmptyLibraryAndAPictureThatCannotBeReadShowASoundState) {
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    EXPECT_EQ(grid->itemModel()->rowCount(), 0);
    EXPECT_TRUE(grid->emptyLabel()->isVisible());
    EXPECT_EQ(grid->emptyLabel()->text(), QStringLiteral("No Photos"));
    shell->setMessage(QStringLiteral("The picture folder cannot be read."));
    EXPECT_EQ(grid->emptyLabel()->text(), QStringLiteral("The picture folder cannot be read."));

    // A picture the index knows whose bytes no longer decode (same size and time, so the index
    // sees no change): the cell shows the failed placeholder, the others their thumbnails. The
    // bytes are spoilt while the library is closed, before any thumbnail of the good bytes exists
    // (the grid preheats its thumbnails as soon as pictures arrive).
    picture("good.jpg", 1);
    picture("bad.jpg", 2);
    ASSERT_TRUE(waitFor([&] { return grid->itemModel()->rowCount() == 2; }));
    EXPECT_FALSE(grid->emptyLabel()->isVisible());
    shell.reset();
    grid = nullptr;
    fs::remove_all(paths_.thumbnails);
    const fs::path bad = pictures_ / "bad.jpg";
    const auto size = fs::file_size(bad);
    const auto time = fs::last_write_time(bad);
    {
        std::ofstream out(bad, std::ios::binary | std::ios::trunc);
        out << std::string(size, 'x');
    }
    fs::last_write_time(bad, time);
    shell = openShell();
    grid = shell->photoCollectionView();
    ASSERT_EQ(grid->itemModel()->rowCount(), 2);
    grid->update();
    ASSERT_TRUE(waitFor([&] { return grid->cellFailed(0); }));  // bad.jpg is the newer one
    EXPECT_TRUE(grid->cellImage(0).isNull());
    ASSERT_TRUE(waitFor([&] { return !grid->cellImage(1).isNull(); }));
    EXPECT_FALSE(grid->grab().isNull());
}

TEST_F(LibraryScreens, ATapSelectsAndThePagerOpensOnTheTappedPhoto) {
    for (int day = 1; day <= 7; ++day) picture("p" + std::to_string(day) + ".jpg", day, 60, 40);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    std::vector<int> chosen;
    QObject::connect(shell.get(), &library::PhotoCollectionNavigationController::pictureSelected,
                     [&](PhotoCollectionView* view, int row) {
                         EXPECT_EQ(view, grid);
                         chosen.push_back(row);
                     });
    // A phone-sized window in portrait: three columns of square cells.
    EXPECT_EQ(grid->gridColumns(), 3);
    for (int column : {1, 2}) EXPECT_EQ(grid->cellRect(column).top(), grid->cellRect(0).top()) << column;
    EXPECT_GT(grid->cellRect(3).top(), grid->cellRect(0).top());
    const QRect cell = grid->cellRect(4);
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_EQ(cell.width(), grid->gridSide());
    EXPECT_EQ(cell.height(), grid->gridSide());
    QTest::mouseClick(grid->collectionView()->viewport(), Qt::LeftButton, {},
                      grid->collectionView()->viewport()->mapFrom(grid, cell.center()));
    EXPECT_EQ(chosen, std::vector<int>{4});
    EXPECT_EQ(grid->selectedIndexPath(), 4);

    bool done = false;
    bool hiddenWhileFlying = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { hiddenWhileFlying |= !done && grid->cellHidden(4); });
    watch.start(5);
    ASSERT_TRUE(waitFor([&] { return !grid->cellImage(4).isNull(); })) << "a picture to fly";
    grid->setPhotoCollectionLayout(PhotoCollectionLayout::Single, 4, true, [&](bool) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    watch.stop();
    EXPECT_TRUE(hiddenWhileFlying) << "the cell is empty under the flying picture";
    EXPECT_FALSE(grid->cellHidden(4)) << "and shows again when it lands";
    EXPECT_EQ(grid->photoCollectionLayout(), PhotoCollectionLayout::Single);
    EXPECT_EQ(grid->visibleIndexPath(), 4);
    EXPECT_EQ(grid->cellRect(4).size(), grid->collectionView()->size());
    // The page's own picture replaces the thumbnail.
    ASSERT_TRUE(waitFor([&] { return !grid->loader().cached(grid->pageKey(4)).isNull(); }));
    EXPECT_EQ(grid->contentModeForLayout(PhotoCollectionLayout::Single), ui::ContentMode::AspectFit);
    // No context menu in the pager.
    EXPECT_EQ(grid->contextMenuForIndexPath(4), nullptr);

    done = false;
    grid->setPhotoCollectionLayout(PhotoCollectionLayout::Grid, std::nullopt, false, [&](bool) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(grid->photoCollectionLayout(), PhotoCollectionLayout::Grid);
    EXPECT_TRUE(grid->cellVisible(4));
    EXPECT_EQ(chosen, std::vector<int>{4}) << "switching layouts chooses nothing";
}

TEST_F(LibraryScreens, TheGridTilesFillThePhoneWidthWithEqualGaps) {
    // Enough pictures to scroll: the indicator lies over the tiles and takes no width from them.
    for (int day = 1; day <= 24; ++day) picture("p" + std::to_string(day) + ".jpg", day);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    ASSERT_EQ(grid->width(), 375);
    EXPECT_EQ(grid->gridColumns(), 3);
    EXPECT_EQ(grid->gridSide(), 123);
    const QScrollBar* indicator = grid->collectionView()->overlayScrollBar();
    ASSERT_TRUE(indicator->isVisible()) << "the grid has more than a screen";
    EXPECT_EQ(indicator->geometry().right(), grid->collectionView()->width() - 1);
    // Rows of three, 2 points apart across and down.
    const struct {
        int row;
        QPoint topLeft;
    } cells[] = {{0, {0, 0}}, {1, {125, 0}}, {2, {250, 0}}, {3, {0, 125}}, {4, {125, 125}}, {5, {250, 125}}};
    const QPoint origin = grid->cellRect(0).topLeft();
    for (const auto& c : cells) {
        SCOPED_TRACE(c.row);
        const QRect cell = grid->cellRect(c.row);
        EXPECT_EQ(cell.topLeft() - origin, c.topLeft);
        EXPECT_EQ(cell.size(), QSize(123, 123));
    }
    // Scrolling through the indicator moves the grid.
    grid->collectionView()->overlayScrollBar()->setValue(100);
    EXPECT_EQ(grid->collectionView()->verticalScrollBar()->value(), 100);
}

TEST_F(LibraryScreens, AlbumsListTheirPicturesAndAVanishedAlbumGivesWayToTheLibrary) {
    picture("Trip/a.jpg", 1, 800, 600);  // the album's cover, larger than its tile
    picture("Trip/b.jpg", 2);
    picture("Home/c.jpg", 3);
    picture("loose.jpg", 4);
    fs::create_directories(pictures_ / "Empty");
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    PhotoGroupCollectionView* albums = shell->photoGroupCollectionView();

    shell->titleViewTapped();
    ASSERT_TRUE(shell->photoGroupCollectionViewShown());
    EXPECT_EQ(shell->title(), QStringLiteral("Albums"));
    std::map<QString, int> listed;
    for (std::size_t i = 0; i < albums->groups().size(); ++i) listed[albums->groups()[i].name] = static_cast<int>(i);
    // Smart albums are listed even when empty; an empty folder album is not.
    EXPECT_TRUE(listed.count(QStringLiteral("Favorites")));
    EXPECT_TRUE(listed.count(QStringLiteral("Trip")));
    EXPECT_TRUE(listed.count(QStringLiteral("Home")));
    EXPECT_FALSE(listed.count(QStringLiteral("Empty")));
    const int trip = listed[QStringLiteral("Trip")];
    EXPECT_EQ(albums->groupAt(trip).count, 2u);
    EXPECT_EQ(PhotoGroupCollectionView::detailText(2, 0), QStringLiteral("2 photos"));
    EXPECT_EQ(PhotoGroupCollectionView::detailText(1, 0), QStringLiteral("1 photo"));
    EXPECT_EQ(PhotoGroupCollectionView::detailText(3, 3), QStringLiteral("3 videos"));
    EXPECT_EQ(PhotoGroupCollectionView::detailText(1, 1), QStringLiteral("1 video"));
    // An empty album reads as photos.
    EXPECT_EQ(PhotoGroupCollectionView::detailText(0, 0), QStringLiteral("0 photos"));
    EXPECT_EQ(PhotoGroupCollectionView::detailText(albums->groupAt(listed[QStringLiteral("Favorites")]).count, 0),
              QStringLiteral("0 photos"));
    ASSERT_TRUE(waitFor([&] { return !albums->keyImage(trip).isNull(); }));
    // The cover is made at the tile's size, not stretched up from a quarter of it.
    const QImage cover = albums->keyImage(trip);
    EXPECT_GE(std::max(cover.width(), cover.height()), albums->itemSide()) << cover.width() << "x" << cover.height();

    // Choosing the album closes the list and shows its pictures, in folder order, none selected.
    albums->didSelectGroupAtIndexPath(trip);
    EXPECT_FALSE(shell->photoGroupCollectionViewShown());
    EXPECT_EQ(shell->title(), QStringLiteral("Trip"));
    EXPECT_EQ(rows(grid), (std::vector<QString>{"Trip/a.jpg", "Trip/b.jpg"}));
    QCoreApplication::processEvents();
    // The album's grid has its columns from the left edge, as the library's had.
    EXPECT_EQ(grid->cellRect(0).left(), 0);
    EXPECT_EQ(grid->cellRect(1).top(), grid->cellRect(0).top());
    EXPECT_GT(grid->cellRect(1).left(), grid->cellRect(0).left());
    EXPECT_FALSE(grid->header() && grid->header()->isVisible()) << "the examples stand above the whole library only";

    // The album's folder is removed while it is shown: the whole library comes back.
    fs::remove_all(pictures_ / "Trip");
    ASSERT_TRUE(waitFor([&] { return shell->title() != QStringLiteral("Trip"); }));
    EXPECT_EQ(shell->title(), grid->assetGroupName());
    EXPECT_EQ(rows(grid), (std::vector<QString>{"loose.jpg", "Home/c.jpg"}));
    EXPECT_TRUE(grid->header() && grid->header()->isVisible());

    // Tapping the title while the list is up closes it without changing the album.
    shell->titleViewTapped();
    shell->titleViewTapped();
    EXPECT_FALSE(shell->photoGroupCollectionViewShown());
    EXPECT_EQ(rows(grid).size(), 2u);
}

// An album chosen opens at its first row, wherever the grid shown before was scrolled to.
TEST_F(LibraryScreens, AChosenAlbumOpensAtItsStart) {
    for (int day = 1; day <= 30; ++day) picture("Trip/t" + std::to_string(day) + ".jpg", day);
    for (int day = 31; day <= 33; ++day) picture("p" + std::to_string(day) + ".jpg", day);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    QScrollBar* scroll = grid->collectionView()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 200) << "the library scrolls";
    scroll->setValue(200);
    PhotoGroupCollectionView* albums = shell->photoGroupCollectionView();
    shell->titleViewTapped();
    int trip = -1;
    for (std::size_t i = 0; i < albums->groups().size(); ++i)
        if (albums->groups()[i].name == QStringLiteral("Trip")) trip = static_cast<int>(i);
    ASSERT_GE(trip, 0);
    albums->didSelectGroupAtIndexPath(trip);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid->itemModel()->rowCount(), 30);
    ASSERT_GT(scroll->maximum(), 200) << "the album scrolls as far as the library was";
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(grid->cellRect(0).top(), 0);
}

TEST_F(LibraryScreens, TheContextMenuCopiesThePictureAndOffersWhatTheItemAllows) {
    picture("one.jpg", 1, 48, 32);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    // The actions are found by their titles, so an action added to the menu changes nothing here.
    auto titles = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) out << a->objectName();
        return out;
    };
    auto action = [](QMenu* menu, const char* title) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(title)) return a;
        ADD_FAILURE() << "the menu has no " << title;
        static QAction none;
        return &none;
    };
    std::unique_ptr<QMenu> menu(grid->contextMenuForIndexPath(0));
    ASSERT_TRUE(menu);
    for (const char* title : {"Copy", "Share", "Favorite", "Delete"}) EXPECT_TRUE(titles(menu.get()).contains(title)) << title;
    EXPECT_FALSE(titles(menu.get()).contains("Unfavorite"));
    EXPECT_EQ(grid->contextMenuForIndexPath(5), nullptr) << "no item there";

    QGuiApplication::clipboard()->clear();
    action(menu.get(), "Copy")->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    QByteArray png = data->data(QStringLiteral("image/png"));
    QBuffer buffer(&png);
    QImage copied = QImageReader(&buffer, "png").read();
    EXPECT_EQ(copied.size(), QSize(48, 32));

    // Share hands the picture and its file to the owner.
    QImage shared;
    fs::path sharedFile;
    QObject::connect(grid->contextMenu(), &PhotoContextMenu::shareRequested, [&](const QImage& image, const fs::path& file) {
        shared = image;
        sharedFile = file;
    });
    action(menu.get(), "Share")->trigger();
    EXPECT_EQ(shared.size(), QSize(48, 32));
    EXPECT_EQ(sharedFile, pictures_ / "one.jpg");

    // Favouriting turns the action round.
    action(menu.get(), "Favorite")->trigger();
    ASSERT_TRUE(waitFor([&] { return grid->model().favoritedAtIndex(0); }));
    std::unique_ptr<QMenu> again(grid->contextMenuForIndexPath(0));
    EXPECT_TRUE(titles(again.get()).contains("Unfavorite"));
    EXPECT_FALSE(titles(again.get()).contains("Favorite"));
    // The preview shows the cell's picture.
    ASSERT_TRUE(waitFor([&] { return !grid->cellImage(0).isNull(); }));
    std::unique_ptr<ContextMenuPreview> preview(grid->previewingViewForIndexPath(0, nullptr));
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->image().isNull());

    // Delete moves the file to the desktop's trash and its cell goes.
    action(again.get(), "Delete")->trigger();
    ASSERT_TRUE(waitFor([&] { return grid->itemModel()->rowCount() == 0; }));
    EXPECT_FALSE(fs::exists(pictures_ / "one.jpg"));
    EXPECT_TRUE(grid->emptyLabel()->isVisible());
}

TEST_F(LibraryScreens, TheContextMenuActsOnThePictureItOpenedOnAndSaysWhenItFails) {
    for (int day = 1; day <= 3; ++day) picture("p" + std::to_string(day) + ".jpg", day);
    std::vector<Alert> alerts;
    setAlertPresenter([&](const Alert& a) { alerts.push_back(a); });
    struct Reset {
        ~Reset() { setAlertPresenter(nullptr); }
    } reset;
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    auto action = [](QMenu* menu, const QString& name) {
        for (QAction* a : menu->actions())
            if (a->objectName() == name) return a;
        return static_cast<QAction*>(nullptr);
    };
    auto rowOf = [&](const QString& path) {
        const std::vector<QString> all = rows(grid);
        return static_cast<int>(std::find(all.begin(), all.end(), path) - all.begin());
    };
    // A picture arrives while the menu is open: every row moves, the menu's picture does not.
    std::unique_ptr<QMenu> menu(grid->contextMenuForIndexPath(rowOf("p2.jpg")));
    ASSERT_TRUE(menu);
    picture("p4.jpg", 4);
    ASSERT_TRUE(waitFor([&] { return grid->itemModel()->rowCount() == 4; }));
    action(menu.get(), "Favorite")->trigger();
    ASSERT_TRUE(waitFor([&] { return grid->model().favoritedAtIndex(rowOf("p2.jpg")); }));
    EXPECT_FALSE(grid->model().favoritedAtIndex(rowOf("p3.jpg")));
    action(menu.get(), "Delete")->trigger();
    ASSERT_TRUE(waitFor([&] { return grid->itemModel()->rowCount() == 3; }));
    EXPECT_FALSE(fs::exists(pictures_ / "p2.jpg"));
    EXPECT_TRUE(fs::exists(pictures_ / "p3.jpg"));
    EXPECT_TRUE(alerts.empty());

    // The menu's picture is gone: its actions do nothing.
    menu.reset(grid->contextMenuForIndexPath(rowOf("p1.jpg")));
    fs::remove(pictures_ / "p1.jpg");
    ASSERT_TRUE(waitFor([&] { return grid->itemModel()->rowCount() == 2; }));
    action(menu.get(), "Favorite")->trigger();
    action(menu.get(), "Delete")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(grid), (std::vector<QString>{"p4.jpg", "p3.jpg"}));
    for (int r = 0; r < 2; ++r) EXPECT_FALSE(grid->model().favoritedAtIndex(r));
    EXPECT_TRUE(alerts.empty());

    // A delete or favourite that fails says so, and the picture stays.
    fs::remove_all(root_ / "data" / "Trash");
    writeBytes(root_ / "data" / "Trash", "a file where the trash should be");
    fs::create_directory(sidecarPath(pictures_ / "p3.jpg"));
    menu.reset(grid->contextMenuForIndexPath(rowOf("p3.jpg")));
    action(menu.get(), "Delete")->trigger();
    action(menu.get(), "Favorite")->trigger();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[0].message.find("trash"), std::string::npos) << alerts[0].message;
    EXPECT_FALSE(alerts[1].message.empty());
    EXPECT_TRUE(fs::exists(pictures_ / "p3.jpg"));
}

// The menu's actions follow the selection between menus, never away from the picture of a menu
// that is open: a tap elsewhere (or the selection following its picture) while the menu is up
// leaves Delete and Favorite on the menu's picture.
TEST_F(LibraryScreens, TheSelectionMovingWhileTheMenuIsOpenLeavesItsActionsOnItsPicture) {
    for (int day = 1; day <= 3; ++day) picture("p" + std::to_string(day) + ".jpg", day);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    auto rowOf = [&](const QString& path) {
        const std::vector<QString> all = rows(grid);
        return static_cast<int>(std::find(all.begin(), all.end(), path) - all.begin());
    };
    auto action = [](QMenu* menu, const QString& name) {
        for (QAction* a : menu->actions())
            if (a->objectName() == name) return a;
        return static_cast<QAction*>(nullptr);
    };
    struct Case {
        const char* name;
        std::function<void(int)> moveTo;
    };
    const std::vector<Case> cases{
        {"a tap", [&](int row) { grid->model().didSelectAsset(row); }},
        {"the selection set", [&](int row) { grid->model().updateSelectedIndex(row); }},
    };
    for (const Case& c : cases) {
        ASSERT_GE(rows(grid).size(), 2u) << c.name;
        const QString target = rows(grid).front(), other = rows(grid).back();
        std::unique_ptr<QMenu> menu(grid->contextMenuForIndexPath(rowOf(target)));
        ASSERT_TRUE(menu) << c.name;
        c.moveTo(rowOf(other));
        ASSERT_TRUE(action(menu.get(), "Favorite")) << c.name;
        action(menu.get(), "Favorite")->trigger();
        ASSERT_TRUE(waitFor([&] { return grid->model().favoritedAtIndex(rowOf(target)); })) << c.name;
        EXPECT_FALSE(grid->model().favoritedAtIndex(rowOf(other))) << c.name;
        action(menu.get(), "Delete")->trigger();
        ASSERT_TRUE(waitFor([&] { return rowOf(target) == static_cast<int>(rows(grid).size()); })) << c.name;
        EXPECT_FALSE(fs::exists(pictures_ / target.toStdString())) << c.name;
        EXPECT_TRUE(fs::exists(pictures_ / other.toStdString())) << c.name;
    }
}

TEST_F(LibraryScreens, CopyAndShareHandOutTheSizeCappedEditingPicture) {
    // A picture larger in area than the full-resolution maximum squared: decoding it whole is
    // what the cap exists to avoid.
    const int cap = media::maximumHighResolutionImageSize();
    QImage big(cap + 100, cap + 100, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    ASSERT_TRUE(big.save(QString::fromStdString((pictures_ / "big.jpg").string()), "JPEG", 50));
    big = QImage();
    picture("small.jpg", 1, 48, 32);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    ASSERT_EQ(grid->itemModel()->rowCount(), 2);
    const struct {
        const char* path;
        QSize size;
    } cases[] = {{"big.jpg", {cap, cap}}, {"small.jpg", {48, 32}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<QString> all = rows(grid);
        const int row = static_cast<int>(std::find(all.begin(), all.end(), QString::fromUtf8(c.path)) - all.begin());
        EXPECT_EQ(grid->imageForIndexPath(row).size(), c.size);
    }
}

TEST_F(LibraryScreens, APressOnTheContextMenuPreviewOpensTheItem) {
    for (int day = 1; day <= 3; ++day) picture("p" + std::to_string(day) + ".jpg", day);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    std::vector<int> chosen;
    QObject::connect(shell.get(), &library::PhotoCollectionNavigationController::pictureSelected,
                     [&](PhotoCollectionView*, int row) { chosen.push_back(row); });
    ASSERT_TRUE(waitFor([&] { return !grid->cellImage(1).isNull(); }));
    QWidget* viewport = grid->collectionView()->viewport();
    const QPoint at = viewport->mapFrom(grid, grid->cellRect(1).center());
    // While the menu runs its own loop: press on the preview. The open menu receives every press,
    // outside it too, as the window system hands them to a popup (a fallback closes the menu so a
    // failure cannot hang the test).
    bool pressed = false;
    QTimer::singleShot(50, [&] {
        auto* preview = shell->window()->findChild<QWidget*>(QStringLiteral("contextMenuPreview"));
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (preview && menu) {
            pressed = true;
            const QPoint onPreview = preview->mapToGlobal(preview->rect().center());
            ASSERT_FALSE(menu->geometry().contains(onPreview)) << "the menu covers the preview's middle";
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->mapFromGlobal(onPreview));
        }
    });
    QTimer::singleShot(3000, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    emit grid->collectionView()->customContextMenuRequested(at);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(chosen, std::vector<int>{1}) << "the preview's item is chosen, as a tap chooses it";
    EXPECT_FALSE(shell->window()->findChild<QWidget*>(QStringLiteral("contextMenuPreview")));

    // A press outside both the menu and the preview closes the menu and chooses nothing.
    chosen.clear();
    QTimer::singleShot(50, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->mapFromGlobal(QPoint(1, 1)));
    });
    QTimer::singleShot(3000, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    emit grid->collectionView()->customContextMenuRequested(at);
    EXPECT_TRUE(chosen.empty());
}

// The context menu's preview sits in a box of the picture's own proportions as it shows, upright:
// a photograph stored on its side with a turn in its EXIF shows in a tall box, a wide one in a
// wide box, both inside the bounds given and the full-screen picture filling its box.
TEST_F(LibraryScreens, TheContextMenuPreviewsBoxTakesTheUprightPicturesProportions) {
    writePicture(pictures_ / "wide.jpg", {.width = 120, .height = 80, .dateOriginal = "2020:02:01 12:00:00"});
    writePicture(pictures_ / "turned.jpg",
                 {.width = 120, .height = 80, .exifOrientation = 6, .dateOriginal = "2020:02:02 12:00:00"});
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    ASSERT_EQ(grid->itemModel()->rowCount(), 2);
    const struct {
        const char* path;
        double aspect;  // width over height, upright
    } cases[] = {{"wide.jpg", 1.5}, {"turned.jpg", 80.0 / 120.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<QString> all = rows(grid);
        const int row = static_cast<int>(std::find(all.begin(), all.end(), QString::fromUtf8(c.path)) - all.begin());
        ASSERT_TRUE(waitFor([&] { return !grid->cellImage(row).isNull(); }));
        QWidget host;
        host.resize(640, 400);
        std::unique_ptr<ContextMenuPreview> preview(grid->previewingViewForIndexPath(row, &host));
        ASSERT_TRUE(preview);
        const QRect bounds(80, 50, 480, 300);
        preview->setBounds(bounds);
        // Once the full-screen picture is in, the box has its proportions.
        const auto fitted = [&] {
            const QImage shown = preview->image();
            return !shown.isNull() && preview->width() > 0 && preview->height() > 0 &&
                   std::abs(static_cast<double>(shown.width()) / shown.height() - c.aspect) < 0.02 &&
                   std::abs(static_cast<double>(preview->width()) / preview->height() - c.aspect) < 0.02;
        };
        EXPECT_TRUE(waitFor(fitted)) << "box " << preview->width() << "x" << preview->height() << ", picture "
                                     << preview->image().width() << "x" << preview->image().height();
        EXPECT_TRUE(bounds.contains(preview->geometry()));
        EXPECT_TRUE(preview->width() == bounds.width() || preview->height() == bounds.height())
            << "it fills the bounds one way";
    }
}

TEST_F(LibraryScreens, ChoosingAnItemEndsTheChoiceOfAnExample) {
    setExamplePhotoProvider([](const QString&) {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    });
    picture("p1.jpg", 1);
    picture("p2.jpg", 2);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    ASSERT_TRUE(grid->header() && grid->header()->block);
    QWidget example;
    grid->header()->block(&example, QImage(), QStringLiteral("Example"));
    EXPECT_EQ(grid->selectedHeaderView(), &example);
    QWidget* viewport = grid->collectionView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(grid, grid->cellRect(1).center()));
    EXPECT_EQ(grid->selectedIndexPath(), 1);
    EXPECT_EQ(grid->selectedHeaderView(), nullptr);
    setExamplePhotoProvider(nullptr);
}

TEST_F(LibraryScreens, ThePagerReportsItsSettledPageAndMakesRoomForItsToolbar) {
    for (int day = 1; day <= 4; ++day) picture("p" + std::to_string(day) + ".jpg", day, 60, 40);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    std::vector<int> chosen;
    grid->selectedBlock = [&](int row) { chosen.push_back(row); };
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pagerToolbar"));
    bar->setGeometry(0, grid->height() - 44, grid->width(), 44);
    grid->setToolbar(bar);
    // In the grid the bar is hidden and the grid reaches the bottom.
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(grid->collectionView()->geometry().bottom(), grid->height() - 1);

    bool done = false;
    grid->setPhotoCollectionLayout(PhotoCollectionLayout::Single, 1, false, [&](bool) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(grid->collectionView()->geometry().bottom(), grid->height() - 44 - 1) << "the pager ends above the bar";
    EXPECT_EQ(bar->geometry(), QRect(0, grid->height() - 44, grid->width(), 44)) << "the bar keeps its owner's frame";
    QCoreApplication::processEvents();
    EXPECT_TRUE(chosen.empty()) << "opening the pager chooses nothing";

    // Paging to the next picture and stopping there reports it chosen, once.
    QScrollBar* pages = grid->collectionView()->horizontalScrollBar();
    pages->setValue(pages->value() + 1);
    ASSERT_TRUE(waitFor([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_EQ(grid->selectedIndexPath(), 2);

    done = false;
    grid->setPhotoCollectionLayout(PhotoCollectionLayout::Grid, std::nullopt, false, [&](bool) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(grid->collectionView()->geometry().bottom(), grid->height() - 1);
}

TEST_F(LibraryScreens, APictureFliesBetweenItsCellAndAnImageView) {
    picture("p1.jpg", 1, 60, 40);
    picture("p2.jpg", 2, 60, 40);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    ASSERT_TRUE(waitFor([&] { return !grid->cellImage(0).isNull(); }));
    QWidget* scene = shell->window();
    ui::ImageView target(scene);
    target.setGeometry(20, 300, 200, 150);
    target.setContentMode(ui::ContentMode::AspectFit);
    target.show();

    // Cell to image view: the cell and the image view hide while the picture flies, the browser
    // from the layout change on; all show again before the completion.
    std::vector<std::string> seen;
    bool finished = false;
    grid->animatePhotoToImageView(
        0, &target,
        {.inView = scene,
         .withTransition =
             [&] {
                 seen.push_back(grid->graphicsEffect() ? "browser hidden" : "browser shown");
                 seen.push_back(grid->cellHidden(0) && target.graphicsEffect() ? "cell and target hidden" : "shown");
             },
         .start = [&](ui::ImageView* moving) {
             seen.push_back(moving && !moving->image().isNull() ? "flying" : "nothing flies");
         },
         .completion =
             [&](bool ok) {
                 finished = ok;
                 seen.push_back(grid->graphicsEffect() || target.graphicsEffect() || grid->cellHidden(0) ? "left hidden"
                                                                                                          : "all shown");
             }});
    ASSERT_TRUE(waitFor([&] { return !seen.empty() && seen.back() == "all shown"; }));
    EXPECT_TRUE(finished);
    EXPECT_EQ(seen, (std::vector<std::string>{"flying", "browser hidden", "cell and target hidden", "all shown"}));

    // Image view to cell: the source hides while it flies and shows again at the end.
    target.setImage(grid->cellImage(1));
    seen.clear();
    finished = false;
    grid->animateToPhotoFromImageView(
        1, &target,
        {.inView = scene,
         .start = [&](ui::ImageView*) { seen.push_back(target.graphicsEffect() ? "source hidden" : "source shown"); },
         .completion = [&](bool ok) { finished = ok; }});
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(seen, std::vector<std::string>{"source hidden"});
    ASSERT_TRUE(waitFor([&] { return !target.graphicsEffect() && !grid->cellHidden(1); }));

    // No cell there: nothing flies and the completion says so at once.
    bool answered = true;
    grid->animatePhotoToImageView(9, &target, {.inView = scene, .completion = [&](bool ok) { answered = ok; }});
    EXPECT_FALSE(answered);
}

TEST_F(LibraryScreens, TheCellsRingIsFramedInTheLightColourOverAFaintShadow) {
    QWidget host;
    host.resize(60, 60);
    QPalette palette = host.palette();
    const QColor grey(128, 128, 128);
    palette.setColor(QPalette::Window, grey);
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    ui::CircularProgressView* ring = PhotoCollectionView::progressDecoratorViewOfSize(QSize(20, 20), &host);
    ring->move(20, 20);
    ring->setProgress(0.25);
    host.show();
    EXPECT_EQ(ring->size(), QSize(20, 20));
    EXPECT_DOUBLE_EQ(ring->relativeThickness, 1.0);
    EXPECT_TRUE(ring->clockwise);
    EXPECT_FALSE(ring->inverted);
    const QImage picture = host.grab().toImage();
    const QColor light = ui::AppAppearance::defaultLightColor();
    // The frame's corners lie off the round pie: only the frame paints them.
    for (const QPoint at : {QPoint(20, 20), QPoint(39, 20), QPoint(20, 39), QPoint(39, 39), QPoint(21, 30)})
        EXPECT_EQ(picture.pixelColor(at), light) << at.x() << "," << at.y();
    EXPECT_NE(picture.pixelColor(23, 23), light) << "inside the frame, off the pie";
    EXPECT_GT(picture.pixelColor(22, 22).red(), picture.pixelColor(25, 25).red() + 15)
        << "the disc is round: the frame's inner corner lies outside it";
    // The shadow darkens the grey just around the frame, a little, and not far off.
    const int nearby = picture.pixelColor(18, 30).red(), far = picture.pixelColor(5, 30).red();
    EXPECT_LT(nearby, 128);
    EXPECT_GT(nearby, 128 * 0.8 - 1) << "black at 0.2 at most";
    EXPECT_EQ(far, 128);
    // It follows the ring and goes with it.
    ring->move(10, 10);
    auto* shadow = host.findChild<QWidget*>(QStringLiteral("progressShadow"));
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->geometry(), ring->geometry().adjusted(-4, -4, 4, 4));
    delete ring;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.findChild<QWidget*>(QStringLiteral("progressShadow")), nullptr);
}

TEST_F(LibraryScreens, TheSelectedCellShowsARingAndTouchesPauseWhileItsPictureIsFetched) {
    for (int day = 1; day <= 30; ++day) picture("p" + std::to_string(day) + ".jpg", day, 60, 40);
    writePicture(pictures_ / "turned.jpg", {.width = 60, .height = 40, .exifOrientation = 6, .dateOriginal = "2020:02:01 12:00:00"});
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    ASSERT_EQ(grid->itemModel()->rowCount(), 31);
    using foundation::ApplicationUtility;
    ASSERT_FALSE(ApplicationUtility::isIgnoringInteractionEvents());

    // The ring's reports: one of exactly 1 makes none, a later one below 1 does; no ring over a
    // cell scrolled out of sight, and then touches stay on.
    grid->selectItem(1, false);
    const struct {
        int row;
        double progress;
        bool ring;
    } reports[] = {{1, 1.0, false}, {1, 0.25, true}, {30, 0.25, false}};
    for (const auto& r : reports) {
        SCOPED_TRACE(r.progress);
        grid->selectItem(r.row, false);
        grid->collectionView()->verticalScrollBar()->setValue(0);  // the top rows in sight
        grid->setProgressViewShowing(true, r.progress);
        EXPECT_EQ(grid->progressView() != nullptr, r.ring);
        EXPECT_EQ(ApplicationUtility::isIgnoringInteractionEvents(), r.ring);
        if (r.ring) {
            // 20 points, 5 in from the cell's top right corner.
            const QRect cell = grid->cellRect(r.row);
            EXPECT_EQ(grid->progressView()->geometry(), QRect(cell.right() + 1 - 25, cell.top() + 5, 20, 20));
            EXPECT_DOUBLE_EQ(grid->progressView()->progress(), r.progress);
        }
        grid->setProgressViewShowing(false, 1);
        EXPECT_FALSE(grid->progressView());
        EXPECT_FALSE(ApplicationUtility::isIgnoringInteractionEvents());
    }

    // The metadata arrives later, on the main thread; the ring shows until then.
    grid->selectItem(0, false);
    std::shared_ptr<media::Metadata> metadata;
    bool answered = false;
    grid->requestMetadataForIndexPath(0, [&](std::shared_ptr<media::Metadata> m) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        metadata = std::move(m);
        answered = true;
    });
    EXPECT_TRUE(grid->progressView());
    EXPECT_TRUE(ApplicationUtility::isIgnoringInteractionEvents());
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(metadata);
    EXPECT_FALSE(grid->progressView());
    EXPECT_FALSE(ApplicationUtility::isIgnoringInteractionEvents());
    answered = false;
    grid->requestMetadataForIndexPath(99, [&](std::shared_ptr<media::Metadata> m) { answered = !m; });
    EXPECT_TRUE(answered) << "no item: none, at once";

    // The editing input: touches pause for the whole request, the ring shows over a cell in
    // sight; the model keeps the input when it arrives.
    const struct {
        int row;
        bool ring;
        bool input;
    } requests[] = {{0, true, true}, {30, false, true}, {99, false, false}};
    for (const auto& r : requests) {
        SCOPED_TRACE(r.row);
        grid->model().clearAssetEditingInput();
        if (r.row < 31) grid->selectItem(r.row, false);
        grid->collectionView()->verticalScrollBar()->setValue(0);
        std::optional<bool> got;
        grid->requestAssetEditingInputAtIndexPath(r.row, [&](bool ok, const std::string&) { got = ok; });
        if (r.row < 31) {
            EXPECT_EQ(grid->progressView() != nullptr, r.ring);
            EXPECT_TRUE(ApplicationUtility::isIgnoringInteractionEvents());
        }
        ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
        EXPECT_EQ(*got, r.input);
        EXPECT_EQ(grid->model().editingAsset(), r.input);
        EXPECT_FALSE(grid->progressView());
        EXPECT_FALSE(ApplicationUtility::isIgnoringInteractionEvents());
    }
    grid->model().clearAssetEditingInput();

    // The full-resolution picture, upright, with the touches back afterwards.
    EXPECT_EQ(grid->fullResolutionImageForIndexPath(0).size(), QSize(40, 60));
    EXPECT_FALSE(grid->progressView());
    EXPECT_FALSE(ApplicationUtility::isIgnoringInteractionEvents());
    EXPECT_TRUE(grid->fullResolutionImageForIndexPath(99).isNull());
}

// The full-resolution picture is waited for in a loop of its own, which runs whatever else is
// queued: the screens may be deleted meanwhile. The wait then ends with the picture and touches
// nothing of the deleted grid. (The load is held behind another task of the pool until the screens
// are gone.)
TEST_F(LibraryScreens, TheFullResolutionPictureOutlivesTheGridDeletedWhileItLoads) {
    picture("p.jpg", 1, 40, 60);
    auto shell = openShell();
    PhotoCollectionView* grid = shell->photoCollectionView();
    ASSERT_EQ(grid->itemModel()->rowCount(), 1);

    QThreadPool* pool = QThreadPool::globalInstance();
    ASSERT_TRUE(pool->waitForDone(60000));
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    auto gate = std::make_shared<std::atomic<bool>>(false);
    pool->start([gate] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!gate->load() && std::chrono::steady_clock::now() < limit) QThread::msleep(1);
    });
    PhotoCollectionNavigationController* screens = shell.release();
    bool deleted = false;
    QTimer::singleShot(0, [&] {
        delete screens;
        deleted = true;
        gate->store(true);
    });
    const QImage image = grid->fullResolutionImageForIndexPath(0);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(image.size(), QSize(40, 60));
    EXPECT_TRUE(pool->waitForDone(60000));
    pool->setMaxThreadCount(threads);
}

TEST_F(LibraryScreens, TheExamplesHeaderReportsTheFullPictureAndItsName) {
    std::vector<QString> asked;
    setExamplePhotoProvider([&](const QString& name) {
        asked.push_back(name);
        QImage image(name.contains(QStringLiteral("Thumbnail")) ? 20 : 200, 100, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    });
    PhotoCollectionViewHeader header(nullptr, 90);
    header.resize(375, 90);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    ASSERT_EQ(header.imageViews().size(), 19u);
    EXPECT_EQ(header.imageViews()[0]->height(), 74);
    EXPECT_EQ(header.images().front(), QStringLiteral("photoCollectionExample20.jpg"));
    EXPECT_EQ(header.thumbnails().front(), QStringLiteral("photoCollectionExampleThumbnail20.jpg"));
    QImage image;
    std::vector<QString> names;
    header.block = [&](QWidget*, const QImage& i, const QString& n) {
        image = i;
        names.push_back(n);
    };
    // Clicks and drags are made in the header's window, as the user's arrive.
    QWindow* window = header.windowHandle();
    const auto in = [&](QWidget* view, QPoint offset = {}) { return view->mapTo(&header, view->rect().center()) + offset; };
    QTest::mouseClick(window, Qt::LeftButton, {}, in(header.imageViews()[1]));
    EXPECT_EQ(names, std::vector<QString>{QStringLiteral("photoCollectionExample6")});
    EXPECT_EQ(image.width(), 200) << "the full picture, not the thumbnail shown";

    // A drag scrolls the row and opens nothing.
    QScrollBar* bar = header.scrollView()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    const QPoint from = in(header.imageViews()[3]);
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(window, from - QPoint(15 * step, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, from - QPoint(150, 0));
    EXPECT_EQ(bar->value(), 150);
    EXPECT_EQ(names.size(), 1u);
    // The wheel turned either way scrolls it too.
    auto turn = [&](QPoint angle) {
        const QPointF at = in(header.imageViews()[4]);
        QWheelEvent wheel(at, header.mapToGlobal(at), {}, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(header.childAt(at.toPoint()), &wheel);
    };
    turn({0, -120});
    EXPECT_EQ(bar->value(), 210);
    turn({120, 0});
    EXPECT_EQ(bar->value(), 150);
    // A tile scrolled into view opens.
    std::size_t shown = 0;
    while (shown < header.imageViews().size() && (in(header.imageViews()[shown]).x() < 0 || shown < 4)) ++shown;
    ASSERT_LT(shown, header.imageViews().size());
    ASSERT_TRUE(header.rect().contains(in(header.imageViews()[shown])));
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // a click of its own, not a double click
    QTest::mouseClick(window, Qt::LeftButton, {}, in(header.imageViews()[shown]));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names.back(), header.images()[static_cast<int>(shown)].chopped(4));
    setExamplePhotoProvider(nullptr);
}

TEST(LibraryScreenTexts, DurationsShowMinutesAndFromOneHourOnHours) {
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0:00"}, {4.4, "0:04"}, {4.5, "0:05"}, {65, "1:05"}, {3599.4, "59:59"}, {3599.5, "1:00:00"}, {3725, "1:02:05"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(PhotoCollectionView::durationText(seconds), QString(text)) << seconds;
}

}  // namespace
}  // namespace library::test
