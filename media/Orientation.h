// Orientation codes: the picture orientations 0 to 7 and their EXIF numbers 1 to 8, and the
// orientation of a video track from its preferred transform.
#pragma once

#include <cstdint>

#include "media/Geometry.h"

namespace media {

enum class ImageOrientation : std::int64_t {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// Whether width and height trade places when shown (Left, Right and their mirrored forms).
inline bool isTransposed(ImageOrientation o) {
    auto v = static_cast<std::int64_t>(o);
    return v == 2 || v == 3 || v == 6 || v == 7;
}

class HMImageOrientation {
public:
    // The rotation code (0 Up, 1 Down, 2 Left, 3 Right) of a track's preferred transform; the
    // translation is ignored and a, b, c, d must match a quarter turn exactly. False (and Up)
    // for anything else, and for a null transform.
    static bool fromTransform(const AffineTransform* transform, std::int64_t* imageOrientation);
};

class ImageMetadataUtility {
public:
    // Picture orientation to EXIF orientation (0 Up -> 1, 1 -> 3, 2 -> 8, 3 -> 6, 4 -> 2,
    // 5 -> 4, 6 -> 5, 7 -> 7); anything else gives 1.
    static std::int32_t metadataOrientationFromImageOrientation(std::int64_t orientation);
    // The inverse; values outside 1 to 8 give Up.
    static ImageOrientation imageOrientationFromMetadataOrientation(std::int32_t orientation);
};

}  // namespace media
