// Rendering the current picture into an image, zoom, the compare split of "CA Post", the
// vignette control, and the output rotation of the presented picture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/ColorAdjustmentStage.h"
#include "engine/FullScreenPass.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/PassRunners.h"
#include "engine/SizeChain.h"
#include "shaders/BuilderText.h"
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
    if (rendered == nullptr || sized.levelFramebuffers.empty() || levelWidths.empty()) return std::nullopt;

    // The rendered texture is read straight into the image's memory: no copy of the picture is
    // drawn or kept for reading (a 4500-pixel square picture is 77 MiB a copy).
    const int width = levelWidths[0];
    const int height = levelHeights[0];
    IFramebuffer& framebuffers = *device->framebuffer();
    IFramebufferObject* level0 = sized.levelFramebuffers[0];
    OwnedTexture resized;
    ITexture2D* source = rendered;
    if (rendered->width() != width || rendered->height() != height) {
        // Not drawn at level 0: brought to its size by the plain copy, sampled nearest.
        resized.reset(device->texture()->createTexture2D(engine::linearClampTemplate(), width, height,
                                                         TextureFormat::RGBA, PixelFormat::BGRA_EXT,
                                                         PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
        if (resized == nullptr) return std::nullopt;
        level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, resized);
        framebuffers.bind(level0);
        device->clear(true, false);
        device->setViewport(0, 0, width, height);
        drawSampledNearest(rendered, programCache.program(ProgramEntry::OutputCopy), false);
        source = resized;
    }
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, source);
    framebuffers.bind(level0);
    // The level textures made on use are written whole by every frame that reads them, so none
    // carries anything to the next frame: they go before the picture's memory is taken, and the
    // next frame that draws with them makes them again. At a full-size still they are the largest
    // part of what the frame held (the level-0 flow field alone is 8 bytes a pixel).
    WorkTextures::releaseTexturesMadeOnUse();

    RenderedImage image;
    image.width = width;
    image.height = height;
    // Rows keep the 64-byte alignment of the engine's pixel buffers.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    image.bytesPerRow = (row + 63) / 64 * 64;
    image.pixels.resize(image.bytesPerRow * static_cast<std::size_t>(height));
    if (!framebuffers.readPixels(0, 0, width, height, PixelFormat::BGRA_EXT, ReadPixelType::UNSIGNED_BYTE, 4,
                                 image.pixels.data(), image.pixels.size()))
        return std::nullopt;
    // GL wrote tight rows, the bottom row first: spread them to the image's row length (from the
    // last, so no row is overwritten before it moves) and put the top row first.
    std::uint8_t* pixels = image.pixels.data();
    if (image.bytesPerRow != row) {
        for (int y = height - 1; y > 0; --y)
            std::memmove(pixels + static_cast<std::size_t>(y) * image.bytesPerRow,
                         pixels + static_cast<std::size_t>(y) * row, row);
    }
    std::vector<std::uint8_t> swap(row);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = pixels + static_cast<std::size_t>(top) * image.bytesPerRow;
        std::uint8_t* b = pixels + static_cast<std::size_t>(bottom) * image.bytesPerRow;
        std::memcpy(swap.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.data(), row);
    }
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

float MoxelGraphicsController::vignetteOf(const ColorAdjustmentStage& post) {
    const float strength = 1.0f - (post.vignetteBegin - kVignetteInner) / (kVignetteOuter - kVignetteInner);
    const float value = post.vignetteBlackOn ? 0.5f - strength / 2.0f : 0.5f + strength / 2.0f;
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
    if (auto* present = programCache.programAs<shaders::builder::LiteralTextProgram>(ProgramEntry::CopyLowp))
        present->modelViewProjection.set(matrix);
}
