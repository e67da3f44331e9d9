#include "tests/roads/support/EditSteps.h"

#include "app/EditPickers.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/screens/StyleCollectionView.h"
#include "app/screens/StyleCollectionViewCell.h"
#include "app/ShareScreens.h"
#include "library/screens/PhotoCollectionView.h"
#include "ui/ButtonView.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

namespace roads {

namespace {
std::string onScreen(Road& road) {
    return "top screen: " + road.topScreenName().toStdString() + "\nshown:\n" + road.shownTexts().toStdString();
}
}  // namespace

void openFromGrid(Road& road, int row) {
    ASSERT_TRUE(road.waitForLibrary()) << onScreen(road);
    ASSERT_TRUE(road.settle());
    road.clickAt(road.tileCentre(row));
    ASSERT_TRUE(road.waitForDrawing()) << onScreen(road);
    ASSERT_TRUE(road.settle());
}

void openFromGridByKeys(Road& road, int row) {
    ASSERT_TRUE(road.waitForLibrary()) << onScreen(road);
    ASSERT_TRUE(road.settle());
    QListView* list = road.grid()->collectionView();
    ASSERT_TRUE(road.tabTo(list)) << "the grid is no Tab stop";
    const int current = list->currentIndex().isValid() ? list->currentIndex().row() : 0;
    for (int i = current; i < row; ++i) road.key(Qt::Key_Right);
    for (int i = current; i > row; --i) road.key(Qt::Key_Left);
    road.key(Qt::Key_Return);
    ASSERT_TRUE(road.waitForDrawing()) << onScreen(road);
    ASSERT_TRUE(road.settle());
}

void openShareChooser(Road& road) {
    QPushButton* share = road.edit().shareButton();
    ASSERT_TRUE(road.waitFor([&] { return share->isEnabled(); }, 60000)) << "Share stays greyed";
    ASSERT_TRUE(road.click(share));
    ASSERT_TRUE(road.waitFor([&] { return road.edit().shareFlow().presentedShareViewController() != nullptr; }))
        << onScreen(road);
    ASSERT_TRUE(road.settle());
}

QPushButton* chooseDestination(Road& road, const QString& destination) {
    app::ButtonShareViewController* chooser = road.edit().shareFlow().shareDestinationsViewController();
    EXPECT_TRUE(chooser);
    if (!chooser) return nullptr;
    QPushButton* button = chooser->button(destination == QStringLiteral("Save") ? app::ShareDestination::Save : app::ShareDestination::Share);
    EXPECT_EQ(button->accessibleName(), destination);
    EXPECT_EQ(road.underCentreOf(button), button) << "the destination icon takes its click";
    road.click(button);
    EXPECT_TRUE(road.settle());
    app::ShareViewController* formats = road.edit().shareFlow().shareFormatsViewController();
    return formats ? formats->findChild<QPushButton*>(QStringLiteral("gifButton")) : nullptr;
}

void pickAnimation(Road& road, int item) {
    app::EditPicker* picker = road.edit().animationStyleViewController();
    ASSERT_TRUE(picker);
    // The edit screen opens with the animation picker; else its button shows it.
    if (!picker->isVisible()) {
        ASSERT_TRUE(road.click(road.edit().animationStyleButtonView()));
        ASSERT_TRUE(road.settle());
    }
    ASSERT_TRUE(picker->isVisible()) << onScreen(road);
    auto* strip = dynamic_cast<screens::StyleCollectionView*>(picker->collectionView());
    ASSERT_TRUE(strip);
    QWidget* cell = nullptr;
    ASSERT_TRUE(road.waitFor([&] { return (cell = strip->cellForItem(item)) && cell->isVisible(); }))
        << "no tile " << item << " on screen";
    road.click(cell);
    ASSERT_TRUE(road.waitFor([&] { return picker->selectedIndex() == item; })) << "the tile was not picked";
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(road.waitForDrawing()) << onScreen(road);
    ASSERT_TRUE(road.settle());
}

std::vector<std::filesystem::path> waitForFiles(Road& road, const std::string& suffix, std::size_t count,
                                                std::filesystem::path folder) {
    if (folder.empty()) folder = road.pictures();
    std::vector<std::filesystem::path> files;
    EXPECT_TRUE(road.waitFor([&] { return (files = filesIn(folder, suffix)).size() >= count; }, 60000))
        << "no " << suffix << " in " << folder << "; " << onScreen(road);
    EXPECT_TRUE(road.settle(30000));
    return files;
}

}  // namespace roads
