#include "engine/MoxelGraphicsController.h"

#include <utility>

#include "engine/LayerPass.h"

using namespace HM::Graphics;

namespace {

// The unit quad: (0, 0), (1, 0), (0, 1), (1, 1), drawn as a triangle strip.
constexpr float kQuadVertices[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

namespace engine {

CTextureTemplate linearClampTemplate() {
    return {MinFilter::LINEAR, MagFilter::LINEAR, WrapMode::CLAMP_TO_EDGE, WrapMode::CLAMP_TO_EDGE};
}

CTextureTemplate nearestClampTemplate() {
    return {MinFilter::NEAREST, MagFilter::NEAREST, WrapMode::CLAMP_TO_EDGE, WrapMode::CLAMP_TO_EDGE};
}

// One rule for the whole engine: the budget counts two-component varyings, so it is half the
// device's varying components (two per vector of four), kept even.
int varyingBudgetFor(int maxVaryingComponents) {
    if (maxVaryingComponents <= 0) return 0;
    return (maxVaryingComponents / 4) * 2;
}

}  // namespace engine

MoxelGraphicsController::MoxelGraphicsController() {
    // Frame-rate meter, program cache and stages.
    frameRateMeter.reset(32);
    programCache.initSizeSlot(shaders::Precision::High);
    for (ColorAdjustmentStage* stage : {&caPre, &caPost}) {
        stage->derived = this;
        stage->programs = this;
        stage->geometry = this;
        stage->lookups = this;
    }
    caPre.stageIndex = 0;
    caPost.stageIndex = 1;
    WorkTextures::attach(&levelWidths, &levelHeights, &squiggleCacheState);

    // Only Layer0's Color and Edge sub-layers start on.
    layers[0].color.on = true;
    layers[0].edge.on = true;

    IDevice* device = currentDevice();
    if (device != nullptr) {
        immutableTextures = device->supportsImmutableTextures();

        IVertexArray* vertexArray = device->vertexArray();
        quadVertexBuffer.reset(vertexArray->createVertexBuffer(true, 4, 2 * sizeof(float), kQuadVertices));
        quad.reset(vertexArray->createVertexArrayObject());
        if (quad != nullptr && quadVertexBuffer != nullptr) {
            quad->setAttribute(quadVertexBuffer, 0, 2, VertexComponentType::FLOAT, false, 2 * sizeof(float),
                               0);
            // Placed by the quad matrix, the unit quad covers the whole viewport: the device may
            // then drop a pass's clear of its target, which the quad writes again in full.
            device->declareCoveringQuad(quad.get(), 0, "vaPosition", "uModelViewProjectionMatrix",
                                        engine::kQuadMatrix);
        }

        IFramebuffer* framebuffer = device->framebuffer();
        recordingFramebuffer.reset(framebuffer->createFramebufferObject());
        readBackFramebuffer.reset(framebuffer->createFramebufferObject());
        resampleFramebuffer.reset(framebuffer->createFramebufferObject());

        varyingBudget = engine::varyingBudgetFor(device->shader()->maxVaryingComponents());
    }
}

// Every GL object goes with the member that owns it; only the order matters here: the recorder
// and its frame source read from the engine's targets, so they stop before those are released.
MoxelGraphicsController::~MoxelGraphicsController() {
    realTimeRecorder.reset();
    recorderFrameSource.reset();
}

int MoxelGraphicsController::maxTextureSize() {
    IDevice* device = currentDevice();
    return device != nullptr ? device->texture()->maxSize() : 0;
}

// ---- Lifecycle and modes ----

void MoxelGraphicsController::releaseResources() {
    inputTexture = nullptr;
    releaseSizeDependentTextures();
}

void MoxelGraphicsController::setCallbackBlock(std::function<void()> block) {
    callbackBlock = std::move(block);
}

void MoxelGraphicsController::setStyleMode(StyleMode mode) {
    params.moxelStyle = static_cast<int>(mode);
    frameDirty = true;
    ++preparationEpoch;
    geometryDirty = true;
}

void MoxelGraphicsController::setFrontFacing(bool value) {
    if (recordingMode != RecordingMode::Display || value == frontFacing) return;
    frontFacing = value;
    geometryDirty = true;
}

void MoxelGraphicsController::setLandscape(bool value) {
    if (value == landscape) return;
    landscape = value;
    geometryDirty = recordingMode == RecordingMode::Display;
}

// ---- Layer activity ----

bool MoxelGraphicsController::isLayerActive(int index) const {
    return engine::isLayerActive(*this, *this, index);
}

bool engine::isLayerActive(const ParameterState& parameters, const FaceRecords& faces, int index) {
    if (index < 0 || index >= kEngineLayerCount) return false;
    const Layer& layer = parameters.layers[index];
    if (!(layer.strength > 0.0f)) return false;
    const bool draws = layer.color.on || layer.edge.on || layer.useBackgroundColorOn ||
                       (layer.mask.on && layer.mask.useColorSaveOn);
    if (!draws) return false;
    if (!layer.faceOn && !layer.eyesOn && !layer.mouthOn) return true;
    const bool featureFound = (layer.faceOn && !faces.facePlacements.empty()) ||
                              (layer.eyesOn && !faces.eyePlacements.empty()) ||
                              (layer.mouthOn && !faces.mouthPlacements.empty());
    return featureFound || layer.invertFeaturesOn || !layer.maskFeaturesOn;
}

bool MoxelGraphicsController::isColorChangeActive(const ColorSubLayer& c) {
    // Floats are compared exactly: any value other than the neutral one draws the change.
    const bool hue = c.hueChangeMethod == 1 || (c.hueChangeMethod == 0 && c.translateHue != 0.0f);
    auto channel = [](int method, float translate, float exponential, float inverseExponential) {
        switch (method) {
            case 0:
                return translate != 0.0f;
            case 1:
                return true;
            case 2:
                return exponential != 1.0f;
            case 3:
                return inverseExponential != 1.0f;
            default:
                return false;
        }
    };
    const bool saturation = channel(c.saturationChangeMethod, c.translateSaturation, c.exponentialSaturation,
                                    c.inverseExponentialSaturation);
    const bool value =
        channel(c.valueChangeMethod, c.translateValue, c.exponentialValue, c.inverseExponentialValue);
    return hue || saturation || value;
}

std::uint32_t MoxelGraphicsController::activeSubLayerMask() const {
    std::uint32_t mask = 0;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if (!isLayerActive(layer)) continue;
        const bool on[3] = {layers[layer].color.on, layers[layer].edge.on, layers[layer].mask.on};
        for (int s = 0; s < 3; ++s)
            if (on[s]) mask |= 1u << (3 * layer + s);
    }
    return mask;
}

void MoxelGraphicsController::layerActivityMayHaveChanged() {
    // A sub-layer that is active now but was not at the last rebuild has no programs yet.
    if ((activeSubLayerMask() & ~builtSubLayerMask_) != 0) programCache.dirty = true;
}

// ---- Colour-save slots ----

void MoxelGraphicsController::updateColorSaveTextures(const std::array<bool, 2>& wanted) {
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    for (int i = 0; i < 2; ++i) {
        OwnedTexture& slot = sized.colorSaveTextures[i];
        if (wanted[i] && slot == nullptr) {
            if (levelWidths.empty() || levelHeights.empty()) continue;  // no size chain yet
            slot.reset(device->texture()->createTexture2D(
                engine::nearestClampTemplate(), levelWidths[0], levelHeights[0], TextureFormat::RGBA,
                PixelFormat::RGBA, PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
        } else if (!wanted[i]) {
            slot = nullptr;
        }
    }
}

// ---- Release of the size-dependent textures ----

void MoxelGraphicsController::releaseSizeDependentTextures() {
    WorkTextures::releaseAll();
    // The feature mask was one of them: repaint it when faces are known.
    featureMaskDirty = !faceFeatures.empty();
}
