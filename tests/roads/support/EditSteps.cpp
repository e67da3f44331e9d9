/*
 * Drives the edit screen and its share flow with a Road's clicks and keys, and waits after a press
 * for something visible or counted to change. An open step comes first, because the later ones
 * look for widgets of the edit screen. Sharing then runs through openShareChooser and
 * chooseDestination, and where a sheet shows, waitForSheetEntries comes before useSheetEntry. The
 * void steps stop at their first failed ASSERT. Those that return a value record the failure and
 * still return what they have, so the caller must check it.
 */
#include "tests/roads/support/EditSteps.h"

#include "app/EditPickers.h"
#include "app/EditShareFlow.h"
#include "app/MoxelEditViewController.h"
#include "app/ShareScreens.h"
#include "app/screens/StyleCollectionView.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

namespace roads {

std::string onScreen(Road& road) {
    return "top screen: " + road.topScreenName().toStdString() + "\nshown:\n" + road.shownTexts().toStdString();
}

void openFromGrid(Road& road, int row) {
    ASSERT_TRUE(road.waitForLibrary()) << onScreen(road);
    // The tile's centre is measured once, so a grid still moving would carry the tile away from
    // the click.
    ASSERT_TRUE(road.settle());
    road.clickAt(road.tileCentre(row));
    ASSERT_TRUE(road.waitForDrawing()) << onScreen(road);
    ASSERT_TRUE(road.settle());
}

void openFromGridByKeys(Road& road, int row) {
    ASSERT_TRUE(road.waitForLibrary()) << onScreen(road);
    ASSERT_TRUE(road.settle());
    QListView* list = road.gridList();
    ASSERT_TRUE(list) << onScreen(road);
    ASSERT_TRUE(road.tabTo(list)) << "the grid is no Tab stop";
    // A list with no current tile counts as standing on 0. From tile 1 to row 3 goes Right twice,
    // from 3 to 1 goes Left twice, and on the row itself only Return is sent.
    const int current = list->currentIndex().isValid() ? list->currentIndex().row() : 0;
    for (int i = current; i < row; ++i) road.key(Qt::Key_Right);
    for (int i = current; i > row; --i) road.key(Qt::Key_Left);
    road.key(Qt::Key_Return);
    ASSERT_TRUE(road.waitForDrawing()) << onScreen(road);
    ASSERT_TRUE(road.settle());
}

QPushButton* shareButton(Road& road) {
    QPushButton* share = nullptr;
    // Looked up anew on each poll; a time-out leaves the pointer null.
    EXPECT_TRUE(road.waitFor([&] { return (share = road.find<QPushButton>(kShare)) != nullptr; })) << onScreen(road);
    return share;
}

bool shareTakesClicks(Road& road) {
    QPushButton* share = shareButton(road);
    return share && road.waitFor([&] { return share->isEnabled(); }, 60000);
}

void openShareChooser(Road& road) {
    ASSERT_TRUE(shareTakesClicks(road)) << "Share stays greyed";
    ASSERT_TRUE(road.click(kShare));
    ASSERT_TRUE(road.waitFor([&] { return road.shows(kDestinationChooser); })) << onScreen(road);
    ASSERT_TRUE(road.settle());
}

QPushButton* chooseDestination(Road& road, const QString& destination) {
    QWidget* chooser = road.find(kDestinationChooser);
    EXPECT_TRUE(chooser) << onScreen(road);
    if (!chooser) return nullptr;
    auto* button = road.find<QPushButton>(destination);
    EXPECT_TRUE(button && chooser->isAncestorOf(button)) << "the chooser has no " << destination.toStdString();
    if (!button) return nullptr;
    // The click goes to whatever lies at the button's centre, not to the button itself, so a cover
    // over it has to show up here.
    EXPECT_EQ(road.underCentreOf(button), button) << "the destination icon takes its click";
    road.click(button);
    EXPECT_TRUE(road.settle());
    // find() passes over hidden widgets, so a format chooser that stayed closed gives null without
    // failing the test.
    QWidget* formats = road.find(kFormatChooser);
    return formats ? formats->findChild<QPushButton*>(QStringLiteral("gifButton")) : nullptr;
}

void pickAnimation(Road& road, int item) {
    const QString pickerName = QStringLiteral("editAnimationPicker");
    // The edit screen opens with the animation picker; else its button shows it.
    if (!road.shows(pickerName)) {
        ASSERT_TRUE(road.click(QStringLiteral("editAnimationButton"))) << onScreen(road);
        ASSERT_TRUE(road.settle());
    }
    auto* picker = road.find<app::EditPicker>(pickerName);
    ASSERT_TRUE(picker) << onScreen(road);
    auto* strip = dynamic_cast<screens::StyleCollectionView*>(picker->collectionView());
    ASSERT_TRUE(strip);
    QWidget* cell = nullptr;
    ASSERT_TRUE(road.waitFor([&] { return (cell = strip->cellForItem(item)) && cell->isVisible(); }))
        << "no tile " << item << " on screen";
    road.click(cell);
    // Checked before the drawing, so a click that missed is reported as a missed tile and not as a
    // picture that never came.
    ASSERT_TRUE(road.waitFor([&] { return picker->selectedIndex() == item; })) << "the tile was not picked";
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(road.waitForDrawing()) << onScreen(road);
    ASSERT_TRUE(road.settle());
}

int endedShares(Road& road) { return road.edit().shareFlow().endedShares(); }
int completedShares(Road& road) { return road.edit().shareFlow().completedShares(); }
bool resultBeingMade(Road& road) {
    const app::ShareRoads* roads = road.edit().shareFlow().shareRoads();
    // With no share roads there is nothing being made, which counts as false.
    return roads && roads->producing();
}

app::ShareSheet* shownSheet(Road& road) { return road.find<app::ShareSheet>(kShareSheet); }

app::ShareSheet* waitForSheetEntries(Road& road, int limitMs) {
    // The sheet is looked up again on every poll, so one that closes or is replaced meanwhile is
    // never asked through an old pointer.
    EXPECT_TRUE(road.waitFor([&] { return shownSheet(road) && shownSheet(road)->ready(); }, limitMs))
        << "the sheet's result never came: " << onScreen(road);
    EXPECT_TRUE(road.settle());
    EXPECT_TRUE(road.waitFor([&] { return shownSheet(road) && !shownSheet(road)->entriesSettling(); }));
    return shownSheet(road);
}

void useSheetEntry(Road& road, const QString& title) {
    // Read before the click: with 2 shares ended so far, only a count of 3 or more shows that this
    // one ended.
    const int ended = endedShares(road);
    ASSERT_TRUE(road.click(title)) << title.toStdString();
    ASSERT_TRUE(road.waitFor([&] { return endedShares(road) > ended; }, 60000)) << title.toStdString();
    ASSERT_TRUE(road.settle(30000));
}

std::vector<std::filesystem::path> waitForFiles(Road& road, const std::string& suffix, std::size_t count,
                                                std::filesystem::path folder) {
    if (folder.empty()) folder = road.pictures();
    std::vector<std::filesystem::path> files;
    // The folder is listed afresh on each poll. After a time-out the list holds what was last
    // found, which may be fewer than `count`.
    EXPECT_TRUE(road.waitFor([&] { return (files = filesIn(folder, suffix)).size() >= count; }, 60000))
        << "no " << suffix << " in " << folder << "; " << onScreen(road);
    EXPECT_TRUE(road.settle(30000));
    return files;
}

}  // namespace roads
