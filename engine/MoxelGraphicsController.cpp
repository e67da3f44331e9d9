#include "engine/MoxelGraphicsController.h"

#include <utility>

using namespace HM::Graphics;

namespace {

MoxelGraphicsController* gCurrentEngine = nullptr;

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
    programCache.initSizeSlot(2);
    caPre.stageIndex = 0;
    caPre.controller = this;
    caPost.stageIndex = 1;
    caPost.controller = this;

    // Only Layer0's Color and Edge sub-layers start on.
    layers[0].color.on = true;
    layers[0].edge.on = true;

    IDevice* device = currentDevice();
    if (device != nullptr) {
        immutableTextures = device->supportsImmutableTextures();

        IVertexArray* vertexArray = device->vertexArray();
        quadVertexBuffer = vertexArray->createVertexBuffer(true, 4, 2 * sizeof(float), kQuadVertices);
        quad = vertexArray->createVertexArrayObject();
        if (quad != nullptr && quadVertexBuffer != nullptr) {
            quad->setAttribute(quadVertexBuffer, 0, 2, VertexComponentType::FLOAT, false, 2 * sizeof(float),
                               0);
        }

        IFramebuffer* framebuffer = device->framebuffer();
        recordingFramebuffer = framebuffer->createFramebufferObject();
        readBackFramebuffer = framebuffer->createFramebufferObject();
        resampleFramebuffer = framebuffer->createFramebufferObject();

        varyingBudget = engine::varyingBudgetFor(device->shader()->maxVaryingComponents());
    }

    gCurrentEngine = this;
}

MoxelGraphicsController::~MoxelGraphicsController() {
    realTimeRecorder.reset();
    recorderFrameSource.reset();
    IDevice* device = currentDevice();
    if (device != nullptr) {
        destroyTexture(caPre.toneMapTexture);
        destroyTexture(caPost.toneMapTexture);
        for (auto*& texture : levelInputTexture) destroyTexture(texture);
        for (auto*& texture : flowFieldTexture) destroyTexture(texture);
        for (auto& pair : workPair)
            for (auto*& texture : pair) destroyTexture(texture);
        for (auto& pair : floatWorkPair)
            for (auto*& texture : pair) destroyTexture(texture);
        workPair.clear();
        floatWorkPair.clear();
        for (auto** texture :
             {&basePictureTexture, &quantizedToneTexture, &layerColorTexture, &bgraWorkTexture,
              &compositeTexture, &singleChannelMaskTexture, &hueMapTexture, &toneLookupTexture,
              &shadeLookupTexture, &gradientLookupTexture, &maxChromaTexture, &readBackTexture})
            destroyTexture(*texture);
        for (auto*& texture : levelWorkTextures) destroyTexture(texture);
        for (auto*& texture : featureMaskPictures) destroyTexture(texture);
        for (auto*& texture : colorSaveTextures) destroyTexture(texture);
        for (auto*& texture : layerCacheTextures) destroyTexture(texture);
        for (auto*& texture : spareTextures) destroyTexture(texture);
        spareTextures.clear();
        destroyTexture(inputTexture);
        for (auto*& texture : recordTargets) destroyTexture(texture);
        for (auto*& texture : resampleTargets) destroyTexture(texture);
        currentOutput = nullptr;

        IVertexArray* vertexArray = device->vertexArray();
        if (quadVertexBuffer != nullptr) vertexArray->destroyVertexBuffer(quadVertexBuffer);
        if (quad != nullptr) vertexArray->destroyVertexArrayObject(quad);
        quadVertexBuffer = nullptr;
        quad = nullptr;

        IFramebuffer* framebuffer = device->framebuffer();
        for (auto** object : {&recordingFramebuffer, &readBackFramebuffer, &resampleFramebuffer}) {
            if (*object != nullptr) framebuffer->destroyFramebufferObject(*object);
            *object = nullptr;
        }
        for (auto* object : levelFramebuffers)
            if (object != nullptr) framebuffer->destroyFramebufferObject(object);
        levelFramebuffers.clear();
    }
    // The program cache member releases its entries, last to first, when it is destroyed.
    if (gCurrentEngine == this) gCurrentEngine = nullptr;
}

MoxelGraphicsController* MoxelGraphicsController::current() {
    return gCurrentEngine;
}

int MoxelGraphicsController::maxTextureSize() {
    IDevice* device = currentDevice();
    return device != nullptr ? device->texture()->maxSize() : 0;
}

void MoxelGraphicsController::destroyTexture(ITexture2D*& texture) {
    if (texture == nullptr) return;
    if (IDevice* device = currentDevice()) device->texture()->destroyTexture(texture);
    texture = nullptr;
}

// ---- Lifecycle and modes ----

void MoxelGraphicsController::releaseResources() {
    destroyTexture(inputTexture);
    releaseSizeDependentTextures();
    releaseColorSaveTextures();
    releaseLayerCacheTextures();
}

void MoxelGraphicsController::setCallbackBlock(std::function<void()> block) {
    callbackBlock = std::move(block);
}

void MoxelGraphicsController::setStyleMode(StyleMode mode) {
    params.moxelStyle = static_cast<int>(mode);
    frameDirty = true;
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
    if (index < 0 || index >= kLayerCount) return false;
    const Layer& layer = layers[index];
    if (!(layer.strength > 0.0f)) return false;
    const bool draws = layer.color.on || layer.edge.on || layer.useBackgroundColorOn ||
                       (layer.mask.on && layer.mask.useColorSaveOn);
    if (!draws) return false;
    if (!layer.faceOn && !layer.eyesOn && !layer.mouthOn) return true;
    const bool featureFound = (layer.faceOn && !facePlacements.empty()) ||
                              (layer.eyesOn && !eyePlacements.empty()) ||
                              (layer.mouthOn && !mouthPlacements.empty());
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
        ITexture2D*& slot = colorSaveTextures[i];
        if (wanted[i] && slot == nullptr) {
            if (levelWidths.empty() || levelHeights.empty()) continue;  // no size chain yet
            slot = device->texture()->createTexture2D(engine::nearestClampTemplate(), levelWidths[0],
                                                      levelHeights[0], TextureFormat::RGBA, PixelFormat::RGBA,
                                                      PixelType::UNSIGNED_BYTE, 1, false, false, nullptr);
        } else if (!wanted[i] && slot != nullptr) {
            destroyTexture(slot);
        }
    }
}

// ---- Release of the size-dependent textures ----

void MoxelGraphicsController::releaseSizeDependentTextures() {
    for (int level = 0; level < kLevelCount; ++level) {
        destroyTexture(levelInputTexture[level]);
        destroyTexture(flowFieldTexture[level]);
    }
    for (auto& pair : workPair)
        for (auto*& texture : pair) destroyTexture(texture);
    workPair.clear();
    for (auto& pair : floatWorkPair)
        for (auto*& texture : pair) destroyTexture(texture);
    floatWorkPair.clear();
    destroyTexture(basePictureTexture);
    destroyTexture(quantizedToneTexture);
    destroyTexture(layerColorTexture);
    for (auto*& texture : levelWorkTextures) destroyTexture(texture);
    destroyTexture(bgraWorkTexture);
    destroyTexture(compositeTexture);  // the BGRA composite has the level-0 size too
    destroyTexture(singleChannelMaskTexture);
    featureMaskDirty = !faceFeatures.empty();
    destroyTexture(readBackTexture);
    if (IDevice* device = currentDevice()) {
        for (auto* object : levelFramebuffers)
            if (object != nullptr) device->framebuffer()->destroyFramebufferObject(object);
    }
    levelFramebuffers.clear();
    currentOutput = nullptr;
}

void MoxelGraphicsController::releaseColorSaveTextures() {
    for (auto*& texture : colorSaveTextures) destroyTexture(texture);
}

void MoxelGraphicsController::releaseLayerCacheTextures() {
    for (auto*& texture : layerCacheTextures) destroyTexture(texture);
}
