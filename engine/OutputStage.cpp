// Rendering the current picture into an image, the offline recording, zoom, the compare split of
// "CA Post", and the output rotation of the presented picture.
#include "engine/OutputStage.h"

#include "engine/ColorAdjustmentChanges.h"
#include "engine/FrameRenderer.h"
#include "engine/InputStage.h"
#include "engine/RecordingStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/ColorAdjustmentStage.h"
#include "engine/FullScreenPass.h"
#include "engine/EngineConstants.h"
#include "engine/PassRunners.h"
#include "engine/SizeChain.h"
#include "shaders/BuilderText.h"
#include "shaders/OutputPrograms.h"
#include "platform/gl/PixelBuffer.h"

using namespace HM::Graphics;

engine::OutputStage::OutputStage(const Records& records, const Stages& stages)
    : parameters_(records.parameters),
      programs_(records.programs),
      ring_(records.ring),
      input_(records.input),
      geometry_(records.geometry),
      modes_(records.modes),
      work_(records.work),
      inputStage_(stages.input),
      recording_(stages.recording),
      frame_(stages.frame) {}

std::optional<RenderedImage> engine::OutputStage::drawCurrentImageToImage() {
    IDevice* device = currentDevice();
    if (device == nullptr || !input_.hasInput || input_.inputTexture == nullptr ||
        ring_.recordingMode != RecordingMode::Display)
        return std::nullopt;

    // Render once at the output size (offline read-back: flushed, not presented).
    if (modes_.outputMode == OutputMode::RealTimeRecorder || modes_.outputMode == OutputMode::Screen)
        geometry_.sizeChainDirty = true;
    modes_.outputMode = OutputMode::ReadBack;
    modes_.frameDirty = true;
    geometry_.geometryDirty = true;
    if (geometry_.sizeChainDirty) inputStage_.rebuildCurrentSizeChain();
    frame_.render();
    ITexture2D* rendered = work_.currentOutput;
    if (modes_.outputMode == OutputMode::ReadBack) geometry_.sizeChainDirty = true;
    modes_.outputMode = OutputMode::Screen;
    geometry_.geometryDirty = true;
    if (rendered == nullptr || work_.sized.levelFramebuffers.empty() || geometry_.levelWidths.empty())
        return std::nullopt;

    // The rendered texture is read straight into the image's memory: no copy of the picture is
    // drawn or kept for reading (a 4500-pixel square picture is 77 MiB a copy).
    const int width = geometry_.levelWidths[0];
    const int height = geometry_.levelHeights[0];
    IFramebuffer& framebuffers = *device->framebuffer();
    IFramebufferObject* level0 = work_.sized.levelFramebuffers[0];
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
        frame_.drawSampledNearest(rendered, programs_.programCache.program(ProgramEntry::OutputCopy), false);
        source = resized;
    }
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, source);
    framebuffers.bind(level0);
    // The level textures made on use are written whole by every frame that reads them, so none
    // carries anything to the next frame: they go before the picture's memory is taken, and the
    // next frame that draws with them makes them again. At a full-size still they are the largest
    // part of what the frame held (the level-0 flow field alone is 8 bytes a pixel).
    work_.releaseTexturesMadeOnUse();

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

std::optional<RenderedImage> engine::OutputStage::drawImageDataToImage(int width, int height) {
    if (geometry_.levelWidths.empty() || width != geometry_.levelWidths[0] ||
        height != geometry_.levelHeights[0])
        return std::nullopt;
    return drawCurrentImageToImage();
}

void engine::OutputStage::setZoom(float factor) {
    if (!(factor >= 1.0f) || factor == geometry_.zoom) return;
    geometry_.zoom = factor;
    geometry_.zoomMatrix = factor == 1.0f ? CMatrix4::identity()
                                          : CMatrix4::translation(0.5f, 0.5f, 0.0f) *
                                                CMatrix4::scale(factor, factor, 1.0f) *
                                                CMatrix4::translation(-0.5f, -0.5f, 0.0f);
    geometry_.geometryDirty = true;
}

void engine::OutputStage::setCompareShowing(bool showing) {
    if (showing == parameters_.caPost.compareShowing) return;
    parameters_.caPost.compareShowing = showing;
    programs_.programCache.markDirty();
}

void engine::OutputStage::setCompareSplitPoint(float x, float y) {
    engine::setSplitPointX(parameters_.caPost, std::floor(x + 0.5f) + 0.5f);
    engine::setSplitPointY(parameters_.caPost, std::floor(y + 0.5f) + 0.5f);
}

void engine::OutputStage::setCompareSplitAngle(float angle) {
    engine::setSplitAngle(parameters_.caPost, angle);
}

void engine::OutputStage::drawBlackImage() {
    static const std::uint8_t kBlack[16] = {};
    inputStage_.setInputPixels(InputFrame::whole(MediaTime{0, 60, true}, 2, 2, 1, kBlack));
    const int style = parameters_.params.moxelStyle;
    parameters_.params.moxelStyle = static_cast<int>(StyleMode::None);
    modes_.frameDirty = true;
    ++modes_.preparationEpoch;
    geometry_.geometryDirty = true;
    frame_.render();
    parameters_.params.moxelStyle = style;
    modes_.frameDirty = true;
    ++modes_.preparationEpoch;
    geometry_.geometryDirty = true;
}

// ---- Output rotation ----

void engine::OutputStage::setOutputRotationFromCode(int bufferWidth, int bufferHeight, unsigned code) {
    float degrees = 0.0f;
    if (bufferWidth > bufferHeight) {
        static constexpr float kLandscape[4] = {90.0f, -90.0f, 90.0f, -90.0f};
        degrees = code < 4 ? kLandscape[code] : 0.0f;
    } else {
        degrees = (code == 1 || code == 3) ? 180.0f : 0.0f;
    }
    if (geometry_.cameraViewport.width > geometry_.cameraViewport.height) degrees -= 90.0f;
    applyOutputRotation(degrees * 0.01745329251994f);
}

void engine::OutputStage::applyOutputRotation(float angle) {
    if (angle == geometry_.outputRotation) return;
    const CMatrix4 matrix =
        engine::outputRotationMatrix(angle, geometry_.outputRect, geometry_.cameraViewport);
    geometry_.outputRotation = angle;
    if (auto* present =
            programs_.programCache.programAs<shaders::builder::LiteralTextProgram>(ProgramEntry::CopyLowp))
        present->modelViewProjection.set(matrix);
}

bool engine::OutputStage::beginVideoAssetRecording() {
    if (ring_.recordingMode != RecordingMode::Display) return false;
    ring_.recordingMode = RecordingMode::Offline;
    ring_.savedZoom = geometry_.zoom;
    setZoom(1.0f);
    if (modes_.outputMode == OutputMode::RealTimeRecorder || modes_.outputMode == OutputMode::Screen)
        geometry_.sizeChainDirty = true;
    modes_.outputMode = OutputMode::ReadBack;
    geometry_.geometryDirty = true;
    modes_.frameRateMeter.reset();
    geometry_.readBackDivisor = 1;
    return true;
}

bool engine::OutputStage::renderForVideoAssetRecording(const InputFrame& frame,
                                                           const OfflineFrameDestination& destination) {
    if (ring_.recordingMode != RecordingMode::Offline) return false;
    MediaTime* const timeOut = destination.time;
    if (frame.pixels != nullptr) {
        if (!inputStage_.setInputPixels(frame)) return false;
        setOutputRotationFromCode(frame.bufferWidth, frame.bufferHeight, destination.rotationCode);
        if (modes_.frameRateMeter.ticks() == 0) {
            if (IDevice* device = currentDevice()) device->makeCurrent();
            const CMatrix4 flip =
                CMatrix4::translation(0.0f, 1.0f, 0.0f) * CMatrix4::scale(1.0f, -1.0f, 1.0f);
            if (auto* copy = programs_.programCache.programAs<shaders::OutputCopyProgram>(
                    ProgramEntry::OpaqueCopyThroughMatrix))
                copy->textureMatrix.set(flip);
            recording_.prepareRecording(RecordingMode::Offline, frame.outputWidth, frame.outputHeight,
                                        destination.scaledWidth, destination.scaledHeight);
        }
    } else {
        modes_.frameDirty = true;
        ++modes_.preparationEpoch;
    }
    ring_.recordingPixels = destination.pixels;
    ring_.recordingContext = destination.context;
    ring_.recordingTimeOut = timeOut;
    if (timeOut != nullptr) *timeOut = MediaTime{-1, 60, true};
    frame_.render();
    // The destination belongs to the writer once this call returns: a later frame drawn for the
    // screen must never read back into it.
    ring_.recordingPixels = nullptr;
    ring_.recordingContext = nullptr;
    ring_.recordingTimeOut = nullptr;
    if (timeOut == nullptr) return false;
    if (*timeOut == ring_.lastRecordedTime) return false;
    ring_.lastRecordedTime = *timeOut;
    return true;
}

bool engine::OutputStage::endVideoAssetRecording() {
    if (ring_.recordingMode != RecordingMode::Offline) return false;
    setZoom(ring_.savedZoom);
    ring_.savedZoom = 1.0f;
    recording_.releaseRecording();
    if (modes_.outputMode == OutputMode::ReadBack) geometry_.sizeChainDirty = true;
    modes_.outputMode = OutputMode::Screen;
    geometry_.geometryDirty = true;
    geometry_.readBackDivisor = 0;
    applyOutputRotation(0.0f);
    return true;
}
