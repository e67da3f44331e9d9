// The engine made and ended, and its modes; every other verb is a stage's (see the header).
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
    modes_.frameRateMeter.reset(32);
    programs_.programCache.initSizeSlot(shaders::Precision::High);
    for (ColorAdjustmentStage* stage : {&parameters_.caPre, &parameters_.caPost}) {
        stage->derived = &derived_;
        stage->programs = &programs_;
        stage->geometry = &geometry_;
        stage->lookups = &lookups_;
    }
    parameters_.caPre.stageIndex = 0;
    parameters_.caPost.stageIndex = 1;
    work_.attach(&geometry_.levelWidths, &geometry_.levelHeights, &modes_.squiggleCacheState);

    // Only Layer0's Color and Edge sub-layers start on.
    parameters_.layers[0].color.on = true;
    parameters_.layers[0].edge.on = true;

    IDevice* device = currentDevice();
    if (device != nullptr) {
        modes_.immutableTextures = device->supportsImmutableTextures();

        IVertexArray* vertexArray = device->vertexArray();
        objects_.quadVertexBuffer.reset(
            vertexArray->createVertexBuffer(true, 4, 2 * sizeof(float), kQuadVertices));
        objects_.quad.reset(vertexArray->createVertexArrayObject());
        if (objects_.quad != nullptr && objects_.quadVertexBuffer != nullptr) {
            objects_.quad->setAttribute(objects_.quadVertexBuffer, 0, 2, VertexComponentType::FLOAT, false,
                                        2 * sizeof(float), 0);
            // Placed by the quad matrix, the unit quad covers the whole viewport: the device may
            // then drop a pass's clear of its target, which the quad writes again in full.
            device->declareCoveringQuad(objects_.quad.get(), 0, "vaPosition", "uModelViewProjectionMatrix",
                                        engine::kQuadMatrix);
        }

        IFramebuffer* framebuffer = device->framebuffer();
        objects_.recordingFramebuffer.reset(framebuffer->createFramebufferObject());
        objects_.readBackFramebuffer.reset(framebuffer->createFramebufferObject());
        objects_.resampleFramebuffer.reset(framebuffer->createFramebufferObject());

        programs_.varyingBudget = engine::varyingBudgetFor(device->shader()->maxVaryingComponents());
    }
}

// Every GL object goes with the member that owns it; only the order matters here: the recorder
// and its frame source read from the engine's targets, so they stop before those are released.
MoxelGraphicsController::~MoxelGraphicsController() {
    ring_.realTimeRecorder.reset();
    ring_.recorderFrameSource.reset();
}

int MoxelGraphicsController::maxTextureSize() {
    IDevice* device = currentDevice();
    return device != nullptr ? device->texture()->maxSize() : 0;
}

// ---- Lifecycle and modes ----

void MoxelGraphicsController::setCameraViewport(int x, int y, int width, int height) {
    inputStage_.setCameraViewport(x, y, width, height);
    // Faces are placed in the frame the picture is drawn in: never left placed for another one.
    faceStage_.followViewportWithFaces();
}

void MoxelGraphicsController::setCallbackBlock(std::function<void()> block) {
    modes_.callbackBlock = std::move(block);
}

void MoxelGraphicsController::setStyleMode(StyleMode mode) {
    parameters_.params.moxelStyle = static_cast<int>(mode);
    modes_.frameDirty = true;
    ++modes_.preparationEpoch;
    geometry_.geometryDirty = true;
}

void MoxelGraphicsController::setFrontFacing(bool value) {
    if (ring_.recordingMode != RecordingMode::Display || value == modes_.frontFacing) return;
    modes_.frontFacing = value;
    geometry_.geometryDirty = true;
}

void MoxelGraphicsController::setLandscape(bool value) {
    if (value == modes_.landscape) return;
    modes_.landscape = value;
    geometry_.geometryDirty = ring_.recordingMode == RecordingMode::Display;
}

}  // namespace engine
