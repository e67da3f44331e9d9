// Road 1, opening: a photograph named on the command line, an example of the library's header, one
// a second start of the program hands over, and on the edit screen an animation and a look picked from their strips.
#include "tests/roads/support/EditSteps.h"
#include "tests/roads/support/Road.h"

#include "app/EditPickers.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/screens/StyleCollectionView.h"
#include "library/screens/PhotoCollectionView.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "ui/ButtonView.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using roads::Road;

TEST(OpenRoad, APhotoNamedOnTheCommandLineOpensInTheEditScreenAfterTheLaunchScreen) {
    roads::RoadOptions options;
    options.arguments = {"Pictures/photo-1.jpg"};  // taken from the home folder, the start's folder
    Road road(options);
    ASSERT_TRUE(road.waitForDrawing()) << road.topScreenName().toStdString();
    EXPECT_EQ(road.topScreen(), &road.edit());
    EXPECT_TRUE(road.root().splashDidFinish());
    ASSERT_TRUE(road.settle());
    // Back goes to the library, which holds the photograph.
    ASSERT_TRUE(road.click(road.edit().backButton()));
    EXPECT_TRUE(road.waitForLibrary());
}

TEST(OpenRoad, AnExampleClickedInTheLibrarysHeaderOpensInTheEditScreen) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    library::PhotoCollectionViewHeader* header = road.grid()->header();
    ASSERT_TRUE(header && !header->imageViews().empty());
    ASSERT_TRUE(road.click(header->imageViews().front()));
    // The example is a full photograph: its drawing is the render view's to prove; the road ends
    // with the picture loaded on the edit screen.
    ASSERT_TRUE(road.waitFor([&] { return road.root().isEditScreenOnTop() && !road.edit().images().isLoadingImage(); }, 30000))
        << road.topScreenName().toStdString();
    EXPECT_EQ(road.topScreen(), &road.edit());
}

TEST(OpenRoad, ASecondStartHandsItsPhotoToTheRunningProgram) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    ASSERT_TRUE(road.settle());
    const fs::path outside = road.makePhoto(QStringLiteral("outside.png"));
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(road.home().string()));
    second.start(QStringLiteral(QUILLORA_PROGRAM), {QString::fromStdString(outside.string())});
    ASSERT_TRUE(road.waitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(road.waitForDrawing()) << road.topScreenName().toStdString();
    EXPECT_EQ(road.topScreen(), &road.edit());
}

TEST(OpenRoad, AnAnimationPickedFromItsStripIsDrawn) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    // The animation strip shows first; the third animation.
    ASSERT_NO_FATAL_FAILURE(roads::pickAnimation(road, 2));
    EXPECT_TRUE(road.waitFor([&] { return road.edit().shareButton()->isEnabled(); }, 60000));
}

TEST(OpenRoad, ALookPickedFromItsStripIsDrawn) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    // The style button opens the looks' strip; the third look.
    app::EditPicker* looks = road.edit().styleViewController();
    ASSERT_TRUE(road.click(road.edit().styleButtonView()));
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(looks->isVisible());
    auto* strip = dynamic_cast<screens::StyleCollectionView*>(looks->collectionView());
    ASSERT_TRUE(strip);
    QWidget* tile = nullptr;
    ASSERT_TRUE(road.waitFor([&] { return (tile = strip->cellForItem(2)) && tile->isVisible(); }));
    ASSERT_TRUE(road.click(tile));
    ASSERT_TRUE(road.waitFor([&] { return looks->selectedIndex() == 2; }));
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(road.waitForDrawing());
    // Share takes clicks again once the new drawing is there.
    EXPECT_TRUE(road.waitFor([&] { return road.edit().shareButton()->isEnabled(); }, 60000));
}

}  // namespace
