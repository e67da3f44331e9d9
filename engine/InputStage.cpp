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

// How a picture's pixels are stored and how they arrive: `internal` is the texture's own storage
// format, `format` the channel order of the bytes supplied for it.
struct LayoutFormats {
    TextureFormat internal;
    PixelFormat format;
};

// Layouts 1 and 2 share the same RGBA storage and differ only in the byte order read from the
// caller. setInput lets only 0 to 2 through, so the default case serves layout 2.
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
// Draws the stamp used when the shipped picture cannot be read. With r the distance from the
// centre (1 at the middle of a side), the value is full up to r = 0.6 and falls smoothly to 0 at r
// = 1. At r = 0.8 the ramp gives 0.5, smoothing keeps it at 0.5, and the byte is 128. A corner
// pixel has r of about 1.39 and gives 0, or 255 when inverted.
std::vector<std::uint8_t> featureMaskPixels(bool inverted) {
    std::vector<std::uint8_t> pixels(kFeatureMaskSize * kFeatureMaskSize);
    for (int y = 0; y < kFeatureMaskSize; ++y) {
        for (int x = 0; x < kFeatureMaskSize; ++x) {
            // Pixel centres are mapped to -1..1, so the stamp is symmetric: x = 0 gives -0.984375
            // and x = 63 gives 0.984375. Without the half-pixel shift it would sit off centre.
            const float dx = (static_cast<float>(x) + 0.5f) / kFeatureMaskSize * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / kFeatureMaskSize * 2.0f - 1.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            float t = std::clamp((1.0f - r) / 0.4f, 0.0f, 1.0f);
            // Smoothstep: the slope is 0 at both ends of the ramp, so neither the full area nor
            // the border shows an edge.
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

// Shared path of both setters. Every refusal comes before the first write to the engine's state,
// so a refused frame leaves the previous picture in place. An accepted frame rebuilds the size
// chain only when something it depends on changed, then fills the input texture and marks what was
// derived from the old picture.
bool engine::InputStage::setInput(const InputFrame& frame, bool pixelBuffer) {
    const int bufferWidth = frame.bufferWidth, bufferHeight = frame.bufferHeight;
    const int cropWidth = frame.cropWidth, cropHeight = frame.cropHeight;
    const int outWidth = frame.outputWidth, outHeight = frame.outputHeight;
    const int orient = frame.orientation, pixelLayout = frame.pixelLayout;
    const PixelBufferRef& buffer = frame.pixelBuffer;
    IDevice* device = currentDevice();
    if (device == nullptr) return false;
    // Tested before the sizes, so a frame without a picture clears the input even when its sizes
    // are 0. A default InputFrame therefore drops the input and returns true instead of being
    // refused.
    if (pixelBuffer ? buffer == nullptr : frame.pixels == nullptr) {
        input_.hasInput = false;
        releaseResources();
        return true;
    }
    // A side below 1 would make a level chain that never reaches 1 x 1 and textures of no
    // size: refuse the input and keep the previous one.
    if (bufferWidth < 1 || bufferHeight < 1 || cropWidth < 1 || cropHeight < 1 || outWidth < 1 ||
        outHeight < 1)
        return false;
    // The crop must lie inside the buffer (written so that no sum can overflow).
    if (frame.cropX < 0 || frame.cropY < 0 || cropWidth > bufferWidth - frame.cropX ||
        cropHeight > bufferHeight - frame.cropY)
        return false;
    // The layout range matters because formatsOf would quietly take an unknown layout as RGBA.
    if (orient < 0 || orient > 7 || pixelLayout < 0 || pixelLayout > 2) return false;
    // The buffer is uploaded whole: it must be the size the caller describes.
    if (pixelBuffer && (buffer->width() != bufferWidth || buffer->height() != bufferHeight)) return false;

    // Read before the flag is set below: the first picture after none must rebuild the chain, even
    // at the same geometry, because dropping the input also released the textures.
    const bool hadInput = input_.hasInput;
    geometry_.sizeChainDirty = geometry_.sizeChainDirty || !hadInput;
    input_.hasInput = true;
    // Compared with the values the last rebuildSizeChain stored. A run of pictures with one
    // geometry, such as video frames of 1920 x 1080, finds no difference here and costs only the
    // new pixels.
    const bool geometryChanged =
        bufferWidth != geometry_.imageWidth || bufferHeight != geometry_.imageHeight ||
        cropWidth != geometry_.subRectWidth || cropHeight != geometry_.subRectHeight ||
        frame.cropX != geometry_.subRectX || frame.cropY != geometry_.subRectY ||
        outWidth != geometry_.outputWidth || outHeight != geometry_.outputHeight ||
        orient != input_.orientation || pixelLayout != input_.inputPixelLayout;
    // The texture is tested as well as the geometry, since releaseResources drops it and leaves
    // the recorded sizes as they were. A change between pixels and pixel buffer also needs another
    // kind of texture.
    if (geometry_.sizeChainDirty || !hadInput || input_.inputTexture == nullptr || geometryChanged ||
        pixelBuffer != input_.inputIsPixelBuffer) {
        rebuildSizeChain(frame, pixelBuffer);
        geometry_.sizeChainDirty = false;
    }
    // rebuildSizeChain returns nothing, so a texture that could not be made shows up here.
    // Clearing hasInput makes the next picture count as a first one and try the whole rebuild
    // again.
    if (input_.inputTexture == nullptr) {
        input_.hasInput = false;
        return false;
    }

    ITexture* textures = device->texture();
    if (pixelBuffer) {
        textures->setPixelBuffer(input_.inputTexture, buffer);
        textures->flushCache();
    } else {
        // The whole buffer goes up, not just the crop: inputTextureMatrix selects the crop when
        // the picture is drawn.
        textures->upload(input_.inputTexture, 0, 0, bufferWidth, bufferHeight, 1, frame.pixels);
    }
    input_.inputTime = frame.time;
    modes_.frameDirty = true;
    // Raised for each accepted picture, on top of any increase made by rebuildSizeChain in the
    // same call. The epoch therefore shows that something changed; it does not count pictures.
    ++modes_.preparationEpoch;
    ++input_.inputGeneration;
    // These results come from the picture's content, so they go stale with each new picture even
    // when its geometry is unchanged.
    derived_.hueClustersDirty = true;
    derived_.toneTableDirty = true;
    derived_.threeToneLevelsDirty = true;
    derived_.threeToneGradientDirty = true;
    geometry_.spareTextures.clear();
    return true;
}

// Sides are raised to at least 1, so 0 x 0 is stored as 1 x 1. The dirty flag is set first: with
// an input the rebuild clears it at once, and without one it stays set until the next picture
// builds the chain.
void engine::InputStage::setCameraViewport(int x, int y, int width, int height) {
    geometry_.cameraViewport = {x, y, std::max(width, 1), std::max(height, 1)};
    geometry_.sizeChainDirty = true;
    if (input_.hasInput && input_.inputTexture != nullptr) rebuildCurrentSizeChain();
}

// Only marks the chain; the rebuild is left to the next setInput or rebuildCurrentSizeChain. The
// mark is needed in Screen mode alone, because rebuildSizeChain consults this setting only there.
void engine::InputStage::setScreenAtOutputSize(bool on) {
    if (on == geometry_.screenDrawnAtOutputSize) return;
    geometry_.screenDrawnAtOutputSize = on;
    if (modes_.outputMode == OutputMode::Screen) geometry_.sizeChainDirty = true;
}

// Feeds the recorded geometry back as a frame without pixels or time. The stored values match
// themselves, so the preparation epoch rises only if the level sizes, the texture matrix or the
// programs' size slot come out different, for instance after a change of viewport or output mode.
void engine::InputStage::rebuildCurrentSizeChain() {
    rebuildSizeChain({.bufferWidth = geometry_.imageWidth,
                      .bufferHeight = geometry_.imageHeight,
                      .cropX = geometry_.subRectX,
                      .cropY = geometry_.subRectY,
                      .cropWidth = geometry_.subRectWidth,
                      .cropHeight = geometry_.subRectHeight,
                      .outputWidth = geometry_.outputWidth,
                      .outputHeight = geometry_.outputHeight,
                      .orientation = input_.orientation,
                      .pixelLayout = input_.inputPixelLayout},
                     input_.inputIsPixelBuffer);
    geometry_.sizeChainDirty = false;
}

// Works in dependent steps: record the geometry, fit the output rectangle, derive level 0 from it
// and the chain from level 0, then bring the textures and programs into line. It may keep, replace
// or fail to make the input texture; setInput checks for that afterwards.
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
    const bool sameChain = geometry_.imageWidth == bufferWidth && geometry_.imageHeight == bufferHeight &&
                           geometry_.subRectWidth == cropWidth && geometry_.subRectHeight == cropHeight &&
                           geometry_.subRectX == cropX && geometry_.subRectY == cropY &&
                           geometry_.outputWidth == outWidth && geometry_.outputHeight == outHeight &&
                           input_.orientation == orient && input_.inputPixelLayout == layout &&
                           input_.inputIsPixelBuffer == pixelBuffer;
    // Copied before they are overwritten. Viewport and output mode are not part of sameChain, yet
    // they can change the level sizes, so the old sizes and matrix are needed for the comparison
    // at the end.
    const std::vector<int> previousWidths = geometry_.levelWidths;
    const std::vector<int> previousHeights = geometry_.levelHeights;
    const CMatrix4 previousTextureMatrix = geometry_.inputTextureMatrix;
    geometry_.imageWidth = bufferWidth;
    geometry_.imageHeight = bufferHeight;
    geometry_.subRectWidth = cropWidth;
    geometry_.subRectHeight = cropHeight;
    geometry_.subRectX = cropX;
    geometry_.subRectY = cropY;
    geometry_.outputWidth = outWidth;
    geometry_.outputHeight = outHeight;
    input_.orientation = orient;
    input_.inputPixelLayout = layout;
    input_.inputIsPixelBuffer = pixelBuffer;

    geometry_.outputRect =
        engine::fittedOutputRectangle(geometry_.cameraViewport, cropWidth, cropHeight, orient);
    // Carries both the crop and the orientation, which lets the input texture hold the buffer
    // untouched.
    geometry_.inputTextureMatrix =
        engine::inputTextureMatrixFor(bufferWidth, bufferHeight, cropX, cropY, cropWidth, cropHeight, orient);

    // Level 0 is the output's size when read back, and on screen while the screen is drawn at the
    // output's size (a wave drag's live frames); else the fitted rectangle's when it is smaller.
    const engine::LevelZero level0 = engine::levelZeroFor(
        outWidth, outHeight, orient, geometry_.outputRect,
        modes_.outputMode == OutputMode::ReadBack ||
            (modes_.outputMode == OutputMode::Screen && geometry_.screenDrawnAtOutputSize));
    geometry_.outputMatchesViewport = level0.matchesViewport;
    const engine::LevelSizes chain = engine::levelChain(level0.width, level0.height);
    geometry_.levelWidths = chain.widths;
    geometry_.levelHeights = chain.heights;
    // Refilled index for index with the levels. Each entry is the size of one texel in texture
    // coordinates: a level 640 wide gives 1/640 = 0.0015625.
    geometry_.inverseLevelSizes.clear();
    for (std::size_t i = 0; i < geometry_.levelWidths.size(); ++i)
        geometry_.inverseLevelSizes.push_back({1.0f / static_cast<float>(geometry_.levelWidths[i]),
                                               1.0f / static_cast<float>(geometry_.levelHeights[i])});

    // The input texture follows the buffer's size, formats and kind.
    ITexture* textures = device->texture();
    const LayoutFormats formats = formatsOf(layout);
    // A texture that still fits is kept along with its pixels. This matters for
    // rebuildCurrentSizeChain, which uploads nothing afterwards. The pixel format is enough to
    // tell the three layouts apart, while the internal format is the same for two of them.
    if (input_.inputTexture != nullptr &&
        (input_.inputTexture->width() != bufferWidth || input_.inputTexture->height() != bufferHeight ||
         input_.inputTexture->pixelFormat() != formats.format ||
         input_.inputTexture->isCached() != pixelBuffer))
        input_.inputTexture = nullptr;
    // Made without contents; setInput supplies the pixels once the rebuild has returned.
    if (input_.inputTexture == nullptr) {
        if (pixelBuffer) {
            input_.inputTexture.reset(textures->createCachedTexture2D(
                engine::linearClampTemplate(), bufferWidth, bufferHeight, formats.internal, formats.format,
                PixelType::UNSIGNED_BYTE, 1, false, nullptr));
        } else {
            input_.inputTexture.reset(textures->createTexture2D(
                engine::linearClampTemplate(), bufferWidth, bufferHeight, formats.internal, formats.format,
                PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
        }
    }

    // Level 0 stands for the whole chain, since the other levels are computed from its size. If it
    // is unchanged, the sized textures stay.
    if (work_.sized.levelInputTexture[0] != nullptr &&
        (work_.sized.levelInputTexture[0]->width() != geometry_.levelWidths[0] ||
         work_.sized.levelInputTexture[0]->height() != geometry_.levelHeights[0])) {
        work_.changeSize(geometry_.levelWidths[0], geometry_.levelHeights[0]);
        // The feature mask of the size taken back may be of other faces: repaint it when faces are known.
        derived_.featureMaskDirty = !faces_.faceFeatures.empty();
    }
    // Also covers the first picture and the case after releaseSizeDependentTextures, when level 0
    // has no texture at all.
    if (work_.sized.levelInputTexture[0] == nullptr) createIntermediateTextures();
    createLookupTextures();

    // A changed size slot makes prepared results stale by itself, whatever the comparison further
    // down finds.
    if (programs_.programCache.updateSizeSlot(programs_.filterScale)) ++modes_.preparationEpoch;
    if (auto* copy = programs_.programCache.programAs<shaders::OutputCopyProgram>(ProgramEntry::InputCopy))
        copy->textureMatrix.set(geometry_.inputTextureMatrix);
    modes_.frameDirty = true;
    // In read-back mode a new viewport moves outputRect but leaves level 0 at the output's size,
    // so this test does not raise the epoch and prepared work can be kept.
    if (!sameChain || geometry_.levelWidths != previousWidths || geometry_.levelHeights != previousHeights ||
        !(geometry_.inputTextureMatrix == previousTextureMatrix))
        ++modes_.preparationEpoch;
    // Set even when the chain is the same, because the output rectangle may have moved.
    geometry_.geometryDirty = true;
}

// Fills the sized record for the chain now in geometry_. Its level lists must hold at least
// kLevelCount entries, as the first loop indexes that many.
void engine::InputStage::createIntermediateTextures() {
    IDevice* device = currentDevice();
    if (device == nullptr || geometry_.levelWidths.empty()) return;
    ITexture* textures = device->texture();
    const CTextureTemplate linear = engine::linearClampTemplate();
    const CTextureTemplate nearest = engine::nearestClampTemplate();
    const int w = geometry_.levelWidths[0];
    const int h = geometry_.levelHeights[0];
    // Each texture is created without contents, so a pass has to draw into it before anything
    // reads it.
    auto make = [&](const CTextureTemplate& t, int width, int height, TextureFormat internal,
                    PixelFormat format, PixelType type) {
        return OwnedTexture(
            textures->createTexture2D(t, width, height, internal, format, type, 1, false, false, nullptr));
    };
    for (int level = 0; level < kLevelCount; ++level) {
        const int lw = geometry_.levelWidths[static_cast<std::size_t>(level)];
        const int lh = geometry_.levelHeights[static_cast<std::size_t>(level)];
        work_.sized.levelInputTexture[level] =
            make(linear, lw, lh, TextureFormat::RGBA8, PixelFormat::RGBA, PixelType::UNSIGNED_BYTE);
    }
    // The flow fields, the 8-bit and half-float work pairs, the base and tone pictures, the iteration
    // textures and the feature mask are made when a look first draws with them (leases of
    // engine::WorkTextures): at a full-size still most looks never touch several hundred MiB of them.
    work_.sized.layerColorTexture =
        make(linear, w, h, TextureFormat::RGBA8, PixelFormat::RGBA, PixelType::UNSIGNED_BYTE);
    work_.sized.compositeTexture =
        make(nearest, w, h, TextureFormat::RGBA, PixelFormat::BGRA_EXT, PixelType::UNSIGNED_BYTE);
    IFramebuffer* framebuffers = device->framebuffer();
    // Entries are appended, so an index equals its level only if these lists start out empty.
    // rebuildSizeChain calls this only while level 0 has no texture.
    for (std::size_t level = 0; level < geometry_.levelWidths.size(); ++level) {
        work_.sized.workPair.emplace_back();       // made on use (workPairTexture)
        work_.sized.floatWorkPair.emplace_back();  // made on use (floatWorkTexture)
        work_.sized.levelFramebuffers.emplace_back(framebuffers->createFramebufferObject());
    }
}

// Nothing here depends on the picture's size. Each texture is made only if it is missing, so later
// rebuilds keep the existing ones and what was written to them, and one that could not be made is
// tried again.
void engine::InputStage::createLookupTextures() {
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    ITexture* textures = device->texture();
    const CTextureTemplate linear = engine::linearClampTemplate();
    const CTextureTemplate nearest = engine::nearestClampTemplate();
    static const char* const kFeatureMaskFiles[2] = {"featureMask.png", "featureMaskInverted.png"};
    for (int i = 0; i < 2; ++i) {
        if (lookups_.featureMaskPictures[static_cast<std::size_t>(i)] != nullptr) continue;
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
            // Keeps the first channel of each pixel by stepping over the others: with 4 channels,
            // pixel 2 is read from byte 8. The step is at least 1.
            for (std::size_t p = 0; p < count; ++p)
                pixels[p] = image->pixels[p * static_cast<std::size_t>(std::max(image->channels, 1))];
        } else {
            pixels = featureMaskPixels(i == 1);
        }
        lookups_.featureMaskPictures[static_cast<std::size_t>(i)].reset(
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
    createLookup(lookups_.hueMapTexture, linear, TextureFormat::RG16F, PixelFormat::RG, PixelType::HALF_FLOAT,
                 modes_.immutableTextures);
    // Sampled nearest, so a lookup returns one stored entry and never a blend of two neighbours,
    // unlike the linear tables around it.
    createLookup(lookups_.toneLookupTexture, nearest, TextureFormat::RGBA8, PixelFormat::RGBA,
                 PixelType::UNSIGNED_BYTE, false);
    createLookup(lookups_.shadeLookupTexture, linear, TextureFormat::RGBA8, PixelFormat::RGBA,
                 PixelType::UNSIGNED_BYTE, false);
    createLookup(lookups_.gradientLookupTexture, linear, TextureFormat::RGBA, PixelFormat::RGBA,
                 PixelType::UNSIGNED_BYTE, false);
    if (lookups_.maxChromaTexture == nullptr) {
        // The first axis wraps and the second stops at its edge: filtering across the end of a row
        // blends with its start, while the first and last rows do not mix.
        const CTextureTemplate chroma{MinFilter::LINEAR, MagFilter::LINEAR, WrapMode::REPEAT,
                                      WrapMode::CLAMP_TO_EDGE};
        lookups_.maxChromaTexture.reset(textures->createTexture2D(
            chroma, shaders::kMaxChromaTableWidth, shaders::kMaxChromaTableHeight, TextureFormat::R16F,
            PixelFormat::RED, PixelType::HALF_FLOAT, 1, false, modes_.immutableTextures, nullptr));
    }
    // Runs on each call, not just after creation, and skips a texture that could not be made.
    if (lookups_.maxChromaTexture != nullptr)
        textures->upload(lookups_.maxChromaTexture, 0, 0, shaders::kMaxChromaTableWidth,
                         shaders::kMaxChromaTableHeight, 1, shaders::maxChromaTable());
}

// Computed from the output size and orientation instead of the current levels, so the answer does
// not depend on the viewport or on whether frames go to the screen.
std::vector<std::pair<int, int>> engine::InputStage::frameLevelZeroSides() const {
    if (!input_.hasInput) return {};
    return engine::frameLevelZeroSides(geometry_.outputWidth, geometry_.outputHeight, input_.orientation);
}

// Leaves hasInput and the recorded geometry alone; setInput clears the flag itself when it drops a
// picture. The lookup textures stay, as they do not depend on the input.
void engine::InputStage::releaseResources() {
    input_.inputTexture = nullptr;
    releaseSizeDependentTextures();
}

// Can be called repeatedly: a wanted slot that already exists keeps its saved colours, and an
// unwanted one is freed. A slot wanted before there is a size chain stays empty, so the call has
// to be repeated once a picture has been set.
void engine::InputStage::updateColorSaveTextures(const std::array<bool, 2>& wanted) {
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    for (int i = 0; i < 2; ++i) {
        OwnedTexture& slot = work_.sized.colorSaveTextures[i];
        if (wanted[i] && slot == nullptr) {
            if (geometry_.levelWidths.empty() || geometry_.levelHeights.empty())
                continue;  // no size chain yet
            slot.reset(device->texture()->createTexture2D(
                engine::nearestClampTemplate(), geometry_.levelWidths[0], geometry_.levelHeights[0],
                TextureFormat::RGBA, PixelFormat::RGBA, PixelType::UNSIGNED_BYTE, 1, false, false, nullptr));
        } else if (!wanted[i]) {
            slot = nullptr;
        }
    }
}

// The level sizes stay recorded in geometry_. The empty level 0 slot is what makes the next
// rebuildSizeChain create the textures again, even at the same size.
void engine::InputStage::releaseSizeDependentTextures() {
    work_.releaseAll();
    // The feature mask was one of them: repaint it when faces are known.
    derived_.featureMaskDirty = !faces_.faceFeatures.empty();
}
