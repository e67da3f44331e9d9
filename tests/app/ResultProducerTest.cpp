// Producing results from the boiling frames: the GIF (frame count, delays, save size), the
// movies' durations, the Live Photo's shared identifier, the still's size rule, and the copies
// that keep later changes of the frames on screen out of a result.
#include "app/ResultProducer.h"
#include "media/AnimatedGif.h"
#include "media/Bitmap.h"
#include "media/LivePhoto.h"
#include "media/VideoAsset.h"
#include "media/VideoUtility.h"
#include "tests/app/support/AppTestSupport.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using app::FrameSequence;
using app::ProducerOptions;
using app::ResultProducer;
using app::ShareType;

QList<QImage> frames(int count, int width = 64, int height = 48) {
    QList<QImage> list;
    for (int i = 0; i < count; ++i) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv((i * 70) % 360, 200, 220));
        list << image;
    }
    return list;
}

ProducerOptions options(double fullWidth = 64, double fullHeight = 48, double saveSize = 1280) {
    ProducerOptions o;
    o.fullSize = {fullWidth, fullHeight};
    o.saveSize = saveSize;
    return o;
}

// The first pixel as B, G, R, A.
std::array<int, 4> firstPixel(const media::Image& image) {
    const std::vector<std::uint8_t> pixels = media::convertedPixels(*image.bitmap());
    return {pixels[0], pixels[1], pixels[2], pixels[3]};
}

TEST(ResultProducer, GifHoldsEveryFrameWithTheDelayOfTheRate) {
    struct Case {
        int frames;
        double rate;
        double saveSize;
        int delay;  // hundredths
        int width, height;
    };
    const Case cases[] = {
        {4, 10, 1280, 10, 64, 48},  // the save size of the preview: the frames' own size
        {3, 4, 1280, 25, 64, 48},
        {5, 20, 32, 5, 32, 24},     // another save size: every frame resized to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.rate << " per second, size " << c.saveSize);
        const ResultProducer producer(FrameSequence::copyOf(frames(c.frames), c.rate), options(64, 48, c.saveSize));
        const app::ProducedResult result = producer.produce(ShareType::Gif);
        ASSERT_TRUE(result.ok()) << result.error;
        ASSERT_TRUE(result.image->hasAssociatedGifData());
        const auto bytes = result.image->associatedGifData();
        const auto decoded = media::decodeGif(bytes->data(), bytes->size(), 4096);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->frames.size(), static_cast<std::size_t>(c.frames));
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        EXPECT_EQ(decoded->loopCount, 0);
        for (int delay : decoded->delays) EXPECT_EQ(delay, c.delay);
        ASSERT_TRUE(result.metadata);
        EXPECT_TRUE(result.metadata->hasSoftwareMetadata("Quillora"));
    }
}

TEST(ResultProducer, MoviesLastFiveAndTwoSecondsAndTheLivePhotoPairsItsFiles) {
    const ResultProducer producer(FrameSequence::copyOf(frames(4), 8), options());

    const app::ProducedResult movie = producer.produce(ShareType::Movie);
    ASSERT_TRUE(movie.ok()) << movie.error;
    const media::VideoAssetRef asset = media::associatedVideoAsset(*movie.image);
    ASSERT_TRUE(asset);
    EXPECT_NEAR(asset->facts().duration, 5.0, 0.15);

    const app::ProducedResult live = producer.produce(ShareType::LivePhoto);
    ASSERT_TRUE(live.ok()) << live.error;
    const media::LivePhotoRef pair = media::associatedLivePhoto(*live.image);
    ASSERT_TRUE(pair);
    ASSERT_FALSE(pair->identifier().empty());
    ASSERT_TRUE(pair->livePhotoResourcePhotoURL() && pair->livePhotoResourceVideoURL());
    EXPECT_EQ(media::stillContentIdentifier(*pair->livePhotoResourcePhotoURL()), pair->identifier());
    EXPECT_EQ(media::movieContentIdentifier(*pair->livePhotoResourceVideoURL()), pair->identifier());
    const media::VideoAssetRef liveMovie = media::VideoAsset::open(*pair->livePhotoResourceVideoURL());
    ASSERT_TRUE(liveMovie);
    EXPECT_NEAR(liveMovie->facts().duration, 2.0, 0.15);
}

TEST(ResultProducer, StillIsTheFirstFrameUpscaledOnlyWhenSmallerOnBothSides) {
    struct Case {
        const char* name;
        int frameWidth, frameHeight;
        double fullWidth, fullHeight;
        std::optional<media::Size> cropped;
        int width, height;
    };
    const Case cases[] = {
        {"smaller on both sides", 64, 48, 128, 96, std::nullopt, 128, 96},
        {"the same size", 64, 48, 64, 48, std::nullopt, 64, 48},
        {"wider only", 64, 48, 128, 40, std::nullopt, 64, 48},
        {"taller only", 64, 48, 60, 96, std::nullopt, 64, 48},
        {"larger than the picture", 64, 48, 32, 24, std::nullopt, 64, 48},
        {"cropped: the cropped size counts", 64, 48, 400, 300, media::Size{96, 72}, 96, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProducerOptions o = options(c.fullWidth, c.fullHeight);
        o.croppedSize = c.cropped;
        const ResultProducer producer(FrameSequence::copyOf(frames(2, c.frameWidth, c.frameHeight), 8), o);
        const app::ProducedResult still = producer.produce(ShareType::Still);
        ASSERT_TRUE(still.ok()) << still.error;
        EXPECT_EQ(still.image->pixelWidth(), c.width);
        EXPECT_EQ(still.image->pixelHeight(), c.height);
        EXPECT_EQ(still.image->associatedObject(), nullptr);
    }
}

TEST(ResultProducer, TheStillAnimationGivesStillsOnly) {
    const ResultProducer oneFrame(FrameSequence::copyOf(frames(1), 0), options());
    EXPECT_FALSE(oneFrame.produce(ShareType::Gif).ok());
    EXPECT_FALSE(oneFrame.produce(ShareType::Movie).ok());
    EXPECT_FALSE(oneFrame.produce(ShareType::LivePhoto).ok());
    EXPECT_TRUE(oneFrame.produce(ShareType::Still).ok());
    const ResultProducer none(FrameSequence{}, options());
    EXPECT_FALSE(none.produce(ShareType::Still).ok());
    // A type outside the four never calls back.
    bool called = false;
    oneFrame.processedImageForShareType(7, [&](const app::ProducedResult&) { called = true; });
    oneFrame.processedImageForShareType(-1, [&](const app::ProducedResult&) { called = true; });
    EXPECT_FALSE(called);
    oneFrame.processedImageForShareType(3, [&](const app::ProducedResult& r) { called = r.ok(); });
    EXPECT_TRUE(called);
}

TEST(ResultProducer, FramesChangedOnScreenAfterTheHandOverDoNotReachTheResult) {
    // The render view draws into the bitmaps it shows; the producer holds copies.
    auto bitmap = media::Bitmap::create(16, 16);
    std::fill(bitmap->data.begin(), bitmap->data.end(), std::uint8_t{0xFF});  // white
    const media::ImageRef shown = media::Image::create(bitmap);
    const ResultProducer producer(FrameSequence::copyOf({shown, shown}, 8), options(16, 16));
    const ResultProducer fromBitmaps(FrameSequence::copyOf(std::vector<media::BitmapRef>{bitmap, bitmap}, 8),
                                     options(16, 16));
    std::fill(bitmap->data.begin(), bitmap->data.end(), std::uint8_t{0});  // the next frame drawn
    for (const ResultProducer* p : {&producer, &fromBitmaps}) {
        const app::ProducedResult still = p->produce(ShareType::Still);
        ASSERT_TRUE(still.ok());
        EXPECT_EQ(firstPixel(*still.image), (std::array<int, 4>{255, 255, 255, 255}));
    }
    // The movie rides on a picture of its own, not on a held frame.
    const app::ProducedResult movie = producer.produce(ShareType::Movie);
    ASSERT_TRUE(movie.ok());
    EXPECT_NE(movie.image.get(), shown.get());
    EXPECT_EQ(shown->associatedObject(), nullptr);
}

}  // namespace
