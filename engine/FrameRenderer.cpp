// One frame: programs and geometry brought up to date, the input copied into the working
// picture, "CA Pre", the pass graph of the style mode, and the hand-off of the result to the
// screen, the recording ring or a recorder.
#include "engine/FrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/FrameProfile.h"
#include "engine/FullScreenPass.h"
#include "engine/EngineConstants.h"
#include "engine/InputStage.h"
#include "engine/LayerPass.h"
#include "engine/ParameterStore.h"
#include "engine/PassRunners.h"
#include "engine/ProgramRebuild.h"
#include "engine/RecordingStage.h"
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

engine::FrameRenderer::FrameRenderer(const Records& records, const Stages& stages)
    : parameters_(records.parameters),
      derived_(records.derived),
      programs_(records.programs),
      ring_(records.ring),
      input_(records.input),
      geometry_(records.geometry),
      faces_(records.faces),
      modes_(records.modes),
      work_(records.work),
      lookups_(records.lookups),
      objects_(records.objects),
      store_(stages.store),
      rebuild_(stages.rebuild),
      inputStage_(stages.input),
      recording_(stages.recording) {}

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
    device->scissorTest()->setBox(geometry_.outputRect);
    device->setViewport(geometry_.outputRect);
    return true;
}

void engine::FrameRenderer::updateGeometry() {
    modes_.frameDirty = true;
    geometry_.geometryDirty = false;
    CMatrix4 projection;
    const MediaTime zero{0, 60, true};
    if (modes_.frontFacing) {
        projection = engine::orthographicMatrix(0, 1, 0, 1, -1, 1);
    } else if (ring_.recordingMode == RecordingMode::RealTime) {
        projection = engine::orthographicMatrix(1, 0, 0, 1, -1, 1);
    } else if (input_.inputTime == zero) {
        projection = engine::orthographicMatrix(0, 1, 0, 1, -1, 1);
    } else if (modes_.outputMode == OutputMode::Screen) {
        projection = engine::orthographicMatrix(1, 0, 0, 1, -1, 1);
    } else if (input_.inputTime == geometry_.lastGeometryTime) {
        return;
    } else {
        projection = modes_.landscape ? engine::orthographicMatrix(1, 0, 1, 0, -1, 1)
                                      : engine::orthographicMatrix(0, 1, 0, 1, -1, 1);
        geometry_.lastGeometryTime = input_.inputTime;
    }
    const CMatrix4 matrix = projection * geometry_.zoomMatrix * CMatrix4::translation(0.0f, 1.0f, 0.0f) *
                            CMatrix4::scale(1.0f, -1.0f, 1.0f);
    if (auto* copy = programs_.programCache.programAs<shaders::OutputCopyProgram>(ProgramEntry::InputCopy))
        copy->modelViewProjection.set(matrix);
    // Only a new placement of the input changes the prepared working picture.
    if (!(matrix == geometry_.inputCopyMatrix_)) ++modes_.preparationEpoch;
    geometry_.inputCopyMatrix_ = matrix;
}

void engine::FrameRenderer::render() {
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    if (!input_.hasInput) {
        presentNoInputColor();
        return;
    }
    if (input_.inputTexture == nullptr || !modes_.frameDirty || !restoreSizeChain()) return;
    bringProgramsAndGeometryUpToDate();
    const OutputFlags flags = outputFlags();
    const bool handOff = beginFrame(*device);
    const BackToReuse refreshing(modes_.squiggleCacheState, refreshMissingLayerCaches());
    const StyleMode mode = styleModeOf(parameters_.params.moxelStyle);
    const FramePreparation preparation{modes_.preparationEpoch, programs_.programBuildCount,
                                       static_cast<int>(mode)};
    const bool halfFloatTowardZero = capabilitiesOf(*device).halfFloatStoresTowardZero;
    const std::uint64_t prepared = engine::preparedPictureIdentity(
        parameters_, programs_, input_, geometry_, modes_, static_cast<int>(mode), halfFloatTowardZero,
        work_.sized.preparedPrograms);
    const bool sameSequence = keepsPreparedPicture(mode, prepared);
    const bool keepPrepared = sameSequence || holdsPreparedPicture(mode, prepared);
    if (keepPrepared && !sameSequence) ++modes_.resultSharing.reuses;
    if (!keepPrepared) work_.sized.preparedIdentity.reset();
    markAnalysesStale(preparation);
    ITexture2D* working = work_.sized.levelInputTexture[0];
    if (!keepPrepared) {
        // The programs the preparation draws with are noted: with the records its passes read they
        // identify the picture it leaves in the level textures.
        work_.sized.preparedPrograms.clear();
        const ProgramCache::NoteUses noting(programs_.programCache, work_.sized.preparedPrograms);
        {
            const engine::profile::Stage stage("input");
            working = drawInputPicture();
        }
        prepareStyleMode(mode, working);
    }
    // What the level textures hold once the mode's preparation is drawn.
    if (mode == StyleMode::Layers || mode == StyleMode::SquiggleOriginal)
        work_.sized.preparedIdentity =
            keepPrepared ? prepared
                         : engine::preparedPictureIdentity(parameters_, programs_, input_, geometry_, modes_,
                                                           static_cast<int>(mode), halfFloatTowardZero,
                                                           work_.sized.preparedPrograms);
    drawStyleMode(mode, flags, working, keepPrepared);
    finishFrame(flags, handOff);
}

// A picture rendered for an image leaves level 0 at the output size (and a change of the
// viewport or scale may leave the chain stale): the frame puts the chain of its mode back
// before it draws, so later frames on screen are not drawn at the export's size. False when
// there is no chain to draw into.
bool engine::FrameRenderer::restoreSizeChain() {
    if (geometry_.sizeChainDirty) inputStage_.rebuildCurrentSizeChain();
    return !work_.sized.levelFramebuffers.empty() && work_.sized.levelInputTexture[0] != nullptr &&
           !work_.sized.workPair.empty();
}

void engine::FrameRenderer::bringProgramsAndGeometryUpToDate() {
    {
        const engine::profile::Stage stage("programs");
        rebuild_.preparePrograms();
    }
    if (geometry_.geometryDirty) updateGeometry();
}

// Makes the device current, moves the recording ring on and sets the level-0 viewport; true
// when this frame hands a recorded frame off.
bool engine::FrameRenderer::beginFrame(IDevice& device) {
    device.makeCurrent();
    const bool handOff = recording_.advanceRing(input_.inputTime);
    modes_.frameDirty = false;
    modes_.lastOutputMode = modes_.outputMode;
    device.setViewport(0, 0, geometry_.levelWidths[0], geometry_.levelHeights[0]);
    return handOff;
}

// The cached layer pictures belong to the size chain: a frame drawn at another size in between
// (a frame on screen, then a read-back at the output size) released them. A frame that would
// reuse them then fills them again, exactly as the refreshing frame of a sequence does, instead
// of drawing its layers without their boil. True when this frame switched to refreshing.
bool engine::FrameRenderer::refreshMissingLayerCaches() {
    if (modes_.squiggleCacheState != LineBoilCache::Reuse ||
        styleModeOf(parameters_.params.moxelStyle) != StyleMode::Layers)
        return false;
    for (int l = 0; l < kLayerCount; ++l)
        if (store_.isLayerActive(l) &&
            work_.sized.layerCacheTextures[static_cast<std::size_t>(l)] == nullptr) {
            modes_.squiggleCacheState = LineBoilCache::Refresh;
            return true;
        }
    return false;
}

// A frame that reuses the line-boil cache finds the working picture and its levels as the last
// frame prepared them when their identity is the same: it skips preparing them.
bool engine::FrameRenderer::keepsPreparedPicture(StyleMode mode, std::uint64_t identity) const {
    return modes_.squiggleCacheState == LineBoilCache::Reuse &&
           (mode == StyleMode::Layers || mode == StyleMode::SquiggleOriginal) &&
           work_.sized.preparedIdentity == identity;
}

// With results shared, the level textures that hold the prepared picture of this identity (drawn
// for another look, or for an earlier frame of the same picture) are the frame's prepared picture.
bool engine::FrameRenderer::holdsPreparedPicture(StyleMode mode, std::uint64_t identity) const {
    return modes_.resultSharing.on && (mode == StyleMode::Layers || mode == StyleMode::SquiggleOriginal) &&
           work_.sized.preparedIdentity == identity;
}

// The tone table, the hue clusters and the automatic three-tone levels are made from a base
// picture (a shock chain along the flow field, or the working picture): after any change that may
// alter it they are made again by the next frame that uses them, so that no frame keeps a table
// made from what an earlier frame drew under other settings.
void engine::FrameRenderer::markAnalysesStale(const FramePreparation& preparation) {
    if (derived_.analysesMarkedFor == preparation) return;
    derived_.toneTableDirty = derived_.hueClustersDirty = derived_.threeToneLevelsDirty = true;
    derived_.analysesMarkedFor = preparation;
}

// The preparation of the style mode after the input picture: the level pictures (with the sketch
// pre-pass and the noise reduction before them in the layers mode).
void engine::FrameRenderer::prepareStyleMode(StyleMode mode, ITexture2D* working) {
    if (mode == StyleMode::SquiggleOriginal) {
        const engine::profile::Stage stage("levels");
        drawLuminanceIntoAlpha(working);
        buildLevelPictures(pointers(work_.sized.levelInputTexture), 2);
    } else if (mode == StyleMode::Layers) {
        {
            const engine::profile::Stage stage("noise reduction");
            if (parameters_.params.skOn) engine::passes::drawSketchPrePass(layerPass());
            reduceNoise(working);
        }
        const engine::profile::Stage stage("levels");
        buildLevelPictures(pointers(work_.sized.levelInputTexture), 4);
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
        device->setClearColor(modes_.noInputColor);
        device->clear(true, false);
        device->setClearColor(saved);
    }
    device->present();
}

engine::FrameRenderer::OutputFlags engine::FrameRenderer::outputFlags() const {
    OutputFlags flags;
    flags.present = true;
    if (ring_.recordingMode == RecordingMode::Display && modes_.outputMode != OutputMode::Screen) {
        flags.present = geometry_.readBackDivisor != 0 &&
                        modes_.frameRateMeter.ticks() % static_cast<unsigned>(geometry_.readBackDivisor) == 0;
    }
    flags.direct = ring_.recordingMode == RecordingMode::Display &&
                   modes_.outputMode != OutputMode::ReadBack && geometry_.outputMatchesViewport;
    flags.recording = ring_.recordingMode != RecordingMode::Display;
    return flags;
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
    ITexture2D* working = work_.sized.levelInputTexture[0];
    copyAtLevelZero(layerPass(), *device, input_.inputTexture, working, ProgramEntry::InputCopy);
    if (styleModeOf(parameters_.params.moxelStyle) != StyleMode::None)
        engine::passes::drawPreStage(*device, programs_.programCache, parameters_.caPre, objects_.quad);
    return working;
}

// Styles 2 and 3: the picture without layers, "CA Post" in style 2.
void engine::FrameRenderer::drawUnstyledPicture(const OutputFlags& flags, ITexture2D* working) {
    IDevice* device = currentDevice();
    const StyleMode style = styleModeOf(parameters_.params.moxelStyle);
    work_.currentOutput = working;
    IShaderProgram* post = programs_.programCache.program(parameters_.caPost.programEntry());
    const bool direct = flags.direct && (style == StyleMode::None || post == nullptr);
    if (direct) {
        // Straight to the screen: the drawable must be the target, never the picture that is read.
        if (bindDrawableOutputRect()) {
            device->texture()->bind(0, work_.currentOutput);
            engine::drawQuad(*device, programs_.programCache.program(ProgramEntry::OpaqueCopy),
                             objects_.quad);
        }
        return;
    }
    engine::WorkTextureLease first = work_.workPairTexture(0, 0);
    copyAtLevelZero(layerPass(), *device, work_.currentOutput, first, ProgramEntry::OpaqueCopy);
    work_.currentOutput = first;
    runOutputStage(flags, false, style == StyleMode::Adjusted && post != nullptr, 1);
}

// The luma of the working picture into its alpha (what the level pictures read).
void engine::FrameRenderer::drawLuminanceIntoAlpha(ITexture2D* working) {
    IDevice* device = currentDevice();
    IFramebufferObject* level0 = work_.sized.levelFramebuffers[0];
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, working);
    device->framebuffer()->bind(level0);
    if (auto* luma =
            programs_.programCache.programAs<shaders::OutputCopyProgram>(ProgramEntry::LastWithLuma)) {
        luma->modelViewProjection.set(engine::kQuadMatrix);
        engine::drawQuad(*device, luma, objects_.quad);
    }
}

// The noise reductions "NR Type" asks for, in its order; without one, the luma into alpha.
void engine::FrameRenderer::reduceNoise(ITexture2D* working) {
    using engine::passes::reduceNoiseBilateral;
    using engine::passes::reduceNoiseGuided;
    switch (noiseReductionOf(parameters_.params.nrType)) {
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
    if (handOff) recording_.handOffRecordedFrame();
    if (flags.present) {
        device->present();
    } else {
        device->flush();
    }
    modes_.frameRateMeter.tick();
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
        engine::passes::bindStageInputs(*device, parameters_.caPost, true, work_.sized.levelInputTexture[0]);
    engine::drawQuad(*device, program, objects_.quad);
    source->setTemplate(saved);
}

void engine::FrameRenderer::runOutputStage(const OutputFlags& flags, bool gradient, bool colorAdjustment,
                                             int sourceIndex) {
    IDevice* device = currentDevice();
    if (device == nullptr || work_.currentOutput == nullptr) return;
    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture& textures = *device->texture();
    IFramebufferObject* level0 = work_.sized.levelFramebuffers[0];

    if (gradient) {
        // The three-tone gradient follows the colours and the midtone; it is rebuilt only in a
        // frame whose layers draw three-tone lines (their levels are known by now). Stops handed
        // in by the render view ("User Defined") are drawn as they stand.
        if (parameters_.params.gradientMapType == 1 && derived_.threeToneGradientDirty &&
            store_.anyActiveThreeToneEdge())
            store_.rebuildThreeToneGradient();
        level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, work_.currentOutput);
        framebuffers.bind(level0);
        textures.bind(0, lookups_.gradientLookupTexture);
        engine::drawQuad(*device, programs_.programCache.program(ProgramEntry::GradientMapLookup),
                         objects_.quad);
    }
    IShaderProgram* program = colorAdjustment
                                  ? programs_.programCache.program(parameters_.caPost.programEntry())
                                  : programs_.programCache.program(ProgramEntry::OutputCopy);
    if (flags.direct) {
        if (bindDrawableOutputRect()) drawSampledNearest(work_.currentOutput, program, colorAdjustment);
        return;
    }
    const int index = sourceIndex == 0 ? 0 : 1;
    engine::WorkTextureLease target = work_.workPairTexture(0, static_cast<std::size_t>(index));
    if (target == work_.currentOutput) target = work_.workPairTexture(0, static_cast<std::size_t>(1 - index));
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    framebuffers.bind(level0);
    device->clear(true, false);
    device->setViewport(0, 0, geometry_.levelWidths[0], geometry_.levelHeights[0]);
    drawSampledNearest(work_.currentOutput, program, colorAdjustment);
    work_.currentOutput = target;
    runFinalOutput(flags);
}

void engine::FrameRenderer::runFinalOutput(const OutputFlags& flags) {
    IDevice* device = currentDevice();
    if (device == nullptr || work_.currentOutput == nullptr) return;
    ITexture& textures = *device->texture();
    // The screen and the recording scale the output with linear sampling, as the work pair it
    // usually sits in samples; the composite, when it is the output itself, samples nearest.
    const CTextureTemplate saved = work_.currentOutput->currentTemplate();
    const bool composite = work_.currentOutput == work_.sized.compositeTexture;
    if (composite) work_.currentOutput->setTemplate(engine::linearClampTemplate());
    if (flags.present && bindDrawable()) {
        device->clear(true, false);
        // Drawn at the output size, the picture is scaled into the rectangle it is shown in.
        device->setViewport(modes_.outputMode == OutputMode::Screen && geometry_.screenDrawnAtOutputSize
                                ? geometry_.outputRect
                                : geometry_.cameraViewport);
        textures.bind(0, work_.currentOutput);
        engine::drawQuad(*device, programs_.programCache.program(ProgramEntry::CopyLowp), objects_.quad);
    }
    if (flags.recording) recording_.recordOutput(work_.currentOutput, input_.inputTime);
    if (composite) work_.currentOutput->setTemplate(saved);
}

void engine::FrameRenderer::resetContentScaleFactor() {
    if (IDevice* device = currentDevice()) device->recreateDrawable();
    geometry_.sizeChainDirty = true;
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

engine::LayerPass engine::FrameRenderer::layerPass() {
    return {parameters_, derived_, programs_, geometry_, work_, lookups_, objects_, modes_, faces_};
}

void engine::FrameRenderer::drawFaceFeatureMask() {
    engine::passes::drawFaceFeatureMask(layerPass());
}

void engine::FrameRenderer::setLineBoilUniforms(shaders::SquiggleProgram* program, bool features,
                                                  int passCount, int layerIndex) const {
    engine::passes::setLineBoilUniforms(parameters_, derived_, geometry_, program, features, passCount,
                                        layerIndex);
}