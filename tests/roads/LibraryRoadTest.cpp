// Road 3, the library: the album list (an album opened, and the whole library again), a photo
// made a favourite and one deleted through the grid's menu, with the mouse and with the keyboard
// alone; and a result saved while the grid is open appearing in it. Each ends on what the user
// gets: the grid's photos, the favourite's sidecar on disk, the deleted file in the desktop's
// trash as the freedesktop trash lays it out (files/NAME and info/NAME.trashinfo with its Path and
// DeletionDate).
#include "tests/roads/support/EditSteps.h"
#include "tests/roads/support/Road.h"

#include "library/Sidecar.h"
#include "library/screens/PhotoCollectionView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using roads::Road;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int gridCount(const Road& road) { return road.gridCount(); }

// The photographs the grid lists, by file name.
std::vector<std::string> gridNames(const Road& road) {
    std::vector<std::string> names = road.gridFileNames();
    std::sort(names.begin(), names.end());
    return names;
}

int gridRowOf(const Road& road, const std::string& name) {
    const std::vector<std::string> names = road.gridFileNames();
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

// The album list (its rows, one album each) while it is shown, and the title over the grid.
QListView* albumList(const Road& road) {
    return const_cast<Road&>(road).window().findChild<QListView*>(QStringLiteral("photoGroupCollection"));
}
bool albumListShown(const Road& road) { return road.shows(QStringLiteral("albums")); }
QString title(const Road& road) {
    auto* button = road.find<QPushButton>(QStringLiteral("titleButton"));
    return button ? button->text() : QString();
}

// The album list's row showing that album.
int albumRow(const Road& road, const QString& name) {
    QListView* list = albumList(road);
    if (!list || !list->model()) return -1;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->index(row, 0).data(Qt::DisplayRole).toString() == name) return row;
    return -1;
}

QPoint albumCentre(Road& road, int row) {
    QListView* list = albumList(road);
    list->scrollTo(list->model()->index(row, 0));
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    return list->viewport()->mapTo(&road.window(), cell.center());
}

// A hand ready for the photo's menu, which runs its own event loop once opened: when the menu
// shows, it records the entries and chooses `entry` (by a click on it, or by Down presses and
// Enter).
class MenuHand : public QObject {
public:
    MenuHand(QString entry, bool keyboard) : entry_(std::move(entry)), keyboard_(keyboard) {
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start(20);
    }
    bool chose = false;
    QStringList entries;

private:
    void look() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || menu->objectName() != QLatin1String("photoContextMenu")) return;
        timer_.stop();
        QAction* wanted = nullptr;
        for (QAction* action : menu->actions()) {
            entries << action->text();
            if (action->text() == entry_) wanted = action;
        }
        if (!wanted) {
            menu->close();
            return;
        }
        if (keyboard_) {
            // Down from the top until the entry is the active one, then Enter.
            for (int i = 0; i < entries.size() && menu->activeAction() != wanted; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            if (menu->activeAction() != wanted) {
                menu->close();
                return;
            }
            chose = true;
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            chose = true;
            const QPoint at = menu->actionGeometry(wanted).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        }
    }
    QString entry_;
    bool keyboard_;
    QTimer timer_;
};

// The Menu key as the desktop's platform delivers it: a context-menu event from the keyboard, to
// the widget with the focus at its cursor (for a grid, its current cell). The offscreen platform
// the tests run on does not turn the key into one.
void pressMenuKey() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QApplication::sendEvent(focus, &event);
}

// Opens the menu of the photo `name` (a right click on its tile, or the Menu key on it as the
// grid's current cell) and chooses the entry.
testing::AssertionResult chooseFromMenu(Road& road, const std::string& name, const QString& entry,
                                        bool keyboard) {
    const int row = gridRowOf(road, name);
    if (row < 0) return testing::AssertionFailure() << name << " is not in the grid";
    MenuHand hand(entry, keyboard);
    QListView* cells = road.gridList();
    if (!cells) return testing::AssertionFailure() << "no grid shown";
    if (keyboard) {
        if (!road.tabTo(cells)) return testing::AssertionFailure() << "Tab never reaches the grid";
        QTest::keyClick(cells, Qt::Key_Home);
        for (int i = 0; i < row; ++i) road.key(Qt::Key_Right);
        if (cells->currentIndex().row() != row)
            return testing::AssertionFailure() << "the arrows did not reach the tile " << row;
        pressMenuKey();
    } else {
        road.clickAt(road.tileCentre(row), Qt::RightButton);
    }
    if (!road.waitFor([&] { return hand.chose || !hand.entries.isEmpty(); }, 5000))
        return testing::AssertionFailure() << "no menu opened";
    if (!hand.chose)
        return testing::AssertionFailure() << "the menu has no " << entry.toStdString() << ": "
                                           << hand.entries.join(QStringLiteral(", ")).toStdString();
    return testing::AssertionSuccess();
}

// Opens the album list (the title, clicked or Tabbed to and pressed) and the album in it.
void openAlbum(Road& road, const QString& album, bool keyboard) {
    auto* titleButton = road.find<QPushButton>(QStringLiteral("titleButton"));
    ASSERT_TRUE(titleButton);
    if (keyboard) {
        ASSERT_TRUE(road.tabTo(titleButton)) << "Tab never reaches the title; the focus is on " << road.focusReport();
        road.key(Qt::Key_Return);
    } else {
        ASSERT_TRUE(road.click(titleButton));
    }
    ASSERT_TRUE(road.waitFor([&] { return albumListShown(road); })) << "no album list";
    ASSERT_TRUE(road.settle());
    EXPECT_EQ(title(road), QStringLiteral("Albums"));
    // (An album made while the program runs is listed once the library's scan has found it.)
    int row = -1;
    ASSERT_TRUE(road.waitFor([&] { return (row = albumRow(road, album)) >= 0; }))
        << album.toStdString() << " is not in the album list";
    if (keyboard) {
        QListView* list = albumList(road);
        ASSERT_TRUE(list);
        ASSERT_TRUE(road.tabTo(list)) << "Tab never reaches the album list";
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < 40 && list->currentIndex().row() != row; ++i)
            road.key(list->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
        // (A row of several tiles: Right and Left walk it.)
        for (int i = 0; i < 40 && list->currentIndex().row() != row; ++i)
            road.key(list->currentIndex().row() < row ? Qt::Key_Right : Qt::Key_Left);
        ASSERT_EQ(list->currentIndex().row(), row) << "the arrows never reach " << album.toStdString();
        road.key(Qt::Key_Return);
    } else {
        road.clickAt(albumCentre(road, row));
    }
    ASSERT_TRUE(road.waitFor([&] { return !albumListShown(road); })) << "the list stayed";
    ASSERT_TRUE(road.settle());
    EXPECT_EQ(title(road), album);
}

// The deleted photograph in the freedesktop trash of the road's data folder: the file under
// files/, and info/NAME.trashinfo naming where it was and when it went.
void expectInTheTrash(const Road& road, const fs::path& original, const std::string& bytes) {
    const fs::path trash = road.home() / "data" / "Trash";
    const std::string name = original.filename().string();
    EXPECT_FALSE(fs::exists(original)) << "the photo is still in the picture folder";
    EXPECT_EQ(bytesOf(trash / "files" / name), bytes) << "the trash does not hold the photo's bytes";
    std::ifstream info(trash / "info" / (name + ".trashinfo"));
    ASSERT_TRUE(info) << "no info/" << name << ".trashinfo";
    std::string line;
    std::getline(info, line);
    EXPECT_EQ(line, "[Trash Info]");
    std::optional<std::string> path, date;
    while (std::getline(info, line)) {
        if (line.rfind("Path=", 0) == 0) path = line.substr(5);
        if (line.rfind("DeletionDate=", 0) == 0) date = line.substr(13);
    }
    ASSERT_TRUE(path) << "no Path key";
    ASSERT_TRUE(date) << "no DeletionDate key";
    const QString decoded = QUrl::fromPercentEncoding(QByteArray::fromStdString(*path));
    EXPECT_EQ(decoded.toStdString(), original.string()) << "Path is not the photo's place";
    // YYYY-MM-DDThh:mm:ss in local time, without a zone.
    EXPECT_EQ(date->size(), 19u) << *date;
    const QDateTime when =
        QDateTime::fromString(QString::fromStdString(*date), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    ASSERT_TRUE(when.isValid()) << *date;
    EXPECT_LE(std::abs(when.secsTo(QDateTime::currentDateTime())), 600) << *date;
}

// The album list, a favourite, a deletion and the favourite taken back, by the mouse or by the
// keyboard alone.
void travelTheLibrary(bool keyboard) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    // An album made while the program runs: a folder with a photograph in it.
    const fs::path album = road.pictures() / "Trips";
    fs::create_directories(album);
    const fs::path made = road.makePhoto(QStringLiteral("trip.jpg"));
    fs::rename(made, album / "trip.jpg");
    ASSERT_TRUE(road.waitFor([&] { return gridCount(road) == 3; }))
        << "the new album's photo never reached the grid";

    // The album, then the whole library again.
    ASSERT_NO_FATAL_FAILURE(openAlbum(road, QStringLiteral("Trips"), keyboard));
    EXPECT_EQ(gridNames(road), std::vector<std::string>{"trip.jpg"});
    ASSERT_NO_FATAL_FAILURE(openAlbum(road, QStringLiteral("All Photos"), keyboard));
    EXPECT_EQ(gridNames(road), (std::vector<std::string>{"photo-1.jpg", "photo-2.jpg", "trip.jpg"}));

    // "Favorite": the sidecar says so, the menu offers "Unfavorite", the Favorites album lists it.
    const fs::path favourite = road.photos()[0];
    ASSERT_TRUE(chooseFromMenu(road, favourite.filename().string(), QStringLiteral("Favorite"), keyboard));
    ASSERT_TRUE(road.waitFor([&] {
        const auto sidecar = library::readSidecar(favourite);
        return sidecar && sidecar->favorite;
    })) << "no favourite in "
        << library::sidecarPath(favourite);
    ASSERT_TRUE(road.settle());
    ASSERT_NO_FATAL_FAILURE(openAlbum(road, QStringLiteral("Favorites"), keyboard));
    EXPECT_EQ(gridNames(road), std::vector<std::string>{favourite.filename().string()});
    ASSERT_NO_FATAL_FAILURE(openAlbum(road, QStringLiteral("All Photos"), keyboard));

    // "Delete": the photograph goes to the trash and from the grid.
    const fs::path doomed = road.photos()[1];
    const std::string bytes = bytesOf(doomed);
    ASSERT_TRUE(chooseFromMenu(road, doomed.filename().string(), QStringLiteral("Delete"), keyboard));
    ASSERT_TRUE(road.waitFor([&] { return gridRowOf(road, doomed.filename().string()) < 0; }))
        << "the deleted photo stays in the grid";
    ASSERT_TRUE(road.settle());
    EXPECT_EQ(gridNames(road), (std::vector<std::string>{favourite.filename().string(), "trip.jpg"}));
    expectInTheTrash(road, doomed, bytes);

    // "Unfavorite": the favourite taken back, in the sidecar and in the grid's model.
    ASSERT_TRUE(chooseFromMenu(road, favourite.filename().string(), QStringLiteral("Unfavorite"), keyboard));
    EXPECT_TRUE(road.waitFor([&] {
        const auto sidecar = library::readSidecar(favourite);
        return sidecar && !sidecar->favorite;
    })) << "still a favourite in "
        << library::sidecarPath(favourite);
    ASSERT_TRUE(road.settle());
    const int row = gridRowOf(road, favourite.filename().string());
    ASSERT_GE(row, 0);
    // (Whether a tile is a favourite only the grid's collection knows: the tile shows no mark.)
    EXPECT_FALSE(road.grid()->model().favoritedAtIndex(row));
    EXPECT_TRUE(road.libraryOnTop());
}

TEST(LibraryRoad, AlbumsFavouriteAndDeleteWithTheMouse) {
    travelTheLibrary(false);
}

TEST(LibraryRoad, AlbumsFavouriteAndDeleteWithTheKeyboardAlone) {
    travelTheLibrary(true);
}

// A result saved from the edit screen while the grid lies open under it: Back shows it in the
// grid, its tile on screen, without a new start.
TEST(LibraryRoad, AResultSavedWhileTheGridIsOpenAppearsInIt) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    road.clickAt(road.tileCentre(0));
    ASSERT_TRUE(road.waitForDrawing()) << "top: " << road.topScreenName().toStdString();
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(roads::shareTakesClicks(road));
    ASSERT_TRUE(road.click(roads::kShare));
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(road.click(QStringLiteral("Save")));
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(road.click(QStringLiteral("Save GIF")));
    std::vector<fs::path> gifs;
    ASSERT_TRUE(
        road.waitFor([&] { return !(gifs = roads::filesIn(road.pictures(), ".gif")).empty(); }, 60000))
        << "no GIF in the picture folder";
    ASSERT_TRUE(road.settle(30000));

    ASSERT_TRUE(road.click(roads::kBack));
    ASSERT_TRUE(road.waitFor([&] { return road.libraryOnTop(); }))
        << "top: " << road.topScreenName().toStdString();
    ASSERT_TRUE(road.settle());
    int row = -1;
    ASSERT_TRUE(road.waitFor([&] { return (row = gridRowOf(road, gifs[0].filename().string())) >= 0; }))
        << "the saved GIF is not in the grid";
    EXPECT_EQ(gridCount(road), static_cast<int>(road.photos().size()) + 1);
    EXPECT_TRUE(road.tileShown(row)) << "its tile is not on screen";
}

// The shown alerts (each a dialog of its own, over the window).
std::vector<QMessageBox*> shownAlerts() {
    std::vector<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) out.push_back(box);
    return out;
}

// A PNG cut short in the picture folder at the start: the grid lists the photographs, and one
// alert names the picture and why it cannot be read; a later scan (a photograph added) lists the
// new one without saying the same file again.
TEST(LibraryRoad, APictureTheScanCannotReadIsSaidOnce) {
    roads::RoadOptions options;
    options.settings = [](app::MoxelAppSettings&) {
        // The home is made by now: the damaged file goes into its picture folder before the start.
        const fs::path cut = fs::path(std::getenv("HOME")) / "Pictures" / "cut short.png";
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QString::fromStdString(cut.string()), "PNG"));
        fs::resize_file(cut, fs::file_size(cut) / 2);
    };
    Road road(options);
    ASSERT_TRUE(road.waitForLibrary());
    std::vector<QMessageBox*> alerts;
    ASSERT_TRUE(road.waitFor([&] { return !(alerts = shownAlerts()).empty(); })) << "nothing said the file";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0]->text().indexOf(QStringLiteral("cut short.png")), -1) << alerts[0]->text().toStdString();
    EXPECT_EQ(gridNames(road), (std::vector<std::string>{"photo-1.jpg", "photo-2.jpg"}));
    QAbstractButton* dismiss = alerts[0]->buttons().value(0);
    ASSERT_TRUE(dismiss);
    dismiss->click();
    ASSERT_TRUE(road.waitFor([&] { return shownAlerts().empty(); }));

    const fs::path added = road.makePhoto(QStringLiteral("added.jpg"));
    fs::rename(added, road.pictures() / "added.jpg");
    ASSERT_TRUE(road.waitFor([&] { return gridRowOf(road, "added.jpg") >= 0; })) << "the added photo is not listed";
    ASSERT_TRUE(road.settle());
    EXPECT_TRUE(shownAlerts().empty()) << "the same file was said again";
}

}  // namespace
