// Producing results from the boiling frames: the GIF (frame count, delays, save size), the
// movies' durations and the movie's stamps, the Live Photo's shared identifier, the still's size
// rule, the copies that keep later changes of the frames on screen out of a result, and a result
// stopped half-way that leaves nothing behind.
#include "app/ResultProducer.h"
#include "media/AnimatedGif.h"
#include "media/Bitmap.h"
#include "media/FileUtility.h"
#include "media/LivePhoto.h"
#include "media/VideoAsset.h"
#include "media/VideoUtility.h"
#include "tests/app/support/AppTestSupport.h"
#include "tests/support/FileSizeLimit.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <set>

namespace {

using app::FrameSequence;
using app::ProducerOptions;
using app::ResultProducer;
using app::ShareType;

// Each picture is one plain colour and the hue moves on by 70 degrees, taken round at 360:
// pictures 0 to 5 have hues 0, 70, 140, 210, 280 and 350, picture 6 has 60. Neighbours therefore
// always differ, and no hue comes back before picture 36.
QList<QImage> frames(int count, int width = 64, int height = 48) {
    QList<QImage> list;
    for (int i = 0; i < count; ++i) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv((i * 70) % 360, 200, 220));
        list << image;
    }
    return list;
}

// The defaults agree with those of frames(): a full size of 64 by 48 gives a still no reason to
// grow, and the save size of 1280 leaves a GIF at the size of its frames. A test passes only what
// it wants to differ.
ProducerOptions options(double fullWidth = 64, double fullHeight = 48, double saveSize = 1280) {
    ProducerOptions o;
    o.fullSize = {fullWidth, fullHeight};
    o.saveSize = saveSize;
    return o;
}

// The first pixel as B, G, R, A.
std::array<int, 4> firstPixel(const media::Image& image) {
    // The four bytes are read without a look at the length, so the image must have a bitmap of at
    // least one pixel.
    const std::vector<std::uint8_t> pixels = media::convertedPixels(*image.bitmap());
    return {pixels[0], pixels[1], pixels[2], pixels[3]};
}

// A GIF stores its delays in hundredths of a second, so the delay expected is 100 divided by the
// rate: 10 per second gives 10, 4 gives 25, 20 gives 5. The rates are chosen to divide evenly,
// which keeps rounding out of the test.
TEST(ResultProducer, GifHoldsEveryFrameWithTheDelayOfTheRate) {
    struct Case {
        int frames;
        double rate;
        double saveSize;
        int delay;  // hundredths
        int width, height;
    };
    // In the last case the longer side, 64, comes down to the save size of 32, and the same half
    // takes 48 to 24.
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
        ASSERT_TRUE(result.files.gifData);
        EXPECT_EQ(result.files.kind(), media::SharedKind::Gif);
        const auto bytes = result.files.gifData;
        const auto decoded = media::decodeGif(bytes->data(), bytes->size(), 4096);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->frames.size(), static_cast<std::size_t>(c.frames));
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        // In the looping extension of GIF a count of 0 means repeat without end.
        EXPECT_EQ(decoded->loopCount, 0);
        for (int delay : decoded->delays) EXPECT_EQ(delay, c.delay);
        ASSERT_TRUE(result.metadata);
        EXPECT_TRUE(result.metadata->hasSoftwareMetadata("Quillora"));
    }
}

TEST(ResultProducer, MoviesLastFiveAndTwoSecondsAndTheLivePhotoPairsItsFiles) {
    // Four frames at 8 per second fill only half a second, so neither the 5 nor the 2 seconds
    // checked below can come from a single pass over them.
    const ResultProducer producer(FrameSequence::copyOf(frames(4), 8), options());

    const app::ProducedResult movie = producer.produce(ShareType::Movie);
    ASSERT_TRUE(movie.ok()) << movie.error;
    EXPECT_EQ(movie.files.kind(), media::SharedKind::Movie);
    const media::VideoAssetRef asset = media::VideoAsset::open(movie.files.movie);
    ASSERT_TRUE(asset);
    EXPECT_NEAR(asset->facts().duration, 5.0, 0.15);
    // The movie we keep says it is ours: the software entry and the edit keyword.
    const std::shared_ptr<media::Metadata> stamps = asset->imageMetadata();
    ASSERT_TRUE(stamps);
    EXPECT_TRUE(stamps->hasSoftwareMetadata("Quillora"));
    EXPECT_TRUE(stamps->hasKeyword("Quillora Edit"));

    const app::ProducedResult live = producer.produce(ShareType::LivePhoto);
    ASSERT_TRUE(live.ok()) << live.error;
    ASSERT_EQ(live.files.kind(), media::SharedKind::LivePhoto);
    const std::optional<std::string> identifier = media::stillContentIdentifier(live.files.livePhotoStill);
    // The still's identifier is checked first, because two files that both lack one would also
    // compare as equal.
    ASSERT_TRUE(identifier && !identifier->empty());
    EXPECT_EQ(media::movieContentIdentifier(live.files.livePhotoMovie), identifier);
    const media::VideoAssetRef liveMovie = media::VideoAsset::open(live.files.livePhotoMovie);
    ASSERT_TRUE(liveMovie);
    EXPECT_NEAR(liveMovie->facts().duration, 2.0, 0.15);
}

// Both sides of the wanted size must exceed the frame's before the still grows. A frame of 64 by
// 48 wanted at 128 by 40 stays as it is, since 40 is less than 48; it is never shrunk either. With
// a cropped size set, that size is compared in place of the full one: 96 by 72 wins over 400 by
// 300.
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
        EXPECT_EQ(still.files.kind(), media::SharedKind::Still);
        EXPECT_EQ(still.files.picture->pixelWidth(), c.width);
        EXPECT_EQ(still.files.picture->pixelHeight(), c.height);
        EXPECT_EQ(still.files.picture->associatedObject(), nullptr);
    }
}

TEST(ResultProducer, TheStillAnimationGivesStillsOnly) {
    const ResultProducer oneFrame(FrameSequence::copyOf(frames(1), 0), options());
    // Each failure says why.
    for (ShareType type : {ShareType::Gif, ShareType::Movie, ShareType::LivePhoto}) {
        const app::ProducedResult result = oneFrame.produce(type);
        EXPECT_FALSE(result.ok());
        // The text is checked as well as the failure, so that a type refused for some other reason
        // does not pass.
        EXPECT_NE(result.error.find("two frames or more"), std::string::npos) << result.error;
    }
    EXPECT_TRUE(oneFrame.produce(ShareType::Still).ok());
    const ResultProducer none(FrameSequence{}, options());
    EXPECT_EQ(none.produce(ShareType::Still).error, "There is no frame.");
}

// The files of the private temporary folder (every result is written there).
std::set<std::filesystem::path> privateFiles() {
    // With the error code, a folder that cannot be opened gives an empty set and no exception.
    // Only paths are compared, not contents, and the set's order makes two listings equal whatever
    // order the folder returns them in.
    std::set<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(media::HMFileUtility::temporaryDirectory(), ec))
        files.insert(entry.path());
    return files;
}

TEST(ResultProducer, AResultStoppedHalfWayLeavesNoFile) {
    const ResultProducer producer(FrameSequence::copyOf(frames(6), 12), options());
    for (ShareType type : {ShareType::Gif, ShareType::Movie, ShareType::LivePhoto}) {
        SCOPED_TRACE(static_cast<int>(type));
        // Taken anew for each type, so that a file left by one is not counted against the next.
        const std::set<std::filesystem::path> before = privateFiles();
        std::vector<double> reported;
        // The first report of 0.3 or more answers false, which asks the producer to stop; until
        // then the work goes on.
        const app::ProducedResult result = producer.produce(type, [&](double done) {
            reported.push_back(done);
            return done < 0.3;
        });
        EXPECT_TRUE(result.cancelled);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.files.files().empty());
        EXPECT_FALSE(reported.empty());
        // Equal reports in a row are accepted; only a step back fails.
        for (std::size_t i = 1; i < reported.size(); ++i) EXPECT_GE(reported[i], reported[i - 1]);
        EXPECT_EQ(privateFiles(), before);
    }
    // Not stopped, the progress reaches the whole.
    double last = 0;
    const app::ProducedResult movie = producer.produce(ShareType::Movie, [&](double done) {
        last = done;
        return true;
    });
    ASSERT_TRUE(movie.ok()) << movie.error;
    EXPECT_DOUBLE_EQ(last, 1.0);
    // This run was finished, so unlike the stopped ones it has a movie file to hand over for
    // deletion.
    media::HMFileUtility::markUniqueFilenameForDelete(movie.files.movie.string());
}

TEST(ResultProducer, AGifThatCannotBeWrittenSaysWhy) {
    // The temporary folder full (a file-size limit stands in for it): the message names the cause
    // as the movie's does, and nothing is left behind.
    // Frames of noise: no GIF of them fits in the room left.
    QList<QImage> noisy;
    // A fixed seed gives the same noise at every run, and unsigned arithmetic wraps without harm
    // when the product overflows.
    std::uint32_t seed = 7;
    for (int i = 0; i < 3; ++i) {
        QImage image(32, 24, QImage::Format_ARGB32_Premultiplied);
        // The shift drops the low eight bits, the least random ones of such a generator, and
        // leaves 24 for the colour. The alpha stays at 255, so any colour is valid in the
        // premultiplied format.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8));
        noisy << image;
    }
    const ResultProducer producer(FrameSequence::copyOf(noisy, 12), options(32, 24));
    const std::set<std::filesystem::path> before = privateFiles();
    // Declared outside the block below so that the result outlives the limit, which covers only
    // the production and not the checks after it.
    app::ProducedResult gif;
    {
        quillora_test::FileSizeLimit full(1024);
        gif = producer.produce(ShareType::Gif);
    }
    EXPECT_FALSE(gif.ok());
    EXPECT_NE(gif.error.find("The GIF could not be written"), std::string::npos) << gif.error;
    EXPECT_NE(gif.error.find(quillora_test::FileSizeLimit::cause()), std::string::npos) << gif.error;
    EXPECT_EQ(privateFiles(), before);
}

// Two frames are handed over, though one would do for the still, because a movie of a single frame
// is refused. Both ways of copying are tried: from images and from bare bitmaps.
TEST(ResultProducer, FramesChangedOnScreenAfterTheHandOverDoNotReachTheResult) {
    // The render view draws into the bitmaps it shows; the producer holds copies.
    auto bitmap = media::Bitmap::create(16, 16);
    std::fill(bitmap->data.begin(), bitmap->data.end(), std::uint8_t{0xFF});  // white
    const media::ImageRef shown = media::Image::create(bitmap);
    const ResultProducer producer(FrameSequence::copyOf({shown, shown}, 8), options(16, 16));
    const ResultProducer fromBitmaps(FrameSequence::copyOf(std::vector<media::BitmapRef>{bitmap, bitmap}, 8),
                                     options(16, 16));
    // This has to come after both producers are built. A producer that still shared the bitmap
    // would now give a first pixel of 0, 0, 0, 0 in place of four times 255.
    std::fill(bitmap->data.begin(), bitmap->data.end(), std::uint8_t{0});  // the next frame drawn
    for (const ResultProducer* p : {&producer, &fromBitmaps}) {
        const app::ProducedResult still = p->produce(ShareType::Still);
        ASSERT_TRUE(still.ok());
        EXPECT_EQ(firstPixel(*still.files.picture), (std::array<int, 4>{255, 255, 255, 255}));
    }
    // The movie's picture is a copy of its own, not a held frame.
    const app::ProducedResult movie = producer.produce(ShareType::Movie);
    ASSERT_TRUE(movie.ok());
    // Compared by address: equal pixels are fine, the same object is not. The shown image must
    // also come out with nothing attached to it by the production.
    EXPECT_NE(movie.files.picture.get(), shown.get());
    EXPECT_EQ(shown->associatedObject(), nullptr);
}

}  // namespace
