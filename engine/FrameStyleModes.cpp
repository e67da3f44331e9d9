// The pass graphs of the two style modes that draw: the layers (each active layer's picture, its
// line boil and its blend onto the composite, then the composite through the output stage), and the
// whole picture displaced along its own flow ("Squiggle Original").
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "engine/ColorPasses.h"
#include "engine/EdgeMaskPasses.h"
#include "engine/FrameProfile.h"
#include "engine/FrameRenderer.h"
#include "engine/FullScreenPass.h"
#include "engine/InputStage.h"
#include "engine/LayerLoop.h"
#include "engine/ParameterStore.h"
#include "engine/ResultIdentities.h"
#include "engine/passes/LiteralPrograms.h"
#include "engine/passes/Squiggle.h"
#include "shaders/SquigglePrograms.h"

using namespace HM::Graphics;

// ---- Style mode 0: the layers ----

namespace {

// Attaches `texture` to level 0 and clears it to `color` (the clear colour is restored).
void clearAtLevelZero(const engine::LayerPass& e, IDevice& device, ITexture2D* texture,
                      const CVector4& color) {
    IFramebufferObject* level0 = e.work.sized.levelFramebuffers[0];
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, texture);
    device.framebuffer()->bind(level0);
    const CVector4 saved = device.clearColor();
    device.setClearColor(color);
    device.clear(true, false);
    device.setClearColor(saved);
}

// The layer's blend onto the composite is the one plain pass over the whole picture (no blends
// placed on its face features follow).
bool blendIsPlainOnly(const engine::LayerPass& e, int l) {
    return !engine::layerUsesFeatures(e.parameters, e.faces, l) || e.parameters.layers[l].invertFeaturesOn;
}

// The picture of layer l in the layer colour texture: its background, the colour (from the colour
// save when the Mask uses it), the lines, the inverted features; cached for the line boil.
void drawLayerPicture(const engine::LayerPass& e, IDevice& device, int l) {
    const Layer& layer = e.parameters.layers[l];
    clearAtLevelZero(e, device, e.work.sized.layerColorTexture,
                     layer.useBackgroundColorOn ? CVector4(layer.backgroundColorR, layer.backgroundColorG,
                                                           layer.backgroundColorB, 1.0f)
                                                : CVector4(0.0f, 0.0f, 0.0f, 0.0f));
    const bool maskInUse = layer.mask.on && (layer.mask.useColorSaveOn || layer.color.on || layer.edge.on ||
                                             layer.useBackgroundColorOn);
    const CMatrix4 placement = engine::layerPlacementMatrix(e, l);
    {
        const engine::profile::Stage stage("color");
        if (maskInUse && layer.mask.useColorSaveOn) {
            engine::drawSavedColorSubLayer(e, l, placement);
        } else if (layer.color.on) {
            engine::drawColorSubLayer(e, l, placement);
        }
        e.work.finishSubLayer();
    }
    {
        const engine::profile::Stage stage("lines");
        engine::drawLineSubLayers(e, l, placement);
    }
    device.setViewport(0, 0, e.chain.levelWidths[0], e.chain.levelHeights[0]);
    if (engine::layerUsesFeatures(e.parameters, e.faces, l) && layer.invertFeaturesOn)
        engine::stampInvertedFeatures(e, l);
    if (e.modes.squiggleCacheState == LineBoilCache::Refresh) engine::cacheLayerPicture(e, l);
}

}  // namespace

// The line inputs that several of the sub-layers this frame draws compute alike (EdgeMaskPasses.h).
void engine::FrameRenderer::planHeldLineInputs() {
    std::vector<engine::LineSubLayerUse> uses;
    for (int l = 0; l < kLayerCount; ++l) {
        if (!store_.isLayerActive(l)) continue;
        const CMatrix4 placement = engine::layerPlacementMatrix(layerPass(), l);
        if (parameters_.layers[l].edge.on) uses.push_back({l, 1, &parameters_.layers[l].edge, placement});
        if (engine::maskInUse(layerPass(), l)) uses.push_back({l, 2, &parameters_.layers[l].mask, placement});
    }
    engine::planHeldLineInputs(layerPass(), uses);
}

// Whether the layer caches hold this frame's layer pictures, so that a boil frame displaces them
// instead of drawing them: they were drawn with the same identity (the boil's movement alone
// changed since, or nothing). A frame that refreshes the caches keeps them only with results shared.
bool engine::FrameRenderer::keepsLayerPictures(std::optional<std::uint64_t> identity) const {
    const bool reuse = modes_.squiggleCacheState == LineBoilCache::Reuse ||
                       (modes_.squiggleCacheState == LineBoilCache::Refresh && modes_.resultSharing.on);
    if (!reuse || !identity || work_.sized.layerPicturesIdentity != identity) return false;
    for (int l = 0; l < kLayerCount; ++l)
        if (store_.isLayerActive(l) && work_.sized.layerCacheTextures[static_cast<std::size_t>(l)] == nullptr)
            return false;
    return true;
}

void engine::FrameRenderer::drawLayers(const OutputFlags& flags) {
    IDevice* device = currentDevice();
    if (device == nullptr || work_.sized.compositeTexture == nullptr ||
        work_.sized.layerColorTexture == nullptr)
        return;
    // The working picture and its levels are prepared: what the preparation drew into the work
    // textures is not read again.
    work_.finishSubLayer();
    clearAtLevelZero(layerPass(), *device, work_.sized.compositeTexture,
                     parameters_.params.backgroundColor());

    const bool boil = modes_.squiggleCacheState == LineBoilCache::Reuse ||
                      modes_.squiggleCacheState == LineBoilCache::Refresh;
    const std::optional<std::uint64_t> pictures =
        work_.sized.preparedIdentity ? std::optional(engine::layerPicturesIdentity(
                                           parameters_, faces_, programs_, *work_.sized.preparedIdentity,
                                           work_.sized.layerPicturePrograms))
                                     : std::nullopt;
    const bool keepPictures = boil && keepsLayerPictures(pictures);
    // A boil frame that cannot displace what the caches hold draws the layer pictures and caches
    // them, as the first frame of a sequence does.
    const LineBoilCache state = modes_.squiggleCacheState;
    if (boil && !keepPictures) {
        modes_.squiggleCacheState = LineBoilCache::Refresh;
        work_.sized.layerPicturesIdentity.reset();
        work_.sized.layerPicturePrograms.clear();
    }
    if (keepPictures && state == LineBoilCache::Refresh) ++modes_.resultSharing.reuses;

    const engine::LayerCounts counts = engine::countLayers(layerPass());
    if (!keepPictures) {
        std::array<bool, 2> wanted{false, false};
        for (int l = 0; l < 2; ++l)
            if (parameters_.layers[l].color.saveOn && parameters_.layers[l].color.saveIndex >= 0 &&
                parameters_.layers[l].color.saveIndex < 2)
                wanted[static_cast<std::size_t>(parameters_.layers[l].color.saveIndex)] = true;
        inputStage_.updateColorSaveTextures(wanted);
        planHeldLineInputs();
    }

    int k = 0;
    static const char* const kLayerNames[kLayerCount] = {"layer 0", "layer 1", "layer 2",
                                                         "layer 3", "layer 4", "layer 5"};
    for (int l = 0; l < kLayerCount; ++l) {
        if (!store_.isLayerActive(l)) continue;
        const engine::profile::Stage stage(kLayerNames[l]);
        if (!keepPictures) {
            // The programs the layer pictures are drawn with are noted for their identity.
            const ProgramCache::NoteUses noting(programs_.programCache, work_.sized.layerPicturePrograms);
            drawLayerPicture(layerPass(), *device, l);
        }
        bool blended = false;
        if (boil) {
            const engine::profile::Stage boilStage("boil");
            // Where the blend is one plain pass, the last displacement does it.
            blended = engine::displaceLayer(layerPass(), l, k, counts, blendIsPlainOnly(layerPass(), l));
        }
        ++k;
        if (blended) continue;
        const engine::profile::Stage blend("blend");
        engine::passes::drawLayerBlend(layerPass(), *device, parameters_.layers[l],
                                       store_.layerUsesFeatures(l), blendIsPlainOnly(layerPass(), l));
    }
    if (boil && !keepPictures && work_.sized.preparedIdentity)
        work_.sized.layerPicturesIdentity = engine::layerPicturesIdentity(
            parameters_, faces_, programs_, *work_.sized.preparedIdentity, work_.sized.layerPicturePrograms);
    modes_.squiggleCacheState = state;
    engine::dropHeldLineInputs(layerPass());
    const engine::profile::Stage stage("output");
    outputComposite(flags);
}

// The composite through the output stage, or straight to the screen when nothing follows.
void engine::FrameRenderer::outputComposite(const OutputFlags& flags) {
    IDevice* device = currentDevice();
    work_.currentOutput = work_.sized.compositeTexture;
    IShaderProgram* post = programs_.programCache.program(parameters_.caPost.programEntry());
    const bool gradient = parameters_.params.gradientMapType != 0;
    if (!gradient && (!flags.direct || post != nullptr)) {
        // Nothing draws into the composite any more this frame: the output stage reads it where it
        // is (a copy of it at its own size, sampled nearest, is the same picture), and without a
        // colour adjustment the composite is itself the output.
        if (post != nullptr) {
            runOutputStage(flags, false, true, 1);
        } else {
            runFinalOutput(flags);
        }
    } else if (!flags.direct || gradient || post != nullptr) {
        // The gradient map draws into the picture it reads: it gets a copy of the composite.
        engine::WorkTextureLease first = work_.workPairTexture(0, 0);
        IFramebufferObject* level0 = work_.sized.levelFramebuffers[0];
        level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, first);
        device->framebuffer()->bind(level0);
        device->clear(true, false);
        device->setViewport(0, 0, geometry_.levelWidths[0], geometry_.levelHeights[0]);
        drawSampledNearest(work_.sized.compositeTexture,
                           programs_.programCache.program(ProgramEntry::OutputCopy), false);
        work_.currentOutput = first;
        runOutputStage(flags, true, post != nullptr, 1);
    } else if (bindDrawableOutputRect()) {
        drawSampledNearest(work_.sized.compositeTexture,
                           programs_.programCache.program(ProgramEntry::OutputCopy), false);
    }
}

// ---- Style mode 1: the whole picture displaced along its own flow ----

void engine::FrameRenderer::drawSquiggleOriginal(const OutputFlags& flags, bool keptPicture) {
    IDevice* device = currentDevice();
    if (device == nullptr || work_.sized.workPair.size() < 2) return;
    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture& textures = *device->texture();
    IFramebufferObject* level0 = work_.sized.levelFramebuffers[0];
    work_.currentOutput = work_.sized.levelInputTexture[0];

    const bool featuresKnown =
        !faces_.facePlacements.empty() || !faces_.eyePlacements.empty() || !faces_.mouthPlacements.empty();
    const bool featuresApply = featuresKnown && (parameters_.params.squiggleOriginalFaceOn ||
                                                 parameters_.params.squiggleOriginalEyesOn ||
                                                 parameters_.params.squiggleOriginalMouthOn);
    shaders::SquiggleProgram* displacement =
        engine::passes::displacementProgram(programs_.programCache, featuresApply);
    if (featuresApply) drawFaceFeatureMask();
    setLineBoilUniforms(displacement, featuresApply, 2, 0);
    const int passes = parameters_.params.squiggleOriginalMultiplyMethod == 1 ? 2 : 1;
    // In a line-boil sequence every frame first displaces the same prepared picture: its flow field is
    // computed once into a kept texture and reused while the picture stays prepared as it was.
    const bool sequence = modes_.squiggleCacheState == LineBoilCache::Refresh ||
                          modes_.squiggleCacheState == LineBoilCache::Reuse;
    engine::WorkTextureLease keptFlow;
    if (sequence) {
        bool made = false;
        keptFlow = work_.keptFlowField(work_.sized.originalFlowTexture, 1, &made);
        if (made) work_.sized.originalFlowIdentity.reset();
    }
    const auto flowIdentity = [this] {
        return engine::keptFlowIdentity(parameters_, programs_, work_.sized.preparedIdentity.value_or(0),
                                        work_.sized.originalFlowPrograms);
    };
    const bool flowKept = keptFlow.get() != nullptr && keptPicture && work_.sized.preparedIdentity &&
                          work_.sized.originalFlowIdentity == flowIdentity();
    int lastIndex = 0;
    engine::WorkTextureLease output;  // the lease of `currentOutput` once a pass has drawn it
    for (int i = 0; i < passes; ++i) {
        ITexture2D* flowInput = work_.sized.levelInputTexture[1];
        engine::WorkTextureLease flow = work_.flowField(1);
        engine::WorkTextureLease reduced;
        if (i > 0) {
            engine::WorkTextureLease work = work_.floatWorkTexture(0, 0);
            level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, work);
            framebuffers.bind(level0);
            device->clear(true, false);
            device->setViewport(0, 0, geometry_.levelWidths[0], geometry_.levelHeights[0]);
            textures.bind(0, work_.currentOutput);
            engine::drawQuad(*device, programs_.programCache.program(ProgramEntry::Linearise), objects_.quad);
            reduced = work_.workPairTexture(1, 0);
            work_.sized.levelFramebuffers[1]->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, reduced);
            framebuffers.bind(work_.sized.levelFramebuffers[1]);
            device->clear(true, false);
            device->setViewport(0, 0, geometry_.levelWidths[1], geometry_.levelHeights[1]);
            textures.bind(0, work);
            engine::drawQuad(*device, programs_.programCache.program(ProgramEntry::DisplayColorWithLuma),
                             objects_.quad);
            flowInput = reduced;
        }
        if (i == 0 && keptFlow.get() != nullptr) {
            flow = std::move(keptFlow);
            if (!flowKept) {
                work_.sized.originalFlowPrograms.clear();
                {
                    const ProgramCache::NoteUses noting(programs_.programCache,
                                                        work_.sized.originalFlowPrograms);
                    computeFlowField(-1, 0, 1, false, flowInput, flow, engine::kQuadMatrix);
                }
                work_.sized.originalFlowIdentity = flowIdentity();
            }
        } else {
            computeFlowField(-1, 0, 1, false, flowInput, flow, engine::kQuadMatrix);
        }
        device->setViewport(0, 0, geometry_.levelWidths[0], geometry_.levelHeights[0]);
        lastIndex = i % 2;
        engine::WorkTextureLease target = work_.workPairTexture(0, static_cast<std::size_t>(lastIndex));
        level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
        framebuffers.bind(level0);
        device->clear(true, false);
        textures.bind(0, work_.currentOutput);
        textures.bind(1, flow);
        const engine::WorkTextureLease mask =
            featuresApply ? work_.featureMask() : engine::WorkTextureLease();
        if (featuresApply) textures.bind(3, mask);
        engine::drawQuad(*device, displacement, objects_.quad);
        work_.currentOutput = target;
        output = std::move(target);
    }

    IShaderProgram* post = programs_.programCache.program(parameters_.caPost.programEntry());
    if (flags.direct && post == nullptr) {
        if (bindDrawableOutputRect()) {
            textures.bind(0, work_.currentOutput);
            engine::drawQuad(*device, programs_.programCache.program(ProgramEntry::OpaqueCopy),
                             objects_.quad);
        }
        return;
    }
    engine::WorkTextureLease other = work_.workPairTexture(0, static_cast<std::size_t>(1 - lastIndex));
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, other);
    framebuffers.bind(level0);
    device->clear(true, false);
    textures.bind(0, work_.currentOutput);
    engine::drawQuad(*device, programs_.programCache.program(ProgramEntry::OpaqueCopy), objects_.quad);
    work_.currentOutput = other;
    runOutputStage(flags, false, post != nullptr, lastIndex);
}
