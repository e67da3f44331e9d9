#include "library/EditingInput.h"

#include <algorithm>
#include <cmath>

#include "library/PhotoLibrary.h"
#include "media/FileUtility.h"
#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"
#include "media/MetadataCodec.h"

namespace library {

namespace fs = std::filesystem;

namespace {

bool isJpeg(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".jpg" || ext == ".jpeg";
}

bool isTiff(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return ext.rfind(".TIF", 0) == 0;
}

int decodeSideLimit() { return 2 * media::maximumHighResolutionImageSize(); }

// Decodes so that the decoded longer side is at least `wanted` where the format allows less
// than the whole (JPEG's reduced scales), checking the header before any pixel is decoded.
media::ImageRef decodeForSide(const fs::path& file, int wanted, std::string* error) {
    auto header = readImageHeader(file, error);
    if (!header) return nullptr;
    int longer = std::max(header->width, header->height);
    int limit = longer;
    if (isJpeg(file)) {
        // The smallest of the scales 1/8, 1/4, 1/2, 1 that still covers the wanted side.
        for (int d : {8, 4, 2, 1}) {
            int side = (longer + d - 1) / d;
            if (side >= wanted || d == 1) {
                limit = side;
                break;
            }
        }
        if (limit > decodeSideLimit()) {
            if (error) *error = "The picture " + file.string() + " is " + media::tooLargeToOpen(header->width, header->height) + ".";
            return nullptr;
        }
    } else if (longer > decodeSideLimit()) {
        if (error) *error = "The picture " + file.string() + " is " + media::tooLargeToOpen(header->width, header->height) + ".";
        return nullptr;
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

}  // namespace

media::ImageRef loadImageScaledToFit(const fs::path& file, int maxSide, std::string* error) {
    media::ImageRef decoded = decodeForSide(file, maxSide, error);
    if (!decoded) return nullptr;
    media::ImageRef upright = media::normalizeOrientation(decoded);
    if (!upright) return nullptr;
    return scaledToLongerSide(upright, maxSide);
}

std::optional<EditingInput> requestEditingInput(const PhotoLibrary& library, const Asset& asset, std::string* error) {
    return requestEditingInputForFile(asset, library.absolutePath(asset), error);
}

std::optional<EditingInput> requestEditingInputForFile(const Asset& asset, const fs::path& file, std::string* error) {
    if (asset.mediaType != MediaType::Image) {
        if (error) *error = "Only pictures can be edited from the library.";
        return std::nullopt;
    }
    EditingInput input;
    input.asset = asset;
    input.fullSizeImageURL = file;
    auto header = readImageHeader(input.fullSizeImageURL, error);
    if (!header) return std::nullopt;
    input.header = *header;
    input.fullSizeImageOrientation = header->orientation;
    input.displaySizeImage = loadImageScaledToFit(input.fullSizeImageURL, kDisplaySizeImageMaxSide, error);
    if (!input.displaySizeImage) return std::nullopt;
    if (auto sidecar = readSidecar(input.fullSizeImageURL)) {
        if (sidecar->adjustment && canHandleAdjustmentData(*sidecar->adjustment)) input.adjustmentData = sidecar->adjustment;
        if (!sidecar->renderedVersion.empty())
            input.renderedVersion = renderedVersionsFolder(input.fullSizeImageURL) / sidecar->renderedVersion;
    }
    return input;
}

media::ImageRef imageForEditingFromInput(const EditingInput& input, media::Rect relativeRect, double rotationAngle,
                                         double rotationOffsetAngle, int maxSide, std::string* error) {
    if (maxSide <= 0) maxSide = media::maximumHighResolutionImageSize();
    const fs::path& file = input.fullSizeImageURL;
    auto header = readImageHeader(file, error);
    if (!header) return nullptr;
    // Capped by area: only a picture larger than the square of the maximum is scaled.
    double area = static_cast<double>(header->width) * header->height;
    bool capped = area > static_cast<double>(maxSide) * maxSide;
    int wanted = capped ? maxSide : std::max(header->width, header->height);
    media::ImageRef decoded = decodeForSide(file, wanted, error);
    if (!decoded) return nullptr;
    // A TIFF is redrawn upright and treated as such; other files turn by their orientation.
    media::ImageRef upright = isTiff(file) ? media::normalize(decoded) : media::normalizeOrientation(decoded);
    if (!upright) return nullptr;
    if (capped) upright = scaledToLongerSide(upright, maxSide);
    if (decoded->metadata()) upright->setMetadata(decoded->metadata());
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

std::shared_ptr<media::Metadata> metadataForFile(const fs::path& file) {
    auto bytes = media::readFile(file);
    if (!bytes) return nullptr;
    return media::readMetadata(bytes->data(), bytes->size());
}

void clearEditingTemporaryFiles(const EditingInput& input) {
    // Giving a name back removes its file, and only ever inside the private folder.
    for (const fs::path& file : input.temporaryFiles) media::HMFileUtility::markUniqueFilenameForDelete(file.string());
}

}  // namespace library
