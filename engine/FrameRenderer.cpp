// One frame: programs and geometry brought up to date, the input copied into the working
// picture, "CA Pre", the pass graph of the style mode, and the hand-off of the result to the
// screen, the recording ring or a recorder.
#include "engine/FrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/ColorPasses.h"
#include "engine/EdgeMaskPasses.h"
#include "engine/FrameProfile.h"
#include "engine/FullScreenPass.h"
#include "engine/LayerLoop.h"
#include "engine/EngineConstants.h"
#include "engine/FaceFeatures.h"
#include "engine/PassRunners.h"
#include "engine/ResultIdentities.h"
#include "engine/passes/ColorAdjustment.h"
#include "engine/passes/LevelPictures.h"
#include "engine/passes/LiteralPrograms.h"
#include "engine/passes/NoiseReduction.h"
#include "engine/passes/Sketch.h"
#include "engine/passes/Squiggle.h"
#include "engine/passes/StructureTensor.h"
#include "shaders/BuilderText.h"
#include "shaders/OutputPrograms.h"
#include "shaders/SquigglePrograms.h"
#include "shaders/StepPrograms.h"

using namespace HM::Graphics;

namespace {

// Puts the line-boil cache state back to reuse when a frame that switched it to refreshing ends.
class BackToReuse {
public:
    BackToReuse(LineBoilCache& state, bool active) : state_(state), active_(active) {}
    ~BackToReuse() {
        if (active_) state_ = LineBoilCache::Reuse;
    }
    BackToReuse(const BackToReuse&) = delete;
    BackToReuse& operator=(const BackToReuse&) = delete;

private:
    LineBoilCache& state_;
    bool active_;
};

}  // namespace

bool engine::FrameRenderer::bindDrawable() {
    IDevice* device = currentDevice();
    return device != nullptr && device->bindDrawableFramebuffer();
}

// Binds the drawable, clears it and limits drawing to the output rectangle; false (and nothing
// drawn or changed) when there is no drawable.
bool engine::FrameRenderer::bindDrawableOutputRect() {
    if (!bindDrawable()) return false;
    IDevice* device = currentDevice();
    device->clear(true, false);
    device->scissorTest()->setEnabled(true);
    device->scissorTest()->setBox(outputRect);
    device->setViewport(outputRect);
    return true;
}

void engine::FrameRenderer::updateGeometry() {
    frameDirty = true;
    geometryDirty = false;
    CMatrix4 projection;
    const MediaTime zero{0, 60, true};
    if (frontFacing) {
        projection = engine::orthographicMatrix(0, 1, 0, 1, -1, 1);
    } else if (recordingMode == RecordingMode::RealTime) {
        projection = engine::orthographicMatrix(1, 0, 0, 1, -1, 1);
    } else if (inputTime == zero) {
        projection = engine::orthographicMatrix(0, 1, 0, 1, -1, 1);
    } else if (outputMode == OutputMode::Screen) {
        projection = engine::orthographicMatrix(1, 0, 0, 1, -1, 1);
    } else if (inputTime == lastGeometryTime) {
        return;
    } else {
        projection = landscape ? engine::orthographicMatrix(1, 0, 1, 0, -1, 1)
                               : engine::orthographicMatrix(0, 1, 0, 1, -1, 1);
        lastGeometryTime = inputTime;
    }
    const CMatrix4 matrix = projection * zoomMatrix * CMatrix4::translation(0.0f, 1.0f, 0.0f) *
                            CMatrix4::scale(1.0f, -1.0f, 1.0f);
    if (auto* copy = programCache.programAs<shaders::OutputCopyProgram>(ProgramEntry::InputCopy))
        copy->modelViewProjection.set(matrix);
    // Only a new placement of the input changes the prepared working picture.
    if (!(matrix == inputCopyMatrix_)) ++preparationEpoch;
    inputCopyMatrix_ = matrix;
}

void engine::FrameRenderer::render() {
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    if (!hasInput) {
        presentNoInputColor();
        return;
    }
    if (inputTexture == nullptr || !frameDirty || !restoreSizeChain()) return;
    bringProgramsAndGeometryUpToDate();
    const OutputFlags flags = outputFlags();
    const bool handOff = beginFrame(*device);
    const BackToReuse refreshing(squiggleCacheState, refreshMissingLayerCaches());
    const StyleMode mode = styleModeOf(params.moxelStyle);
    const FramePreparation preparation{preparationEpoch, programBuildCount, static_cast<int>(mode)};
    const bool halfFloatTowardZero = capabilitiesOf(*device).halfFloatStoresTowardZero;
    const std::uint64_t prepared =
        engine::preparedPictureIdentity(*this, *this, *this, *this, *this, static_cast<int>(mode),
                                        halfFloatTowardZero, sized.preparedPrograms);
    const bool sameSequence = keepsPreparedPicture(mode, prepared);
    const bool keepPrepared = sameSequence || holdsPreparedPicture(mode, prepared);
    if (keepPrepared && !sameSequence) ++resultSharing.reuses;
    if (!keepPrepared) sized.preparedIdentity.reset();
    markAnalysesStale(preparation);
    ITexture2D* working = sized.levelInputTexture[0];
    if (!keepPrepared) {
        // The programs the preparation draws with are noted: with the records its passes read they
        // identify the picture it leaves in the level textures.
        sized.preparedPrograms.clear();
        const ProgramCache::NoteUses noting(programCache, sized.preparedPrograms);
        {
            const engine::profile::Stage stage("input");
            working = drawInputPicture();
        }
        prepareStyleMode(mode, working);
    }
    // What the level textures hold once the mode's preparation is drawn.
    if (mode == StyleMode::Layers || mode == StyleMode::SquiggleOriginal)
        sized.preparedIdentity = keepPrepared ? prepared
                                              : engine::preparedPictureIdentity(
                                                    *this, *this, *this, *this, *this, static_cast<int>(mode),
                                                    halfFloatTowardZero, sized.preparedPrograms);
    drawStyleMode(mode, flags, working, keepPrepared);
    finishFrame(flags, handOff);
}

// A picture rendered for an image leaves level 0 at the output size (and a change of the
// viewport or scale may leave the chain stale): the frame puts the chain of its mode back
// before it draws, so later frames on screen are not drawn at the export's size. False when
// there is no chain to draw into.
bool engine::FrameRenderer::restoreSizeChain() {
    if (sizeChainDirty) rebuildCurrentSizeChain();
    return !sized.levelFramebuffers.empty() && sized.levelInputTexture[0] != nullptr &&
           !sized.workPair.empty();
}

void engine::FrameRenderer::bringProgramsAndGeometryUpToDate() {
    {
        const engine::profile::Stage stage("programs");
        preparePrograms();
    }
    if (geometryDirty) updateGeometry();
}

// Makes the device current, moves the recording ring on and sets the level-0 viewport; true
// when this frame hands a recorded frame off.
bool engine::FrameRenderer::beginFrame(IDevice& device) {
    device.makeCurrent();
    const bool handOff = advanceRecordingRing();
    frameDirty = false;
    lastOutputMode = outputMode;
    device.setViewport(0, 0, levelWidths[0], levelHeights[0]);
    return handOff;
}

// The cached layer pictures belong to the size chain: a frame drawn at another size in between
// (a frame on screen, then a read-back at the output size) released them. A frame that would
// reuse them then fills them again, exactly as the refreshing frame of a sequence does, instead
// of drawing its layers without their boil. True when this frame switched to refreshing.
bool engine::FrameRenderer::refreshMissingLayerCaches() {
    if (squiggleCacheState != LineBoilCache::Reuse || styleModeOf(params.moxelStyle) != StyleMode::Layers)
        return false;
    for (int l = 0; l < kLayerCount; ++l)
        if (isLayerActive(l) && sized.layerCacheTextures[static_cast<std::size_t>(l)] == nullptr) {
            squiggleCacheState = LineBoilCache::Refresh;
            return true;
        }
    return false;
}

// A frame that reuses the line-boil cache finds the working picture and its levels as the last
// frame prepared them when their identity is the same: it skips preparing them.
bool engine::FrameRenderer::keepsPreparedPicture(StyleMode mode, std::uint64_t identity) const {
    return squiggleCacheState == LineBoilCache::Reuse &&
           (mode == StyleMode::Layers || mode == StyleMode::SquiggleOriginal) &&
           sized.preparedIdentity == identity;
}

// With results shared, the level textures that hold the prepared picture of this identity (drawn
// for another look, or for an earlier frame of the same picture) are the frame's prepared picture.
bool engine::FrameRenderer::holdsPreparedPicture(StyleMode mode, std::uint64_t identity) const {
    return resultSharing.on && (mode == StyleMode::Layers || mode == StyleMode::SquiggleOriginal) &&
           sized.preparedIdentity == identity;
}

// The tone table, the hue clusters and the automatic three-tone levels are made from a base
// picture (a shock chain along the flow field, or the working picture): after any change that may
// alter it they are made again by the next frame that uses them, so that no frame keeps a table
// made from what an earlier frame drew under other settings.
void engine::FrameRenderer::markAnalysesStale(const FramePreparation& preparation) {
    if (analysesMarkedFor == preparation) return;
    toneTableDirty = hueClustersDirty = threeToneLevelsDirty = true;
    analysesMarkedFor = preparation;
}

// The preparation of the style mode after the input picture: the level pictures (with the sketch
// pre-pass and the noise reduction before them in the layers mode).
void engine::FrameRenderer::prepareStyleMode(StyleMode mode, ITexture2D* working) {
    if (mode == StyleMode::SquiggleOriginal) {
        const engine::profile::Stage stage("levels");
        drawLuminanceIntoAlpha(working);
        buildLevelPictures(pointers(sized.levelInputTexture), 2);
    } else if (mode == StyleMode::Layers) {
        {
            const engine::profile::Stage stage("noise reduction");
            if (params.skOn) engine::passes::drawSketchPrePass(layerPass());
            reduceNoise(working);
        }
        const engine::profile::Stage stage("levels");
        buildLevelPictures(pointers(sized.levelInputTexture), 4);
    }
}

// The pass graph of the style mode over the working picture (its preparation drawn, or kept).
void engine::FrameRenderer::drawStyleMode(StyleMode mode, const OutputFlags& flags, ITexture2D* working,
                                            bool keepPrepared) {
    switch (mode) {
        case StyleMode::Adjusted:
        case StyleMode::None:
            drawUnstyledPicture(flags, working);
            break;
        case StyleMode::SquiggleOriginal: {
            const engine::profile::Stage stage("squiggle original");
            drawSquiggleOriginal(flags, keepPrepared);
            break;
        }
        case StyleMode::Layers: {
            const engine::profile::Stage stage("layers");
            drawLayers(flags);
            break;
        }
    }
}

void engine::FrameRenderer::presentNoInputColor() {
    IDevice* device = currentDevice();
    if (bindDrawable()) {
        const CVector4 saved = device->clearColor();
        device->setClearColor(noInputColor);
        device->clear(true, false);
        device->setClearColor(saved);
    }
    device->present();
}

engine::FrameRenderer::OutputFlags engine::FrameRenderer::outputFlags() const {
    OutputFlags flags;
    flags.present = true;
    if (recordingMode == RecordingMode::Display && outputMode != OutputMode::Screen) {
        flags.present =
            readBackDivisor != 0 && frameRateMeter.ticks() % static_cast<unsigned>(readBackDivisor) == 0;
    }
    flags.direct = recordingMode == RecordingMode::Display && outputMode != OutputMode::ReadBack &&
                   outputMatchesViewport;
    flags.recording = recordingMode != RecordingMode::Display;
    return flags;
}

bool engine::FrameRenderer::advanceRecordingRing() {
    if (recordingMode == RecordingMode::Display) return false;
    bool handOff = false;
    if (recordingPrimed) {
        if (handOffDelay < 0) {
            ++handOffDelay;
        } else {
            handOff = true;
        }
    } else if (recordTargetIndex == primeIndex) {
        recordingPrimed = true;
    }
    frameTimeIndex = (frameTimeIndex + 1) % 5;
    recordTargetIndex = (recordTargetIndex + 1) % 4;
    if (handOffDelay == -1) lastFrameTime = inputTime;
    return handOff;
}

namespace {

// Clears `into` at level 0 and draws `source` into it with the entry's program.
void copyAtLevelZero(const engine::LayerPass& e, IDevice& device, ITexture2D* source, ITexture2D* into,
                     ProgramEntry entry) {
    IFramebufferObject* level0 = e.work.sized.levelFramebuffers[0];
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, into);
    device.framebuffer()->bind(level0);
    device.clear(true, false);
    device.texture()->bind(0, source);
    engine::drawQuad(device, e.programs.programCache.program(entry), e.objects.quad);
}

}  // namespace

// The input into the working picture (level 0), then "CA Pre" unless the style shows the input as
// it is.
ITexture2D* engine::FrameRenderer::drawInputPicture() {
    IDevice* device = currentDevice();
    ITexture2D* working = sized.levelInputTexture[0];
    copyAtLevelZero(layerPass(), *device, inputTexture, working, ProgramEntry::InputCopy);
    if (styleModeOf(params.moxelStyle) != StyleMode::None)
        engine::passes::drawPreStage(*device, programCache, caPre, quad);
    return working;
}

// Styles 2 and 3: the picture without layers, "CA Post" in style 2.
void engine::FrameRenderer::drawUnstyledPicture(const OutputFlags& flags, ITexture2D* working) {
    IDevice* device = currentDevice();
    const StyleMode style = styleModeOf(params.moxelStyle);
    currentOutput = working;
    IShaderProgram* post = programCache.program(caPost.programEntry());
    const bool direct = flags.direct && (style == StyleMode::None || post == nullptr);
    if (direct) {
        // Straight to the screen: the drawable must be the target, never the picture that is read.
        if (bindDrawableOutputRect()) {
            device->texture()->bind(0, currentOutput);
            engine::drawQuad(*device, programCache.program(ProgramEntry::OpaqueCopy), quad);
        }
        return;
    }
    engine::WorkTextureLease first = workPairTexture(0, 0);
    copyAtLevelZero(layerPass(), *device, currentOutput, first, ProgramEntry::OpaqueCopy);
    currentOutput = first;
    runOutputStage(flags, false, style == StyleMode::Adjusted && post != nullptr, 1);
}

// The luma of the working picture into its alpha (what the level pictures read).
void engine::FrameRenderer::drawLuminanceIntoAlpha(ITexture2D* working) {
    IDevice* device = currentDevice();
    IFramebufferObject* level0 = sized.levelFramebuffers[0];
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, working);
    device->framebuffer()->bind(level0);
    if (auto* luma = programCache.programAs<shaders::OutputCopyProgram>(ProgramEntry::LastWithLuma)) {
        luma->modelViewProjection.set(engine::kQuadMatrix);
        engine::drawQuad(*device, luma, quad);
    }
}

// The noise reductions "NR Type" asks for, in its order; without one, the luma into alpha.
void engine::FrameRenderer::reduceNoise(ITexture2D* working) {
    using engine::passes::reduceNoiseBilateral;
    using engine::passes::reduceNoiseGuided;
    switch (noiseReductionOf(params.nrType)) {
        case NoiseReduction::Bilateral:
            reduceNoiseBilateral(layerPass());
            break;
        case NoiseReduction::Guided:
            reduceNoiseGuided(layerPass());
            break;
        case NoiseReduction::BilateralThenGuided:
            reduceNoiseBilateral(layerPass());
            reduceNoiseGuided(layerPass());
            break;
        case NoiseReduction::GuidedThenBilateral:
            reduceNoiseGuided(layerPass());
            reduceNoiseBilateral(layerPass());
            break;
        case NoiseReduction::None:
            drawLuminanceIntoAlpha(working);
            break;
    }
}

void engine::FrameRenderer::finishFrame(const OutputFlags& flags, bool handOff) {
    IDevice* device = currentDevice();
    device->scissorTest()->setEnabled(false);
    device->shader()->unbind();
    if (handOff) handOffRecordedFrame();
    if (flags.present) {
        device->present();
    } else {
        device->flush();
    }
    frameRateMeter.tick();
}

// Draws `source` (on unit 0) with `program` into the bound target, sampling it nearest for this
// draw only; with postColorAdjustment the post stage's inputs are bound too.
void engine::FrameRenderer::drawSampledNearest(ITexture2D* source, IShaderProgram* program,
                                                 bool postColorAdjustment) {
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    const CTextureTemplate saved = source->currentTemplate();
    source->setTemplate(engine::nearestClampTemplate());
    device->texture()->bind(0, source);
    if (postColorAdjustment)
        engine::passes::bindStageInputs(*device, caPost, true, sized.levelInputTexture[0]);
    engine::drawQuad(*device, program, quad);
    source->setTemplate(saved);
}

void engine::FrameRenderer::runOutputStage(const OutputFlags& flags, bool gradient, bool colorAdjustment,
                                             int sourceIndex) {
    IDevice* device = currentDevice();
    if (device == nullptr || currentOutput == nullptr) return;
    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture& textures = *device->texture();
    IFramebufferObject* level0 = sized.levelFramebuffers[0];

    if (gradient) {
        // The three-tone gradient follows the colours and the midtone; it is rebuilt only in a
        // frame whose layers draw three-tone lines (their levels are known by now). Stops handed
        // in by the render view ("User Defined") are drawn as they stand.
        if (params.gradientMapType == 1 && threeToneGradientDirty && anyActiveThreeToneEdge())
            rebuildThreeToneGradient();
        level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, currentOutput);
        framebuffers.bind(level0);
        textures.bind(0, gradientLookupTexture);
        engine::drawQuad(*device, programCache.program(ProgramEntry::GradientMapLookup), quad);
    }
    IShaderProgram* program = colorAdjustment ? programCache.program(caPost.programEntry())
                                              : programCache.program(ProgramEntry::OutputCopy);
    if (flags.direct) {
        if (bindDrawableOutputRect()) drawSampledNearest(currentOutput, program, colorAdjustment);
        return;
    }
    const int index = sourceIndex == 0 ? 0 : 1;
    engine::WorkTextureLease target = workPairTexture(0, static_cast<std::size_t>(index));
    if (target == currentOutput) target = workPairTexture(0, static_cast<std::size_t>(1 - index));
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    framebuffers.bind(level0);
    device->clear(true, false);
    device->setViewport(0, 0, levelWidths[0], levelHeights[0]);
    drawSampledNearest(currentOutput, program, colorAdjustment);
    currentOutput = target;
    runFinalOutput(flags);
}

void engine::FrameRenderer::runFinalOutput(const OutputFlags& flags) {
    IDevice* device = currentDevice();
    if (device == nullptr || currentOutput == nullptr) return;
    ITexture& textures = *device->texture();
    // The screen and the recording scale the output with linear sampling, as the work pair it
    // usually sits in samples; the composite, when it is the output itself, samples nearest.
    const CTextureTemplate saved = currentOutput->currentTemplate();
    const bool composite = currentOutput == sized.compositeTexture;
    if (composite) currentOutput->setTemplate(engine::linearClampTemplate());
    if (flags.present && bindDrawable()) {
        device->clear(true, false);
        // Drawn at the output size, the picture is scaled into the rectangle it is shown in.
        device->setViewport(outputMode == OutputMode::Screen && screenDrawnAtOutputSize ? outputRect
                                                                                        : cameraViewport);
        textures.bind(0, currentOutput);
        engine::drawQuad(*device, programCache.program(ProgramEntry::CopyLowp), quad);
    }
    ITexture2D* target = nullptr;
    if (flags.recording && recordTargetIndex >= 0 && recordTargetIndex < 4 && frameTimeIndex >= 0 &&
        frameTimeIndex < 5)
        target = recordTargets[static_cast<std::size_t>(recordTargetIndex)];
    if (target != nullptr) {
        frameTimes[static_cast<std::size_t>(frameTimeIndex)] = inputTime;
        recordingFramebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
        device->framebuffer()->bind(recordingFramebuffer);
        device->clear(true, false);
        device->setViewport(0, 0, target->width(), target->height());
        textures.bind(0, currentOutput);
        engine::drawQuad(*device, programCache.program(ProgramEntry::OpaqueCopyThroughMatrix), quad);
    }
    if (composite) currentOutput->setTemplate(saved);
}

void engine::FrameRenderer::handOffRecordedFrame() {
    if (recordingMode == RecordingMode::Offline) {
        if (recordingPixels != nullptr && recordingContext != nullptr)
            readOutputPixels(false, false, recordingPixels, *recordingContext);
        if (recordingTimeOut != nullptr && frameTimeIndex >= 0) *recordingTimeOut = recordingFrameTime(false);
    } else if (recordingMode == RecordingMode::RealTime) {
        if (realTimeRecorder != nullptr) realTimeRecorder->recordFrame();
    }
}

void engine::FrameRenderer::drawBlackImage() {
    static const std::uint8_t kBlack[16] = {};
    setInputPixels(InputFrame::whole(MediaTime{0, 60, true}, 2, 2, 1, kBlack));
    const int style = params.moxelStyle;
    params.moxelStyle = static_cast<int>(StyleMode::None);
    frameDirty = true;
    ++preparationEpoch;
    geometryDirty = true;
    render();
    params.moxelStyle = style;
    frameDirty = true;
    ++preparationEpoch;
    geometryDirty = true;
}

void engine::FrameRenderer::resetContentScaleFactor() {
    if (IDevice* device = currentDevice()) device->recreateDrawable();
    sizeChainDirty = true;
}

// ---- Style mode 0: sketch, noise reduction, level pictures, layers ----

void engine::FrameRenderer::buildLevelPictures(const std::array<ITexture2D*, kLevelCount>& levels,
                                                 int count) {
    engine::passes::buildLevelPictures(layerPass(), levels, count);
}

void engine::FrameRenderer::computeFlowField(int layer, int subLayer, int level, bool merge,
                                               ITexture2D* input, ITexture2D* result,
                                               const CMatrix4& projection) {
    engine::passes::computeFlowField(layerPass(), layer, subLayer, level, merge, input, result, projection);
}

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

engine::LayerPass engine::FrameRenderer::layerPass() {
    return {*this, *this, *this, *this, *this, *this, *this, *this, *this};
}

// The line inputs that several of the sub-layers this frame draws compute alike (EdgeMaskPasses.h).
void engine::FrameRenderer::planHeldLineInputs() {
    std::vector<engine::LineSubLayerUse> uses;
    for (int l = 0; l < kLayerCount; ++l) {
        if (!isLayerActive(l)) continue;
        const CMatrix4 placement = engine::layerPlacementMatrix(layerPass(), l);
        if (layers[l].edge.on) uses.push_back({l, 1, &layers[l].edge, placement});
        if (engine::maskInUse(layerPass(), l)) uses.push_back({l, 2, &layers[l].mask, placement});
    }
    engine::planHeldLineInputs(layerPass(), uses);
}

// Whether the layer caches hold this frame's layer pictures, so that a boil frame displaces them
// instead of drawing them: they were drawn with the same identity (the boil's movement alone
// changed since, or nothing). A frame that refreshes the caches keeps them only with results shared.
bool engine::FrameRenderer::keepsLayerPictures(std::optional<std::uint64_t> identity) const {
    const bool reuse = squiggleCacheState == LineBoilCache::Reuse ||
                       (squiggleCacheState == LineBoilCache::Refresh && resultSharing.on);
    if (!reuse || !identity || sized.layerPicturesIdentity != identity) return false;
    for (int l = 0; l < kLayerCount; ++l)
        if (isLayerActive(l) && sized.layerCacheTextures[static_cast<std::size_t>(l)] == nullptr)
            return false;
    return true;
}

void engine::FrameRenderer::drawLayers(const OutputFlags& flags) {
    IDevice* device = currentDevice();
    if (device == nullptr || sized.compositeTexture == nullptr || sized.layerColorTexture == nullptr) return;
    // The working picture and its levels are prepared: what the preparation drew into the work
    // textures is not read again.
    WorkTextures::finishSubLayer();
    clearAtLevelZero(layerPass(), *device, sized.compositeTexture, params.backgroundColor());

    const bool boil =
        squiggleCacheState == LineBoilCache::Reuse || squiggleCacheState == LineBoilCache::Refresh;
    const std::optional<std::uint64_t> pictures =
        sized.preparedIdentity
            ? std::optional(engine::layerPicturesIdentity(*this, *this, *this, *sized.preparedIdentity,
                                                          sized.layerPicturePrograms))
            : std::nullopt;
    const bool keepPictures = boil && keepsLayerPictures(pictures);
    // A boil frame that cannot displace what the caches hold draws the layer pictures and caches
    // them, as the first frame of a sequence does.
    const LineBoilCache state = squiggleCacheState;
    if (boil && !keepPictures) {
        squiggleCacheState = LineBoilCache::Refresh;
        sized.layerPicturesIdentity.reset();
        sized.layerPicturePrograms.clear();
    }
    if (keepPictures && state == LineBoilCache::Refresh) ++resultSharing.reuses;

    const engine::LayerCounts counts = engine::countLayers(layerPass());
    if (!keepPictures) {
        std::array<bool, 2> wanted{false, false};
        for (int l = 0; l < 2; ++l)
            if (layers[l].color.saveOn && layers[l].color.saveIndex >= 0 && layers[l].color.saveIndex < 2)
                wanted[static_cast<std::size_t>(layers[l].color.saveIndex)] = true;
        updateColorSaveTextures(wanted);
        planHeldLineInputs();
    }

    int k = 0;
    static const char* const kLayerNames[kLayerCount] = {"layer 0", "layer 1", "layer 2",
                                                   "layer 3", "layer 4", "layer 5"};
    for (int l = 0; l < kLayerCount; ++l) {
        if (!isLayerActive(l)) continue;
        const engine::profile::Stage stage(kLayerNames[l]);
        if (!keepPictures) {
            // The programs the layer pictures are drawn with are noted for their identity.
            const ProgramCache::NoteUses noting(programCache, sized.layerPicturePrograms);
            drawLayerPicture(layerPass(), *device, l);
        }
        bool blended = false;
        if (boil) {
            const engine::profile::Stage boilStage("boil");
            // Where the blend is one plain pass, the last displacement does it.
            blended =
                engine::displaceLayer(layerPass(), l, k, counts, blendIsPlainOnly(layerPass(), l));
        }
        ++k;
        if (blended) continue;
        const engine::profile::Stage blend("blend");
        engine::passes::drawLayerBlend(layerPass(), *device, layers[l],
                                       layerUsesFeatures(l),
                                       blendIsPlainOnly(layerPass(), l));
    }
    if (boil && !keepPictures && sized.preparedIdentity)
        sized.layerPicturesIdentity = engine::layerPicturesIdentity(
            *this, *this, *this, *sized.preparedIdentity, sized.layerPicturePrograms);
    squiggleCacheState = state;
    engine::dropHeldLineInputs(layerPass());
    const engine::profile::Stage stage("output");
    outputComposite(flags);
}

// The composite through the output stage, or straight to the screen when nothing follows.
void engine::FrameRenderer::outputComposite(const OutputFlags& flags) {
    IDevice* device = currentDevice();
    currentOutput = sized.compositeTexture;
    IShaderProgram* post = programCache.program(caPost.programEntry());
    const bool gradient = params.gradientMapType != 0;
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
        engine::WorkTextureLease first = workPairTexture(0, 0);
        IFramebufferObject* level0 = sized.levelFramebuffers[0];
        level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, first);
        device->framebuffer()->bind(level0);
        device->clear(true, false);
        device->setViewport(0, 0, levelWidths[0], levelHeights[0]);
        drawSampledNearest(sized.compositeTexture, programCache.program(ProgramEntry::OutputCopy), false);
        currentOutput = first;
        runOutputStage(flags, true, post != nullptr, 1);
    } else if (bindDrawableOutputRect()) {
        drawSampledNearest(sized.compositeTexture, programCache.program(ProgramEntry::OutputCopy), false);
    }
}

// ---- Style mode 1: the whole picture displaced along its own flow ----

void engine::FrameRenderer::drawSquiggleOriginal(const OutputFlags& flags, bool keptPicture) {
    IDevice* device = currentDevice();
    if (device == nullptr || sized.workPair.size() < 2) return;
    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture& textures = *device->texture();
    IFramebufferObject* level0 = sized.levelFramebuffers[0];
    currentOutput = sized.levelInputTexture[0];

    const bool featuresKnown = !facePlacements.empty() || !eyePlacements.empty() || !mouthPlacements.empty();
    const bool featuresApply =
        featuresKnown &&
        (params.squiggleOriginalFaceOn || params.squiggleOriginalEyesOn || params.squiggleOriginalMouthOn);
    shaders::SquiggleProgram* displacement = engine::passes::displacementProgram(programCache, featuresApply);
    if (featuresApply) drawFaceFeatureMask();
    setLineBoilUniforms(displacement, featuresApply, 2, 0);
    const int passes = params.squiggleOriginalMultiplyMethod == 1 ? 2 : 1;
    // In a line-boil sequence every frame first displaces the same prepared picture: its flow field is
    // computed once into a kept texture and reused while the picture stays prepared as it was.
    const bool sequence =
        squiggleCacheState == LineBoilCache::Refresh || squiggleCacheState == LineBoilCache::Reuse;
    engine::WorkTextureLease keptFlow;
    if (sequence) {
        bool made = false;
        keptFlow = keptFlowField(sized.originalFlowTexture, 1, &made);
        if (made) sized.originalFlowIdentity.reset();
    }
    const auto flowIdentity = [this] {
        return engine::keptFlowIdentity(*this, *this, sized.preparedIdentity.value_or(0),
                                        sized.originalFlowPrograms);
    };
    const bool flowKept = keptFlow.get() != nullptr && keptPicture && sized.preparedIdentity &&
                          sized.originalFlowIdentity == flowIdentity();
    int lastIndex = 0;
    engine::WorkTextureLease output;  // the lease of `currentOutput` once a pass has drawn it
    for (int i = 0; i < passes; ++i) {
        ITexture2D* flowInput = sized.levelInputTexture[1];
        engine::WorkTextureLease flow = flowField(1);
        engine::WorkTextureLease reduced;
        if (i > 0) {
            engine::WorkTextureLease work = floatWorkTexture(0, 0);
            level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, work);
            framebuffers.bind(level0);
            device->clear(true, false);
            device->setViewport(0, 0, levelWidths[0], levelHeights[0]);
            textures.bind(0, currentOutput);
            engine::drawQuad(*device, programCache.program(ProgramEntry::Linearise), quad);
            reduced = workPairTexture(1, 0);
            sized.levelFramebuffers[1]->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, reduced);
            framebuffers.bind(sized.levelFramebuffers[1]);
            device->clear(true, false);
            device->setViewport(0, 0, levelWidths[1], levelHeights[1]);
            textures.bind(0, work);
            engine::drawQuad(*device, programCache.program(ProgramEntry::DisplayColorWithLuma), quad);
            flowInput = reduced;
        }
        if (i == 0 && keptFlow.get() != nullptr) {
            flow = std::move(keptFlow);
            if (!flowKept) {
                sized.originalFlowPrograms.clear();
                {
                    const ProgramCache::NoteUses noting(programCache, sized.originalFlowPrograms);
                    computeFlowField(-1, 0, 1, false, flowInput, flow, engine::kQuadMatrix);
                }
                sized.originalFlowIdentity = flowIdentity();
            }
        } else {
            computeFlowField(-1, 0, 1, false, flowInput, flow, engine::kQuadMatrix);
        }
        device->setViewport(0, 0, levelWidths[0], levelHeights[0]);
        lastIndex = i % 2;
        engine::WorkTextureLease target = workPairTexture(0, static_cast<std::size_t>(lastIndex));
        level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
        framebuffers.bind(level0);
        device->clear(true, false);
        textures.bind(0, currentOutput);
        textures.bind(1, flow);
        const engine::WorkTextureLease mask = featuresApply ? featureMask() : engine::WorkTextureLease();
        if (featuresApply) textures.bind(3, mask);
        engine::drawQuad(*device, displacement, quad);
        currentOutput = target;
        output = std::move(target);
    }

    IShaderProgram* post = programCache.program(caPost.programEntry());
    if (flags.direct && post == nullptr) {
        if (bindDrawableOutputRect()) {
            textures.bind(0, currentOutput);
            engine::drawQuad(*device, programCache.program(ProgramEntry::OpaqueCopy), quad);
        }
        return;
    }
    engine::WorkTextureLease other = workPairTexture(0, static_cast<std::size_t>(1 - lastIndex));
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, other);
    framebuffers.bind(level0);
    device->clear(true, false);
    textures.bind(0, currentOutput);
    engine::drawQuad(*device, programCache.program(ProgramEntry::OpaqueCopy), quad);
    currentOutput = other;
    runOutputStage(flags, false, post != nullptr, lastIndex);
}

// ---- Face features and the line boil's uniforms ----

void engine::FrameRenderer::setFaceFeatures(const std::vector<FaceFeature>& faces) {
    setFaceFeatures(faces, cameraViewport.width, cameraViewport.height);
}

void engine::FrameRenderer::setFaceFeatures(const std::vector<FaceFeature>& faces, int frameWidth,
                                            int frameHeight) {
    givenFaceFeatures.clear();
    for (FaceFeature face : faces) {
        if (!face.hasLeftEye) face.leftEye = {0.0f, 0.0f};
        if (!face.hasRightEye) face.rightEye = {0.0f, 0.0f};
        if (!face.hasMouth) face.mouth = {0.0f, 0.0f};
        givenFaceFeatures.push_back(face);
    }
    featuresFrameWidth = std::max(frameWidth, 1);
    featuresFrameHeight = std::max(frameHeight, 1);
    placeFaceFeatures();
}

void engine::FrameRenderer::followViewportWithFaces() {
    if (givenFaceFeatures.empty()) return;
    if (placedViewportWidth == cameraViewport.width && placedViewportHeight == cameraViewport.height) return;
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

void engine::FrameRenderer::placeFaceFeatures() {
    facePlacements.clear();
    eyePlacements.clear();
    mouthPlacements.clear();
    faceFeatures.clear();
    faceMatrix = eyesMatrix = mouthMatrix = allFeaturesMatrix = engine::kQuadMatrix;
    placedViewportWidth = cameraViewport.width;
    placedViewportHeight = cameraViewport.height;
    frameDirty = true;
    ++preparationEpoch;
    featureMaskDirty = !givenFaceFeatures.empty();
    if (!givenFaceFeatures.empty()) {
        const float vw = static_cast<float>(cameraViewport.width);
        const float vh = static_cast<float>(cameraViewport.height);
        // The features in the viewport's pixels: the frame the picture is drawn in.
        const float sx = vw / static_cast<float>(featuresFrameWidth);
        const float sy = vh / static_cast<float>(featuresFrameHeight);
        for (const FaceFeature& given : givenFaceFeatures) faceFeatures.push_back(scaledFace(given, sx, sy));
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

void engine::FrameRenderer::drawFaceFeatureMask() {
    engine::passes::drawFaceFeatureMask(layerPass());
}

void engine::FrameRenderer::setLineBoilUniforms(shaders::SquiggleProgram* program, bool features,
                                                  int passCount, int layerIndex) const {
    engine::passes::setLineBoilUniforms(*this, *this, *this, program, features, passCount, layerIndex);
}
