// The rendering engine: one object that turns the current input picture into the styled picture.
// It is created on the renderer thread with the graphics device current, and every call into it
// runs there. It owns the engine's records (EngineRecords.h) and its stages, each a member with its
// own header: the parameter store, the input stage, the recording stage, the program rebuild, the
// face stage, the frame renderer and the output stage. Each stage is made with references to the
// records it reads and writes and to the stages it calls; the verbs below hand each call to its
// stage. Outside the engine the records are read through the const accessors and changed through
// the verbs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineConstants.h"
#include "engine/EngineModes.h"
#include "engine/EngineRecords.h"
#include "engine/FaceStage.h"
#include "engine/FrameRenderer.h"
#include "engine/InputStage.h"
#include "engine/OutputStage.h"
#include "engine/ParameterStore.h"
#include "engine/ProgramRebuild.h"
#include "engine/RecordingStage.h"
#include "graphics/Vector.h"

class EngineRecordAccess;

namespace engine {

class MoxelGraphicsController {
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
    void releaseResources() { inputStage_.releaseResources(); }
    void setCallbackBlock(std::function<void()> block);
    void setStyleMode(StyleMode mode);
    void setFrontFacing(bool frontFacing);
    void setLandscape(bool landscape);
    // The colour the view is cleared to while there is no input picture.
    void setNoInputColor(const CVector4& color) { modes_.noInputColor = color; }
    // How the next frames use the layer caches of a line-boil sequence (Off outside a sequence).
    void setLineBoilCache(LineBoilCache state) { modes_.squiggleCacheState = state; }
    LineBoilCache lineBoilCache() const { return modes_.squiggleCacheState; }
    // The texture-cache state the render view brackets its drawing with (3 after construction). The
    // render view only ever sets 3, in which every frame is drawn through its passes; the reuse of a
    // line-boil sequence's layer textures is the line-boil cache above.
    void setTextureCacheState(int state) { textureCacheState_ = state; }
    int textureCacheState() const { return textureCacheState_; }
    // Asks for a frame: the next render() draws one.
    void requestFrame() { modes_.frameDirty = true; }
    // A frame is asked for and not drawn yet.
    bool needsRender() const { return modes_.frameDirty; }
    double framesPerSecond() const { return modes_.frameRateMeter.framesPerSecond(); }
    // Whether frames use the results held from earlier draws (on unless QUILLORA_RESULT_SHARING=0);
    // turned off, every frame draws everything. Pictures are the same either way.
    void setResultSharing(bool on) { modes_.resultSharing.on = on; }
    bool resultSharingOn() const { return modes_.resultSharing.on; }
    // The results used instead of drawn since the engine was made.
    std::uint64_t resultReuses() const { return modes_.resultSharing.reuses; }
    // The form the curvature-limited walks are written in (the loop after construction): the same
    // pictures either way, but other programs, so a change makes the next frame find its programs
    // again. The warm-ups' markers say which form's code is on disk (styles::LookWarmUp::walk).
    void setWalkForm(shaders::WalkForm walk) {
        if (programs_.programCache.walkForm == walk) return;
        programs_.programCache.walkForm = walk;
        programs_.programCache.markDirty();
    }
    shaders::WalkForm walkForm() const { return programs_.programCache.walkForm; }

    // ---- Parameters, layer activity, hue quantisation, gradient map, line boil (ParameterStore.h) ----
    void setAdjustment(const std::string& key, bool markForRender, float value) {
        parameterStore_.setAdjustment(key, markForRender, value);
    }
    void setAdjustments(std::span<const ParameterSetting> settings, bool markForRender) {
        parameterStore_.setAdjustments(settings, markForRender);
    }
    float getAdjustment(const std::string& key) const { return parameterStore_.getAdjustment(key); }
    std::optional<std::string> adjustmentValueDescription(const std::string& key, float value) const {
        return parameterStore_.adjustmentValueDescription(key, value);
    }
    float adjustmentValueForDescription(const std::string& key, const std::string& text) const {
        return parameterStore_.adjustmentValueForDescription(key, text);
    }
    static std::vector<std::pair<std::string, std::vector<std::string>>> adjustmentCatalog() {
        return ParameterStore::adjustmentCatalog();
    }
    const ParameterState& parameterState() const { return parameterStore_.parameterState(); }
    static VignetteAdjustments vignetteAdjustments(float value) {
        return ParameterStore::vignetteAdjustments(value);
    }
    float vignette() const { return parameterStore_.vignette(); }
    static float vignetteOf(const ColorAdjustmentStage& post) { return ParameterStore::vignetteOf(post); }
    void setVignette(float value, bool markForRender) { parameterStore_.setVignette(value, markForRender); }
    bool isLayerActive(int layer) const { return parameterStore_.isLayerActive(layer); }
    static bool isColorChangeActive(const ColorSubLayer& color) {
        return ParameterStore::isColorChangeActive(color);
    }
    std::uint32_t activeSubLayerMask() const { return parameterStore_.activeSubLayerMask(); }
    void layerActivityMayHaveChanged() { parameterStore_.layerActivityMayHaveChanged(); }
    bool layerUsesFeatures(int layer) const { return parameterStore_.layerUsesFeatures(layer); }
    bool lineBoilUsesFeatures() const { return parameterStore_.lineBoilUsesFeatures(); }
    void setHueQuantMapType(float x) { parameterStore_.setHueQuantMapType(x); }
    void setHueQuantNormalize(float x) { parameterStore_.setHueQuantNormalize(x); }
    void setGradientMapType(float x) { parameterStore_.setGradientMapType(x); }
    void setGradientMapColor(int which, const CVector3& color) {
        parameterStore_.setGradientMapColor(which, color);
    }
    void setEffectColors(const std::vector<CVector4>& stops) { parameterStore_.setEffectColors(stops); }
    void rebuildThreeToneGradient() { parameterStore_.rebuildThreeToneGradient(); }
    bool anyActiveThreeToneEdge() const { return parameterStore_.anyActiveThreeToneEdge(); }
    float setSquiggleFrameNumber(int frameNumber) {
        return parameterStore_.setSquiggleFrameNumber(frameNumber);
    }
    void setSubLayerSquiggleType(int layer, int subLayer, float x) {
        parameterStore_.setSubLayerSquiggleType(layer, subLayer, x);
    }

    // ---- Input pictures and the size chain (InputStage.h) ----
    bool setInputPixels(const InputFrame& frame) { return inputStage_.setInputPixels(frame); }
    bool setInputPixelBuffer(const InputFrame& frame) { return inputStage_.setInputPixelBuffer(frame); }
    // Stores the viewport (sides at least 1), rebuilds the size chain when an input is set, and
    // places the faces known in it when its sides changed.
    void setCameraViewport(int x, int y, int width, int height);
    void setScreenAtOutputSize(bool on) { inputStage_.setScreenAtOutputSize(on); }
    bool screenAtOutputSize() const { return inputStage_.screenAtOutputSize(); }
    int levelCount() const { return inputStage_.levelCount(); }
    bool hasInputPicture() const { return inputStage_.hasInputPicture(); }
    int inputLayout() const { return inputStage_.inputLayout(); }
    const HM::Graphics::CRectangle& viewport() const { return inputStage_.viewport(); }
    const HM::Graphics::CRectangle& outputRectangle() const { return inputStage_.outputRectangle(); }
    std::vector<std::pair<int, int>> frameLevelZeroSides() const { return inputStage_.frameLevelZeroSides(); }
    void releaseSizeDependentTextures() { inputStage_.releaseSizeDependentTextures(); }
    void updateColorSaveTextures(const std::array<bool, 2>& wanted) {
        inputStage_.updateColorSaveTextures(wanted);
    }

    // ---- Real-time recording and the recording ring (RecordingStage.h) ----
    bool beginVideoRecordingWithOrientation(int orientationCode, bool audio) {
        return recordingStage_.beginVideoRecordingWithOrientation(orientationCode, audio);
    }
    std::optional<std::filesystem::path> finishVideoRecording() {
        return recordingStage_.finishVideoRecording();
    }
    void setVideoOutputSize(const CVector2<double>& size) { recordingStage_.setVideoOutputSize(size); }
    void recordAudio(const void* sampleBuffer) { recordingStage_.recordAudio(sampleBuffer); }
    void readOutputPixels(bool flagA, bool flagB, void* destination, const ReadBackContext& context) {
        recordingStage_.readOutputPixels(flagA, flagB, destination, context);
    }
    static void setRealTimeVideoRecorderFactory(RealTimeVideoRecorderFactory factory) {
        RecordingStage::setRealTimeVideoRecorderFactory(std::move(factory));
    }
    MediaTime recordingFrameTime(bool smoothing) const {
        return recordingStage_.recordingFrameTime(smoothing);
    }
    MediaTime recordingStartTime() const { return recordingStage_.recordingStartTime(); }
    RealTimeVideoRecorder* activeRecorder() const { return recordingStage_.activeRecorder(); }

    // ---- The program rebuild (ProgramRebuild.h) ----
    bool preparePrograms() { return programRebuild_.preparePrograms(); }
    void prepareAllPrograms() { programRebuild_.prepareAllPrograms(); }
    std::vector<std::uint64_t> programKeyHashes() { return programRebuild_.programKeyHashes(); }

    // ---- Face features (FaceStage.h) ----
    void setFaceFeatures(const std::vector<FaceFeature>& faces) { faceStage_.setFaceFeatures(faces); }
    void setFaceFeatures(const std::vector<FaceFeature>& faces, int frameWidth, int frameHeight) {
        faceStage_.setFaceFeatures(faces, frameWidth, frameHeight);
    }
    const std::vector<FaceFeature>& currentFaceFeatures() const { return faceStage_.currentFaceFeatures(); }
    const std::vector<CMatrix4>& currentFacePlacements() const { return faceStage_.currentFacePlacements(); }
    const std::vector<CMatrix4>& currentEyePlacements() const { return faceStage_.currentEyePlacements(); }
    const std::vector<CMatrix4>& currentMouthPlacements() const {
        return faceStage_.currentMouthPlacements();
    }

    // ---- Frames, level pictures, flow fields, the feature mask (FrameRenderer.h) ----
    void render() { frameRenderer_.render(); }
    void resetContentScaleFactor() { frameRenderer_.resetContentScaleFactor(); }
    void buildLevelPictures(const std::array<HM::Graphics::ITexture2D*, kLevelCount>& levels, int count) {
        frameRenderer_.buildLevelPictures(levels, count);
    }
    void computeFlowField(int layer, int subLayer, int level, bool merge, HM::Graphics::ITexture2D* input,
                          HM::Graphics::ITexture2D* result, const CMatrix4& projection) {
        frameRenderer_.computeFlowField(layer, subLayer, level, merge, input, result, projection);
    }
    void setLineBoilUniforms(shaders::SquiggleProgram* program, bool features, int passCount,
                             int layerIndex) const {
        frameRenderer_.setLineBoilUniforms(program, features, passCount, layerIndex);
    }
    void drawFaceFeatureMask() { frameRenderer_.drawFaceFeatureMask(); }

    // ---- Images, offline recording, zoom, compare split, output rotation (OutputStage.h) ----
    void drawBlackImage() { outputStage_.drawBlackImage(); }
    std::optional<RenderedImage> drawCurrentImageToImage() { return outputStage_.drawCurrentImageToImage(); }
    std::optional<RenderedImage> drawImageDataToImage(int width, int height) {
        return outputStage_.drawImageDataToImage(width, height);
    }
    void setZoom(float factor) { outputStage_.setZoom(factor); }
    void setCompareShowing(bool showing) { outputStage_.setCompareShowing(showing); }
    void setCompareSplitPoint(float x, float y) { outputStage_.setCompareSplitPoint(x, y); }
    void setCompareSplitAngle(float angle) { outputStage_.setCompareSplitAngle(angle); }
    void applyOutputRotation(float angle) { outputStage_.applyOutputRotation(angle); }
    void setOutputRotationFromCode(int bufferWidth, int bufferHeight, unsigned code) {
        outputStage_.setOutputRotationFromCode(bufferWidth, bufferHeight, code);
    }
    bool beginVideoAssetRecording() { return outputStage_.beginVideoAssetRecording(); }
    bool renderForVideoAssetRecording(const InputFrame& frame, const OfflineFrameDestination& destination) {
        return outputStage_.renderForVideoAssetRecording(frame, destination);
    }
    bool endVideoAssetRecording() { return outputStage_.endVideoAssetRecording(); }

private:
    // The engine's white-box tests reach the records one by one, and the records the pass units
    // take (tests/engine/support/EngineRecordAccess.h).
    friend class ::EngineRecordAccess;

    // The records, in the order they are made (and the reverse of the order they go).
    ParameterState parameters_;
    DerivedData derived_;
    Programs programs_;
    FaceRecords faces_;
    FrameModes modes_;
    LookupTextures lookups_;
    InputSlot input_;
    InputGeometry geometry_;
    WorkTextures work_;
    RecordingRing ring_;
    Framebuffers objects_;

    // The stages, each made with the records it reads and writes and the stages it calls.
    ParameterStore parameterStore_{parameters_, derived_, programs_, faces_, modes_, lookups_};
    InputStage inputStage_{input_, geometry_, work_, lookups_, programs_, derived_, faces_, modes_};
    RecordingStage recordingStage_{ring_, objects_, programs_, geometry_, modes_};
    ProgramRebuild programRebuild_{programs_, parameters_, geometry_, modes_, parameterStore_};
    FaceStage faceStage_{faces_, derived_, modes_, geometry_, parameterStore_};
    FrameRenderer frameRenderer_{{parameters_, derived_, programs_, ring_, input_, geometry_, faces_, modes_,
                                  work_, lookups_, objects_},
                                 {parameterStore_, programRebuild_, inputStage_, recordingStage_}};
    OutputStage outputStage_{{parameters_, programs_, ring_, input_, geometry_, modes_, work_},
                             {inputStage_, recordingStage_, frameRenderer_}};

    int textureCacheState_ = 3;
};

}  // namespace engine
