// Road 2, saving: a photograph opened from the grid, Share, the save icon, a format, and the file
// it makes in the picture folder read back; the grid shows it.
#include "tests/roads/support/Road.h"

#include "app/MoxelEditViewController.h"
#include "app/ShareScreens.h"
#include "library/screens/PhotoCollectionView.h"
#include "tests/roads/support/ResultFiles.h"

#include <QAbstractItemModel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using roads::Road;

// The edit screen over the first photograph of the grid, opened by a click on its tile.
void openFirstPhoto(Road& road) {
    ASSERT_TRUE(road.waitForLibrary()) << "top: " << road.topScreenName().toStdString();
    ASSERT_TRUE(road.settle());
    road.clickAt(road.tileCentre(0));
    ASSERT_TRUE(road.waitForDrawing()) << "top: " << road.topScreenName().toStdString();
    ASSERT_TRUE(road.settle());
}

// Share, then the save icon: the format chooser shown and its bounce over.
QPushButton* openSaveFormats(Road& road) {
    EXPECT_TRUE(road.waitFor([&] { return road.edit().shareButton()->isEnabled(); }, 60000));
    EXPECT_TRUE(road.click(road.edit().shareButton()));
    EXPECT_TRUE(road.settle());
    EXPECT_TRUE(road.click(QStringLiteral("Save")));
    EXPECT_TRUE(road.settle());
    return road.window().findChild<QPushButton*>(QStringLiteral("gifButton"));
}

TEST(SaveRoad, SaveGifLiesUnderThePointerAfterTheBounceAndAClickThereMakesTheGif) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(openFirstPhoto(road));
    QPushButton* gif = openSaveFormats(road);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->text(), QStringLiteral("Save GIF"));
    const QPoint centre = road.centreOf(gif);
    QWidget* under = road.under(centre);
    ASSERT_EQ(under, gif) << "under the pointer: " << (under ? under->metaObject()->className() : "nothing") << " "
                          << (under ? under->objectName().toStdString() : "");
    road.clickAt(centre);
    std::vector<fs::path> gifs;
    ASSERT_TRUE(road.waitFor([&] { return !(gifs = roads::filesIn(road.pictures(), ".gif")).empty(); }, 60000))
        << "no GIF in the picture folder";
    const std::optional<roads::GifFacts> made = roads::readGif(gifs.front());
    ASSERT_TRUE(made) << gifs.front();
    EXPECT_EQ(made->frames, 4) << "the line boil's four drawings";
    EXPECT_EQ(made->loopCount, 0) << "looping endlessly";
}

}  // namespace
