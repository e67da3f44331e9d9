#include "library/EditingInput.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <span>

#include "library/PhotoLibrary.h"
#include "media/AnimatedGif.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"
#include "media/MetadataCodec.h"
#include "media/PictureTypes.h"
#include "media/VideoAsset.h"
#include "media/VideoSource.h"
#include "media/VideoUtility.h"
#include "platform/files/RegularFile.h"

namespace library {

namespace fs = std::filesystem;

namespace {

// The kind of picture the file holds as our own decoders know it (JPEG, PNG, TIFF, GIF), told by
// its first bytes whatever its name says; Unknown for the others (WebP, BMP), which Qt's reader
// tells by their content too.
media::ImageFileKind contentKind(const fs::path& file) {
    std::uint8_t head[16] = {};
    const platform::RegularFile in = platform::RegularFile::open(file);
    const ssize_t got = in.isOpen() ? ::pread(in.fd(), head, sizeof head, 0) : -1;
    if (got <= 0) return media::ImageFileKind::Unknown;  // the header's read says why
    return media::imageFileKind(std::span<const std::uint8_t>(head, static_cast<std::size_t>(got)));
}

int decodeSideLimit() { return 2 * media::maximumHighResolutionImageSize(); }

// Decodes so that the decoded longer side is at least `wanted` where the format allows less than
// the whole (JPEG's scales in eighths), no side past `bound`, checking the header before any pixel
// is decoded: a JPEG whose wanted scale passes the bound is decoded at the largest scale within
// it. A GIF gives only its first frame when `firstFrame` is set. Messages name the file.
media::ImageRef decodeForSide(const fs::path& file, int wanted, int bound, std::string* error,
                              bool firstFrame = false) {
    auto header = readImageHeader(file, error);
    if (!header) return nullptr;
    int longer = std::max(header->width, header->height);
    int limit = longer;
    const media::ImageFileKind kind = contentKind(file);
    auto tooLarge = [&] {
        if (error) *error = "The picture " + file.string() + " is " + media::tooLargeToOpen(header->width, header->height) + ".";
        return nullptr;
    };
    if (kind == media::ImageFileKind::JPEG) {
        if (media::jpegScaleEighths(header->width, header->height, wanted, bound) == 0) return tooLarge();
        std::string reason;
        media::ImageRef image = media::imageWithContentsOfFileForSide(file, wanted, bound, &reason);
        // The decoder's reason begins with the path, which this message names already.
        if (const std::string named = file.string() + ": "; reason.starts_with(named))
            reason.erase(0, named.size());
        if (!image && error) *error = "The picture " + file.string() + " cannot be decoded: " + reason + ".";
        return image;
    }
    if (kind == media::ImageFileKind::GIF) {
        // A GIF keeps every frame at its screen's size and has no reduced scale: it is decoded
        // within what opening it as a file allows, and its frames get the memory that a picture
        // opened at that limit gets, not the little one picture of its own side needs (which
        // refused the four frames of a GIF we save).
        limit = media::maximumHighResolutionImageSize();
        if (longer > limit) return tooLarge();
        if (firstFrame) {
            auto bytes = media::readFileChecked(file, 16, media::imageFileSizeLimit, error);
            if (!bytes) return nullptr;
            std::string reason;
            media::ImageRef frame = media::firstGifFrame(bytes->data(), bytes->size(), limit, &reason);
            if (!frame && error) *error = "The picture " + file.string() + " cannot be decoded: " + reason + ".";
            return frame;
        }
    } else if (longer > bound) {
        return tooLarge();
    }
    if (kind == media::ImageFileKind::Unknown) {
        std::string reason;
        media::ImageRef other = media::decodeOtherPicture(file, limit, &reason);
        if (!other && error) *error = "The picture " + file.string() + " cannot be decoded: " + reason + ".";
        return other;
    }
    media::ImageRef image = media::imageWithContentsOfFile(file, limit);
    if (!image && error) *error = "The picture " + file.string() + " is damaged and cannot be decoded.";
    return image;
}

media::ImageRef scaledToLongerSide(const media::ImageRef& image, int side) {
    double w = image->size().width, h = image->size().height;
    double longer = std::max(w, h);
    if (longer <= side) return image;
    double s = side / longer;
    media::Size target{std::max(1.0, std::round(w * s)), std::max(1.0, std::round(h * s))};
    return media::highQualityResizedImage(*image, target, false);
}

// The Live Photo context the still rides with: the input's, or one read now from the still and
// the movie beside it (told through the progress, which is hidden at the end).
std::shared_ptr<media::LivePhotoContext> livePhotoContextFor(const EditingInput& input, const ProgressBlock& progress) {
    if (input.livePhotoContext) return input.livePhotoContext;
    if (input.asset.pairedVideo.empty()) return nullptr;
    const fs::path movie = input.fullSizeImageURL.parent_path() / fs::path(input.asset.pairedVideo).filename();
    media::LivePhotoRef pair = media::livePhotoWithPhotoUrl(input.fullSizeImageURL, movie);
    if (!pair) return nullptr;
    std::shared_ptr<media::LivePhotoContext> context;
    media::LivePhotoContext::livePhotoContextWithLivePhoto(
        pair,
        [&](double fraction) {
            if (progress) progress(true, fraction);
        },
        [&](std::shared_ptr<media::LivePhotoContext> made, const std::string& error) {
            if (error.empty()) context = std::move(made);
        });
    if (progress) progress(false, 1);
    return context;
}

}  // namespace

bool mediaSubTypeIsLivePhoto(std::uint32_t subtypes, bool livePhotos) {
    return livePhotos && (subtypes & kSubtypePhotoLive) != 0;
}

bool showsIndeterminateProgress(const Asset& asset) {
    return asset.mediaType == MediaType::Video && (asset.mediaSubtypes & kSubtypeVideoHighFrameRate) != 0;
}

media::ImageRef imageForVideoAsset(const fs::path& file, std::uint32_t mediaSubtypes, int maxSide, std::string* error) {
    media::VideoAssetRef video = media::VideoAsset::open(file);
    std::string reason;
    // Decoded within the box, so that a large video's frame is never copied out whole.
    auto source = video ? media::VideoSource::open(file, &reason, maxSide, maxSide) : nullptr;
    media::DecodedFrame first;
    if (!source || source->read(first) != media::VideoSource::Read::Frame) {
        if (error) *error = "The video " + file.string() + " cannot be read" + (reason.empty() ? "." : ": " + reason + ".");
        return nullptr;
    }
    const media::DecodedFrame upright = media::applyQuarterTurn(first, source->info().preferredTransform);
    media::ImageRef image = media::Image::create(media::bitmapFromFrame(upright));
    if (!image) {
        if (error) *error = "The video " + file.string() + " gives no picture.";
        return nullptr;
    }
    if (maxSide > 0) image = scaledToLongerSide(image, maxSide);
    video->setMediaSubtypes(mediaSubtypes);
    media::setAssociatedVideoAsset(*image, video);
    return image;
}

media::ImageRef imageForLivePhotoImage(const media::ImageRef& image, EditingInput& input, const ProgressBlock& progress) {
    if (!image) return image;
    input.livePhotoContext = livePhotoContextFor(input, progress);
    if (input.livePhotoContext) image->setAssociatedObject(input.livePhotoContext);
    return image;
}

media::ImageRef loadImageScaledToFit(const fs::path& file, int maxSide, std::string* error, bool firstFrame) {
    media::ImageRef decoded = decodeForSide(file, maxSide, decodeSideLimit(), error, firstFrame);
    if (!decoded) return nullptr;
    media::ImageRef upright = media::normalizeOrientation(decoded);
    if (!upright) return nullptr;
    return scaledToLongerSide(upright, maxSide);
}

std::optional<EditingInput> requestEditingInput(const PhotoLibrary& library, const Asset& asset, std::string* error) {
    return requestEditingInputForFile(asset, library.absolutePath(asset), error);
}

std::optional<EditingInput> requestEditingInputForFile(const Asset& asset, const fs::path& file, std::string* error) {
    const bool video = asset.mediaType == MediaType::Video && foundation::AppConstants::usePhotoCollectionVideo();
    if (asset.mediaType != MediaType::Image && !video) {
        if (error) *error = "Only pictures can be edited from the library.";
        return std::nullopt;
    }
    EditingInput input;
    input.asset = asset;
    input.fullSizeImageURL = file;
    if (video) {
        // A video shows its first frame, carrying the video.
        input.displaySizeImage = imageForVideoAsset(file, asset.mediaSubtypes, kDisplaySizeImageMaxSide, error);
        if (!input.displaySizeImage) return std::nullopt;
        return input;
    }
    auto header = readImageHeader(input.fullSizeImageURL, error);
    if (!header) return std::nullopt;
    input.header = *header;
    input.fullSizeImageOrientation = header->orientation;
    input.displaySizeImage = loadImageScaledToFit(input.fullSizeImageURL, kDisplaySizeImageMaxSide, error);
    if (!input.displaySizeImage) return std::nullopt;
    if (mediaSubTypeIsLivePhoto(asset.mediaSubtypes)) imageForLivePhotoImage(input.displaySizeImage, input);
    if (auto sidecar = readSidecar(input.fullSizeImageURL)) {
        if (sidecar->adjustment && canHandleAdjustmentData(*sidecar->adjustment)) input.adjustmentData = sidecar->adjustment;
        if (!sidecar->renderedVersion.empty())
            input.renderedVersion = renderedVersionsFolder(input.fullSizeImageURL) / sidecar->renderedVersion;
    }
    return input;
}

namespace {

// The full-size still: capped by area, upright, cropped and turned.
media::ImageRef fullSizePicture(const EditingInput& input, media::Rect relativeRect, double rotationAngle,
                                double rotationOffsetAngle, int maxSide, std::string* error) {
    media::ImageRef upright = fullSizeImageForFile(input.fullSizeImageURL, maxSide, error);
    if (!upright) return nullptr;
    if (relativeRect.isZero() && rotationAngle == 0 && rotationOffsetAngle == 0) return upright;
    media::CIImage plane{upright, {0, 0, upright->size().width, upright->size().height}, upright->metadata()};
    media::ImageRef result;
    media::applyCropToCIimage(plane, relativeRect, rotationAngle, rotationOffsetAngle,
                              [&](const media::CIImage& turned, bool, media::Rect crop) {
                                  result = media::imageWithCIImage(turned, crop);
                              });
    if (!result && error) *error = "The crop leaves nothing of the picture.";
    return result;
}

}  // namespace

media::ImageRef fullSizeImageForFile(const fs::path& file, int maxSide, std::string* error) {
    if (maxSide <= 0) maxSide = media::maximumHighResolutionImageSize();
    auto header = readImageHeader(file, error);
    if (!header) {
        // Where the metadata reader finds no size in a kind of ours, our decoder says better why
        // (the data ends early): asked for the least it gives, so that no large picture is made.
        std::string reason;
        if (contentKind(file) != media::ImageFileKind::Unknown &&
            !media::imageWithContentsOfFileForSide(file, 1, 2 * maxSide, &reason) && error) {
            if (const std::string named = file.string() + ": "; reason.starts_with(named))
                reason.erase(0, named.size());
            *error = "The picture " + file.string() + " cannot be decoded: " + reason + ".";
        }
        return nullptr;
    }
    // Capped by area: only a picture larger than the square of the maximum is scaled.
    double area = static_cast<double>(header->width) * header->height;
    bool capped = area > static_cast<double>(maxSide) * maxSide;
    const int longerSide = std::max(header->width, header->height);
    int wanted = capped ? maxSide : longerSide;
    media::ImageRef decoded = decodeForSide(file, wanted, 2 * maxSide, error);
    if (!decoded) return nullptr;
    // A TIFF is redrawn upright and treated as such; other files turn by their orientation.
    media::ImageRef upright = contentKind(file) == media::ImageFileKind::TIFF
                                  ? media::normalize(decoded)
                                  : media::normalizeOrientation(decoded);
    if (!upright) return nullptr;
    // Scaled as the whole picture would be, its longer side to the maximum: a scale in eighths
    // rounds its sides up, and the shorter side follows the file's own proportions, not theirs.
    if (capped) {
        const double shorter =
            std::min(header->width, header->height) * (static_cast<double>(maxSide) / longerSide);
        const double other = std::max(1.0, std::round(shorter));
        const bool wide = upright->size().width >= upright->size().height;
        const media::Size target{wide ? double(maxSide) : other, wide ? other : double(maxSide)};
        if (target.width != upright->size().width || target.height != upright->size().height)
            upright = media::highQualityResizedImage(*upright, target, false);
    }
    if (decoded->metadata()) upright->setMetadata(decoded->metadata());
    return upright;
}

media::ImageRef imageForEditingFromInput(const EditingInput& input, media::Rect relativeRect, double rotationAngle,
                                         double rotationOffsetAngle, int maxSide, std::string* error) {
    if (maxSide <= 0) maxSide = media::maximumHighResolutionImageSize();
    const fs::path& file = input.fullSizeImageURL;
    // A video's picture is its first frame, carrying the video.
    if (input.isVideo()) return imageForVideoAsset(file, input.asset.mediaSubtypes, maxSide, error);
    media::ImageRef picture = fullSizePicture(input, relativeRect, rotationAngle, rotationOffsetAngle, maxSide, error);
    if (!picture || !mediaSubTypeIsLivePhoto(input.asset.mediaSubtypes)) return picture;
    // A Live Photo's still carries its context, which crops the movie as the still is cropped.
    if (auto context = livePhotoContextFor(input, {})) {
        picture->setAssociatedObject(context);
        if (!relativeRect.isZero() || rotationAngle != 0 || rotationOffsetAngle != 0)
            context->editingCropContext = media::LivePhotoCropContext::make(relativeRect, rotationAngle, rotationOffsetAngle);
    }
    return picture;
}

std::shared_ptr<media::Metadata> metadataForFile(const fs::path& file) {
    auto bytes = media::readFile(file);
    if (!bytes) return nullptr;
    return media::readMetadata(bytes->data(), bytes->size());
}

std::shared_ptr<media::Metadata> metadataForAssetFile(const Asset& asset, const fs::path& file) {
    if (asset.mediaType != MediaType::Video) return metadataForFile(file);
    media::VideoAssetRef video = media::VideoAsset::open(file);
    return video ? video->imageMetadata() : nullptr;
}

void clearEditingTemporaryFiles(const EditingInput& input) {
    // Giving a name back removes its file, and only ever inside the private folder.
    for (const fs::path& file : input.temporaryFiles) media::HMFileUtility::markUniqueFilenameForDelete(file.string());
}

}  // namespace library
