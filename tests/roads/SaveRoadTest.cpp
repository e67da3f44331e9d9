// Road 2, saving: a photograph opened from the grid, Share, the save icon, a format, and the file
// it makes in the picture folder read back; the grid shows it once the user goes back.
#include "tests/roads/support/EditSteps.h"
#include "tests/roads/support/ResultFiles.h"
#include "tests/roads/support/Road.h"

#include "library/screens/PhotoCollectionView.h"
#include "library/screens/ThumbnailLoader.h"
#include "ui/ActivityView.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using roads::Road;

// Back to the library with the edit screen's Back: the grid holds the saved result too.
void expectGridShowsResult(Road& road, int results = 1) {
    // A failed ASSERT in here only leaves this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
    ASSERT_TRUE(road.click(roads::kBack));
    ASSERT_TRUE(road.settle());
    // The grid is compared with the road's own photographs plus `results`: with 3 photographs and
    // the default of 1, it has to reach 4 tiles.
    const int photos = static_cast<int>(road.photos().size());
    EXPECT_TRUE(road.waitFor([&] { return road.gridList() && road.gridCount() == photos + results; }))
        << "the grid holds " << road.gridCount() << " pictures";
    // Every tile shows its picture, none the placeholder of a file that cannot be read (which only
    // the grid's thumbnails know).
    library::PhotoCollectionView* grid = road.grid();
    // cellFailed is asked only once the loader's queue is empty. A tile still waiting for its
    // thumbnail has had no chance to fail and would pass unchecked.
    ASSERT_TRUE(road.waitFor([&] { return grid->loader().queuedCount() == 0; }, 30000));
    ASSERT_TRUE(road.settle());
    for (int row = 0; row < road.gridCount(); ++row) EXPECT_FALSE(grid->cellFailed(row)) << "tile " << row;
}

TEST(SaveRoad, SaveGifLiesUnderThePointerAfterTheBounceAndAClickThereMakesTheGif) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road));
    QPushButton* gif = roads::chooseDestination(road, QStringLiteral("Save"));
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->text(), QStringLiteral("Save GIF"));
    // One point serves both the hit test and the click, so the click lands exactly where the
    // button was found on top. Clicking by widget or by text would not show that the pointer's
    // place is right.
    const QPoint centre = road.centreOf(gif);
    QWidget* under = road.under(centre);
    ASSERT_EQ(under, gif) << "under the pointer: " << (under ? under->metaObject()->className() : "nothing") << " "
                          << (under ? under->objectName().toStdString() : "");
    road.clickAt(centre);
    const std::vector<fs::path> gifs = roads::waitForFiles(road, ".gif");
    ASSERT_EQ(gifs.size(), 1u);
    const std::optional<roads::GifFacts> made = roads::readGif(gifs.front());
    ASSERT_TRUE(made) << gifs.front();
    EXPECT_EQ(made->frames, 4) << "the line boil's four drawings";
    EXPECT_EQ(made->repeatedFrames, 0) << "each frame the boil's next drawing, none the one before again";
    EXPECT_EQ(made->loopCount, 0) << "looping endlessly";
    EXPECT_GT(made->width, 0);
    ASSERT_NO_FATAL_FAILURE(expectGridShowsResult(road));
}

TEST(SaveRoad, SaveVideoMakesAFiveSecondMovieOfThePicturesSides) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road));
    ASSERT_TRUE(roads::chooseDestination(road, QStringLiteral("Save")));
    ASSERT_TRUE(road.click(QStringLiteral("Save Video")));
    // Exactly one movie is expected, so the road's own photographs need no filtering out here,
    // unlike in the tests that look for a .jpg.
    const std::vector<fs::path> movies = roads::waitForFiles(road, ".mov");
    ASSERT_EQ(movies.size(), 1u) << roads::filesBelow(road.pictures()).size();
    const std::optional<roads::MovieFacts> movie = roads::readMovie(movies.front());
    ASSERT_TRUE(movie) << movies.front();
    EXPECT_TRUE(movie->hasVideo);
    EXPECT_NEAR(movie->seconds, 5.0, 0.3);
    // The photograph's sides (4:3), as the encoder rounds them. (The grid lists no movies.)
    EXPECT_GT(movie->width, movie->height);
    // Width times 3 over height is 4 for a 4:3 picture: 640 x 480 gives 1920 / 480 = 4. The
    // tolerance leaves room for rounded sides: 640 x 472 gives about 4.07 and passes, 640 x 464
    // gives about 4.14 and fails.
    EXPECT_NEAR(movie->width * 3.0 / movie->height, 4, 0.1) << movie->width << " x " << movie->height;
}

TEST(SaveRoad, SaveLivePhotoMakesAPairWithOneIdentifierInTheFolderAndTheAppAlbum) {
    roads::RoadOptions options;
    // The album setting goes in through the road's options, before the app is driven at all; the
    // check on the still's parent folder at the end depends on it.
    options.settings = [](app::MoxelAppSettings& settings) { settings.useCustomAlbum = true; };
    Road road(options);
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road));
    ASSERT_TRUE(roads::chooseDestination(road, QStringLiteral("Save")));
    ASSERT_TRUE(road.click(QStringLiteral("Save Live Photo")));
    // A Live Photo is two files, a still and a movie, so the wait is for two more than the
    // photographs: with 3 of them, for 5 files. Both names being there does not say both are
    // complete, hence the settling before they are read.
    ASSERT_TRUE(road.waitFor([&] { return roads::filesBelow(road.pictures()).size() >= road.photos().size() + 2; }, 60000));
    ASSERT_TRUE(road.settle(30000));
    std::vector<fs::path> made;
    // rfind from position 0 can match only at the very start, so this is a prefix test:
    // "photo-1.jpg" gives 0 and is left out, "my-photo-1.jpg" gives npos and is kept.
    for (const fs::path& file : roads::filesBelow(road.pictures()))
        if (file.filename().string().rfind("photo-", 0) != 0) made.push_back(file);
    // The messages further down use front() and back() of this list, which need it not to be
    // empty.
    ASSERT_GE(made.size(), 2u);
    fs::path still, movie;
    for (const fs::path& file : made) {
        // Joining works for either kind of path: a relative one is put under the picture folder,
        // while an absolute right-hand side replaces the left.
        if (file.extension() == ".jpg" || file.extension() == ".JPG") still = road.pictures() / file;
        if (file.extension() == ".mov" || file.extension() == ".MOV") movie = road.pictures() / file;
    }
    ASSERT_FALSE(still.empty()) << made.front();
    ASSERT_FALSE(movie.empty()) << made.back();
    const roads::PairIdentifiers ids = roads::readPairIdentifiers(still, movie);
    // Checked before the comparison, because two missing identifiers would be equal too and the
    // pair would seem to match.
    EXPECT_FALSE(ids.still.empty());
    EXPECT_EQ(ids.still, ids.movie);
    EXPECT_NE(still.parent_path(), road.pictures()) << "in the app's album";
    // The pair adds one tile, not two, since the grid lists no movies; the default of one result
    // holds.
    ASSERT_NO_FATAL_FAILURE(expectGridShowsResult(road));
}

TEST(SaveRoad, WithTheAnimationOffSaveMakesTheStillAtThePicturesSize) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    ASSERT_NO_FATAL_FAILURE(roads::pickAnimation(road, 0));
    ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road));
    // With the animation off, choosing Save already starts the save, so no format is clicked
    // before the wait for the file.
    EXPECT_EQ(roads::chooseDestination(road, QStringLiteral("Save")), nullptr) << "a still has no formats";
    // The count includes the photographs, which have the same extension as the result: with 3 of
    // them the wait is for 4. The loop then picks out the one without the "photo-" prefix.
    const std::vector<fs::path> stills = roads::waitForFiles(road, ".jpg", road.photos().size() + 1);
    fs::path still;
    for (const fs::path& file : stills)
        if (file.filename().string().rfind("photo-", 0) != 0) still = file;
    ASSERT_FALSE(still.empty());
    const std::optional<roads::StillFacts> facts = roads::readStill(still);
    ASSERT_TRUE(facts);
    EXPECT_GT(facts->width, 0);
    // The same 4:3 measure as for the movie, but held five times tighter: 1600 x 1195 gives about
    // 4.017 and passes, 1600 x 1190 gives about 4.034 and fails.
    EXPECT_NEAR(facts->width * 3.0 / facts->height, 4, 0.02) << facts->width << " x " << facts->height;
    EXPECT_NE(facts->software.find("Quillora"), std::string::npos) << facts->software;
    ASSERT_NO_FATAL_FAILURE(expectGridShowsResult(road));
}

}  // namespace

namespace {

// The pictures in the folder and its albums besides the road's own photographs.
std::size_t madeFiles(const Road& road) { return roads::filesBelow(road.pictures()).size() - road.photos().size(); }

bool focusInside(const Road& road, const QWidget* scope) {
    // No focus, or a scope that was not found, counts as outside; the scope itself holding the
    // focus counts as inside.
    const QWidget* focus = road.focus();
    return focus && scope && (focus == scope || scope->isAncestorOf(focus));
}

// Tab (or Shift+Tab) `presses` times from where the focus is: every stop lies inside `scope`;
// answers the stops met.
QList<QWidget*> tabRound(Road& road, const QWidget* scope, int presses, bool backwards) {
    QList<QWidget*> stops;
    for (int i = 0; i < presses; ++i) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set.
        road.key(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // with a result cannot do.
        EXPECT_TRUE(focusInside(road, scope)) << "press " << i << " took the focus to "
                                              << (road.focus() ? road.focus()->objectName().toStdString() : "nothing");
        // Each widget is listed once, in the order first met, so the size of the list is the
        // number of different stops, however many rounds were made. A stop outside the scope is
        // listed too and raises the count.
        if (road.focus() && !stops.contains(road.focus())) stops << road.focus();
    }
    return stops;
}

TEST(SaveRoad, ByKeysAloneTheChoosersKeepTheKeyboardAndSaveGifMakesTheGif) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGridByKeys(road));
    ASSERT_TRUE(roads::shareTakesClicks(road));
    ASSERT_TRUE(road.tabTo(roads::shareButton(road)));
    road.key(Qt::Key_Return);
    ASSERT_TRUE(road.waitFor([&] { return road.shows(roads::kSharePopover); }));
    ASSERT_TRUE(road.settle());
    QWidget* shade = road.find(roads::kSharePopover);
    // Round the six destinations both ways, never onto the edit screen under the shade.
    const QList<QWidget*> forward = tabRound(road, shade, 14, false);
    // Fourteen presses go twice round six stops and two further. The count matters beside the
    // check in tabRound: a focus stuck on one button would stay inside the shade, but give 1 here.
    EXPECT_EQ(forward.size(), 6);
    const QList<QWidget*> backward = tabRound(road, shade, 14, true);
    EXPECT_EQ(backward.size(), 6);
    auto* save = road.find<QPushButton>(QStringLiteral("Save"));
    ASSERT_TRUE(save && road.find(roads::kDestinationChooser)->isAncestorOf(save));
    ASSERT_TRUE(road.tabTo(save));
    road.key(Qt::Key_Return);
    ASSERT_TRUE(road.waitFor([&] { return road.shows(roads::kFormatChooser); }));
    ASSERT_TRUE(road.settle());
    // The three formats are the Tab stops now.
    QWidget* formats = road.find(roads::kFormatChooser);
    // Seven presses are two rounds of three and one more, enough to see the focus wrap around.
    const QList<QWidget*> formatStops = tabRound(road, formats, 7, false);
    EXPECT_EQ(formatStops.size(), 3);
    for (QWidget* stop : formatStops) EXPECT_TRUE(formats->isAncestorOf(stop));
    EXPECT_EQ(tabRound(road, formats, 7, true).size(), 3);
    ASSERT_TRUE(road.tabTo(formats->findChild<QPushButton*>(QStringLiteral("gifButton"))));
    road.key(Qt::Key_Return);
    const std::vector<fs::path> gifs = roads::waitForFiles(road, ".gif");
    ASSERT_EQ(gifs.size(), 1u);
    const std::optional<roads::GifFacts> made = roads::readGif(gifs.front());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->frames, 4);
    EXPECT_EQ(made->repeatedFrames, 0);
    EXPECT_TRUE(road.editOnTop()) << "the edit screen stays";
}

TEST(SaveRoad, EscClosesTheChoosersWhereverTheFocusIsAndLeavesTheEditScreenAndNoFile) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    // The destination chooser, Esc from the shade.
    ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road));
    road.key(Qt::Key_Escape);
    // Looked at straight after the key, with no wait: the popover must stop showing at once. The
    // settling that follows lets the screen come to rest before Share is opened again.
    EXPECT_FALSE(road.shows(roads::kSharePopover));
    ASSERT_TRUE(road.settle());
    EXPECT_TRUE(road.editOnTop());
    // The format chooser, Esc from a format button.
    ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road));
    ASSERT_TRUE(roads::chooseDestination(road, QStringLiteral("Save")));
    // Tab brings the focus onto a format first, so that Esc is pressed from inside the format
    // chooser and not from the shade.
    road.key(Qt::Key_Tab);
    ASSERT_TRUE(focusInside(road, road.find(roads::kFormatChooser)));
    road.key(Qt::Key_Escape);
    EXPECT_FALSE(road.shows(roads::kSharePopover));
    ASSERT_TRUE(road.settle());
    EXPECT_TRUE(road.editOnTop());
    // The focus put on a control under the shade comes back to the choosers, and Esc still only
    // closes them.
    ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road));
    QWidget* back = road.find(roads::kBack);
    ASSERT_TRUE(back);
    // Focus set from code bypasses the Tab order, which tabRound cannot cover. The check follows
    // without a wait, so the focus has to come back within this call.
    back->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(focusInside(road, road.find(roads::kSharePopover)));
    road.key(Qt::Key_Escape);
    EXPECT_FALSE(road.shows(roads::kSharePopover));
    ASSERT_TRUE(road.settle());
    EXPECT_TRUE(road.editOnTop());
    // A click beside the choosers closes them too.
    ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road));
    // A point 20 from the left and 20 above the bottom: (20, 780) in a window 800 high.
    road.clickAt(QPoint(20, road.window().height() - 20));
    EXPECT_FALSE(road.shows(roads::kSharePopover));
    ASSERT_TRUE(road.settle());
    EXPECT_TRUE(road.editOnTop());
    // One count at the end covers all four ways of closing. The difference is unsigned, so a lost
    // photograph would wrap to a huge number and fail as well.
    EXPECT_EQ(madeFiles(road), 0u);
}

TEST(SaveRoad, CancelAndEscWhileTheMovieIsMadeLeaveNoFile) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    // Both ways run on the same road, so the second pass also shows that a save can be started
    // again after a cancelled one.
    for (const bool byKey : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road));
        ASSERT_TRUE(roads::chooseDestination(road, QStringLiteral("Save")));
        ASSERT_TRUE(road.click(QStringLiteral("Save Video")));
        // Cancelling has to wait for the progress to show; before that there is no Cancel to
        // click, and Esc would go elsewhere.
        ASSERT_TRUE(road.waitFor([&] { return road.shows(roads::kShareProgress); })) << "no progress shown";
        if (byKey) road.key(Qt::Key_Escape);
        else ASSERT_TRUE(road.click(QStringLiteral("Cancel")));
        ASSERT_TRUE(road.waitFor([&] { return !road.shows(roads::kShareProgress); }, 30000)) << (byKey ? "Esc" : "Cancel");
        // The progress going away does not mean the work has ended. Files are counted only after
        // the making has stopped too, or one written late would be missed.
        ASSERT_TRUE(road.waitFor([&] { return !roads::resultBeingMade(road); }, 30000));
        ASSERT_TRUE(road.settle(30000));
        EXPECT_EQ(madeFiles(road), 0u) << (byKey ? "Esc" : "Cancel");
        EXPECT_TRUE(road.editOnTop());
    }
}

}  // namespace

namespace {

// The indicator with the check mark shown over the edit screen, or null.
ui::MoxelActivityView* shownCheckmark(Road& road) {
    // The indicator has no meta-object of its own: its class is told by its type.
    for (QWidget* widget : road.window().findChildren<QWidget*>())
        if (auto* view = dynamic_cast<ui::MoxelActivityView*>(widget); view && view->isVisible() && view->showsCheckmark())
            return view;
    return nullptr;
}

// What the check mark showed, watched from before the save began: the still is saved, and its
// check mark come and gone, within the click that chose Save.
struct CheckmarkWatch {
    explicit CheckmarkWatch(Road& road) : road(road) {
        poll.setInterval(10);
        // The timer is a member, so the connection ends with the watch and the captured `this`
        // cannot outlive it. Polls come only while the event loop runs, as it must during the
        // road's waits.
        QObject::connect(&poll, &QTimer::timeout, [this] { look(); });
        poll.start();
    }
    void look() {
        ui::MoxelActivityView* mark = shownCheckmark(road);
        if (!mark) return;
        // The files are counted at the first sighting only, so this must stay ahead of setting
        // `seen`; a later count could include a file that came after the mark.
        if (!seen) filesAtMark = roads::filesBelow(road.pictures()).size();
        seen = true;
        QWidget* under = road.underCentreOf(mark);
        // Once true it stays true: one poll that finds the mark, or a child of it, on top is
        // enough. Until then `over` keeps the class of the last widget found covering it, for the
        // failure message.
        uncovered = uncovered || under == mark || mark->isAncestorOf(under);
        if (!uncovered && under) over = under->metaObject()->className();
        QWidget* picture = road.find(roads::kPicture);
        // The two widgets need not share a parent, so the mark's centre goes through global
        // coordinates: (350, 250) on the screen is (250, 150) in a picture whose corner is at
        // (100, 100), and inside it if it measures 400 x 300.
        overPicture = overPicture || (picture && picture->rect().contains(picture->mapFromGlobal(mark->mapToGlobal(mark->rect().center()))));
    }
    // Held by reference, so the road has to outlive the watch.
    Road& road;
    QTimer poll;
    bool seen = false, uncovered = false, overPicture = false;
    std::size_t filesAtMark = 0;
    std::string over;
};

// Each save ends on the check mark over the picture, with nothing over it; it goes again by itself.
TEST(SaveRoad, EverySaveEndsOnTheCheckMarkOverThePicture) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    // The null entry stands for the still and comes last, because switching the animation off
    // would leave the later passes without a format chooser. The cast gives all entries one type,
    // which the braced list needs.
    for (const char* format : {"Save GIF", "Save Video", "Save Live Photo", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(format ? format : "the still, with the animation Off");
        // Results of earlier passes stay in the folder, so each pass takes its own starting count.
        const std::size_t before = roads::filesBelow(road.pictures()).size();
        if (!format) {
            ASSERT_NO_FATAL_FAILURE(roads::pickAnimation(road, 0));
        }
        ASSERT_NO_FATAL_FAILURE(roads::openShareChooser(road));
        // A new watch for each pass starts with its flags cleared, and its timer stops when the
        // pass ends.
        CheckmarkWatch watch(road);
        QPushButton* first = roads::chooseDestination(road, QStringLiteral("Save"));
        if (format) {
            ASSERT_TRUE(first);
            ASSERT_TRUE(road.click(QString::fromLatin1(format)));
        }
        ASSERT_TRUE(road.waitFor([&] { return watch.seen; }, 60000))
            << "no check mark after the save; files made: " << roads::filesBelow(road.pictures()).size() - before;
        // Both counts include the photographs and earlier results: starting from 5 files, a GIF
        // already written gives 6 at the mark. A Live Photo may give more, hence "greater" and not
        // an exact number.
        EXPECT_GT(watch.filesAtMark, before) << "the check mark came before the file";
        EXPECT_TRUE(watch.uncovered) << "over the check mark: " << watch.over;
        EXPECT_TRUE(watch.overPicture) << "the check mark lies over the picture";
        // The mark must be gone before the next pass, or the new watch would take the old one for
        // its own and count the files too early.
        ASSERT_TRUE(road.waitFor([&] { return shownCheckmark(road) == nullptr; }, 30000)) << "the check mark stays";
        ASSERT_TRUE(road.settle(30000));
    }
}

}  // namespace
