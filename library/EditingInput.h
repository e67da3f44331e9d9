// Loading a library picture for editing: the editing input (the file, its orientation, a
// display-size picture and our adjustment data from the sidecar), the full-size picture capped
// by area and cropped, the metadata, and the clearing of our temporary files. Every decode reads
// the pixel size from the header first, so an oversized file is scaled down while it is decoded
// or refused before any pixel memory is taken.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/Asset.h"
#include "library/ImageHeader.h"
#include "library/Sidecar.h"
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
};

// The editing input of an asset. Null with a message for a video (not edited from the library
// here), a missing file, or a file whose header cannot be read.
std::optional<EditingInput> requestEditingInput(const PhotoLibrary& library, const Asset& asset,
                                                std::string* error = nullptr);
// The same for the asset's file as given (safe off the main thread: the library is not read).
std::optional<EditingInput> requestEditingInputForFile(const Asset& asset, const std::filesystem::path& file,
                                                       std::string* error = nullptr);

// The full-size picture of the input, upright: larger than maxSide squared in area it is scaled
// so that its longer side is maxSide (TIFF files are redrawn upright whatever the input's
// orientation says); then the relative crop (fractions from the top left, zero for none) and the
// two rotation angles (radians) are applied. Null with a message on failure.
media::ImageRef imageForEditingFromInput(const EditingInput& input, media::Rect relativeRect = {},
                                         double rotationAngle = 0, double rotationOffsetAngle = 0,
                                         int maxSide = 0 /* 0: maximumHighResolutionImageSize() */,
                                         std::string* error = nullptr);

// The file decoded upright with its longer side at most maxSide. A JPEG is reduced while it is
// decoded; other formats are decoded whole only when their header size is within the decode
// limit (twice the full-resolution maximum), otherwise refused with a message.
media::ImageRef loadImageScaledToFit(const std::filesystem::path& file, int maxSide, std::string* error = nullptr);

// The metadata of a picture file read from its bytes without decoding the picture; null when the
// file cannot be read.
std::shared_ptr<media::Metadata> metadataForFile(const std::filesystem::path& file);

// Removes the temporary files the editing input made, and nothing else: the private temporary
// folder also holds files of other parts (files handed to other programs, a running transcode).
void clearEditingTemporaryFiles(const EditingInput& input);

}  // namespace library
