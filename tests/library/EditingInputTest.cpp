// Loading a library picture for editing: the area cap, TIFF redrawn upright, the crop, the size
// read from the header before any decode, and clearing only the temporary files the editing input
// made (never those of other parts, such as files handed to other programs or a running transcode).
#include <fstream>

#include "library/AssetSaver.h"
#include "library/EditingInput.h"
#include "library/PhotoCollectionModel.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/LivePhoto.h"
#include "media/VideoAsset.h"
#include "media/VideoUtility.h"
#include "support/LibraryFixture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/TestVideo.h"

namespace library::test {
namespace {

namespace fs = std::filesystem;

class EditingInputTest : public LibraryTest {
protected:
    std::optional<EditingInput> inputFor(const fs::path& file) {
        if (!library_) library_ = openLibrary();
        library_->scan();
        auto asset = library_->assetForFile(file);
        EXPECT_TRUE(asset) << file;
        if (!asset) return std::nullopt;
        std::string error;
        auto input = requestEditingInput(*library_, *asset, &error);
        EXPECT_TRUE(input) << error;
        return input;
    }
    std::unique_ptr<PhotoLibrary> library_;
};

TEST_F(EditingInputTest, FullSizePictureIsCappedByAreaAndTurnedUpright) {
    // With a maximum of 55: 60 x 60 is over 55 squared and becomes 55 x 55; 70 x 40 is below it
    // in area and keeps its size; turned files come out as shown.
    struct Case {
        const char* name;
        PictureOptions options;
        int width, height;
    } cases[] = {
        {"square.png", {.width = 60, .height = 60}, 55, 55},
        {"wide.png", {.width = 70, .height = 40}, 70, 40},
        {"turned.jpg", {.width = 8, .height = 4, .exifOrientation = 6}, 4, 8},
        {"turned.tiff", {.width = 8, .height = 4, .exifOrientation = 6}, 4, 8},
    };
    for (const Case& c : cases) {
        writePicture(pictures_ / c.name, c.options);
        auto input = inputFor(pictures_ / c.name);
        ASSERT_TRUE(input);
        std::string error;
        auto image = imageForEditingFromInput(*input, {}, 0, 0, 55, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->size().width, c.width) << c.name;
        EXPECT_EQ(image->size().height, c.height) << c.name;
        EXPECT_EQ(image->imageOrientation(), media::ImageOrientation::Up) << c.name;
    }
    // The TIFF is redrawn with its own orientation, the same picture the JPEG shows.
    auto tiff = imageForEditingFromInput(*inputFor(pictures_ / "turned.tiff"));
    auto reference = media::Image::create(patternBitmap(8, 4), 1, media::ImageOrientation::Right);
    EXPECT_TRUE(sameUpright(tiff, reference, 0));
    // A TIFF is told by its content: under another type's name it is redrawn as under its own.
    writePicture(pictures_ / "upright.tiff", {.width = 8, .height = 4});
    fs::copy_file(pictures_ / "upright.tiff", pictures_ / "tiff-named.jpg");
    auto own = imageForEditingFromInput(*inputFor(pictures_ / "upright.tiff"));
    auto named = imageForEditingFromInput(*inputFor(pictures_ / "tiff-named.jpg"));
    ASSERT_TRUE(own && named && own->bitmap() && named->bitmap());
    EXPECT_TRUE(named->bitmap()->format == own->bitmap()->format);
    EXPECT_TRUE(sameUpright(named, own, 0));
}

TEST_F(EditingInputTest, CropAndDisplaySizeAndAdjustmentData) {
    writePicture(pictures_ / "p.png", {.width = 40, .height = 20});
    Sidecar sidecar;
    sidecar.adjustment = applicationAdjustmentData({1, 2, 3});
    ASSERT_TRUE(writeSidecar(pictures_ / "p.png", sidecar));
    auto input = inputFor(pictures_ / "p.png");
    ASSERT_TRUE(input);
    ASSERT_TRUE(input->adjustmentData);
    EXPECT_EQ(input->adjustmentData->data, (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_TRUE(input->displaySizeImage);
    EXPECT_EQ(input->displaySizeImage->size().width, 40);
    auto left = imageForEditingFromInput(*input, {0, 0, 0.5, 1});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->size().width, 20);
    EXPECT_EQ(left->size().height, 20);

    // Another program's adjustment data is not handed over.
    sidecar.adjustment = AdjustmentData{"org.example.other", "1.0", {9}};
    ASSERT_TRUE(writeSidecar(pictures_ / "p.png", sidecar));
    EXPECT_FALSE(inputFor(pictures_ / "p.png")->adjustmentData);
}

// A PNG whose header claims a size far beyond the decode limit, with a tiny damaged body.
std::string oversizedPng() { return testpng::declaring(60000, 60000, '\x06', "junk"); }

TEST_F(EditingInputTest, OversizedAndDamagedFilesAreRefusedFromTheirHeader) {
    writeBytes(pictures_ / "huge.png", oversizedPng());
    auto header = readImageHeader(pictures_ / "huge.png");
    ASSERT_TRUE(header) << "the size comes from the header alone";
    EXPECT_EQ(header->width, 60000);
    std::string error;
    EXPECT_FALSE(loadImageScaledToFit(pictures_ / "huge.png", 128, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;

    writeBytes(pictures_ / "cut.jpg", "\xFF\xD8\xFF\xE0 cut short");
    error.clear();
    EXPECT_FALSE(loadImageScaledToFit(pictures_ / "cut.jpg", 128, &error));
    EXPECT_FALSE(error.empty());
}

// Over the decode bound (twice the full-resolution maximum), whatever the name says: a JPEG is
// decoded at a reduced scale, as under its own name, asked for the whole bound at the largest
// scale within it (7/8 of a side 1000 past it); a PNG over the bound is refused as too large from
// its header, never handed to another decoder.
TEST_F(EditingInputTest, APictureOverTheDecodeBoundIsToldByItsContentNotItsName) {
    const int over = 2 * media::maximumHighResolutionImageSize() + 1000;
    const int sevenEighths = (7 * over + 7) / 8;
    writePicture(pictures_ / "wide.jpg", {.width = over, .height = 96});
    fs::copy_file(pictures_ / "wide.jpg", pictures_ / "jpeg-named.png");
    writeBytes(pictures_ / "png-named.jpg", testpng::declaring(static_cast<std::uint32_t>(over), 96, '\x06', "junk"));
    struct Case {
        const char* name;
        int wanted;  // the longer side asked for
        int width;   // the longer side given; 0: refused as too large
    } cases[] = {
        {"wide.jpg", 1280, 1280},
        {"jpeg-named.png", 1280, 1280},
        {"wide.jpg", 2 * media::maximumHighResolutionImageSize(), sevenEighths},
        {"jpeg-named.png", 2 * media::maximumHighResolutionImageSize(), sevenEighths},
        {"png-named.jpg", 1280, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.wanted));
        std::string error;
        media::ImageRef image = loadImageScaledToFit(pictures_ / c.name, c.wanted, &error);
        if (c.width == 0) {
            EXPECT_FALSE(image);
            EXPECT_NE(error.find(media::tooLargeToOpen(over, 96)), std::string::npos) << error;
        } else {
            ASSERT_TRUE(image) << error;
            EXPECT_EQ(image->size().width, c.width);
        }
    }
}

TEST_F(EditingInputTest, EndingAnEditLeavesTheOtherPartsTemporaryFiles) {
    writePicture(pictures_ / "edited.jpg");
    library_ = openLibrary();
    AssetSaver saver(*library_, [] { return SaveSettings{}; });
    PhotoCollectionModel model(*library_, saver);
    model.setSavedPhotosGroup();
    ASSERT_TRUE(model.requestAssetEditingInput(0));
    // A shared file handed to another program (held until the process ends) and a transcode's
    // output that is still being written.
    const std::string handedOver = media::HMFileUtility::temporaryFilename("IMG_0123456789AB.jpg");
    writeBytes(handedOver, "read by the mail program later");
    media::HMFileUtility::markUniqueFilename(handedOver, true);
    const std::string transcode = media::HMFileUtility::temporaryFilename("Quillora.mov");
    writeBytes(transcode, "half a movie");
    model.clearAssetEditingInput();
    EXPECT_FALSE(model.editingAsset());
    EXPECT_TRUE(fs::exists(handedOver));
    EXPECT_TRUE(fs::exists(transcode));
    media::HMFileUtility::markUniqueFilename(handedOver, false);
    media::HMFileUtility::markUniqueFilenameForDelete(handedOver);
    media::HMFileUtility::markUniqueFilenameForDelete(transcode);
}

TEST_F(EditingInputTest, ClearingRemovesOnlyTheFilesTheInputMade) {
    EditingInput input;
    const fs::path made = media::HMFileUtility::temporaryFilename("edit.tmp");
    writeBytes(made, "x");
    input.temporaryFiles.push_back(made);
    const fs::path other = media::HMFileUtility::temporaryDirectory() / "ours.tmp";
    writeBytes(other, "y");
    fs::path theirs = media::HMFileUtility::temporaryDirectory().parent_path() /
                      ("someone-else-" + std::to_string(::getpid()) + ".tmp");
    writeBytes(theirs, "y");
    input.temporaryFiles.push_back(theirs);  // even a name outside the private folder is never removed
    clearEditingTemporaryFiles(input);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(other)) << "another part's file in the private folder stays";
    EXPECT_TRUE(fs::exists(theirs)) << "files of other programs in the system's temporary folder stay";
    EXPECT_TRUE(fs::exists(media::HMFileUtility::temporaryDirectory()));
    fs::remove(theirs);
    fs::remove(other);
}

TEST_F(EditingInputTest, AVideoInputGivesItsFirstFrameCarryingTheVideo) {
    // A video turned a quarter by its track: its first frame comes out upright, as shown.
    const fs::path movie = pictures_ / "turned.mov";
    ASSERT_TRUE(quillora::test::makeTestVideo(
        movie, {.width = 32, .height = 16, .frameRate = 10, .seconds = 0.3, .sound = false, .rotation = 90}));
    EditingInput input;
    input.asset.mediaType = MediaType::Video;
    input.asset.mediaSubtypes = kSubtypeVideoHighFrameRate;
    input.fullSizeImageURL = movie;
    struct Case {
        int maxSide, width, height;
    } cases[] = {{0, 16, 32}, {16, 8, 16}};
    for (const Case& c : cases) {
        std::string error;
        media::ImageRef frame = imageForEditingFromInput(input, {}, 0, 0, c.maxSide, &error);
        ASSERT_TRUE(frame) << error;
        EXPECT_EQ(frame->size().width, c.width) << c.maxSide;
        EXPECT_EQ(frame->size().height, c.height) << c.maxSide;
        const media::VideoAssetRef video = media::associatedVideoAsset(*frame);
        ASSERT_TRUE(video) << "the video rides on its frame";
        EXPECT_EQ(video->url(), movie);
        EXPECT_TRUE(video->isHighFramerate()) << "with the asset's media subtypes";
    }
    // A file that is no video gives nothing, with the reason.
    std::ofstream(pictures_ / "notes.mov") << "not a movie";
    std::string error;
    EXPECT_FALSE(imageForVideoAsset(pictures_ / "notes.mov", 0, 0, &error));
    EXPECT_FALSE(error.empty());
    // While videos are not listed, the library does not open one for editing.
    Asset asset = input.asset;
    EXPECT_FALSE(requestEditingInputForFile(asset, movie, &error));
}

TEST_F(EditingInputTest, WhatMakesALivePhotoAndASpinningRing) {
    struct Case {
        std::uint32_t subtypes;
        bool livePhotos, live;
    } cases[] = {
        {kSubtypePhotoLive, true, true},
        {kSubtypePhotoLive, false, false},  // the switch off: edited as its still
        {kSubtypePhotoPanorama, true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(mediaSubTypeIsLivePhoto(c.subtypes, c.livePhotos), c.live) << c.subtypes;
    EXPECT_FALSE(mediaSubTypeIsLivePhoto(kSubtypePhotoLive)) << "Live Photos are edited as their stills";
    Asset photo, video, fast, fastPhoto;
    photo.mediaType = MediaType::Image;
    video.mediaType = MediaType::Video;
    fast.mediaType = MediaType::Video;
    fast.mediaSubtypes = kSubtypeVideoHighFrameRate;
    fastPhoto.mediaType = MediaType::Image;
    fastPhoto.mediaSubtypes = kSubtypeVideoHighFrameRate;
    EXPECT_FALSE(showsIndeterminateProgress(photo));
    EXPECT_FALSE(showsIndeterminateProgress(video));
    EXPECT_TRUE(showsIndeterminateProgress(fast));
    EXPECT_FALSE(showsIndeterminateProgress(fastPhoto)) << "the frame-rate bit counts for videos only";
}

TEST_F(EditingInputTest, ALivePhotoStillCarriesItsContextReadOnce) {
    const fs::path source = pictures_ / "source.mov";
    ASSERT_TRUE(quillora::test::makeTestVideo(
        source, {.width = 16, .height = 12, .frameRate = 10, .seconds = 0.5, .sound = false}));
    const media::VideoAssetRef movie = media::VideoAsset::open(source);
    ASSERT_TRUE(movie);
    const fs::path still = pictures_ / "live.jpg";
    ASSERT_TRUE(media::writeLivePhotoPair(*patternImage(16, 12), *movie, nullptr, still, pictures_ / "live.mov", nullptr));
    fs::remove(source);
    auto input = inputFor(still);
    ASSERT_TRUE(input);
    ASSERT_FALSE(input->asset.pairedVideo.empty()) << "the movie beside the still is its pair";
    EXPECT_FALSE(input->livePhotoContext) << "not read while Live Photos are edited as stills";

    std::vector<std::pair<bool, double>> reports;
    media::ImageRef image = input->displaySizeImage;
    imageForLivePhotoImage(image, *input, [&](bool showing, double p) { reports.emplace_back(showing, p); });
    ASSERT_TRUE(input->livePhotoContext);
    EXPECT_EQ(media::associatedLivePhotoContext(*image), input->livePhotoContext);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(false, 1.0)) << "the ring goes at the end";
    // A second still of the same input takes the same context without reading the pair again.
    media::ImageRef again = media::Image::create(patternBitmap(4, 4));
    reports.clear();
    imageForLivePhotoImage(again, *input, [&](bool showing, double p) { reports.emplace_back(showing, p); });
    EXPECT_EQ(media::associatedLivePhotoContext(*again), input->livePhotoContext);
    EXPECT_TRUE(reports.empty());
    clearEditingTemporaryFiles(*input);
}

}  // namespace
}  // namespace library::test
