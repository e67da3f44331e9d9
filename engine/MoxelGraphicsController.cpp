// The engine made and ended, and its modes; every other verb is a part's (see the header).
#include "engine/MoxelGraphicsController.h"

#include <utility>

using namespace HM::Graphics;

namespace engine {
namespace {

// The unit quad: (0, 0), (1, 0), (0, 1), (1, 1), drawn as a triangle strip.
constexpr float kQuadVertices[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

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

void MoxelGraphicsController::setCameraViewport(int x, int y, int width, int height) {
    InputStage::setCameraViewport(x, y, width, height);
    // Faces are placed in the frame the picture is drawn in: never left placed for another one.
    followViewportWithFaces();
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

}  // namespace engine
