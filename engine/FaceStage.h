// The face stage: the face features handed over, placed in the camera viewport's pixels, and the
// placements of faces, eyes and mouths made from them, placed again whenever the viewport's sides
// change. The feature mask a frame draws from them is the frame renderer's.
#pragma once

#include <vector>

#include "engine/EngineRecords.h"
#include "engine/FaceFeature.h"

namespace engine {
class ParameterStore;

// Writes the face records, the feature mask's mark and the frame's request; reads the camera
// viewport, and tells the parameter store that the layers limited to features may have changed.
class FaceStage {
public:
    FaceStage(FaceRecords& faces, DerivedData& derived, FrameModes& modes, const InputGeometry& geometry,
              ParameterStore& store)
        : faces_(faces), derived_(derived), modes_(modes), geometry_(geometry), store_(store) {}
    FaceStage(const FaceStage&) = delete;
    FaceStage& operator=(const FaceStage&) = delete;

    // Faces measured in the viewport's pixels.
    void setFaceFeatures(const std::vector<FaceFeature>& faces);
    // Faces measured in a frame of the given sides (the picture they were found in, y upwards):
    // placed in the viewport, and placed again whenever the viewport's sides change.
    void setFaceFeatures(const std::vector<FaceFeature>& faces, int frameWidth, int frameHeight);
    // The placements again when the viewport's sides differ from those they were made for.
    void followViewportWithFaces();
    // The features last set, in the viewport's pixels, and the placements of faces, eyes and mouths
    // made from them.
    const std::vector<FaceFeature>& currentFaceFeatures() const { return faces_.faceFeatures; }
    const std::vector<CMatrix4>& currentFacePlacements() const { return faces_.facePlacements; }
    const std::vector<CMatrix4>& currentEyePlacements() const { return faces_.eyePlacements; }
    const std::vector<CMatrix4>& currentMouthPlacements() const { return faces_.mouthPlacements; }

private:
    // The placements of the features for the current viewport.
    void placeFaceFeatures();

    FaceRecords& faces_;
    DerivedData& derived_;
    FrameModes& modes_;
    const InputGeometry& geometry_;
    ParameterStore& store_;
};

}  // namespace engine
