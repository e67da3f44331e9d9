// The rendering engine: one object that turns the current input picture into the styled picture.
// It is created on the renderer thread with the graphics device current, and every call into it
// runs there. It is a facade over its parts, each with its own header: the parameter store, the
// input stage, the recording ring, the program rebuild, the frame renderer and the output stage. The parts share the
// engine's records (EngineRecords.h), each declaring those it works on; outside the engine the
// records are read through the const accessors below and changed through the verbs.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/EngineConstants.h"
#include "engine/EngineModes.h"
#include "engine/OutputStage.h"
#include "graphics/Vector.h"

class EngineTestPeer;

namespace engine {

class MoxelGraphicsController : private OutputStage, private EngineState {
public:
    static constexpr int kLayerCount = kEngineLayerCount;
    static constexpr int kLevelCount = kEngineLevelCount;
    using LayerFlowKey = engine::LayerFlowKey;
    using SizeDependentTextures = engine::SizeDependentTextures;

    // The graphics device must be current on the calling thread.
    MoxelGraphicsController();
    virtual ~MoxelGraphicsController();
    MoxelGraphicsController(const MoxelGraphicsController&) = delete;
    MoxelGraphicsController& operator=(const MoxelGraphicsController&) = delete;

    // The current device's largest texture side.
    static int maxTextureSize();

    // ---- Lifecycle and modes ----
    using InputStage::releaseResources;
    void setCallbackBlock(std::function<void()> block);
    void setStyleMode(StyleMode mode);
    void setFrontFacing(bool frontFacing);
    void setLandscape(bool landscape);
    // The colour the view is cleared to while there is no input picture.
    void setNoInputColor(const CVector4& color) { noInputColor = color; }
    // How the next frames use the layer caches of a line-boil sequence (Off outside a sequence).
    void setLineBoilCache(LineBoilCache state) { squiggleCacheState = state; }
    LineBoilCache lineBoilCache() const { return squiggleCacheState; }
    // The texture-cache state the render view brackets its drawing with (3 after construction). The
    // render view only ever sets 3, in which every frame is drawn through its passes; the reuse of a
    // line-boil sequence's layer textures is the line-boil cache above.
    void setTextureCacheState(int state) { textureCacheState_ = state; }
    int textureCacheState() const { return textureCacheState_; }
    // Asks for a frame: the next render() draws one.
    void requestFrame() { frameDirty = true; }
    // A frame is asked for and not drawn yet.
    bool needsRender() const { return frameDirty; }
    double framesPerSecond() const { return frameRateMeter.framesPerSecond(); }
    // Whether frames use the results held from earlier draws (on unless QUILLORA_RESULT_SHARING=0);
    // turned off, every frame draws everything. Pictures are the same either way.
    void setResultSharing(bool on) { resultSharing.on = on; }
    bool resultSharingOn() const { return resultSharing.on; }
    // The results used instead of drawn since the engine was made.
    std::uint64_t resultReuses() const { return resultSharing.reuses; }
    // The form the curvature-limited walks are written in (the loop after construction): the same
    // pictures either way, but other programs, so a change makes the next frame find its programs
    // again. The warm-ups' markers say which form's code is on disk (styles::LookWarmUp::walk).
    void setWalkForm(shaders::WalkForm walk) {
        if (programCache.walkForm == walk) return;
        programCache.walkForm = walk;
        programCache.markDirty();
    }
    shaders::WalkForm walkForm() const { return programCache.walkForm; }

    // ---- Parameters, layer activity, hue quantisation, gradient map, line boil (ParameterStore.h) ----
    using ParameterStore::setAdjustment, ParameterStore::setAdjustments, ParameterStore::getAdjustment;
    using ParameterStore::adjustmentValueDescription, ParameterStore::adjustmentValueForDescription;
    using ParameterStore::adjustmentCatalog, ParameterStore::parameterState;
    using ParameterStore::vignetteAdjustments, ParameterStore::vignette, ParameterStore::vignetteOf;
    using ParameterStore::setVignette;
    using ParameterStore::isLayerActive, ParameterStore::isColorChangeActive;
    using ParameterStore::activeSubLayerMask, ParameterStore::layerActivityMayHaveChanged;
    using ParameterStore::layerUsesFeatures, ParameterStore::lineBoilUsesFeatures;
    using ParameterStore::setHueQuantMapType, ParameterStore::setHueQuantNormalize;
    using ParameterStore::setGradientMapType, ParameterStore::setGradientMapColor;
    using ParameterStore::setEffectColors, ParameterStore::rebuildThreeToneGradient;
    using ParameterStore::anyActiveThreeToneEdge;
    using ParameterStore::setSquiggleFrameNumber, ParameterStore::setSubLayerSquiggleType;

    // ---- Input pictures and the size chain (InputStage.h) ----
    using InputStage::setInputPixels, InputStage::setInputPixelBuffer;
    // Stores the viewport (sides at least 1), rebuilds the size chain when an input is set, and
    // places the faces known in it when its sides changed.
    void setCameraViewport(int x, int y, int width, int height);
    using InputStage::setScreenAtOutputSize, InputStage::screenAtOutputSize, InputStage::levelCount;
    using InputStage::hasInputPicture, InputStage::inputLayout, InputStage::viewport;
    using InputStage::outputRectangle, InputStage::frameLevelZeroSides;
    using InputStage::releaseSizeDependentTextures, InputStage::updateColorSaveTextures;

    // ---- Real-time recording and the recording ring (RecordingStage.h) ----
    using RecordingStage::beginVideoRecordingWithOrientation, RecordingStage::finishVideoRecording;
    using RecordingStage::setVideoOutputSize, RecordingStage::recordAudio, RecordingStage::readOutputPixels;
    using RecordingStage::setRealTimeVideoRecorderFactory, RecordingStage::recordingFrameTime;
    using RecordingStage::recordingStartTime, RecordingStage::activeRecorder;

    // ---- The program rebuild (ProgramRebuild.h) ----
    using ProgramRebuild::preparePrograms, ProgramRebuild::prepareAllPrograms, ProgramRebuild::programKeyHashes;

    // ---- Frames, level pictures, flow fields, face features (FrameRenderer.h) ----
    using FrameRenderer::render, FrameRenderer::drawBlackImage, FrameRenderer::resetContentScaleFactor;
    using FrameRenderer::buildLevelPictures, FrameRenderer::computeFlowField;
    using FrameRenderer::setLineBoilUniforms;
    using FrameRenderer::setFaceFeatures, FrameRenderer::drawFaceFeatureMask;
    using FrameRenderer::currentFaceFeatures, FrameRenderer::currentFacePlacements;
    using FrameRenderer::currentEyePlacements, FrameRenderer::currentMouthPlacements;

    // ---- Images, offline recording, zoom, compare split, output rotation (OutputStage.h) ----
    using OutputStage::drawCurrentImageToImage, OutputStage::drawImageDataToImage, OutputStage::setZoom;
    using OutputStage::setCompareShowing, OutputStage::setCompareSplitPoint, OutputStage::setCompareSplitAngle;
    using OutputStage::applyOutputRotation, OutputStage::setOutputRotationFromCode;
    using OutputStage::beginVideoAssetRecording, OutputStage::renderForVideoAssetRecording;
    using OutputStage::endVideoAssetRecording;

private:
    // The engine's white-box tests reach the records (tests/engine/support/EngineTestPeer.h).
    friend class ::EngineTestPeer;

    int textureCacheState_ = 3;
};

}  // namespace engine
