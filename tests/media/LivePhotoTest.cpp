// Live Photos: the pair's identifier read back from both halves (by our readers and, where it
// is installed, by exiftool), the still-image-time track present and well-formed, the movie
// keeping its rotation and losing its sound; a failed pair leaves no file; the adjustment
// property list; the context (no resources: an error; an edit makes a new pair, an edit into the
// editing output a new version of the same pair).
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <algorithm>
#include <fstream>

#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/LivePhoto.h"
#include "media/MetadataCodec.h"
#include "media/QuickTimeBoxes.h"
#include "media/VideoUtility.h"
#include "tests/media/support/MovieProbe.h"
#include "tests/media/support/TestImages.h"

namespace media {
namespace {

namespace fs = std::filesystem;

bool hasExiftool() { return fs::exists("/usr/bin/exiftool"); }

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// Checks the box tree of a file strictly: every box inside its parent, children filling it.
bool boxSizesAddUp(const fs::path& path) {
    std::optional<std::vector<qt::Box>> top = qt::readTopLevelBoxes(path);
    if (!top) return false;
    std::uint64_t end = 0;
    for (const qt::Box& b : *top) {
        if (b.offset != end) return false;
        end += b.size;
    }
    return end == fs::file_size(path);
}

class LivePhotoPair : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::makeTestFolder("live-photo");
        ASSERT_TRUE(test::makeTestMovie(dir_ / "source.mov", 32, 24, 30, 15, AffineTransform{0, 1, -1, 0, 24, 0}, true));
        movie_ = VideoAsset::open(dir_ / "source.mov");
        ASSERT_TRUE(movie_);
        still_ = Image::create(test::patternBitmap(24, 32));
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    VideoAssetRef movie_;
    ImageRef still_;
};

TEST_F(LivePhotoPair, BothHalvesCarryOneIdentifierAndTheStillTime) {
    LivePhotoRef live;
    std::string error;
    Metadata metadata;
    metadata.setSoftware("Quillora 1.0");
    livePhotoWithImage(*still_, *movie_, &metadata, [&](LivePhotoRef l, const std::string& e) {
        live = l;
        error = e;
    }, false);
    ASSERT_TRUE(live) << error;
    ASSERT_TRUE(live->wasLoadedFromResourceURLs());
    const fs::path photo = *live->livePhotoResourcePhotoURL();
    const fs::path video = *live->livePhotoResourceVideoURL();
    EXPECT_EQ(photo.parent_path(), HMFileUtility::temporaryDirectory());
    EXPECT_EQ(live->identifier().size(), 36u);
    EXPECT_EQ(stillContentIdentifier(photo), live->identifier());
    EXPECT_EQ(movieContentIdentifier(video), live->identifier());
    // The still keeps the caller's metadata beside the identifier.
    std::optional<std::vector<std::uint8_t>> jpeg = readFile(photo);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(readMetadata(jpeg->data(), jpeg->size())->softwareMetadata(), "Quillora 1.0");

    // The movie: one video track at the natural size with the rotation, no sound, and the
    // still-image-time track with one item, 0 at 0 for 200/3000 s.
    EXPECT_TRUE(boxSizesAddUp(video));
    const std::optional<test::MovieProbe> probe = test::probeMovie(video);
    ASSERT_TRUE(probe);
    EXPECT_FALSE(probe->hasAudio);
    EXPECT_EQ(probe->width, 32);
    EXPECT_EQ(probe->height, 24);
    EXPECT_EQ(probe->videoPackets, 30);
    EXPECT_EQ(probe->matrix.b, 1);
    const std::optional<qt::MovieBoxInfo> boxes = qt::readMovieBoxInfo(video);
    ASSERT_TRUE(boxes);
    // Exactly one movie-level item, the content identifier.
    ASSERT_EQ(boxes->items.size(), 1u);
    EXPECT_EQ(boxes->items[0].key, kContentIdentifierKey);
    std::string userData;  // the muxer writes none of its own (no software entry)
    for (std::uint32_t type : boxes->userData) userData += qt::fourccText(type) + ' ';
    EXPECT_EQ(userData, "");
    EXPECT_EQ(boxes->items[0].dataType, qt::kDataTypeNameUTF8);
    const qt::MovieTrackBoxes* meta = nullptr;
    for (const auto& t : boxes->tracks)
        if (t.handler == qt::fourcc("meta")) meta = &t;
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->sampleEntry, qt::fourcc("mebx"));
    ASSERT_EQ(meta->keys.size(), 1u);
    EXPECT_EQ(meta->keys[0], (qt::TimedMetadataKey{"mdta", qt::kStillImageTimeKey, qt::kDataTypeNameInt8}));
    EXPECT_EQ(meta->timescale, 3000);
    ASSERT_EQ(meta->samples.size(), 1u);
    EXPECT_EQ(meta->samples[0].time, 0);
    EXPECT_EQ(meta->samples[0].duration, 200);
    const auto items = qt::decodeTimedMetadataGroup(meta->samples[0].bytes);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0].keyIndex, 0u);
    EXPECT_EQ((*items)[0].value, std::vector<std::uint8_t>{0});

    if (hasExiftool()) {
        // exiftool names the maker note's entry 17 of a still "MediaGroupUUID".
        EXPECT_EQ(trimmed(test::runProgram({"/usr/bin/exiftool", "-s3", "-MediaGroupUUID", photo.string()})),
                  live->identifier());
        EXPECT_EQ(trimmed(test::runProgram({"/usr/bin/exiftool", "-s3", "-ContentIdentifier", video.string()})),
                  live->identifier());
        // Every header dated, the still-image-time track's too: the video and metadata tracks'
        // track and media headers and the movie's, two times each.
        const std::optional<std::vector<test::HeaderTime>> times = test::movieHeaderTimes(video);
        ASSERT_TRUE(times);
        EXPECT_EQ(times->size(), 10u);
        for (const test::HeaderTime& t : *times) EXPECT_GT(t.seconds, 0) << t.tag;
    }
    HMFileUtility::markUniqueFilenameForDelete(photo.string());
    HMFileUtility::markUniqueFilenameForDelete(video.string());
}

TEST_F(LivePhotoPair, AFailedMovieLeavesNoFiles) {
    const auto before = test::folderEntries(HMFileUtility::temporaryDirectory());
    std::ofstream(dir_ / "source.mov", std::ios::trunc) << "gone";
    bool called = false;
    livePhotoWithImage(*still_, *movie_, nullptr, [&](LivePhotoRef live, const std::string& error) {
        called = true;
        EXPECT_FALSE(live);
        EXPECT_FALSE(error.empty());
    }, false);
    EXPECT_TRUE(called);
    EXPECT_EQ(test::folderEntries(HMFileUtility::temporaryDirectory()), before);
    // Two files that do not belong together are no Live Photo.
    std::string error;
    EXPECT_FALSE(livePhotoWithPhotoUrl(dir_ / "none.jpg", dir_ / "none.mov", &error));
    EXPECT_FALSE(error.empty());
}

TEST(LivePhotoAdjustment, PropertyListHoldsTheFiveEntries) {
    const fs::path dir = test::makeTestFolder("live-plist");
    AdjustmentData data;
    data.data = {1, 2, 3};
    ASSERT_TRUE(writeLivePhotoEditingAdjustmentData(data, dir / "info.plist"));
    std::optional<std::vector<std::uint8_t>> bytes = readFile(dir / "info.plist");
    ASSERT_TRUE(bytes);
    plist_t root = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(bytes->data()), static_cast<std::uint32_t>(bytes->size()), &root);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(plist_dict_get_size(root), 5u);
    std::uint64_t base = 99;
    plist_get_uint_val(plist_dict_get_item(root, "adjustmentBaseVersion"), &base);
    EXPECT_EQ(base, 0u);
    char* text = nullptr;
    plist_get_string_val(plist_dict_get_item(root, "adjustmentEditorBundleID"), &text);
    EXPECT_STREQ(text, "");
    free(text);
    plist_get_string_val(plist_dict_get_item(root, "adjustmentFormatIdentifier"), &text);
    EXPECT_STREQ(text, "com.hollowmere.quillora");
    free(text);
    char* blob = nullptr;
    std::uint64_t length = 0;
    plist_get_data_val(plist_dict_get_item(root, "adjustmentData"), &blob, &length);
    EXPECT_EQ(length, 3u);
    free(blob);
    plist_free(root);
    fs::remove_all(dir);
}

TEST_F(LivePhotoPair, ContextReadsItsResourcesOrSaysWhy) {
    // Without its files the context still calls back, with an error.
    bool called = false;
    LivePhotoContext::livePhotoContextWithLivePhoto(LivePhoto::make("X"), {}, [&](auto context, const std::string& e) {
        called = true;
        EXPECT_FALSE(context);
        EXPECT_FALSE(e.empty());
    });
    EXPECT_TRUE(called);
    LivePhotoRef half = LivePhoto::make("X");
    half->setLivePhotoResourcePhotoURL(dir_ / "a.jpg");
    EXPECT_FALSE(half->wasLoadedFromResourceURLs());

    // A real pair: read into a context, then edited into a new pair by an editing block.
    LivePhotoRef live = writeLivePhotoPair(*still_, *movie_, nullptr, dir_ / "p.jpg", dir_ / "p.mov", nullptr);
    ASSERT_TRUE(live);
    std::shared_ptr<LivePhotoContext> read;
    LivePhotoContext::livePhotoContextWithLivePhoto(live, {}, [&](auto context, const std::string&) { read = context; });
    ASSERT_TRUE(read);
    int styled = 0;
    std::string events;
    auto editing = LivePhotoContext::livePhotoContextWithEditingBlock(
        [&](const LivePhotoFrame& frame, MediaTime, MediaTime, std::string*) -> std::optional<CIImage> {
            ++styled;
            return frame.image;
        },
        {}, [&] { events += "start;"; }, [&](bool ok) { events += ok ? "done;" : "failed;"; }, *read);
    ImageRef picture = Image::create(test::patternBitmap(2, 2));
    picture->setAssociatedObject(editing);
    EXPECT_TRUE(hasAssociatedLivePhotoEditingContext(*picture));
    EXPECT_EQ(associatedLivePhoto(*picture), live);
    LivePhotoRef edited = editing->saveLivePhotoEditingToLivePhoto(nullptr);
    ASSERT_TRUE(edited);
    EXPECT_NE(edited->identifier(), live->identifier());
    EXPECT_EQ(styled, 31);  // the still and every movie frame
    EXPECT_EQ(events, "start;done;");
    // The still-image time came through the edit.
    const auto boxes = qt::readMovieBoxInfo(*edited->livePhotoResourceVideoURL());
    ASSERT_TRUE(boxes);
    bool stillTime = false;
    for (const auto& t : boxes->tracks) stillTime = stillTime || (!t.keys.empty() && t.keys[0].key == qt::kStillImageTimeKey);
    EXPECT_TRUE(stillTime);
    EXPECT_EQ(boxes->items.size(), 1u);
    std::string userData;  // the muxer writes none of its own (no software entry)
    for (std::uint32_t type : boxes->userData) userData += qt::fourccText(type) + ' ';
    EXPECT_EQ(userData, "");

    // An editing block that fails: the completion hears false and nothing is handed over.
    auto failing = LivePhotoContext::livePhotoContextWithEditingBlock(
        [](const LivePhotoFrame&, MediaTime, MediaTime, std::string* error) -> std::optional<CIImage> {
            *error = "no";
            return std::nullopt;
        },
        {}, {}, [&](bool ok) { events += ok ? "done;" : "failed;"; }, *read);
    EXPECT_FALSE(failing->saveLivePhotoEditingToLivePhoto(nullptr));
    EXPECT_EQ(events, "start;done;failed;");

    // The context read for an edit is often a temporary one: the edited context made from it
    // owns the copies it points at, which go only with the last context that points at them.
    const fs::path copiedStill = *read->photoUrl, copiedMovie = *read->videoUrl;
    read.reset();
    failing.reset();
    ASSERT_TRUE(fs::exists(copiedStill) && fs::exists(copiedMovie)) << "gone while the edited context points at them";
    LivePhotoRef again = editing->saveLivePhotoEditingToLivePhoto(nullptr);
    EXPECT_TRUE(again);
    picture->setAssociatedObject(nullptr);
    editing.reset();
    EXPECT_FALSE(fs::exists(copiedStill) || fs::exists(copiedMovie)) << "given back with the last context";
}

TEST_F(LivePhotoPair, AnEditIntoTheEditingOutputIsANewVersionOfTheSamePair) {
    LivePhotoRef live =
        writeLivePhotoPair(*still_, *movie_, nullptr, dir_ / "p.jpg", dir_ / "p.mov", nullptr);
    ASSERT_TRUE(live);
    std::shared_ptr<LivePhotoContext> read;
    LivePhotoContext::livePhotoContextWithLivePhoto(
        live, {}, [&](auto context, const std::string&) { read = context; });
    ASSERT_TRUE(read);
    struct Case {
        const char* name;
        bool fails;  // the editing block gives nothing for the third frame
        bool cropped;
    };
    const Case cases[] = {{"styled", false, false},
                          {"styled and cropped to the left half", false, true},
                          {"a frame that cannot be styled", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> types;
        std::vector<MediaTime> durations;
        std::string events;
        auto editing = LivePhotoContext::livePhotoContextWithEditingBlock(
            [&](const LivePhotoFrame& frame, MediaTime duration, MediaTime,
                std::string* error) -> std::optional<CIImage> {
                types.push_back(frame.type);
                durations.push_back(duration);
                if (c.fails && types.size() == 3) {
                    *error = "no";
                    return std::nullopt;
                }
                return frame.image;
            },
            {}, [&] { events += "start;"; }, [&](bool ok) { events += ok ? "done;" : "failed;"; }, *read);
        if (c.cropped) editing->editingCropContext = LivePhotoCropContext::make({0, 0, 0.5, 1}, 0, 0);
        const LivePhotoEditingOutput output{dir_ / "out.jpg", dir_ / "out.mov"};
        std::string error;
        const bool saved = editing->saveLivePhotoEditingToOutput(output, nullptr, &error);
        EXPECT_EQ(saved, !c.fails) << error;
        EXPECT_EQ(events, c.fails ? "start;failed;" : "start;done;");
        if (c.fails) {
            EXPECT_FALSE(error.empty());
            EXPECT_FALSE(fs::exists(output.renderedStillURL) || fs::exists(output.renderedMovieURL));
            continue;
        }
        // The still first, then every movie frame, each told the movie's duration (two seconds).
        ASSERT_EQ(types.size(), 31u);
        EXPECT_EQ(types.front(), 0);
        EXPECT_EQ(std::count(types.begin(), types.end(), 1), 30);
        for (const MediaTime& d : durations) EXPECT_NEAR(double(d.value) / d.timescale, 2.0, 0.05);
        // The pair keeps the Live Photo's identifier and loads as a Live Photo.
        EXPECT_EQ(stillContentIdentifier(output.renderedStillURL), live->identifier());
        EXPECT_EQ(movieContentIdentifier(output.renderedMovieURL), live->identifier());
        const LivePhotoRef loaded = livePhotoWithPhotoUrl(output.renderedStillURL, output.renderedMovieURL);
        ASSERT_TRUE(loaded);
        const ImageRef stillOut = imageWithContentsOfFile(output.renderedStillURL);
        ASSERT_TRUE(stillOut);
        EXPECT_EQ(stillOut->pixelWidth(), c.cropped ? still_->pixelWidth() / 2 : still_->pixelWidth());
        fs::remove(output.renderedStillURL);
        fs::remove(output.renderedMovieURL);
    }
    // Without an editing block there is nothing to save, and it is said at once.
    std::string error;
    EXPECT_FALSE(read->saveLivePhotoEditingToOutput({dir_ / "none.jpg", dir_ / "none.mov"}, nullptr, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(LivePhotoPair, CropRenderSizeFollowsTheTrackAndTheQuarterTurn) {
    // The movie stores 32 x 24 pixels shown upright as 24 x 32 (a quarter turn).
    struct Case {
        Rect crop;
        double angle;
        Size expected;
    };
    const Case cases[] = {
        {{0, 0, 1, 0.5}, 0, {24, 16}},
        {{0, 0, 1, 0.5}, 1.5707963267948966, {16, 24}},
        {{0, 0, 1, 0.5}, 1.5707963267948966 + 0.0009, {16, 24}},
        {{0, 0, 1, 0.5}, 1.5707963267948966 + 0.002, {24, 16}},
        {{0, 0, 0.5, 1}, 4.71238898038469, {32, 12}},
    };
    for (const Case& c : cases) {
        const LivePhotoCropContext crop = LivePhotoCropContext::make(c.crop, c.angle, 0);
        EXPECT_EQ(crop.cropRenderSizeForAsset(*movie_), c.expected) << c.angle;
    }
}

}  // namespace
}  // namespace media
