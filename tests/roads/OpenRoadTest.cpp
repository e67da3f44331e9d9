// Road 1, opening: a photograph named on the command line, an example of the library's header, one
// a second start of the program hands over, and on the edit screen an animation and a look picked
// from their strips, a swipe over the wave (by mouse and by keys), swipes over the picture and a zoom.
#include "tests/roads/support/EditSteps.h"
#include "tests/roads/support/Road.h"

#include "app/EditPickers.h"
#include "app/EditWaveBinding.h"
#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/screens/StyleCollectionView.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "library/screens/PhotoCollectionView.h"
#include "library/screens/PhotoCollectionViewHeader.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentTarget.h"
#include "render_view/GraphicsView.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "ui/ButtonView.h"
#include "ui/ContentView.h"
#include "ui/PageDisplayView.h"

#include <QProcess>
#include <QPushButton>

#include <cmath>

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

// The wave screen opened with its button, the amplitude picked on its row, and the wave swiped:
// the amplitude follows the wave, and the lines boil on at the new amplitude.
void swipeTheWave(Road& road, bool byKeys) {
    app::MoxelEditViewController& edit = road.edit();
    screens::WaveViewController* waveScreen = edit.waveViewController();
    if (byKeys) {
        ASSERT_TRUE(road.tabTo(edit.waveButtonView())) << "Tab never reaches the wave button";
        road.key(Qt::Key_Return);
    } else {
        ASSERT_TRUE(road.click(edit.waveButtonView()));
    }
    ASSERT_TRUE(road.waitFor([&] { return edit.shownViewController() == waveScreen; }));
    ASSERT_TRUE(road.settle());
    // The row the user reads as "Amplitude", found by its title.
    QPushButton* amplitude = nullptr;
    for (QPushButton* row : waveScreen->waveSelectView()->buttonViews())
        if (row->text() == QStringLiteral("Amplitude")) amplitude = row;
    ASSERT_TRUE(amplitude) << "no row titled Amplitude";
    if (byKeys) {
        ASSERT_TRUE(road.tabTo(amplitude));
        road.key(Qt::Key_Return);
    } else {
        ASSERT_TRUE(road.click(amplitude));
    }
    ASSERT_TRUE(road.waitFor([&] { return waveScreen->waveType() == screens::WaveType::Amplitude; }));
    auto adjustment = edit.waveBinding().adjustmentForWaveType(screens::WaveType::Amplitude);
    ASSERT_TRUE(adjustment);
    screens::WaveView* wave = waveScreen->waveView();
    ASSERT_TRUE(road.waitFor([&] { return std::abs(wave->value() - adjustment->value()) < 1e-6; }));
    const double before = adjustment->value();
    // What the lines boil with, read from the drawing's own settings.
    parameters::AdjustmentTarget& drawing = edit.renderView();
    const float amplitudeBefore = drawing.getAdjustment("Update Squiggle Amplitude");
    const float frequencyBefore = drawing.getAdjustment("Update Squiggle Frequency");
    if (byKeys) {
        ASSERT_TRUE(road.tabTo(wave)) << "Tab never reaches the wave";
        for (int i = 0; i < 3; ++i) road.key(before < 0.5 ? Qt::Key_Right : Qt::Key_Left);
    } else {
        // Over the drawn wave, above the row of its settings (which lies over the wave's lower half).
        const QRect row(waveScreen->waveSelectView()->mapTo(&road.window(), QPoint(0, 0)),
                        waveScreen->waveSelectView()->size());
        const QRect drawn(wave->mapTo(&road.window(), QPoint(0, 0)), wave->size());
        const QPoint middle(drawn.center().x(), (drawn.top() + row.top()) / 2);
        ASSERT_EQ(road.under(middle), wave) << "the wave is not what lies under the swipe's start";
        const int by = wave->width() / 4;
        road.drag(middle, middle + QPoint(before < 0.5 ? by : -by, 0));
    }
    // The adjustment follows the wave through the screen's throttle, step by step: the road waits
    // until it has caught up with where the swipe left the wave.
    ASSERT_TRUE(road.waitFor(
        [&] { return std::abs(adjustment->value() - before) > 0.01 && std::abs(adjustment->value() - wave->value()) < 1e-6; },
        60000))
        << "the amplitude is at " << adjustment->value() << " (from " << before << "); the wave is at " << wave->value();
    EXPECT_TRUE(before < 0.5 ? adjustment->value() > before : adjustment->value() < before);
    // The row titled Amplitude moved the boil's amplitude, and left its frequency alone.
    EXPECT_TRUE(road.waitFor([&] {
        const float now = drawing.getAdjustment("Update Squiggle Amplitude");
        return before < 0.5 ? now > amplitudeBefore : now < amplitudeBefore;
    }))
        << "the drawing's amplitude stays at " << amplitudeBefore;
    EXPECT_EQ(drawing.getAdjustment("Update Squiggle Frequency"), frequencyBefore) << "the frequency moved";
    // The new boil plays, and Share takes clicks again.
    ASSERT_TRUE(road.settle());
    EXPECT_TRUE(road.waitForDrawing());
    EXPECT_TRUE(road.waitFor([&] { return edit.shareButton()->isEnabled(); }, 60000));
}

TEST(OpenRoad, ASwipeOverTheWaveSetsTheAmplitudeWithTheMouse) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    ASSERT_NO_FATAL_FAILURE(swipeTheWave(road, false));
}

TEST(OpenRoad, ASwipeOverTheWaveSetsTheAmplitudeWithTheKeyboardAlone) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGridByKeys(road));
    ASSERT_NO_FATAL_FAILURE(swipeTheWave(road, true));
}

// Swipes over the picture: down puts the shown strip away, up brings it back, left and right page
// the banner on and back; then the picture zoomed with Ctrl and the wheel, and a double click back
// to the whole picture.
TEST(OpenRoad, SwipesOverThePictureAndAZoom) {
    Road road;
    ASSERT_NO_FATAL_FAILURE(roads::openFromGrid(road));
    app::MoxelEditViewController& edit = road.edit();
    QWidget* picture = edit.graphicsView();
    const QPoint centre = road.centreOf(picture);
    QWidget* strip = edit.shownViewController();
    ASSERT_TRUE(strip) << "the edit screen opens with a strip shown";

    road.drag(centre, centre + QPoint(0, 80));
    ASSERT_TRUE(road.settle());
    EXPECT_EQ(edit.shownViewController(), nullptr) << "a swipe down puts the strip away";
    road.drag(centre, centre + QPoint(0, -80));
    ASSERT_TRUE(road.settle());
    EXPECT_EQ(edit.shownViewController(), strip) << "a swipe up brings it back";
    ui::PageDisplayView* banner = edit.pageDisplayView();
    const int page = banner->currentPage();
    road.drag(centre, centre + QPoint(-100, 0));
    ASSERT_TRUE(road.settle());
    road.drag(centre, centre + QPoint(100, 0));
    ASSERT_TRUE(road.settle());
    EXPECT_EQ(banner->currentPage(), page) << "a swipe left and one right page the banner on and back";

    ui::ZoomScrollView* zoom = edit.graphicsView()->scrollView();
    ASSERT_TRUE(zoom);
    const double whole = zoom->zoomScale();
    road.wheelAt(centre, 45, Qt::ControlModifier);
    ASSERT_TRUE(road.waitFor([&] { return zoom->zoomScale() > whole * 1.2; }))
        << "Ctrl and the wheel leave the zoom at " << zoom->zoomScale();
    road.doubleClickAt(centre);
    EXPECT_TRUE(road.waitFor([&] { return std::abs(zoom->zoomScale() - whole) < 1e-6 && !zoom->isAnimatingZoom(); }))
        << "a double click on a zoomed picture shows it whole again; the zoom is " << zoom->zoomScale();

    EXPECT_EQ(road.topScreen(), &edit);
}

}  // namespace
