// Input pictures and the size chain: the input setters, the camera viewport, and the rebuild
// that sizes every intermediate texture from the picture's geometry.
#include "engine/InputStage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/LookupImages.h"
#include "engine/EngineConstants.h"
#include "engine/SizeChain.h"
#include "platform/gl/PixelBuffer.h"
#include "shaders/MaxChromaTable.h"
#include "shaders/OutputPrograms.h"

using namespace HM::Graphics;

namespace {

struct LayoutFormats {
    TextureFormat internal;
    PixelFormat format;
};

LayoutFormats formatsOf(int layout) {
    switch (layout) {
        case 0:
            return {TextureFormat::RGB, PixelFormat::RGB};
        case 1:
            return {TextureFormat::RGBA, PixelFormat::BGRA_EXT};
        default:
            return {TextureFormat::RGBA, PixelFormat::RGBA};
    }
}

// The two face-feature stamps: a soft ellipse fading to 0 at its border, and its complement.
constexpr int kFeatureMaskSize = 64;
std::vector<std::uint8_t> featureMaskPixels(bool inverted) {
    std::vector<std::uint8_t> pixels(kFeatureMaskSize * kFeatureMaskSize);
    for (int y = 0; y < kFeatureMaskSize; ++y) {
        for (int x = 0; x < kFeatureMaskSize; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / kFeatureMaskSize * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / kFeatureMaskSize * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            float t = std::clamp((1.0f - r) / 0.4f, 0.0f, 1.0f);
            t = t * t * (3.0f - 2.0f * t);
            const float value = inverted ? 1.0f - t : t;
            pixels[static_cast<std::size_t>(y * kFeatureMaskSize + x)] =
                static_cast<std::uint8_t>(std::clamp(value * 255.0f + 0.5f, 0.0f, 255.0f));
        }
    }
    return pixels;
}

}  // namespace

bool engine::InputStage::setInputPixels(const InputFrame& frame) {
    return setInput(frame, false);
}

bool engine::InputStage::setInputPixelBuffer(const InputFrame& frame) {
    return setInput(frame, true);
}

bool engine::InputStage::setInput(const InputFrame& frame, bool pixelBuffer) {
    const int bufferWidth = frame.bufferWidth, bufferHeight = frame.bufferHeight;
    const int cropWidth = frame.cropWidth, cropHeight = frame.cropHeight;
    const int outputWidth = frame.outputWidth, outputHeight = frame.outputHeight;
    const int orientation = frame.orientation, pixelLayout = frame.pixelLayout;
    const PixelBufferRef& buffer = frame.pixelBuffer;
    IDevice* device = currentDevice();
    if (device == nullptr) return false;
    if (pixelBuffer ? buffer == nullptr : frame.pixels == nullptr) {
        hasInput = false;
        releaseResources();
        return true;
    }
    // A side below 1 would make a level chain that never reaches 1 x 1 and textures of no
    // size: refuse the input and keep the previous one.
    if (bufferWidth < 1 || bufferHeight < 1 || cropWidth < 1 || cropHeight < 1 || outputWidth < 1 ||
        outputHeight < 1)
        return false;
    // The crop must lie inside the buffer (written so that no sum can overflow).
    if (frame.cropX < 0 || frame.cropY < 0 || cropWidth > bufferWidth - frame.cropX ||
        cropHeight > bufferHeight - frame.cropY)
        return false;
    if (orientation < 0 || orientation > 7 || pixelLayout < 0 || pixelLayout > 2) return false;
    // The buffer is uploaded whole: it must be the size the caller describes.
    if (pixelBuffer && (buffer->width() != bufferWidth || buffer->height() != bufferHeight)) return false;

    const bool hadInput = hasInput;
    sizeChainDirty = sizeChainDirty || !hadInput;
    hasInput = true;
    const bool geometryChanged = bufferWidth != imageWidth || bufferHeight != imageHeight ||
                                 cropWidth != subRectWidth || cropHeight != subRectHeight ||
                                 frame.cropX != subRectX || frame.cropY != subRectY ||
                                 outputWidth != this->outputWidth || outputHeight != this->outputHeight ||
                                 orientation != this->orientation || pixelLayout != inputPixelLayout;
    if (sizeChainDirty || !hadInput || inputTexture == nullptr || geometryChanged ||
        pixelBuffer != inputIsPixelBuffer) {
        rebuildSizeChain(frame, pixelBuffer);
        sizeChainDirty = false;
    }
    if (inputTexture == nullptr) {
        hasInput = false;
        return false;
    }

    ITexture* textures = device->texture();
    if (pixelBuffer) {
        textures->setPixelBuffer(inputTexture, buffer);
        textures->flushCache();
    } else {
        textures->upload(inputTexture, 0, 0, bufferWidth, bufferHeight, 1, frame.pixels);
    }
    inputTime = frame.time;
    frameDirty = true;
    ++preparationEpoch;
    ++inputGeneration;
    hueClustersDirty = true;
    toneTableDirty = true;
    threeToneLevelsDirty = true;
    threeToneGradientDirty = true;
    spareTextures.clear();
    return true;
}

void engine::InputStage::setCameraViewport(int x, int y, int width, int height) {
    cameraViewport = {x, y, std::max(width, 1), std::max(height, 1)};
    sizeChainDirty = true;
    if (hasInput && inputTexture != nullptr) rebuildCurrentSizeChain();
}

void engine::InputStage::setScreenAtOutputSize(bool on) {
    if (on == screenDrawnAtOutputSize) return;
    screenDrawnAtOutputSize = on;
    if (outputMode == OutputMode::Screen) sizeChainDirty = true;
}

void engine::InputStage::rebuildCurrentSizeChain() {
    rebuildSizeChain({.bufferWidth = imageWidth,
                      .bufferHeight = imageHeight,
                      .cropX = subRectX,
                      .cropY = subRectY,
                      .cropWidth = subRectWidth,
                      .cropHeight = subRectHeight,
                      .outputWidth = outputWidth,
                      .outputHeight = outputHeight,
                      .orientation = orientation,
                      .pixelLayout = inputPixelLayout},
                     inputIsPixelBuffer);
    sizeChainDirty = false;
}

void engine::InputStage::rebuildSizeChain(const InputFrame& frame, bool pixelBuffer) {
    const int bufferWidth = frame.bufferWidth, bufferHeight = frame.bufferHeight;
    const int cropWidth = frame.cropWidth, cropHeight = frame.cropHeight;
    const int cropX = frame.cropX, cropY = frame.cropY;
    const int outWidth = frame.outputWidth, outHeight = frame.outputHeight;
    const int orient = frame.orientation, layout = frame.pixelLayout;
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    device->bindDrawableFramebuffer();
    // The same chain again leaves the prepared working picture as it was.
    const bool sameChain = imageWidth == bufferWidth && imageHeight == bufferHeight && subRectWidth == cropWidth &&
                           subRectHeight == cropHeight && subRectX == cropX && subRectY == cropY &&
                           outputWidth == outWidth && outputHeight == outHeight && orientation == orient &&
                           inputPixelLayout == layout && inputIsPixelBuffer == pixelBuffer;
    const std::vector<int> previousWidths = levelWidths;
    const std::vector<int> previousHeights = levelHeights;
    const CMatrix4 previousTextureMatrix = inputTextureMatrix;
    imageWidth = bufferWidth;
    imageHeight = bufferHeight;
    subRectWidth = cropWidth;
    subRectHeight = cropHeight;
    subRectX = cropX;
    subRectY = cropY;
    outputWidth = outWidth;
    outputHeight = outHeight;
    orientation = orient;
    inputPixelLayout = layout;
    inputIsPixelBuffer = pixelBuffer;

    outputRect = engine::fittedOutputRectangle(cameraViewport, cropWidth, cropHeight, orient);
    inputTextureMatrix =
        engine::inputTextureMatrixFor(bufferWidth, bufferHeight, cropX, cropY, cropWidth, cropHeight, orient);

    // Level 0 is the output's size when read back, and on screen while the screen is drawn at the
    // output's size (a wave drag's live frames); else the fitted rectangle's when it is smaller.
    const engine::LevelZero level0 = engine::levelZeroFor(
        outWidth, outHeight, orient, outputRect,
        outputMode == OutputMode::ReadBack || (outputMode == OutputMode::Screen && screenDrawnAtOutputSize));
    outputMatchesViewport = level0.matchesViewport;
    const engine::LevelSizes chain = engine::levelChain(level0.width, level0.height);
    levelWidths = chain.widths;
    levelHeights = chain.heights;
    inverseLevelSizes.clear();
    for (std::size_t i = 0; i < levelWidths.size(); ++i)
        inverseLevelSizes.push_back(
            {1.0f / static_cast<float>(levelWidths[i]), 1.0f / static_cast<float>(levelHeights[i])});

    // The input texture follows the buffer's size, formats and kind.
    ITexture* textures = device->texture();
    const LayoutFormats formats = formatsOf(layout);
    if (inputTexture != nullptr &&
        (inputTexture->width() != bufferWidth || inputTexture->height() != bufferHeight ||
         inputTexture->pixelFormat() != formats.format || inputTexture->isCached() != pixelBuffer))
        inputTexture = nullptr;
    if (inputTexture == nullptr) {
        if (pixelBuffer) {
            inputTexture.reset(textures->createCachedTexture2D(engine::linearClampTemplate(), bufferWidth,
                                                               bufferHeight, formats.internal, formats.format,
                                                               PixelType::UNSIGNED_BYTE, 1, false, nullptr));
        } else {
            inputTexture.reset(textures->createTexture2D(engine::linearClampTemplate(), bufferWidth,
                                                         bufferHeight, formats.internal, formats.format,
                                                         PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
        }
    }

    if (sized.levelInputTexture[0] != nullptr && (sized.levelInputTexture[0]->width() != levelWidths[0] ||
                                                  sized.levelInputTexture[0]->height() != levelHeights[0])) {
        WorkTextures::changeSize(levelWidths[0], levelHeights[0]);
        // The feature mask of the size taken back may be of other faces: repaint it when faces are known.
        featureMaskDirty = !faceFeatures.empty();
    }
    if (sized.levelInputTexture[0] == nullptr) createIntermediateTextures();
    createLookupTextures();

    if (programCache.updateSizeSlot(filterScale)) ++preparationEpoch;
    if (auto* copy = programCache.programAs<shaders::OutputCopyProgram>(ProgramEntry::InputCopy))
        copy->textureMatrix.set(inputTextureMatrix);
    frameDirty = true;
    if (!sameChain || levelWidths != previousWidths || levelHeights != previousHeights ||
        !(inputTextureMatrix == previousTextureMatrix))
        ++preparationEpoch;
    geometryDirty = true;
}

void engine::InputStage::createIntermediateTextures() {
    IDevice* device = currentDevice();
    if (device == nullptr || levelWidths.empty()) return;
    ITexture* textures = device->texture();
    const CTextureTemplate linear = engine::linearClampTemplate();
    const CTextureTemplate nearest = engine::nearestClampTemplate();
    const int w = levelWidths[0];
    const int h = levelHeights[0];
    auto make = [&](const CTextureTemplate& t, int width, int height, TextureFormat internal,
                    PixelFormat format, PixelType type) {
        return OwnedTexture(
            textures->createTexture2D(t, width, height, internal, format, type, 1, false, false, nullptr));
    };
    for (int level = 0; level < kLevelCount; ++level) {
        const int lw = levelWidths[static_cast<std::size_t>(level)];
        const int lh = levelHeights[static_cast<std::size_t>(level)];
        sized.levelInputTexture[level] =
            make(linear, lw, lh, TextureFormat::RGBA8, PixelFormat::RGBA, PixelType::UNSIGNED_BYTE);
    }
    // The flow fields, the 8-bit and half-float work pairs, the base and tone pictures, the iteration
    // textures and the feature mask are made when a look first draws with them (leases of
    // engine::WorkTextures): at a full-size still most looks never touch several hundred MiB of them.
    sized.layerColorTexture =
        make(linear, w, h, TextureFormat::RGBA8, PixelFormat::RGBA, PixelType::UNSIGNED_BYTE);
    sized.compositeTexture =
        make(nearest, w, h, TextureFormat::RGBA, PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE);
    IFramebuffer* framebuffers = device->framebuffer();
    for (std::size_t level = 0; level < levelWidths.size(); ++level) {
        sized.workPair.emplace_back();       // made on use (workPairTexture)
        sized.floatWorkPair.emplace_back();  // made on use (floatWorkTexture)
        sized.levelFramebuffers.emplace_back(framebuffers->createFramebufferObject());
    }
}

void engine::InputStage::createLookupTextures() {
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    ITexture* textures = device->texture();
    const CTextureTemplate linear = engine::linearClampTemplate();
    const CTextureTemplate nearest = engine::nearestClampTemplate();
    static const char* const kFeatureMaskFiles[2] = {"featureMask.png", "featureMaskInverted.png"};
    for (int i = 0; i < 2; ++i) {
        if (featureMaskPictures[static_cast<std::size_t>(i)] != nullptr) continue;
        // The shipped stamp (one byte a pixel); a drawn soft ellipse when it cannot be read.
        int width = kFeatureMaskSize;
        int height = kFeatureMaskSize;
        std::vector<std::uint8_t> pixels;
        if (const auto image = engine::loadLookupImage(kFeatureMaskFiles[i]);
            image && image->width > 0 && image->height > 0) {
            width = image->width;
            height = image->height;
            const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            pixels.resize(count);
            for (std::size_t p = 0; p < count; ++p)
                pixels[p] = image->pixels[p * static_cast<std::size_t>(std::max(image->channels, 1))];
        } else {
            pixels = featureMaskPixels(i == 1);
        }
        featureMaskPictures[static_cast<std::size_t>(i)].reset(
            textures->createTexture2D(linear, width, height, TextureFormat::R8, PixelFormat::RED,
                                      PixelType::UNSIGNED_BYTE, 1, false, false, pixels.data()));
    }
    // The 256 x 1 lookup tables, each created once with no contents.
    auto createLookup = [&](OwnedTexture& texture, const CTextureTemplate& sampling, TextureFormat format,
                            PixelFormat pixelFormat, PixelType pixelType, bool immutable) {
        if (texture == nullptr)
            texture.reset(textures->createTexture2D(sampling, 256, 1, format, pixelFormat, pixelType, 1,
                                                    false, immutable, nullptr));
    };
    createLookup(hueMapTexture, linear, TextureFormat::RG16F, PixelFormat::RG, PixelType::HALF_FLOAT,
                 immutableTextures);
    createLookup(toneLookupTexture, nearest, TextureFormat::RGBA8, PixelFormat::RGBA,
                 PixelType::UNSIGNED_BYTE, false);
    createLookup(shadeLookupTexture, linear, TextureFormat::RGBA8, PixelFormat::RGBA,
                 PixelType::UNSIGNED_BYTE, false);
    createLookup(gradientLookupTexture, linear, TextureFormat::RGBA, PixelFormat::RGBA,
                 PixelType::UNSIGNED_BYTE, false);
    if (maxChromaTexture == nullptr) {
        const CTextureTemplate chroma{MinFilter::LINEAR, MagFilter::LINEAR, WrapMode::REPEAT,
                                      WrapMode::CLAMP_TO_EDGE};
        maxChromaTexture.reset(textures->createTexture2D(
            chroma, shaders::kMaxChromaTableWidth, shaders::kMaxChromaTableHeight, TextureFormat::R16F,
            PixelFormat::RED, PixelType::HALF_FLOAT, 1, false, immutableTextures, nullptr));
    }
    if (maxChromaTexture != nullptr)
        textures->upload(maxChromaTexture, 0, 0, shaders::kMaxChromaTableWidth,
                         shaders::kMaxChromaTableHeight, 1, shaders::maxChromaTable());
}

std::vector<std::pair<int, int>> engine::InputStage::frameLevelZeroSides() const {
    if (!hasInput) return {};
    return engine::frameLevelZeroSides(outputWidth, outputHeight, orientation);
}

void engine::InputStage::releaseResources() {
    inputTexture = nullptr;
    releaseSizeDependentTextures();
}

void engine::InputStage::updateColorSaveTextures(const std::array<bool, 2>& wanted) {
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

void engine::InputStage::releaseSizeDependentTextures() {
    WorkTextures::releaseAll();
    // The feature mask was one of them: repaint it when faces are known.
    featureMaskDirty = !faceFeatures.empty();
}
