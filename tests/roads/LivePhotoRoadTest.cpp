// Road 2 with a Live Photo of the library: opened from the grid, cropped, then shared and saved;
// both halves of what the user gets (the still's JPEG and the movie's frames) read back at the
// crop.
#include "tests/roads/support/EditSteps.h"
#include "tests/roads/support/ResultFiles.h"
#include "tests/roads/support/Road.h"

#include "app/MoxelEditViewController.h"
#include "app/MoxelViewController.h"
#include "app/OpenedFiles.h"
#include "app/ResultProducer.h"
#include "app/ShareScreens.h"
#include "app/screens/CropView.h"
#include "app/screens/CropViewController.h"
#include "media/FileUtility.h"
#include "media/LivePhoto.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using roads::Road;

// A w x h Live Photo pair, still and movie side by side with one name: four moving pictures of
// stripes and a disc, one identifier for both halves.
void writeLivePhoto(const fs::path& still, int w, int h) {
    QList<QImage> moving;
    for (int i = 0; i < 4; ++i) {
        QImage frame(w, h, QImage::Format_RGB32);
        frame.fill(QColor::fromHsv(i * 70, 120, 230));
        QPainter painter(&frame);
        for (int x = 0; x < w; x += 16) painter.fillRect(x, 0, 6, h, QColor(30, 30, 60));
        painter.setBrush(QColor(200, 40, 40));
        painter.drawEllipse(QPoint(w / 4 + i * 8, h / 2), h / 4, h / 4);
        moving << frame;
    }
    app::ProducerOptions options;
    options.fullSize = {double(w), double(h)};
    const app::ProducedResult pair = app::ResultProducer(app::FrameSequence::copyOf(moving, 8), options).livePhoto();
    ASSERT_TRUE(pair.ok()) << pair.error;
    fs::copy_file(pair.files.livePhotoStill, still);
    fs::copy_file(pair.files.livePhotoMovie, fs::path(still).replace_extension(".mov"));
    for (const fs::path& file : pair.files.files()) media::HMFileUtility::markUniqueFilenameForDelete(file.string());
}

// The sizes of both halves of a Live Photo result: the still's, and the movie's frames (a movie
// made from pictures has sides of whole blocks of 16, so the pair's own movie may be taller than
// its still; the result's is that movie cut as the still is).
void expectHalvesAt(const fs::path& still, const fs::path& movie, QSize stillSize, QSize movieSize) {
    const std::optional<roads::StillFacts> picture = roads::readStill(still);
    ASSERT_TRUE(picture) << still;
    EXPECT_EQ(picture->width, stillSize.width()) << "the still " << still;
    EXPECT_EQ(picture->height, stillSize.height()) << "the still " << still;
    const std::optional<roads::MovieFacts> frames = roads::readMovie(movie);
    ASSERT_TRUE(frames && frames->hasVideo) << movie;
    EXPECT_EQ(frames->width, movieSize.width()) << "the movie " << movie;
    EXPECT_EQ(frames->height, movieSize.height()) << "the movie " << movie;
}

using roads::shownSheet;

// Share on a Live Photo goes straight to the sheet with its full-size result.
app::ShareSheet* openSheet(Road& road) {
    EXPECT_TRUE(roads::shareTakesClicks(road));
    EXPECT_TRUE(road.click(roads::kShare));
    return roads::waitForSheetEntries(road, 180000);
}

void useEntry(Road& road, const QString& title) { roads::useSheetEntry(road, title); }

// A 320 x 120 Live Photo cropped to its left half: the still shared and the still saved are 160 x
// 120, as the movie halves beside them are. (No control of the app opens a Live Photo as one, nor
// the crop screen: the road hands the pair to the root screen as the library would with its Live
// Photo switch on, and opens the crop screen as the edit screen would, then works its crop view;
// the rest is clicks.)
TEST(LivePhotoRoad, ACroppedLivePhotoIsSharedAndSavedWithBothHalvesAtTheCrop) {
    Road road;
    ASSERT_TRUE(road.waitForLibrary());
    const fs::path still = road.home() / "live.jpg";
    ASSERT_NO_FATAL_FAILURE(writeLivePhoto(still, 320, 120));
    const media::LivePhotoRef live = media::livePhotoWithPhotoUrl(still, fs::path(still).replace_extension(".mov"));
    ASSERT_TRUE(live);
    app::OpenedPicture picture;
    picture.image = app::imageFromQImage(QImage(QString::fromStdString(still.string())));
    ASSERT_TRUE(picture.image);
    picture.image->setAssociatedObject(live);
    road.root().openPicture(picture);
    ASSERT_TRUE(road.waitForDrawing()) << roads::onScreen(road);
    ASSERT_TRUE(road.settle());
    ASSERT_TRUE(road.editedPicture());
    ASSERT_EQ(road.editedPicture()->pixelWidth(), 320);
    ASSERT_TRUE(media::hasAssociatedLivePhoto(*road.editedPicture()));
    const std::optional<roads::MovieFacts> source = roads::readMovie(fs::path(still).replace_extension(".mov"));
    ASSERT_TRUE(source && source->width == 320) << "the pair's movie";
    const QSize croppedMovie(source->width / 2, source->height);

    road.edit().presentCropViewController();
    screens::CropViewController* crop = road.edit().cropViewController();
    ASSERT_TRUE(crop);
    // The crop screen runs in a screen of its own over the edit screen, with its flights.
    ASSERT_TRUE(road.waitFor([&] { return crop->isVisible() && road.shows(QStringLiteral("editCropHost")); }));
    ASSERT_TRUE(road.settle());
    crop->cropView()->setRelativeImageCropRect(QRectF(0, 0, 0.5, 1));
    ASSERT_TRUE(crop->isCropped());
    crop->done();
    ASSERT_TRUE(road.waitFor([&] { return !road.shows(QStringLiteral("editCropHost")); }));
    ASSERT_TRUE(road.waitForDrawing());
    ASSERT_TRUE(road.settle());

    // Shared: the clipboard names the still and the movie.
    ASSERT_TRUE(openSheet(road));
    ASSERT_NO_FATAL_FAILURE(useEntry(road, QStringLiteral("Copy")));
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasUrls());
    fs::path sharedStill, sharedMovie;
    for (const QUrl& url : copied->urls())
        (url.toLocalFile().endsWith(QStringLiteral(".mov")) ? sharedMovie : sharedStill) = url.toLocalFile().toStdString();
    ASSERT_FALSE(sharedStill.empty());
    ASSERT_FALSE(sharedMovie.empty());
    ASSERT_NO_FATAL_FAILURE(expectHalvesAt(sharedStill, sharedMovie, QSize(160, 120), croppedMovie));

    // Saved: a new pair in the picture folder.
    const std::vector<fs::path> before = roads::filesBelow(road.pictures());
    ASSERT_TRUE(openSheet(road));
    ASSERT_NO_FATAL_FAILURE(useEntry(road, QStringLiteral("Save to Album")));
    ASSERT_TRUE(road.waitFor([&] { return roads::filesBelow(road.pictures()).size() == before.size() + 2; }, 30000));
    fs::path savedStill, savedMovie;
    for (const fs::path& file : roads::filesBelow(road.pictures())) {
        if (std::find(before.begin(), before.end(), file) != before.end()) continue;
        (file.extension() == ".mov" ? savedMovie : savedStill) = road.pictures() / file;
    }
    ASSERT_NO_FATAL_FAILURE(expectHalvesAt(savedStill, savedMovie, QSize(160, 120), croppedMovie));
    const roads::PairIdentifiers ids = roads::readPairIdentifiers(savedStill, savedMovie);
    EXPECT_FALSE(ids.still.empty());
    EXPECT_EQ(ids.still, ids.movie);
}

}  // namespace
