// The engine's state, in the records its stages work on. The engine (MoxelGraphicsController.h) owns
// one of each and keeps them private; each stage is made with references to the records it reads and
// writes (const where it only reads), the pass files of engine/ take the records they use, and code
// outside the engine reads through the engine's const accessors and changes through its verbs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/ColorAdjustmentStage.h"
#include "engine/EngineModes.h"
#include "engine/EngineParameters.h"
#include "engine/FaceFeature.h"
#include "engine/FrameRateMeter.h"
#include "engine/MediaTime.h"
#include "engine/ProgramCache.h"
#include "engine/ResultCache.h"
#include "engine/VideoRecorder.h"
#include "engine/WorkTextures.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"
#include "graphics/Owned.h"
#include "graphics/Vector.h"

namespace engine {

// Maps the unit square of the unit quad onto clip space; the default position matrix of every pass.
inline constexpr CMatrix4 kQuadMatrix{2, 0, 0, -1, 0, 2, 0, -1, 0, 0, -1, 0, 0, 0, 0, 1};
inline constexpr CVector2<float> kCentre{0.5f, 0.5f};
inline constexpr int kEngineLayerCount = kWorkLayerCount;
inline constexpr int kEngineLevelCount = kWorkLevelCount;

// ---- Parameter records (written by the parameter registry) ----
struct ParameterState {
    EngineParameters params;
    ColorAdjustmentStage caPre;
    ColorAdjustmentStage caPost;
    Layer layers[kEngineLayerCount];
};

// ---- Derived data that parameter changes mark for recomputation, and its tables ----
struct DerivedData {
    bool hueClustersDirty = true;
    bool toneTableDirty = true;
    bool threeToneLevelsDirty = true;
    bool threeToneGradientDirty = true;
    bool squiggleSettingsDirty = true;
    bool featureMaskDirty = false;
    // The preparation (epoch, program build, style mode) the three analyses above were last marked
    // for: the analyses read the base pictures, which follow every setting and the prepared picture.
    std::optional<std::tuple<std::uint64_t, std::uint64_t, int>> analysesMarkedFor;
    std::array<float, 3> threeToneLevels{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                                         std::numeric_limits<float>::max()};
    std::vector<float> toneQuantizationLevels;
    // The line boil's phase table and the values its frame update animates.
    std::vector<float> squiggleShiftTable;
    float squiggleShiftScale = 0.0f;
    float animatedFrequency = 0.0f;
    float animatedAmplitude = 0.0f;
};

// ---- Programs ----
struct Programs {
    ProgramCache programCache;
    FilterScale filterScale;
    int varyingBudget = 0;
    // Counts the rebuilds after which some pass draws with another program (kept flow fields are
    // tied to the programs).
    std::uint64_t programBuildCount = 0;
    // Sub-layers that were active and enabled when the programs were last built.
    std::uint32_t builtSubLayerMask_ = 0;
    // The preparation count the programs were last found for (none yet).
    std::uint64_t programsPreparedAt_ = ~std::uint64_t{0};
};

// ---- Recording ring ----
struct RecordingRing {
    std::array<MediaTime, 5> frameTimes{};
    MediaTime lastFrameTime{-1, 60, true};
    MediaTime lastRecordedTime{-1, 60, true};
    float savedZoom = 1.0f;
    RecordingMode recordingMode = RecordingMode::Display;
    void* recordingPixels = nullptr;
    int frameTimeIndex = -1;
    int recordTargetIndex = -1;
    int handOffDelay = 0;
    int primeIndex = 0;
    bool recordingPrimed = false;
    const ReadBackContext* recordingContext = nullptr;
    MediaTime* recordingTimeOut = nullptr;
    CVector2<double> videoOutputSize{0.0, 0.0};
    std::array<HM::Graphics::OwnedTexture, 4> recordTargets;
    std::array<HM::Graphics::OwnedTexture, 2> resampleTargets;  // [0] the movie size, [1] the intermediate
    std::unique_ptr<RealTimeVideoRecorder> realTimeRecorder;
    std::shared_ptr<FramebufferFrame> recorderFrameSource;
};

// ---- Input slot: the current input picture and how it came ----
// How the picture in the slot came: every value a result drawn from the input depends on.
struct InputDescription {
    MediaTime inputTime{-1, 60, true};
    int inputSlot = 0;
    int orientation = 0;
    int inputPixelLayout = 3;
    bool inputIsPixelBuffer = false;
    bool hasInput = false;
    // Counts the pictures written into the slot: the identity of every result drawn from the input.
    std::uint64_t inputGeneration = 0;
};

struct InputSlot : InputDescription {
    HM::Graphics::OwnedTexture inputTexture;
};

// ---- Input geometry with the size chain ----
// The size chain and where the input and the output sit on it: what every result drawn at the
// chain's sizes depends on.
struct InputPlacement {
    // The size chain: one entry per level.
    std::vector<int> levelWidths;
    std::vector<int> levelHeights;
    CMatrix4 inputTextureMatrix = CMatrix4::identity();
    // The input placement last set by the geometry update.
    CMatrix4 inputCopyMatrix_{};
    int outputWidth = 0, outputHeight = 0;
    HM::Graphics::CRectangle outputRect{0, 0, 0, 0};
};

struct InputGeometry : InputPlacement {
    std::vector<CVector2<float>> inverseLevelSizes;  // of levelWidths and levelHeights
    std::vector<HM::Graphics::OwnedTexture> spareTextures;

    CMatrix4 zoomMatrix = CMatrix4::identity();
    MediaTime lastGeometryTime{-1, 60, true};
    float outputRotation = 0.0f;
    float zoom = 1.0f;

    int imageWidth = 0, imageHeight = 0;
    int subRectX = 0, subRectY = 0, subRectWidth = 0, subRectHeight = 0;
    HM::Graphics::CRectangle cameraViewport{0, 0, 1, 1};
    int readBackDivisor = 0;
    bool outputMatchesViewport = false;
    // Frames on screen are drawn at the output size (setScreenAtOutputSize).
    bool screenDrawnAtOutputSize = false;
    bool sizeChainDirty = false;
    bool geometryDirty = false;
};

// ---- Face records ----
struct FaceRecords {
    std::vector<CMatrix4> facePlacements;
    std::vector<CMatrix4> eyePlacements;
    std::vector<CMatrix4> mouthPlacements;
    // The features in the viewport's pixels, as placed.
    std::vector<FaceFeature> faceFeatures;
    // The features as handed over, measured in a frame of these sides (the picture they were found
    // in, or the viewport they were handed for), and the viewport the placements were made for.
    std::vector<FaceFeature> givenFaceFeatures;
    int featuresFrameWidth = 1, featuresFrameHeight = 1;
    int placedViewportWidth = 0, placedViewportHeight = 0;
    CMatrix4 faceMatrix = kQuadMatrix;
    CMatrix4 eyesMatrix = kQuadMatrix;
    CMatrix4 mouthMatrix = kQuadMatrix;
    CMatrix4 allFeaturesMatrix = kQuadMatrix;
};

// ---- Modes and flags of the frame ----
// The colour spaces the programs and the analyses work in.
struct ColorSpaces {
    int displayP3Primaries = 0;
    int programWhitePointD65 = 1;
    int analysisWhitePointD65 = 1;
};

struct FrameModes : ColorSpaces {
    OutputMode outputMode = OutputMode::Screen;
    OutputMode lastOutputMode = OutputMode::Screen;
    LineBoilCache squiggleCacheState = LineBoilCache::Off;
    CVector4 noInputColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool frontFacing = true;
    bool landscape = false;
    bool frameDirty = false;  // a frame must be drawn (the needs-render flag)
    bool immutableTextures = false;
    // Counts the changes that may change the prepared working picture (input copy, "CA Pre", sketch,
    // noise reduction, level pictures): every parameter write and every other request for a frame,
    // except the line-boil frame step, which leaves the picture as it was.
    std::uint64_t preparationEpoch = 0;
    // Whether a frame uses results held from earlier draws (ResultCache.h), and how often it did.
    ResultSharing resultSharing;
    FrameRateMeter frameRateMeter;
    std::function<void()> callbackBlock;
};

// ---- Textures and framebuffer objects sized by the level chain: the class WorkTextures
// (WorkTextures.h), which hands out the textures made on use as leases ----

// ---- Textures made once, whatever the size (lookups and the feature stamps) ----
struct LookupTextures {
    std::array<HM::Graphics::OwnedTexture, 2> featureMaskPictures;
    HM::Graphics::OwnedTexture hueMapTexture;
    HM::Graphics::OwnedTexture toneLookupTexture;
    HM::Graphics::OwnedTexture shadeLookupTexture;
    HM::Graphics::OwnedTexture gradientLookupTexture;
    HM::Graphics::OwnedTexture maxChromaTexture;
    // The tone-map pictures of "CA Pre" and "CA Post" (by stage index); each stage holds a view.
    std::array<HM::Graphics::OwnedTexture, 2> toneMapTextures;
};

// ---- Framebuffer objects and the unit quad, made at construction ----
struct Framebuffers {
    HM::Graphics::OwnedFramebuffer recordingFramebuffer;
    HM::Graphics::OwnedFramebuffer readBackFramebuffer;
    HM::Graphics::OwnedFramebuffer resampleFramebuffer;
    HM::Graphics::OwnedVertexBuffer quadVertexBuffer;
    HM::Graphics::OwnedVertexArray quad;
};

}  // namespace engine
