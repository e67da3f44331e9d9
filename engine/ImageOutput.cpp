// Rendering the current picture into an image, zoom, the compare split of "CA Post", the
// vignette control, and the output rotation of the presented picture.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ColorAdjustmentStage.h"
#include "engine/FullScreenPass.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/PassRunners.h"
#include "engine/SizeChain.h"
#include "platform/gl/PixelBuffer.h"

using namespace HM::Graphics;

namespace {

constexpr float kVignetteInner = 0.116f;
constexpr float kVignetteOuter = 0.707107f;

}  // namespace

std::optional<RenderedImage> MoxelGraphicsController::drawCurrentImageToImage() {
    IDevice* device = currentDevice();
    if (device == nullptr || !hasInput || inputTexture == nullptr || recordingMode != RecordingMode::Display)
        return std::nullopt;

    // Render once at the output size (offline read-back: flushed, not presented).
    if (outputMode == OutputMode::RealTimeRecorder || outputMode == OutputMode::Screen) sizeChainDirty = true;
    outputMode = OutputMode::ReadBack;
    frameDirty = true;
    geometryDirty = true;
    if (sizeChainDirty) rebuildCurrentSizeChain();
    render();
    ITexture2D* rendered = currentOutput;
    if (outputMode == OutputMode::ReadBack) sizeChainDirty = true;
    outputMode = OutputMode::Screen;
    geometryDirty = true;
    if (rendered == nullptr || sized.readBackTexture == nullptr || sized.levelFramebuffers.empty())
        return std::nullopt;

    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture& textures = *device->texture();
    IFramebufferObject* level0 = sized.levelFramebuffers[0];
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, sized.readBackTexture);
    framebuffers.bind(level0);
    device->clear(true, false);
    device->setViewport(0, 0, sized.readBackTexture->width(), sized.readBackTexture->height());
    const CTextureTemplate saved = rendered->currentTemplate();
    rendered->setTemplate(engine::nearestClampTemplate());
    textures.bind(0, rendered);
    engine::drawQuad(*device, programCache.program(ProgramEntry::OutputCopy), quad);
    rendered->setTemplate(saved);
    device->finish();

    if (!textures.readBackPixelBuffer(sized.readBackTexture)) return std::nullopt;
    PixelBufferRef buffer = textures.pixelBuffer(sized.readBackTexture);
    if (buffer == nullptr) return std::nullopt;
    RenderedImage image;
    image.width = buffer->width();
    image.height = buffer->height();
    image.bytesPerRow = buffer->bytesPerRow();
    image.pixels.resize(image.bytesPerRow * static_cast<std::size_t>(image.height));
    buffer->lock(true);
    // The buffer's first row is the picture's bottom row.
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(image.height - 1 - y) * image.bytesPerRow,
                    buffer->row(y), image.bytesPerRow);
    }
    buffer->unlock(true);
    return image;
}

std::optional<RenderedImage> MoxelGraphicsController::drawImageDataToImage(int width, int height) {
    if (levelWidths.empty() || width != levelWidths[0] || height != levelHeights[0]) return std::nullopt;
    return drawCurrentImageToImage();
}

void MoxelGraphicsController::setZoom(float factor) {
    if (!(factor >= 1.0f) || factor == zoom) return;
    zoom = factor;
    zoomMatrix = factor == 1.0f
                     ? CMatrix4::identity()
                     : CMatrix4::translation(0.5f, 0.5f, 0.0f) * CMatrix4::scale(factor, factor, 1.0f) *
                           CMatrix4::translation(-0.5f, -0.5f, 0.0f);
    geometryDirty = true;
}

void MoxelGraphicsController::setCompareShowing(bool showing) {
    if (showing == caPost.compareShowing) return;
    caPost.compareShowing = showing;
    programCache.releaseProgramPair(caPost.programEntry());
    programCache.markDirty();
}

void MoxelGraphicsController::setCompareSplitPoint(float x, float y) {
    engine::setSplitPointX(caPost, std::floor(x + 0.5f) + 0.5f);
    engine::setSplitPointY(caPost, std::floor(y + 0.5f) + 0.5f);
}

void MoxelGraphicsController::setCompareSplitAngle(float angle) {
    engine::setSplitAngle(caPost, angle);
}

VignetteAdjustments MoxelGraphicsController::vignetteAdjustments(float value) {
    const float v = std::clamp(value, 0.0f, 1.0f);
    const bool black = v < 0.5f;
    const float strength = v >= 0.5f ? (v - 0.5f) * 2.0f : (0.5f - v) * 2.0f;
    const float begin = kVignetteInner + (1.0f - strength) * (kVignetteOuter - kVignetteInner);
    return {begin / kVignetteOuter, strength > 0.04f, black};
}

float MoxelGraphicsController::vignette() const {
    const float strength = 1.0f - (caPost.vignetteBegin - kVignetteInner) / (kVignetteOuter - kVignetteInner);
    const float value = caPost.vignetteBlackOn ? 0.5f - strength / 2.0f : 0.5f + strength / 2.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

// ---- Output rotation ----

void MoxelGraphicsController::setOutputRotationFromCode(int bufferWidth, int bufferHeight, unsigned code) {
    float degrees = 0.0f;
    if (bufferWidth > bufferHeight) {
        static constexpr float kLandscape[4] = {90.0f, -90.0f, 90.0f, -90.0f};
        degrees = code < 4 ? kLandscape[code] : 0.0f;
    } else {
        degrees = (code == 1 || code == 3) ? 180.0f : 0.0f;
    }
    if (cameraViewport.width > cameraViewport.height) degrees -= 90.0f;
    applyOutputRotation(degrees * 0.01745329251994f);
}

void MoxelGraphicsController::applyOutputRotation(float angle) {
    if (angle == outputRotation) return;
    const CMatrix4 matrix = engine::outputRotationMatrix(angle, outputRect, cameraViewport);
    outputRotation = angle;
    if (auto* present = programCache.program(ProgramEntry::CopyLowp))
        present->setUniform("uModelViewProjectionMatrix", 1, false, &matrix);
}
