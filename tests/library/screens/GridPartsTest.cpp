// The grid's parts on their own, without the grid: the ring over the selected cell pauses the
// touches exactly while it shows, the flights show every view again when a view they fly to goes
// on the way, the cell painting lays the video strip along the picture as it is shown, and the
// asset requests never let a changed file's old picture stand for it.
#include "foundation/AppConstants.h"
#include "library/AssetSaver.h"
#include "library/screens/PhotoAssetRequests.h"
#include "library/screens/PhotoCellFlights.h"
#include "library/screens/PhotoCellPainter.h"
#include "library/screens/PhotoSelectionRing.h"
#include "tests/library/screens/support/ScreensSupport.h"
#include "tests/library/support/LibraryFixture.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace library::test {
namespace {

const bool kStrictQtWarnings = quillora_test::failOnQtWarnings();

using foundation::ApplicationUtility;

TEST(PhotoSelectionRing, ItPausesTouchesOnceWhileItShowsAndGivesThemBackWhenItsOwnerGoes) {
    QWidget host;
    host.resize(100, 100);
    std::optional<QRect> reference = QRect(10, 10, 60, 40);
    auto ring = std::make_unique<PhotoSelectionRing>(host, [&] { return reference; });
    ASSERT_FALSE(ApplicationUtility::isIgnoringInteractionEvents());

    // Reports while it shows move it on; one hide gives the touches back.
    ring->setProgressViewShowing(true, 0.2);
    ASSERT_TRUE(ring->progressView());
    EXPECT_EQ(ring->progressView()->geometry(), QRect(45, 15, 20, 20)) << "5 points in from the top right corner";
    ring->setProgressViewShowing(true, 0.6);
    EXPECT_DOUBLE_EQ(ring->progressView()->progress(), 0.6);
    ring->setProgressViewShowing(false, 1);
    EXPECT_FALSE(ring->progressView());
    EXPECT_FALSE(ApplicationUtility::isIgnoringInteractionEvents()) << "paused once, given back once";

    // A hide without a ring gives back nothing another holds; a cell out of sight makes none.
    ApplicationUtility::beginIgnoringInteractionEvents();
    ring->setProgressViewShowing(false, 1);
    reference.reset();
    ring->setProgressViewShowing(true, 0.2);
    EXPECT_FALSE(ring->progressView());
    ring->setProgressViewShowing(false, 1);
    EXPECT_TRUE(ApplicationUtility::isIgnoringInteractionEvents());
    ApplicationUtility::endIgnoringInteractionEvents();
    ASSERT_FALSE(ApplicationUtility::isIgnoringInteractionEvents());

    // The owner goes while the ring shows: the touches come back and the ring leaves the host.
    reference = QRect(0, 0, 40, 40);
    ring->setProgressViewShowing(true, 0.5);
    ASSERT_TRUE(ApplicationUtility::isIgnoringInteractionEvents());
    ring.reset();
    EXPECT_FALSE(ApplicationUtility::isIgnoringInteractionEvents());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host.findChildren<QWidget*>().isEmpty()) << "the ring and its shadow leave the host";
}

TEST(PhotoCellFlights, AFlightToAViewThatGoesOnTheWayLandsAndShowsTheGridAndTheCellAgain) {
    QWidget scene;
    scene.resize(300, 300);
    QWidget grid(&scene);
    grid.setGeometry(0, 0, 300, 200);
    QWidget list(&grid);
    list.setGeometry(grid.rect());
    scene.show();
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    PhotoCellFlights flights(grid, list,
                             {.rect = [](int row) { return row == 0 ? QRect(10, 10, 50, 50) : QRect(); },
                              .image = [&](int) { return picture; },
                              .mode = [] { return ui::ContentMode::AspectFill; }});
    auto* target = new ui::ImageView(&scene);
    target->setGeometry(100, 220, 80, 60);
    target->show();

    std::optional<bool> finished;
    bool hiddenOnTheWay = false;
    flights.animatePhotoToImageView(0, target,
                                    {.inView = &scene,
                                     .withTransition =
                                         [&] {
                                             hiddenOnTheWay = flights.cellHidden(0) && grid.graphicsEffect();
                                             delete target;
                                         },
                                     .completion = [&](bool ok) { finished = ok; }});
    ASSERT_TRUE(waitFor([&] { return finished.has_value(); }));
    EXPECT_TRUE(hiddenOnTheWay) << "the cell is empty and the grid transparent while the picture flies";
    EXPECT_FALSE(flights.cellHidden(0));
    EXPECT_EQ(grid.graphicsEffect(), nullptr) << "the grid shows again";

    // No cell: nothing flies and the completion says so at once.
    finished.reset();
    auto* other = new ui::ImageView(&scene);
    flights.animatePhotoToImageView(3, other, {.inView = &scene, .completion = [&](bool ok) { finished = ok; }});
    ASSERT_TRUE(finished.has_value()) << "at once";
    EXPECT_FALSE(*finished);
    EXPECT_FALSE(flights.cellHidden(3));
}

// The video strip darkens the bottom 20 points of the picture as it is shown: in the pager the
// fitted picture, whose bars stay untouched; in the grid the cell the picture fills.
TEST(PhotoCellPainter, TheVideoStripLiesAlongThePictureAsItIsShown) {
    const QColor backdrop(100, 100, 100);
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(QColor(200, 200, 200));
    const struct {
        PhotoCollectionLayout layout;
        QSize cell;
        QPoint inStrip, outside;  // just above the picture's bottom edge; off the strip
        int outsideValue;
    } cases[] = {
        // A 100 x 200 page shows the picture 100 x 50 at y 75..124.
        {PhotoCollectionLayout::Single, {100, 200}, {10, 122}, {10, 190}, 100},
        {PhotoCollectionLayout::Single, {100, 200}, {10, 122}, {10, 60}, 100},
        // A 100 x 100 square filled by the picture.
        {PhotoCollectionLayout::Grid, {100, 100}, {10, 97}, {10, 50}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outside.y());
        QImage canvas(c.cell, QImage::Format_RGB32);
        canvas.fill(backdrop);
        {
            QPainter painter(&canvas);
            PhotoCellPainter::paint(painter, QRectF(QPointF(0, 0), QSizeF(c.cell)),
                                    {.image = wide, .layout = c.layout, .videoDuration = QStringLiteral("0:05")});
        }
        EXPECT_LT(canvas.pixelColor(c.inStrip).red(), 130) << "the strip's shade near the picture's bottom";
        EXPECT_EQ(canvas.pixelColor(c.outside).red(), c.outsideValue);
    }
}

// A cell's picture is keyed by the file's version: once the file has changed, the picture of the
// old bytes is not shown for it, and the new one is read.
class PhotoAssetRequestsOnDisk : public LibraryTest {};

TEST_F(PhotoAssetRequestsOnDisk, AFileChangedOnDiskIsReadAgainAndItsOldPictureNeverStandsForIt) {
    const std::filesystem::path file = pictures_ / "p.jpg";
    writePicture(file, {.width = 60, .height = 30});
    auto library = openLibrary();
    ASSERT_TRUE(library);
    AssetSaver saver(*library, [] { return SaveSettings{}; });
    PhotoCollectionModel model(*library, saver);
    model.setSavedPhotosGroup();
    QWidget host;
    PhotoSelectionRing ring(host, [] { return std::optional<QRect>(); });
    PhotoAssetRequests requests(*library, model, ring);
    requests.setGridLayoutItemSize(QSize(64, 64));
    requests.requestCell(0, true);
    ASSERT_TRUE(waitFor([&] { return !requests.cellImage(0).isNull(); }));
    EXPECT_GT(requests.cellImage(0).width(), requests.cellImage(0).height());

    writePicture(file, {.width = 30, .height = 60});
    shiftModificationTime(file, 5);
    ASSERT_TRUE(library->scan());
    ASSERT_EQ(model.assets().count(), 1u);
    EXPECT_TRUE(requests.cellImage(0).isNull()) << "the old bytes' picture stands for the new";
    requests.requestCell(0, true);
    ASSERT_TRUE(waitFor([&] { return !requests.cellImage(0).isNull(); }));
    EXPECT_LT(requests.cellImage(0).width(), requests.cellImage(0).height());
}

}  // namespace
}  // namespace library::test
