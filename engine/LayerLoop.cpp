#include "engine/LayerLoop.h"

#include <array>
#include <optional>
#include <vector>

#include "engine/EdgeMaskPasses.h"
#include "engine/EngineInternals.h"
#include "engine/LevelPasses.h"

using namespace HM::Graphics;

namespace engine {

namespace {

std::size_t at(int index) {
    return static_cast<std::size_t>(index);
}

// Copies `source` into `target` at level 0 with entry 0, the source sampled nearest.
void copyLevel0(LevelPasses& p, ITexture2D* source, ITexture2D* target) {
    p.into(0, target);
    const CTextureTemplate saved = source->currentTemplate();
    source->setTemplate(nearestClampTemplate());
    p.bind(0, source);
    p.draw(p.entry(ProgramEntry::OutputCopy));
    source->setTemplate(saved);
}

// The settings a layer's kept flow field depends on besides its cached picture.
MoxelGraphicsController::LayerFlowKey flowKeyOf(const MoxelGraphicsController& e, bool ownFlow) {
    MoxelGraphicsController::LayerFlowKey key;
    key.ownFlow = ownFlow;
    key.jacobiSteps = engine::stateOf(e).params.stJacobiSteps;
    key.correctJacobiSteps = engine::stateOf(e).params.stCorrectJacobiStepsOn;
    key.anisotropic = engine::stateOf(e).params.stAnisotropicSmoothingOn;
    key.anisotropyEdge0 = engine::stateOf(e).params.stAnisotropicSmoothingEdge0;
    key.anisotropyEdge1 = engine::stateOf(e).params.stAnisotropicSmoothingEdge1;
    key.programBuild = engine::stateOf(e).programBuildCount;
    return key;
}

// The layer's kept flow texture (level-1 size, the format of the flow fields), made on first use;
// null when it cannot be made (the frame then computes the flow field as before).
ITexture2D* keptLayerFlow(MoxelGraphicsController& e, int layer) {
    bool made = false;
    ITexture2D* kept = e.keptFlowField(engine::stateOf(e).sized.layerFlowCacheTextures[at(layer)], 1, &made);
    if (made) engine::stateOf(e).sized.layerFlowKeys[at(layer)].reset();
    return kept;
}

}  // namespace

LayerCounts countLayers(const MoxelGraphicsController& e) {
    LayerCounts counts;
    for (int l = 0; l < MoxelGraphicsController::kLayerCount; ++l) {
        if (!e.isLayerActive(l)) continue;
        const Layer& layer = engine::stateOf(e).layers[l];
        if (layer.color.on && !(layer.mask.on && layer.mask.useColorSaveOn)) ++counts.colorLayers;
        if (layer.edge.on) ++counts.edgeLayers;
    }
    return counts;
}

bool maskInUse(const MoxelGraphicsController& e, int layer) {
    const Layer& l = engine::stateOf(e).layers[layer];
    return l.mask.on && (l.mask.useColorSaveOn || l.color.on || l.edge.on || l.useBackgroundColorOn);
}

CMatrix4 layerPlacementMatrix(const MoxelGraphicsController& e, int layer) {
    const Layer& l = engine::stateOf(e).layers[layer];
    if (!e.layerUsesFeatures(layer) || l.invertFeaturesOn || !l.maskFeaturesOn) return kQuadMatrix;
    if (l.faceOn && !engine::stateOf(e).facePlacements.empty()) return engine::stateOf(e).faceMatrix;
    const bool eyes = l.eyesOn && !engine::stateOf(e).eyePlacements.empty();
    const bool mouth = l.mouthOn && !engine::stateOf(e).mouthPlacements.empty();
    if (eyes && mouth) return engine::stateOf(e).allFeaturesMatrix;
    if (eyes) return engine::stateOf(e).eyesMatrix;
    if (mouth) return engine::stateOf(e).mouthMatrix;
    return kQuadMatrix;
}

void drawLineSubLayers(MoxelGraphicsController& e, int layer, const CMatrix4& placement) {
    const Layer& l = engine::stateOf(e).layers[layer];
    struct Lines {
        bool on;
        int subLayer;
        const LineSubLayer* sub;
    };
    const Lines lines[2] = {{l.edge.on, 1, &l.edge}, {maskInUse(e, layer), 2, &l.mask}};
    for (const Lines& line : lines) {
        if (!line.on) continue;
        const LineSubLayer& sub = *line.sub;
        const bool isMask = line.subLayer == 2;
        const int last = sub.iterations - 1;
        std::array<ITexture2D*, MoxelGraphicsController::kLevelCount> inputs =
            pointers(engine::stateOf(e).sized.levelInputTexture);
        for (int i = 0; i <= last; ++i) {
            const int level = (i == 0 && !sub.threeToneOn) ? sub.mipmap : 0;
            drawEdgeOrMaskIteration(e, layer, line.subLayer, sub, isMask, isMask && sub.invertOutputOn, level,
                                    inputs, i, last, placement);
            if (i == last) break;
            // The iteration's result, reduced to three level pictures, is the next input; the
            // coarsest level has no named work texture and keeps the working picture.
            inputs = {e.levelWorkTexture(0), e.levelWorkTexture(1),
                      e.levelWorkTexture(2), engine::stateOf(e).sized.levelInputTexture[3]};
            e.buildLevelPictures(inputs, 3);
            // The next iteration starts from these level pictures alone: the work of this one is
            // not read again.
            e.finishSubLayer(e.levelWorkTexture(0));
        }
        e.finishSubLayer();
    }
}

void stampInvertedFeatures(MoxelGraphicsController& e, int layer) {
    IDevice* device = currentDevice();
    if (device == nullptr || engine::stateOf(e).sized.workPair.empty() || engine::stateOf(e).sized.layerColorTexture == nullptr) return;
    const Layer& l = engine::stateOf(e).layers[layer];
    LevelPasses p = LevelPasses::over(engine::stateOf(e), *device);
    ITexture2D* stamped = e.workPairTexture(0, 0);
    const CVector4 savedClear = device->clearColor();
    device->setClearColor(CVector4(1.0f, 1.0f, 1.0f, 1.0f));
    p.into(0, stamped);
    device->setClearColor(savedClear);
    p.bind(0, engine::stateOf(e).featureMaskPictures[1]);
    const struct {
        bool on;
        const std::vector<CMatrix4>* placements;
    } kinds[3] = {
        {l.faceOn, &engine::stateOf(e).facePlacements}, {l.eyesOn, &engine::stateOf(e).eyePlacements}, {l.mouthOn, &engine::stateOf(e).mouthPlacements}};
    for (const auto& kind : kinds) {
        if (!kind.on) continue;
        for (const CMatrix4& placement : *kind.placements)
            p.draw(p.entry(ProgramEntry::AlphaTimesFeatureRed), &placement);
    }
    p.into(0, engine::stateOf(e).sized.layerColorTexture, false);
    p.bind(0, stamped);
    p.draw(p.entry(ProgramEntry::AlphaTimesRed), &kQuadMatrix);
}

void cacheLayerPicture(MoxelGraphicsController& e, int layer) {
    IDevice* device = currentDevice();
    if (device == nullptr || engine::stateOf(e).levelWidths.empty() || engine::stateOf(e).sized.layerColorTexture == nullptr) return;
    OwnedTexture& cache = engine::stateOf(e).sized.layerCacheTextures[at(layer)];
    if (cache == nullptr) {
        cache.reset(device->texture()->createTexture2D(
            linearClampTemplate(), engine::stateOf(e).levelWidths[0], engine::stateOf(e).levelHeights[0], TextureFormat::RGBA,
            PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
        if (cache == nullptr) return;
    }
    // A new cached picture: the flow field kept for the old one no longer holds.
    engine::stateOf(e).sized.layerFlowKeys[at(layer)].reset();
    LevelPasses p = LevelPasses::over(engine::stateOf(e), *device);
    copyLevel0(p, engine::stateOf(e).sized.layerColorTexture, cache);
}

bool displaceLayer(MoxelGraphicsController& e, int layer, int k, const LayerCounts& counts, bool blendOnto) {
    IDevice* device = currentDevice();
    ITexture2D* cache = engine::stateOf(e).sized.layerCacheTextures[at(layer)];
    if (device == nullptr || cache == nullptr || engine::stateOf(e).sized.workPair.size() < 2 || engine::stateOf(e).sized.floatWorkPair.empty())
        return false;
    const Layer& l = engine::stateOf(e).layers[layer];
    LevelPasses p = LevelPasses::over(engine::stateOf(e), *device);
    const bool boils = !l.color.on || (counts.colorLayers > 0 && counts.edgeLayers == 0) ||
                       engine::stateOf(e).params.updateSquiggleColorOn || engine::stateOf(e).params.globalSquiggleAlwaysSquiggleColorOn;
    if (!boils) {
        copyLevel0(p, cache, engine::stateOf(e).sized.layerColorTexture);
        return false;
    }
    const int passes = engine::stateOf(e).params.squiggleOriginalMultiplyMethod == 1 ? 2 : 1;
    const bool features = e.lineBoilUsesFeatures();
    if (features) e.drawFaceFeatureMask();
    IShaderProgram* displacement =
        p.entry(features ? ProgramEntry::SquiggleWithFeatureMask : ProgramEntry::Squiggle);
    e.setLineBoilUniforms(displacement, features, 2, k);
    // The last displacement and the blend in one pass: the displaced picture never goes through
    // the layer texture (what it reads from the 8-bit picture is what that texture would hold).
    IShaderProgram* blend = blendOnto && !features ? p.entry(ProgramEntry::SquiggleBlend) : nullptr;
    if (blend != nullptr) {
        e.setLineBoilUniforms(blend, false, 2, k);
        blend->setUniform1f("uLayerStrength", l.strength);
    }
    ITexture2D* current = cache;
    const bool ownFlow = !l.color.on || maskInUse(e, layer);
    for (int i = 0; i < passes; ++i) {
        ITexture2D* flow = e.flowField(1);
        bool flowReady = false;
        // The first pass displaces the cached picture itself, whose flow field is the same in every
        // frame of the sequence: it is computed once into the layer's kept flow texture.
        if (i == 0) {
            if (ITexture2D* kept = keptLayerFlow(e, layer)) {
                flow = kept;
                const MoxelGraphicsController::LayerFlowKey key = flowKeyOf(e, ownFlow);
                std::optional<MoxelGraphicsController::LayerFlowKey>& stored = engine::stateOf(e).sized.layerFlowKeys[at(layer)];
                flowReady = stored == key;
                stored = key;
            }
        }
        if (flowReady) {
            // Kept from an earlier frame of this sequence.
        } else if (ownFlow) {
            e.computeFlowField(-1, 0, 1, true, current, flow, kQuadMatrix);
        } else {
            p.into(0, e.floatWorkTexture(0, 0));
            p.bind(0, current);
            p.draw(p.entry(ProgramEntry::Linearise), &kQuadMatrix);
            p.into(1, e.workPairTexture(1, 0));
            p.bind(0, e.floatWorkTexture(0, 0));
            p.draw(p.entry(ProgramEntry::DisplayColorWithLuma));
            e.computeFlowField(-1, 0, 1, false, e.workPairTexture(1, 0), flow, kQuadMatrix);
        }
        const bool last = i == passes - 1;
        if (last && blend != nullptr) {
            p.into(0, engine::stateOf(e).sized.compositeTexture, false);
            p.bind(0, current);
            p.bind(1, flow);
            p.draw(blend);
            return true;
        }
        p.into(0, last ? engine::stateOf(e).sized.layerColorTexture : e.workPairTexture(0, at(i % 2)));
        p.bind(0, current);
        p.bind(1, flow);
        if (features) p.bind(3, e.featureMask());
        p.draw(displacement);
        current = e.workPairTexture(0, at(i % 2));
    }
    return false;
}

}  // namespace engine
