// Video utilities: the image-sequence movie (sides to multiples of 16, timescale 10,000,
// repetitions, unique names, failure without a file); the transcode (upright at 15 frames a
// second and fitted, a time-lapse keeping its frames and rotation, a failure keeping the
// source); the pass-through export with software and keywords; GIFs from a video; a movie cut
// short failing on each road that reads its frames.
#include <gtest/gtest.h>

#include <fstream>

#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/LivePhoto.h"
#include "media/QuickTimeBoxes.h"
#include "media/VideoSource.h"
#include "media/VideoUtility.h"
#include "tests/media/support/MovieProbe.h"
#include "tests/media/support/TestImages.h"
#include "tests/support/TestVideo.h"

namespace media {
namespace {

namespace fs = std::filesystem;

std::vector<ImageRef> pictures(int count, int w, int h) {
    std::vector<ImageRef> out;
    for (int i = 0; i < count; ++i) {
        auto bitmap = test::patternBitmap(w, h);
        bitmap->row(0)[0] = static_cast<std::uint8_t>(i * 50);
        out.push_back(Image::create(bitmap));
    }
    return out;
}

TEST(ImageSequenceMovie, RoundsSidesRepeatsFramesAndUsesTimescale10000) {
    const std::vector<ImageRef> images = pictures(3, 40, 30);
    const MovieResult first = imagesToVideoFile(images, {40, 30}, 0.6, 0.1);
    ASSERT_TRUE(first.ok()) << first.error;
    const MovieResult second = imagesToVideoFile(images, {40, 30}, 0.3, 0.1);
    ASSERT_TRUE(second.ok()) << second.error;
    EXPECT_NE(*first.url, *second.url);  // each movie has a name of its own
    EXPECT_EQ(first.url->parent_path(), HMFileUtility::temporaryDirectory());
    EXPECT_EQ(first.url->filename().string().rfind("QuilloraVideo", 0), 0u);
    const std::optional<test::MovieProbe> probe = test::probeMovie(*first.url);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->width, 48);   // 40 / 16 = 2.5 rounds away from zero
    EXPECT_EQ(probe->height, 32);  // 30 / 16 = 1.875
    EXPECT_EQ(probe->videoPackets, 6);  // the three pictures twice
    EXPECT_EQ(probe->videoTimescale, 10000);
    EXPECT_NEAR(probe->duration, 0.6, 1e-6);
    EXPECT_EQ(test::probeMovie(*second.url)->videoPackets, 3);

    // Nothing to write: a failure, and no file.
    const auto before = test::folderEntries(HMFileUtility::temporaryDirectory());
    const MovieResult none = imagesToVideoFile({}, {40, 30}, 5, 0.1);
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(none.error.empty());
    const MovieResult broken = imagesToVideoFile({images[0], nullptr}, {40, 30}, 5, 0.1);
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(test::folderEntries(HMFileUtility::temporaryDirectory()), before);
    HMFileUtility::markUniqueFilenameForDelete(first.url->string());
    HMFileUtility::markUniqueFilenameForDelete(second.url->string());
}

TEST(VideoAssetExportController, TranscodesUprightAndKeepsTheSourceOnFailure) {
    const fs::path dir = test::makeTestFolder("transcode");
    const fs::path source = dir / "source.mov";
    ASSERT_TRUE(test::makeTestMovie(source, 64, 48, 30, 30, AffineTransform{0, 1, -1, 0, 48, 0}, true));
    const auto sourceSize = fs::file_size(source);
    VideoAssetRef asset = VideoAsset::open(source);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->preferredAudioTimePitchAlgorithm(), AudioTimePitchAlgorithm::Varispeed);
    const ExportPreset small{"small", 40, 30};

    VideoAssetExportController controller(small);
    std::vector<float> progress;
    const TranscodeResult result = controller.exportAssetNow(asset, "Quillora", [&](float p) { progress.push_back(p); });
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_TRUE(controller.exportedVideoAvailable());
    std::optional<test::MovieProbe> probe = test::probeMovie(result.asset->url());
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->width, 30);  // upright 48 x 64 fitted into 30 x 40
    EXPECT_EQ(probe->height, 40);
    EXPECT_TRUE(probe->matrix.isIdentity());
    EXPECT_EQ(probe->videoPackets, 15);  // one second at 15 frames a second
    EXPECT_TRUE(probe->hasAudio);
    // Upright: the source's rows (its green ramp runs down them) now run right to left, as the
    // quarter turn (0, 1, -1, 0) shows them.
    std::unique_ptr<VideoSource> reader = VideoSource::open(result.asset->url());
    DecodedFrame first;
    ASSERT_TRUE(reader && reader->read(first) == VideoSource::Read::Frame);
    auto green = [&](int x, int y) { return int(first.pixels[(std::size_t(y) * first.width + x) * 4 + 1]); };
    EXPECT_GT(green(2, 20), green(27, 20) + 100);
    EXPECT_NEAR(green(15, 3), green(15, 36), 30);  // the colour bars bleed a little through the encoding
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(fs::file_size(source), sourceSize);
    // Asked again, the available export answers at once with the same asset.
    EXPECT_EQ(controller.exportAssetNow(asset).asset, result.asset);
    const fs::path exported = controller.exportedVideoPath();
    controller.clearExport();
    EXPECT_FALSE(fs::exists(exported));

    // A time-lapse keeps its frames and carries its rotation as the matrix.
    asset->setMediaSubtypes(kMediaSubtypeTimelapse);
    EXPECT_EQ(asset->defaultPreviewFramerate(), 30);
    VideoAssetExportController lapse(small);
    const TranscodeResult timelapse = lapse.exportAssetNow(asset);
    ASSERT_TRUE(timelapse.ok()) << timelapse.error;
    probe = test::probeMovie(timelapse.asset->url());
    EXPECT_EQ(probe->videoPackets, 30);
    EXPECT_EQ(probe->matrix.b, 1);
    EXPECT_TRUE(timelapse.asset->isTimelapse());

    // The class operation starts by giving back the latest transcode.
    VideoAssetExportController::clearLastExport();
    EXPECT_FALSE(fs::exists(timelapse.asset->url()));

    // A source that can no longer be decoded: a failure, the source handed back, no file left.
    const auto before = test::folderEntries(HMFileUtility::temporaryDirectory());
    std::ofstream(source, std::ios::trunc) << "not a movie any more";
    VideoAssetExportController failing(small);
    std::optional<TranscodeResult> late;
    auto running = VideoAssetExportController::exportAsset(asset, small, [&](const TranscodeResult& r) { late = r; });
    running->wait();
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->ok());
    EXPECT_EQ(late->asset, asset);
    EXPECT_FALSE(running->exportedVideoAvailable());
    EXPECT_EQ(test::folderEntries(HMFileUtility::temporaryDirectory()), before);
    fs::remove_all(dir);
}

TEST(VideoExport, PassThroughCarriesSoftwareKeywordsAndRotation) {
    const fs::path dir = test::makeTestFolder("export");
    ASSERT_TRUE(test::makeTestMovie(dir / "source.mov", 32, 24, 10, 15, AffineTransform{-1, 0, 0, -1, 32, 24}, true));
    VideoAssetRef asset = VideoAsset::open(dir / "source.mov");
    ASSERT_TRUE(asset);
    Metadata metadata;
    metadata.setSoftware("Quillora 1.0");
    metadata.setKeywords({"Quillora", "Quillora Edit"});
    std::string error;
    const std::optional<fs::path> movie = writeAVAssetWithMetadata(*asset, &metadata, &error);
    ASSERT_TRUE(movie) << error;
    VideoAssetRef written = VideoAsset::open(*movie);
    ASSERT_TRUE(written);
    std::shared_ptr<Metadata> back = written->imageMetadata();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->softwareMetadata(), "Quillora 1.0");
    EXPECT_EQ(back->keywords(), (std::vector<std::string>{"Quillora", "Quillora Edit"}));
    const std::optional<qt::MovieBoxInfo> boxes = qt::readMovieBoxInfo(*movie);
    ASSERT_TRUE(boxes);
    EXPECT_EQ(boxes->items.size(), 2u);  // the software entry and the keywords, ours only
    std::string userData;  // the muxer writes none of its own (no software entry)
    for (std::uint32_t type : boxes->userData) userData += qt::fourccText(type) + ' ';
    EXPECT_EQ(userData, "");
    const auto probe = test::probeMovie(*movie);
    EXPECT_EQ(probe->videoPackets, 10);
    EXPECT_TRUE(probe->hasAudio);
    EXPECT_EQ(probe->matrix.a, -1);
    // A picture carrying the video stands for it.
    ImageRef picture = Image::create(test::patternBitmap(2, 2));
    setAssociatedVideoAsset(*picture, asset);
    EXPECT_TRUE(hasAssociatedVideoAsset(*picture));
    EXPECT_EQ(associatedVideoAsset(*picture), asset);
    // ... yet the still writer writes the still it is given, never the movie riding on it.
    const std::optional<fs::path> written2 = writeImage(*picture, dir, "Share", ImageSaveType::PNG, &metadata);
    ASSERT_TRUE(written2);
    EXPECT_EQ(*written2, dir / "Share.png");
    const ImageRef still = imageWithContentsOfFile(*written2);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->pixelWidth(), 2);
    // An unwritable destination: nothing is written and the caller hears why.
    EXPECT_FALSE(writeAVAssetToUrl(*asset, dir / "source.mov" / "x.mov", &metadata, &error));
    EXPECT_FALSE(error.empty());
    HMFileUtility::markUniqueFilenameForDelete(movie->string());
    fs::remove_all(dir);
}

// A movie cut short (its index first, as streamed files have it, so it still opens and breaks
// off only where its samples stop) fails on every road that reads its frames through, with the
// decoder's cause, instead of ending early as if it were whole; the whole movie passes each road.
TEST(CutShortMovie, EveryRoadThatReadsItsFramesFailsWithTheCause) {
    const fs::path dir = test::makeTestFolder("cut-short");
    quillora::test::TestVideoOptions streamed;
    streamed.indexFirst = true;
    const fs::path whole = dir / "whole.mov";
    ASSERT_TRUE(quillora::test::makeTestVideo(whole, streamed));
    const fs::path cut = dir / "cut.mov";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) * 6 / 10);

    // Each road gives its error (empty on success).
    struct Road {
        const char* name;
        std::function<std::string(const VideoAssetRef&)> run;
    };
    const Road roads[] = {
        {"transcode",
         [](const VideoAssetRef& asset) {
             VideoAssetExportController controller(ExportPreset{"small", 40, 30});
             const TranscodeResult result = controller.exportAssetNow(asset);
             if (result.ok()) return std::string();
             EXPECT_EQ(result.asset, asset);  // the source is handed back
             EXPECT_FALSE(controller.exportedVideoAvailable());
             return result.error;
         }},
        {"gif",
         [](const VideoAssetRef& asset) {
             std::string error = "no completion";
             gifFromAsset(asset, 0.1f, 16, GifResultCompletion([&](ImageRef image, const std::string& reason) {
                 error = image ? std::string() : reason.empty() ? std::string("no GIF, no reason") : reason;
             }), true);
             return error;
         }},
        {"live photo movie",
         [&dir](const VideoAssetRef& asset) {
             const fs::path out = dir / (asset->url().stem().string() + "-pair.mov");
             const LivePhotoWriteResult result = exportLivePhotoAsset(*asset, out, "ID");
             if (!result.success) {
                 EXPECT_FALSE(fs::exists(out));
             }
             return result.success ? std::string() : result.error;
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const VideoAssetRef wholeAsset = VideoAsset::open(whole);
        const VideoAssetRef cutAsset = VideoAsset::open(cut);
        ASSERT_TRUE(wholeAsset && cutAsset);
        EXPECT_EQ(road.run(wholeAsset), "");
        const std::string error = road.run(cutAsset);
        EXPECT_NE(error.find("truncated"), std::string::npos) << "error: '" << error << "'";
    }
    fs::remove_all(dir);
}

TEST(GifFromAsset, OneFramePerStepUpright) {
    const fs::path dir = test::makeTestFolder("gif-asset");
    ASSERT_TRUE(test::makeTestMovie(dir / "source.mov", 64, 48, 30, 30, AffineTransform{0, 1, -1, 0, 48, 0}));
    VideoAssetRef asset = VideoAsset::open(dir / "source.mov");
    ImageRef gif;
    bool called = false;
    gifFromAsset(asset, 0.25f, 12, [&](ImageRef image) {
        gif = image;
        called = true;
    }, true);
    ASSERT_TRUE(called);
    ASSERT_TRUE(gif);
    ASSERT_TRUE(gif->hasAssociatedGifData());
    const std::optional<DecodedGif> decoded = decodeGif(gif->associatedGifData()->data(), gif->associatedGifData()->size(), 100);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frames.size(), 4u);  // 1 s / 0.25 s
    EXPECT_EQ(decoded->width, 12);          // upright: 48 x 64 shown 12 x 16
    EXPECT_EQ(decoded->height, 16);
    EXPECT_EQ(imageStringToVideoString("Save Image to image folder"), "Save Video to video folder");
    EXPECT_EQ(photoStringToVideoString("Photo"), "Video");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace media
