// Loading a library picture for editing: the editing input (the file, its orientation, a
// display-size picture and our adjustment data from the sidecar), the full-size picture capped
// by area and cropped, the metadata, and the clearing of our temporary files. Every decode reads
// the pixel size from the header first, so an oversized file is scaled down while it is decoded
// or refused before any pixel memory is taken.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/Asset.h"
#include "library/ImageHeader.h"
#include "library/Sidecar.h"
#include "foundation/AppConstants.h"
#include "media/LivePhoto.h"
#include "media/Geometry.h"
#include "media/Image.h"
#include "media/Metadata.h"

namespace library {

class PhotoLibrary;

// The longer side of the display-size picture.
inline constexpr int kDisplaySizeImageMaxSide = 1280;

struct EditingInput {
    Asset asset;
    std::filesystem::path fullSizeImageURL;
    int fullSizeImageOrientation = 1;  // EXIF code of the file
    ImageHeader header;
    media::ImageRef displaySizeImage;
    std::optional<AdjustmentData> adjustmentData;  // only when we can handle it
    std::filesystem::path renderedVersion;         // the current rendered version, when one exists
    // Files made for this input in the private temporary folder (given back when it is cleared).
    std::vector<std::filesystem::path> temporaryFiles;
    // A Live Photo's context (its still and movie read into files of its own), once made.
    std::shared_ptr<media::LivePhotoContext> livePhotoContext;

    bool isVideo() const { return asset.mediaType == MediaType::Video; }
};

// Whether media-subtype bits make a Live Photo treated as one: the Live Photo switch is on and
// the Live Photo bit is set. With the switch off a Live Photo is edited as its still.
bool mediaSubTypeIsLivePhoto(std::uint32_t subtypes,
                             bool livePhotos = foundation::AppConstants::usePhotoCollectionLivePhotos());
// Whether fetching the asset shows the ring spinning from the start: a video of a high frame
// rate (its file tells no shared-album source, so that test is the only one here).
bool showsIndeterminateProgress(const Asset& asset);

// A progress report: whether the ring shows, and the fraction done.
using ProgressBlock = std::function<void(bool showing, double progress)>;

// The first frame of a video, upright, with the video riding on it (its media subtypes set to
// those given); the longer side at most maxSide (0: as stored). Null with a message.
media::ImageRef imageForVideoAsset(const std::filesystem::path& file, std::uint32_t mediaSubtypes, int maxSide = 0,
                                   std::string* error = nullptr);
// A Live Photo's still with the input's Live Photo context riding on it. Without one yet, the
// context is read from the still and the movie beside it (the progress told meanwhile, then hidden)
// and given to the input and the still; a pair that cannot be read leaves both without one.
media::ImageRef imageForLivePhotoImage(const media::ImageRef& image, EditingInput& input,
                                       const ProgressBlock& progress = {});

// The editing input of an asset. Null with a message for a video (edited from the library only
// while videos are listed), a missing file, or a file whose header cannot be read. A video's
// display-size picture is its first frame carrying the video; a Live Photo's (while Live Photos
// are treated as such) carries its context.
std::optional<EditingInput> requestEditingInput(const PhotoLibrary& library, const Asset& asset,
                                                std::string* error = nullptr);
// The same for the asset's file as given (safe off the main thread: the library is not read).
std::optional<EditingInput> requestEditingInputForFile(const Asset& asset, const std::filesystem::path& file,
                                                       std::string* error = nullptr);

// A picture file's full-size picture, upright, as both the library and a start open it: larger
// than maxSide squared in area (0: maximumHighResolutionImageSize()) it is scaled so that its
// longer side is maxSide. No side is decoded past twice maxSide: a JPEG longer than that is
// decoded at the largest of its decoder's scales in eighths within it (refused as too large to
// open only where even 1/8 passes it), another kind is refused. A TIFF is redrawn upright
// whatever its orientation says. The metadata rides on the picture. Null with a message naming
// the file.
media::ImageRef fullSizeImageForFile(const std::filesystem::path& file, int maxSide = 0,
                                     std::string* error = nullptr);

// The full-size picture of the input (fullSizeImageForFile of its file; a video's first frame,
// carrying the video); then the relative crop (fractions from the top left, zero for none) and the
// two rotation angles (radians) are applied. A Live Photo's picture carries the input's context,
// which also takes the crop for the movie. Null with a message on failure.
media::ImageRef imageForEditingFromInput(const EditingInput& input, media::Rect relativeRect = {},
                                         double rotationAngle = 0, double rotationOffsetAngle = 0,
                                         int maxSide = 0 /* 0: maximumHighResolutionImageSize() */,
                                         std::string* error = nullptr);

// The file decoded upright with its longer side at most maxSide. A JPEG is reduced while it is
// decoded, never past the decode limit (twice the full-resolution maximum) on a side; other
// formats are decoded whole only when their header size is within that limit (for a GIF, the
// full-resolution maximum that opening it allows), otherwise refused with a message.
// `firstFrame`: a GIF's first frame alone (a still).
media::ImageRef loadImageScaledToFit(const std::filesystem::path& file, int maxSide, std::string* error = nullptr,
                                     bool firstFrame = false);

// The metadata of a picture file read from its bytes without decoding the picture; null when the
// file cannot be read.
std::shared_ptr<media::Metadata> metadataForFile(const std::filesystem::path& file);
// The metadata of an asset's file: a video's is the metadata its movie carries.
std::shared_ptr<media::Metadata> metadataForAssetFile(const Asset& asset, const std::filesystem::path& file);

// Removes the temporary files the editing input made, and nothing else: the private temporary
// folder also holds files of other parts (files handed to other programs, a running transcode).
void clearEditingTemporaryFiles(const EditingInput& input);

}  // namespace library
