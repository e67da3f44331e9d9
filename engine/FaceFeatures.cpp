#include "engine/FaceFeatures.h"

#include <algorithm>
#include <limits>

#include "engine/FullScreenPass.h"
#include "engine/LayerPass.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/PassRunners.h"
#include "engine/passes/Squiggle.h"
#include "shaders/BuilderText.h"

using namespace HM::Graphics;

namespace engine {

CMatrix4 featurePlacement(float x, float y, float width, float height, float angle, float viewportWidth,
                          float viewportHeight) {
    const float vw = std::max(viewportWidth, 1.0f);
    const float vh = std::max(viewportHeight, 1.0f);
    const CMatrix4 centre = CMatrix4::translation((x + width / 2.0f) / vw, (y + height / 2.0f) / vh, 0.0f);
    return kQuadMatrix * centre * CMatrix4::scale(1.0f / vw, 1.0f / vh, 1.0f) * CMatrix4::rotationZ(angle) *
           CMatrix4::scale(width, height, 1.0f) * CMatrix4::translation(-0.5f, -0.5f, 0.0f);
}

CMatrix4 unionPlacement(const std::vector<CMatrix4>& placements, int viewportWidth, int viewportHeight) {
    float minX = std::numeric_limits<float>::max(), minY = std::numeric_limits<float>::max();
    float maxX = std::numeric_limits<float>::lowest(), maxY = std::numeric_limits<float>::lowest();
    const CVector3 corners[4] = {
        {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    for (const CMatrix4& placement : placements) {
        for (const CVector3& corner : corners) {
            const CVector3 p = projectToWindow(placement, 0, 0, viewportWidth, viewportHeight, corner);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    if (placements.empty()) return kQuadMatrix;
    return featurePlacement(minX - kUnionMargin, minY - kUnionMargin, maxX - minX + 2.0f * kUnionMargin,
                            maxY - minY + 2.0f * kUnionMargin, 0.0f, static_cast<float>(viewportWidth),
                            static_cast<float>(viewportHeight));
}

}  // namespace engine

void MoxelGraphicsController::setFaceFeatures(const std::vector<FaceFeature>& faces) {
    facePlacements.clear();
    eyePlacements.clear();
    mouthPlacements.clear();
    faceFeatures.clear();
    faceMatrix = eyesMatrix = mouthMatrix = allFeaturesMatrix = engine::kQuadMatrix;
    for (FaceFeature face : faces) {
        if (!face.hasLeftEye) face.leftEye = {0.0f, 0.0f};
        if (!face.hasRightEye) face.rightEye = {0.0f, 0.0f};
        if (!face.hasMouth) face.mouth = {0.0f, 0.0f};
        faceFeatures.push_back(face);
    }
    frameDirty = true;
    ++preparationEpoch;
    featureMaskDirty = !faceFeatures.empty();
    if (!faceFeatures.empty()) {
        const float vw = static_cast<float>(cameraViewport.width);
        const float vh = static_cast<float>(cameraViewport.height);
        auto place = [&](float cx, float cy, float w, float h, float angle) {
            return engine::featurePlacement(cx - w / 2.0f, cy - h / 2.0f, w, h, angle, vw, vh);
        };
        for (const FaceFeature& f : faceFeatures) {
            const float w = f.width, h = f.height;
            const float cx = f.x + w / 2.0f, cy = f.y + h / 2.0f;
            facePlacements.push_back(place(cx, cy + 0.125f * h, 1.2f * w, 1.7f * h, f.rotation));
            const CVector2<float>* eyes[2] = {f.hasLeftEye ? &f.leftEye : nullptr,
                                              f.hasRightEye ? &f.rightEye : nullptr};
            for (const CVector2<float>* eye : eyes) {
                if (eye == nullptr) continue;
                eyePlacements.push_back(place(eye->x, eye->y + 0.060526f * 0.1f * h, 1.9f * 0.2f * w,
                                              2.0f * 0.1f * h, f.rotation));
            }
            if (f.hasMouth) {
                mouthPlacements.push_back(place(f.mouth.x, f.mouth.y + 0.036842f * 0.2f * h,
                                                1.105264f * 0.5f * w, 1.473684f * 0.2f * h, f.rotation));
            }
        }
        const int viewportWidth = cameraViewport.width, viewportHeight = cameraViewport.height;
        auto unite = [&](const std::vector<CMatrix4>& list) {
            return engine::unionPlacement(list, viewportWidth, viewportHeight);
        };
        std::vector<CMatrix4> features = eyePlacements;
        features.insert(features.end(), mouthPlacements.begin(), mouthPlacements.end());
        if (faceFeatures.size() == 1) {
            faceMatrix = facePlacements.front();
            if (!eyePlacements.empty()) eyesMatrix = unite(eyePlacements);
            if (!mouthPlacements.empty()) mouthMatrix = mouthPlacements.front();
            if (!eyePlacements.empty() && !mouthPlacements.empty()) {
                allFeaturesMatrix = unite(features);
            } else if (!eyePlacements.empty()) {
                allFeaturesMatrix = eyePlacements.front();
            } else if (!mouthPlacements.empty()) {
                allFeaturesMatrix = mouthPlacements.front();
            }
        } else {
            faceMatrix = unite(facePlacements);
            if (!eyePlacements.empty()) eyesMatrix = unite(eyePlacements);
            if (!mouthPlacements.empty()) mouthMatrix = unite(mouthPlacements);
            if (!features.empty()) allFeaturesMatrix = unite(features);
        }
    }
    // Layers limited to features may have become active or inactive.
    layerActivityMayHaveChanged();
}

bool MoxelGraphicsController::layerUsesFeatures(int layer) const {
    return engine::layerUsesFeatures(*this, *this, layer);
}

bool engine::layerUsesFeatures(const ParameterState& parameters, const FaceRecords& faces, int layer) {
    if (layer < 0 || layer >= kEngineLayerCount) return false;
    const Layer& l = parameters.layers[layer];
    return (l.faceOn && !faces.facePlacements.empty()) || (l.eyesOn && !faces.eyePlacements.empty()) ||
           (l.mouthOn && !faces.mouthPlacements.empty());
}

bool MoxelGraphicsController::lineBoilUsesFeatures() const {
    return engine::lineBoilUsesFeatures(*this, *this);
}

bool engine::lineBoilUsesFeatures(const ParameterState& parameters, const FaceRecords& faces) {
    if (faces.facePlacements.empty() && faces.eyePlacements.empty() && faces.mouthPlacements.empty())
        return false;
    const EngineParameters& params = parameters.params;
    return params.squiggleOriginalFaceOn || params.squiggleOriginalEyesOn || params.squiggleOriginalMouthOn;
}

void MoxelGraphicsController::drawFaceFeatureMask() {
    engine::passes::drawFaceFeatureMask(layerPass());
}
