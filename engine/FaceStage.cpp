// Face features placed in the camera viewport: the faces, eyes and mouths, and the unions of them
// the layers limited to features draw through.
#include "engine/FaceStage.h"

#include <algorithm>
#include <cmath>

#include "engine/FaceFeatures.h"
#include "engine/ParameterStore.h"

void engine::FaceStage::setFaceFeatures(const std::vector<FaceFeature>& faces) {
    setFaceFeatures(faces, geometry_.cameraViewport.width, geometry_.cameraViewport.height);
}

void engine::FaceStage::setFaceFeatures(const std::vector<FaceFeature>& faces, int frameWidth,
                                        int frameHeight) {
    faces_.givenFaceFeatures.clear();
    for (FaceFeature face : faces) {
        if (!face.hasLeftEye) face.leftEye = {0.0f, 0.0f};
        if (!face.hasRightEye) face.rightEye = {0.0f, 0.0f};
        if (!face.hasMouth) face.mouth = {0.0f, 0.0f};
        faces_.givenFaceFeatures.push_back(face);
    }
    faces_.featuresFrameWidth = std::max(frameWidth, 1);
    faces_.featuresFrameHeight = std::max(frameHeight, 1);
    placeFaceFeatures();
}

void engine::FaceStage::followViewportWithFaces() {
    if (faces_.givenFaceFeatures.empty()) return;
    if (faces_.placedViewportWidth == geometry_.cameraViewport.width &&
        faces_.placedViewportHeight == geometry_.cameraViewport.height)
        return;
    placeFaceFeatures();
}

namespace {

// A face measured in one frame, in the pixels of another of other sides: positions and sides scale
// with each axis, and the turn follows the direction it gives (a turn in a frame squeezed along
// one axis is flatter). The same frame leaves the face as it is.
FaceFeature scaledFace(const FaceFeature& f, float sx, float sy) {
    if (sx == 1.0f && sy == 1.0f) return f;
    FaceFeature g = f;
    g.x = f.x * sx, g.y = f.y * sy, g.width = f.width * sx, g.height = f.height * sy;
    g.leftEye = {f.leftEye.x * sx, f.leftEye.y * sy};
    g.rightEye = {f.rightEye.x * sx, f.rightEye.y * sy};
    g.mouth = {f.mouth.x * sx, f.mouth.y * sy};
    if (sx != sy)
        g.rotation = static_cast<float>(std::atan2(std::sin(static_cast<double>(f.rotation)) * sy,
                                                   std::cos(static_cast<double>(f.rotation)) * sx));
    return g;
}

}  // namespace

void engine::FaceStage::placeFaceFeatures() {
    faces_.facePlacements.clear();
    faces_.eyePlacements.clear();
    faces_.mouthPlacements.clear();
    faces_.faceFeatures.clear();
    faces_.faceMatrix = faces_.eyesMatrix = faces_.mouthMatrix = faces_.allFeaturesMatrix =
        engine::kQuadMatrix;
    faces_.placedViewportWidth = geometry_.cameraViewport.width;
    faces_.placedViewportHeight = geometry_.cameraViewport.height;
    modes_.frameDirty = true;
    ++modes_.preparationEpoch;
    derived_.featureMaskDirty = !faces_.givenFaceFeatures.empty();
    if (!faces_.givenFaceFeatures.empty()) {
        const float vw = static_cast<float>(geometry_.cameraViewport.width);
        const float vh = static_cast<float>(geometry_.cameraViewport.height);
        // The features in the viewport's pixels: the frame the picture is drawn in.
        const float sx = vw / static_cast<float>(faces_.featuresFrameWidth);
        const float sy = vh / static_cast<float>(faces_.featuresFrameHeight);
        for (const FaceFeature& given : faces_.givenFaceFeatures)
            faces_.faceFeatures.push_back(scaledFace(given, sx, sy));
        auto place = [&](float cx, float cy, float w, float h, float angle) {
            return engine::featurePlacement(cx - w / 2.0f, cy - h / 2.0f, w, h, angle, vw, vh);
        };
        for (const FaceFeature& f : faces_.faceFeatures) {
            const float w = f.width, h = f.height;
            const float cx = f.x + w / 2.0f, cy = f.y + h / 2.0f;
            faces_.facePlacements.push_back(place(cx, cy + 0.125f * h, 1.2f * w, 1.7f * h, f.rotation));
            const CVector2<float>* eyes[2] = {f.hasLeftEye ? &f.leftEye : nullptr,
                                              f.hasRightEye ? &f.rightEye : nullptr};
            for (const CVector2<float>* eye : eyes) {
                if (eye == nullptr) continue;
                faces_.eyePlacements.push_back(place(eye->x, eye->y + 0.060526f * 0.1f * h, 1.9f * 0.2f * w,
                                                     2.0f * 0.1f * h, f.rotation));
            }
            if (f.hasMouth) {
                faces_.mouthPlacements.push_back(place(f.mouth.x, f.mouth.y + 0.036842f * 0.2f * h,
                                                       1.105264f * 0.5f * w, 1.473684f * 0.2f * h,
                                                       f.rotation));
            }
        }
        const int viewportWidth = geometry_.cameraViewport.width,
                  viewportHeight = geometry_.cameraViewport.height;
        auto unite = [&](const std::vector<CMatrix4>& list) {
            return engine::unionPlacement(list, viewportWidth, viewportHeight);
        };
        std::vector<CMatrix4> features = faces_.eyePlacements;
        features.insert(features.end(), faces_.mouthPlacements.begin(), faces_.mouthPlacements.end());
        if (faces_.faceFeatures.size() == 1) {
            faces_.faceMatrix = faces_.facePlacements.front();
            if (!faces_.eyePlacements.empty()) faces_.eyesMatrix = unite(faces_.eyePlacements);
            if (!faces_.mouthPlacements.empty()) faces_.mouthMatrix = faces_.mouthPlacements.front();
            if (!faces_.eyePlacements.empty() && !faces_.mouthPlacements.empty()) {
                faces_.allFeaturesMatrix = unite(features);
            } else if (!faces_.eyePlacements.empty()) {
                faces_.allFeaturesMatrix = faces_.eyePlacements.front();
            } else if (!faces_.mouthPlacements.empty()) {
                faces_.allFeaturesMatrix = faces_.mouthPlacements.front();
            }
        } else {
            faces_.faceMatrix = unite(faces_.facePlacements);
            if (!faces_.eyePlacements.empty()) faces_.eyesMatrix = unite(faces_.eyePlacements);
            if (!faces_.mouthPlacements.empty()) faces_.mouthMatrix = unite(faces_.mouthPlacements);
            if (!features.empty()) faces_.allFeaturesMatrix = unite(features);
        }
    }
    // Layers limited to features may have become active or inactive.
    store_.layerActivityMayHaveChanged();
}
