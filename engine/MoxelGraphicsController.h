// The rendering engine: one object that holds everything needed to turn the current input picture
// into the styled picture: the parameter records, the program cache, the textures and framebuffer
// objects of the passes, the face records and the frame-rate meter. It is created on the renderer
// thread with the graphics device current, and every call into it runs there.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineModes.h"
#include "engine/EngineParameters.h"
#include "engine/EngineRecords.h"
#include "engine/FaceFeature.h"
#include "engine/FrameRateMeter.h"
#include "engine/InputFrame.h"
#include "engine/MediaTime.h"
#include "engine/ParameterRegistry.h"
#include "engine/ProgramCache.h"
#include "engine/RenderedImage.h"
#include "engine/VideoRecorder.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"
#include "graphics/Owned.h"
#include "graphics/Vector.h"

class EngineTestPeer;
namespace shaders {
class SquiggleProgram;
}

namespace engine {
struct ParameterRecords;
struct ProgramBuild;
struct LayerPass;
}  // namespace engine

// The three "CA Post" settings that one vignette control value stands for.
struct VignetteAdjustments {
    float beginNormalized = 1.0f;  // "CA Post Vignette Begin" over 0 to 0.707107
    bool on = false;               // "CA Post Vignette On/Off"
    bool black = true;             // "CA Post Vignette Black On/Off"
};

// Engine constants shared by every pass.
namespace engine {
// Linear filtering, clamped: most intermediate textures.
HM::Graphics::CTextureTemplate linearClampTemplate();
// Nearest filtering, clamped: lookup tables, masks, output and resampling targets.
HM::Graphics::CTextureTemplate nearestClampTemplate();
// The varying budget for a device: the number of two-component varyings it can pass.
int varyingBudgetFor(int maxVaryingComponents);
// Programs that take no tap coordinates in the fragment shader need at least this many.
inline constexpr int kMinimumVaryingBudget = 10;
}  // namespace engine

// The state lives in the records of EngineRecords.h, a private base: outside the engine it is read
// through the const accessors below and changed through the verbs.
class MoxelGraphicsController : private engine::EngineState {
public:
    static constexpr int kLayerCount = engine::kEngineLayerCount;
    static constexpr int kLevelCount = engine::kEngineLevelCount;
    using LayerFlowKey = engine::LayerFlowKey;
    using SizeDependentTextures = engine::SizeDependentTextures;

    // The graphics device must be current on the calling thread.
    MoxelGraphicsController();
    virtual ~MoxelGraphicsController();
    MoxelGraphicsController(const MoxelGraphicsController&) = delete;
    MoxelGraphicsController& operator=(const MoxelGraphicsController&) = delete;

    // The current device's largest texture side.
    static int maxTextureSize();

    // Lifecycle and modes.
    void releaseResources();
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

    // The parameter registry, through the vocabulary the parameters library installs
    // (ParameterRegistry.h); never called by engine code. Unknown keys change nothing.
    void setAdjustment(const std::string& key, bool markForRender, float value);
    // Settings of parameters named by their place in catalogue order, in the order given (a place
    // past the catalogue changes nothing): what a look applied hands over at once.
    void setAdjustments(std::span<const engine::ParameterSetting> settings, bool markForRender);
    float getAdjustment(const std::string& key) const;
    // The text form of a value; empty for a value that has no text (an option without a name).
    std::optional<std::string> adjustmentValueDescription(const std::string& key, float value) const;
    float adjustmentValueForDescription(const std::string& key, const std::string& text) const;
    // Every key with its category path, in catalogue order.
    static std::vector<std::pair<std::string, std::vector<std::string>>> adjustmentCatalog();
    // Every parameter's record, as the registry's setters left them (a copy keeps the values of a
    // view whose engine lives on another thread: parameters/ParameterMirror.h).
    const engine::ParameterState& parameterState() const { return *this; }

    // Program cache and rebuild. `preparePrograms` is the frame's check: it rebuilds when the
    // cache is dirty, when the size chain asks for another size slot, or when a layer/sub-layer
    // became active since the last rebuild; false when nothing was built. `prepareAllPrograms`
    // is the rebuild pass itself.
    bool preparePrograms();
    void prepareAllPrograms();
    // The key hashes of the programs the frame draws with for the settings and input now (the
    // programs found again first when something changed), sorted: the same in every run of this
    // executable, so they can say outside the process which programs a look has (the warm-ups).
    std::vector<std::uint64_t> programKeyHashes();
    // Call whenever the set of active layers may change (face switches, face features, a
    // Mask's "Use Color Save"): raises the cache's dirty flag when some active layer's enabled
    // sub-layer was not active at the last rebuild, so its programs get built.
    void layerActivityMayHaveChanged();
    // Bit 3L + s set for every enabled sub-layer s of every active layer L.
    std::uint32_t activeSubLayerMask() const;

    // Layer activity and colour-save slots.
    bool isLayerActive(int layer) const;
    static bool isColorChangeActive(const ColorSubLayer& color);
    void updateColorSaveTextures(const std::array<bool, 2>& wanted);

    // Releases everything sized by the level chain (the level textures and framebuffer objects,
    // the save slots, the layer caches) by resetting the record that owns it.
    void releaseSizeDependentTextures();

    // ---- Input pictures and the size chain ----
    // Sets the input from frame.pixels: 8-bit pixels, rows packed, in the frame's pixel layout
    // (see InputFrame). Null pixels drop the input and release the resources. False, with nothing
    // changed, for a size below 1, a crop outside the buffer, an unknown orientation or layout.
    bool setInputPixels(const InputFrame& frame);
    // The same with frame.pixelBuffer, bound to a cached input texture; the buffer must be
    // the frame's buffer size.
    bool setInputPixelBuffer(const InputFrame& frame);
    // Stores the viewport (sides at least 1) and rebuilds the size chain when an input is set.
    void setCameraViewport(int x, int y, int width, int height);
    // Frames on screen drawn at the output size, as the read-back draws them, and scaled into the
    // output rectangle (instead of at the rectangle's size): the live preview of a still between
    // two of its line-boil sequences then draws on the sequences' size chain and its results.
    void setScreenAtOutputSize(bool on);
    bool screenAtOutputSize() const { return screenDrawnAtOutputSize; }
    int levelCount() const { return static_cast<int>(levelWidths.size()); }
    bool hasInputPicture() const { return hasInput; }
    // The pixel layout of the current input (see setInputPixels; 3 before any input).
    int inputLayout() const { return inputPixelLayout; }
    // The viewport and the rectangle of it the picture is drawn into.
    const HM::Graphics::CRectangle& viewport() const { return cameraViewport; }
    const HM::Graphics::CRectangle& outputRectangle() const { return outputRect; }
    // The sides of level 0 of the input's frames: those of the line boil's frames, read back,
    // which a wave drag's live frames on screen share. None without an input.
    std::vector<std::pair<int, int>> frameLevelZeroSides() const;

    // ---- Frame render ----
    void render();
    void drawBlackImage();
    void resetContentScaleFactor();

    // ---- Level pictures and flow fields ----
    void buildLevelPictures(const std::array<HM::Graphics::ITexture2D*, kLevelCount>& levels, int count);
    void computeFlowField(int layer, int subLayer, int level, bool merge, HM::Graphics::ITexture2D* input,
                          HM::Graphics::ITexture2D* result, const CMatrix4& projection);

    // ---- Recording ----
    bool beginVideoAssetRecording();
    // Renders one frame of an offline recording (frame.pixels; none renders again what the
    // engine holds); true when a new frame (the one rendered two calls earlier) was written into
    // the destination with its time.
    bool renderForVideoAssetRecording(const InputFrame& frame, const OfflineFrameDestination& destination);
    bool endVideoAssetRecording();
    bool beginVideoRecordingWithOrientation(int orientationCode, bool audio);
    std::optional<std::filesystem::path> finishVideoRecording();
    void setVideoOutputSize(const CVector2<double>& size) { videoOutputSize = size; }
    void recordAudio(const void* sampleBuffer);
    // Reads the recording target written two frames earlier (resampled to the movie size when
    // resampling targets exist) into the destination, BGRA, top row first, never past it.
    void readOutputPixels(bool flagA, bool flagB, void* destination, const ReadBackContext& context);
    // The recorder factory the media layer installs (process-wide); none makes recording fail.
    static void setRealTimeVideoRecorderFactory(RealTimeVideoRecorderFactory factory);
    // The time of the frame the recording target written two frames earlier holds, smoothed over
    // its neighbours when asked (smoothedFrameTime); -1/60 before the ring has one.
    MediaTime recordingFrameTime(bool smoothing) const;
    // The time of the recording's first handed-out frame; -1/60 until the ring has come to it.
    MediaTime recordingStartTime() const;
    // The recorder of the real-time recording in progress, or null.
    RealTimeVideoRecorder* activeRecorder() const { return realTimeRecorder.get(); }

    // ---- Rendering to images, zoom, compare split, vignette ----
    std::optional<RenderedImage> drawCurrentImageToImage();
    std::optional<RenderedImage> drawImageDataToImage(int width, int height);
    void setZoom(float factor);
    void setCompareShowing(bool showing);
    void setCompareSplitPoint(float x, float y);
    void setCompareSplitAngle(float angle);
    // The "CA Post" settings for a vignette control value v (clamped to 0..1): 0.5 none, below a
    // black vignette, above a white one.
    static VignetteAdjustments vignetteAdjustments(float value);
    // The control value of the current "CA Post" settings, and of those of a stage record.
    float vignette() const { return vignetteOf(caPost); }
    static float vignetteOf(const ColorAdjustmentStage& post);
    // Sets the three settings through the parameter registry.
    void setVignette(float value, bool markForRender);

    // ---- Output rotation of the presented picture ----
    void applyOutputRotation(float angle);
    void setOutputRotationFromCode(int bufferWidth, int bufferHeight, unsigned code);

    // ---- Hue quantisation settings and the gradient map (GradientMap.cpp) ----
    // The setters take normalised values (0 to 1).
    void setHueQuantMapType(float x);
    void setHueQuantNormalize(float x);
    void setGradientMapType(float x);
    // which: 0 shadow, 1 midtone, 2 highlight colour.
    void setGradientMapColor(int which, const CVector3& color);
    // Fills the gradient lookup from colour stops (r, g, b, position) when it exists.
    void setEffectColors(const std::vector<CVector4>& stops);
    void rebuildThreeToneGradient();
    bool anyActiveThreeToneEdge() const;

    // ---- Line boil (LineBoil.cpp) ----
    // The frame update for a frame number; returns the animated amplitude.
    float setSquiggleFrameNumber(int frameNumber);
    // "DF Squiggle Type" of a sub-layer (0 Color, 1 Edge, 2 Mask) from a normalised value.
    void setSubLayerSquiggleType(int layer, int subLayer, float x);
    // The displacement uniforms for layer index k (with the feature-mask range when features).
    void setLineBoilUniforms(shaders::SquiggleProgram* program, bool features, int passCount,
                             int layerIndex) const;

    // ---- Face features (FaceFeatures.cpp) ----
    void setFaceFeatures(const std::vector<FaceFeature>& faces);
    // The layer's "Face/Eyes/Mouth On/Off" meet a known feature.
    bool layerUsesFeatures(int layer) const;
    // Features are known and a "Squiggle Original" feature switch is on.
    bool lineBoilUsesFeatures() const;
    // Repaints the single-channel feature mask when it is stale.
    void drawFaceFeatureMask();
    // The features last set, and the placements of faces, eyes and mouths made from them.
    const std::vector<FaceFeature>& currentFaceFeatures() const { return faceFeatures; }
    const std::vector<CMatrix4>& currentFacePlacements() const { return facePlacements; }
    const std::vector<CMatrix4>& currentEyePlacements() const { return eyePlacements; }
    const std::vector<CMatrix4>& currentMouthPlacements() const { return mouthPlacements; }

    // The level textures that only some looks draw with are made on use and handed out as leases
    // by the work textures (engine/WorkTextures.h), which also keep the marks at which they fall idle.

private:
    // The engine's side of a parameter change (ParameterRegistry.cpp).
    class Effects;
    engine::ParameterRecords parameterRecords();
    // The records the pass units' program steps take (engine/passes/ProgramBuild.h).
    engine::ProgramBuild programBuild();
    // The records the passes of a layer take (LayerPass.h).
    engine::LayerPass layerPass();
    struct OutputFlags {
        bool direct = false;
        bool present = false;
        bool recording = false;
    };
    bool setInput(const InputFrame& frame, bool pixelBuffer);
    // The size chain again for the current input and output mode; clears sizeChainDirty.
    void rebuildCurrentSizeChain();
    // The chain for the frame's geometry (its pixels and time are not read).
    void rebuildSizeChain(const InputFrame& frame, bool pixelBuffer);
    void createIntermediateTextures();
    void createLookupTextures();
    void updateGeometry();
    bool bindDrawable();
    bool bindDrawableOutputRect();
    // The stages of a frame, in the order render() runs them.
    using FramePreparation = std::tuple<std::uint64_t, std::uint64_t, int>;
    void presentNoInputColor();
    bool restoreSizeChain();
    void bringProgramsAndGeometryUpToDate();
    OutputFlags outputFlags() const;
    bool beginFrame(HM::Graphics::IDevice& device);
    bool advanceRecordingRing();  // true when this frame hands a recorded frame off
    bool refreshMissingLayerCaches();
    bool keepsPreparedPicture(StyleMode mode, std::uint64_t identity) const;
    bool keepsLayerPictures(std::optional<std::uint64_t> identity) const;
    bool holdsPreparedPicture(StyleMode mode, std::uint64_t identity) const;
    void markAnalysesStale(const FramePreparation& preparation);
    HM::Graphics::ITexture2D* drawInputPicture();
    void prepareStyleMode(StyleMode mode, HM::Graphics::ITexture2D* working);
    void drawStyleMode(StyleMode mode, const OutputFlags& flags, HM::Graphics::ITexture2D* working,
                       bool keepPrepared);
    void drawUnstyledPicture(const OutputFlags& flags, HM::Graphics::ITexture2D* working);
    void drawLuminanceIntoAlpha(HM::Graphics::ITexture2D* working);
    void reduceNoise(HM::Graphics::ITexture2D* working);
    void finishFrame(const OutputFlags& flags, bool handOff);
    void drawSampledNearest(HM::Graphics::ITexture2D* source, HM::Graphics::IShaderProgram* program,
                            bool postColorAdjustment);
    void runOutputStage(const OutputFlags& flags, bool gradient, bool colorAdjustment, int sourceIndex);
    void runFinalOutput(const OutputFlags& flags);
    void handOffRecordedFrame();
    void planHeldLineInputs();
    void drawLayers(const OutputFlags& flags);
    void outputComposite(const OutputFlags& flags);
    void drawSquiggleOriginal(const OutputFlags& flags, bool keptPicture);
    void prepareRecording(RecordingMode mode, int width, int height, int resampleWidth, int resampleHeight);
    void releaseRecording();
    void resetRecordingRing();

    // The engine's white-box tests reach the records (tests/engine/support/EngineTestPeer.h).
    friend class EngineTestPeer;

    int textureCacheState_ = 3;
};
