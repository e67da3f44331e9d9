// Face detection: faces, eyes and mouths found with OpenCV's Haar cascades (Debian's opencv-data;
// turned faces confirmed by its LBP profile cascade),
// the roll angle of a face, the conversion into the engine's face records, and a tracking detector
// for video frames.
//
// Detection always runs on the picture as shown: a stored picture's orientation is applied first,
// so a sideways photograph finds the same face as its upright copy. Results carry the size of the
// picture they were found in; `engineFaceFeatures` is the one place where they are scaled into the
// engine's viewport and turned into its bottom-left, y-up convention, so faces found at one size
// are never used at another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/FaceFeature.h"
#include "media/Image.h"
#include "media/Orientation.h"

namespace engine {
class MoxelGraphicsController;
}

namespace platform {
class PixelBuffer;
}

namespace render_view {

struct FacePoint {
    float x = 0.0f;
    float y = 0.0f;
};

// One face as found: pixels of the upright picture, origin at the top left, y downwards. The left
// eye is the face's own left one, which lies to the right in the picture.
struct DetectedFace {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool hasLeftEye = false, hasRightEye = false, hasMouth = false;
    FacePoint leftEye, rightEye, mouth;
};

// The faces of one picture and the size of the upright picture their coordinates refer to.
struct FaceDetection {
    std::vector<DetectedFace> faces;
    int width = 0;
    int height = 0;
};

class DetectUtility {
public:
    // Whether the cascade files could be read (no faces are ever found without them).
    static bool available();

    // The faces of a still picture, its orientation applied: each box the face cascade finds with
    // two eyes found inside it where a face's eyes sit (a small face's eyes are also looked for in
    // a sharper, contrast-raised enlargement of it), and each face turned aside that both profile
    // cascades find with one eye inside it, where no face is already. High accuracy searches more scales and asks more of each hit;
    // low accuracy is for video frames. Large pictures are searched at a reduced size and the
    // results scaled back to the picture's own pixels.
    static FaceDetection detectFaceFeaturesInImage(const media::Image& image, bool highAccuracy = true);
    // The same on 8-bit B, G, R, A rows stored in the given orientation.
    static FaceDetection detectFaceFeaturesInPixels(const std::uint8_t* bgra, int width, int height,
                                                    std::size_t bytesPerRow, media::ImageOrientation orientation,
                                                    bool highAccuracy);

    // The tracking detector for video frames: begin (ends a running one first), one call per frame,
    // finish. Frames are searched at low accuracy; a face found in the last frame is looked for
    // first around where it was, with a whole-frame search every few frames and whenever the
    // search near the last faces finds nothing. Empty (not an empty list) without a running detector.
    static void beginDetectFaceFeaturesInAsset();
    static std::optional<FaceDetection> detectFaceFeaturesInAssetImageBuffer(platform::PixelBuffer& buffer);
    static void finishDetectFaceFeaturesInAsset();

    // The roll angle of a face in the engine's convention (y upwards), radians: 0 without both eyes;
    // with all positions and a mouth, the angle between the eye-midpoint-to-mouth line and the
    // vertical; otherwise the angle of the line from the right eye to the left eye.
    static double faceRotationForFeature(const FaceFeature& face, bool useAllPositions = true);

    // A debugging picture: the upright picture with each face found outlined in red (4 px), and a
    // box around each eye (0.2 x 0.1 of the face) and mouth (0.5 x 0.2), all turned by the face's
    // roll angle. Null for a picture without pixels.
    static media::ImageRef showFaceFeaturesInImage(const media::Image& image);
};

// The one conversion into the engine's face records: every position scaled from the detection's
// picture size to the viewport (the whole upright picture spans the viewport), the origin moved to
// the bottom left with y upwards, and the roll angle computed from the eyes.
std::vector<FaceFeature> engineFaceFeatures(const FaceDetection& detection, int viewportWidth, int viewportHeight);

// Hands a detection to the engine in the frame of its picture (run where the engine lives): the
// engine places the faces in its viewport, and again whenever the viewport changes.
void setEngineFaceFeatures(engine::MoxelGraphicsController& engine, const FaceDetection& detection);

// Finds faces on the calling thread alone from now on: OpenCV's own thread pool ends the program
// (an uncaught exception) when one of its threads cannot start, as under a tight task limit.
void findFacesOnTheCallingThreadOnly();

}  // namespace render_view
