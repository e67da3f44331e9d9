#include "engine/FaceFeatures.h"

#include <algorithm>
#include <limits>

#include "engine/FullScreenPass.h"
#include "engine/LayerPass.h"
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

bool engine::layerUsesFeatures(const ParameterState& parameters, const FaceRecords& faces, int layer) {
    if (layer < 0 || layer >= kEngineLayerCount) return false;
    const Layer& l = parameters.layers[layer];
    return (l.faceOn && !faces.facePlacements.empty()) || (l.eyesOn && !faces.eyePlacements.empty()) ||
           (l.mouthOn && !faces.mouthPlacements.empty());
}

bool engine::lineBoilUsesFeatures(const ParameterState& parameters, const FaceRecords& faces) {
    if (faces.facePlacements.empty() && faces.eyePlacements.empty() && faces.mouthPlacements.empty())
        return false;
    const EngineParameters& params = parameters.params;
    return params.squiggleOriginalFaceOn || params.squiggleOriginalEyesOn || params.squiggleOriginalMouthOn;
}
