#include "engine/LayerLoop.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "engine/EdgeMaskPasses.h"
#include "engine/EngineConstants.h"
#include "engine/LevelPasses.h"
#include "engine/ResultIdentities.h"
#include "engine/passes/LevelPictures.h"
#include "engine/passes/Squiggle.h"
#include "engine/passes/StructureTensor.h"
#include "shaders/SquigglePrograms.h"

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

// The key of a layer's kept flow field besides its cached picture (a newly cached picture drops
// the key: cacheLayerPicture): whose tensor it is, the structure tensor's settings and the
// programs that computed it.
LayerFlowKey flowKeyOf(const LayerPass& e, int layer, bool ownFlow) {
    return {ownFlow,
            keptFlowIdentity(e.parameters, e.programs, 0, e.work.sized.layerFlowPrograms[at(layer)])};
}

// The layer's kept flow texture (level-1 size, the format of the flow fields), made on first use;
// empty when it cannot be made (the frame then computes the flow field as before).
WorkTextureLease keptLayerFlow(const LayerPass& e, int layer) {
    bool made = false;
    WorkTextureLease kept = e.work.keptFlowField(e.work.sized.layerFlowCacheTextures[at(layer)], 1, &made);
    if (made) e.work.sized.layerFlowKeys[at(layer)].reset();
    return kept;
}

}  // namespace

LayerCounts countLayers(const LayerPass& e) {
    LayerCounts counts;
    for (int l = 0; l < kEngineLayerCount; ++l) {
        if (!isLayerActive(e.parameters, e.faces, l)) continue;
        const Layer& layer = e.parameters.layers[l];
        if (layer.color.on && !(layer.mask.on && layer.mask.useColorSaveOn)) ++counts.colorLayers;
        if (layer.edge.on) ++counts.edgeLayers;
    }
    return counts;
}

bool maskInUse(const LayerPass& e, int layer) {
    const Layer& l = e.parameters.layers[layer];
    return l.mask.on && (l.mask.useColorSaveOn || l.color.on || l.edge.on || l.useBackgroundColorOn);
}

CMatrix4 layerPlacementMatrix(const LayerPass& e, int layer) {
    const Layer& l = e.parameters.layers[layer];
    if (!layerUsesFeatures(e.parameters, e.faces, layer) || l.invertFeaturesOn || !l.maskFeaturesOn)
        return kQuadMatrix;
    if (l.faceOn && !e.faces.facePlacements.empty()) return e.faces.faceMatrix;
    const bool eyes = l.eyesOn && !e.faces.eyePlacements.empty();
    const bool mouth = l.mouthOn && !e.faces.mouthPlacements.empty();
    if (eyes && mouth) return e.faces.allFeaturesMatrix;
    if (eyes) return e.faces.eyesMatrix;
    if (mouth) return e.faces.mouthMatrix;
    return kQuadMatrix;
}

void drawLineSubLayers(const LayerPass& e, int layer, const CMatrix4& placement) {
    const Layer& l = e.parameters.layers[layer];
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
        std::array<ITexture2D*, kEngineLevelCount> inputs =
            pointers(e.work.sized.levelInputTexture);
        std::array<WorkTextureLease, 3> levelPictures;  // the leases of inputs 0 to 2 after an iteration
        for (int i = 0; i <= last; ++i) {
            const int level = (i == 0 && !sub.threeToneOn) ? sub.mipmap : 0;
            drawEdgeOrMaskIteration(e, layer, line.subLayer, sub, isMask, isMask && sub.invertOutputOn, level,
                                    inputs, i, last, placement);
            if (i == last) break;
            // The iteration's result, reduced to three level pictures, is the next input; the
            // coarsest level has no named work texture and keeps the working picture.
            levelPictures = {e.work.levelWorkTexture(0), e.work.levelWorkTexture(1),
                             e.work.levelWorkTexture(2)};
            inputs = {levelPictures[0].get(), levelPictures[1].get(), levelPictures[2].get(),
                      e.work.sized.levelInputTexture[3]};
            passes::buildLevelPictures(e, inputs, 3);
            // The next iteration starts from these level pictures alone: the work of this one is
            // not read again.
            e.work.finishSubLayer(&levelPictures[0]);
        }
        levelPictures = {};
        e.work.finishSubLayer();
    }
}

void stampInvertedFeatures(const LayerPass& e, int layer) {
    IDevice* device = currentDevice();
    if (device == nullptr || e.work.sized.workPair.empty() || e.work.sized.layerColorTexture == nullptr)
        return;
    const Layer& l = e.parameters.layers[layer];
    LevelPasses p = LevelPasses::over(e, *device);
    engine::WorkTextureLease stamped = e.work.workPairTexture(0, 0);
    const CVector4 savedClear = device->clearColor();
    device->setClearColor(CVector4(1.0f, 1.0f, 1.0f, 1.0f));
    p.into(0, stamped);
    device->setClearColor(savedClear);
    p.bind(0, e.lookups.featureMaskPictures[1]);
    const struct {
        bool on;
        const std::vector<CMatrix4>* placements;
    } kinds[3] = {{l.faceOn, &e.faces.facePlacements},
                  {l.eyesOn, &e.faces.eyePlacements},
                  {l.mouthOn, &e.faces.mouthPlacements}};
    for (const auto& kind : kinds) {
        if (!kind.on) continue;
        for (const CMatrix4& placement : *kind.placements)
            p.draw(p.entry(ProgramEntry::AlphaTimesFeatureRed), &placement);
    }
    p.into(0, e.work.sized.layerColorTexture, false);
    p.bind(0, stamped);
    p.draw(p.entry(ProgramEntry::AlphaTimesRed), &kQuadMatrix);
}

void cacheLayerPicture(const LayerPass& e, int layer) {
    IDevice* device = currentDevice();
    if (device == nullptr || e.chain.levelWidths.empty() || e.work.sized.layerColorTexture == nullptr) return;
    OwnedTexture& cache = e.work.sized.layerCacheTextures[at(layer)];
    if (cache == nullptr) {
        cache.reset(device->texture()->createTexture2D(
            linearClampTemplate(), e.chain.levelWidths[0], e.chain.levelHeights[0], TextureFormat::RGBA,
            PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
        if (cache == nullptr) return;
    }
    // A new cached picture: the flow field kept for the old one no longer holds.
    e.work.sized.layerFlowKeys[at(layer)].reset();
    LevelPasses p = LevelPasses::over(e, *device);
    copyLevel0(p, e.work.sized.layerColorTexture, cache);
}

bool displaceLayer(const LayerPass& e, int layer, int k, const LayerCounts& counts, bool blendOnto) {
    IDevice* device = currentDevice();
    ITexture2D* cache = e.work.sized.layerCacheTextures[at(layer)];
    if (device == nullptr || cache == nullptr || e.work.sized.workPair.size() < 2 ||
        e.work.sized.floatWorkPair.empty())
        return false;
    const Layer& l = e.parameters.layers[layer];
    LevelPasses p = LevelPasses::over(e, *device);
    const bool boils = !l.color.on || (counts.colorLayers > 0 && counts.edgeLayers == 0) ||
                       e.parameters.params.updateSquiggleColorOn ||
                       e.parameters.params.globalSquiggleAlwaysSquiggleColorOn;
    if (!boils) {
        copyLevel0(p, cache, e.work.sized.layerColorTexture);
        return false;
    }
    const int passes = e.parameters.params.squiggleOriginalMultiplyMethod == 1 ? 2 : 1;
    const bool features = lineBoilUsesFeatures(e.parameters, e.faces);
    if (features) passes::drawFaceFeatureMask(e);
    auto* displacement = passes::displacementProgram(p.programs, features);
    passes::setLineBoilUniforms(e.parameters, e.derived, e.chain, displacement, features, 2, k);
    // The last displacement and the blend in one pass: the displaced picture never goes through
    // the layer texture (what it reads from the 8-bit picture is what that texture would hold).
    auto* blend =
        blendOnto && !features ? p.entryAs<shaders::SquiggleProgram>(ProgramEntry::SquiggleBlend) : nullptr;
    if (blend != nullptr) {
        passes::setLineBoilUniforms(e.parameters, e.derived, e.chain, blend, false, 2, k);
        blend->layerStrength.set(l.strength);
    }
    ITexture2D* current = cache;
    WorkTextureLease held;  // the lease of `current` once a pass has drawn it
    const bool ownFlow = !l.color.on || maskInUse(e, layer);
    for (int i = 0; i < passes; ++i) {
        WorkTextureLease flow = e.work.flowField(1);
        bool flowReady = false;
        // The first pass displaces the cached picture itself, whose flow field is the same in every
        // frame of the sequence: it is computed once into the layer's kept flow texture.
        std::optional<LayerFlowKey>* stored = nullptr;
        if (i == 0) {
            if (WorkTextureLease kept = keptLayerFlow(e, layer); kept.get() != nullptr) {
                flow = std::move(kept);
                stored = &e.work.sized.layerFlowKeys[at(layer)];
                flowReady = *stored == flowKeyOf(e, layer, ownFlow);
            }
        }
        if (flowReady) {
            // Kept from an earlier frame of this sequence.
        } else {
            // The programs a kept flow field is computed with are noted: they are part of its key.
            std::vector<ProgramLabel> unkept;
            std::vector<ProgramLabel>& noted =
                stored != nullptr ? e.work.sized.layerFlowPrograms[at(layer)] : unkept;
            noted.clear();
            const ProgramCache::NoteUses noting(e.programs.programCache, noted);
            if (ownFlow) {
                passes::computeFlowField(e, -1, 0, 1, true, current, flow, kQuadMatrix);
            } else {
                const WorkTextureLease linear = e.work.floatWorkTexture(0, 0);
                p.into(0, linear);
                p.bind(0, current);
                p.draw(p.entry(ProgramEntry::Linearise), &kQuadMatrix);
                const WorkTextureLease reduced = e.work.workPairTexture(1, 0);
                p.into(1, reduced);
                p.bind(0, linear);
                p.draw(p.entry(ProgramEntry::DisplayColorWithLuma));
                passes::computeFlowField(e, -1, 0, 1, false, reduced, flow, kQuadMatrix);
            }
        }
        if (stored != nullptr && !flowReady) *stored = flowKeyOf(e, layer, ownFlow);
        const bool last = i == passes - 1;
        if (last && blend != nullptr) {
            p.into(0, e.work.sized.compositeTexture, false);
            p.bind(0, current);
            p.bind(1, flow);
            p.draw(blend);
            return true;
        }
        WorkTextureLease displaced;
        if (!last) displaced = e.work.workPairTexture(0, at(i % 2));
        p.into(0, last ? e.work.sized.layerColorTexture : displaced.get());
        p.bind(0, current);
        p.bind(1, flow);
        const WorkTextureLease mask = features ? e.work.featureMask() : WorkTextureLease();
        if (features) p.bind(3, mask);
        p.draw(displacement);
        if (last) displaced = e.work.workPairTexture(0, at(i % 2));
        current = displaced.get();
        held = std::move(displaced);
    }
    return false;
}

}  // namespace engine
