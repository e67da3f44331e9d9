/*
 * Brings a picture from the graphics device to the processor at level 1 and computes tone tables,
 * hue clusters and three-tone levels from its bytes. Both entry points go through one read-back
 * helper, which reduces the level-0 picture, attaches the result to the level-1 framebuffer and
 * reads it. An empty byte vector stands for no result: the callers then return early, leaving the
 * derived values and their dirty flags as they were. A flag is cleared only after its analysis has
 * run, so the clearing must stay last.
 */
#include "engine/passes/ToneAnalyses.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/FullScreenPass.h"
#include "engine/LookupTextures.h"
#include "engine/passes/LevelPictures.h"
#include "shaders/ThreeToneLevels.h"
#include "shaders/ToneQuantization.h"

using namespace HM::Graphics;

namespace engine::passes {

namespace {

// The level-0 picture reduced to level 1 (through the work pair of level 1) and read back as
// width1 x height1 RGBA bytes. Empty when the size chain has no level 1.
std::vector<std::uint8_t> readBackLevelOne(const LayerPass& e, int lightnessForm, ITexture2D* source) {
    // Index 1 of the work pairs and of the framebuffers is used below, so each needs at least two
    // entries; the chain's level sizes are indexed without a check of their own.
    IDevice* device = currentDevice();
    if (device == nullptr || e.work.sized.workPair.size() < 2 || e.work.sized.levelFramebuffers.size() < 2 ||
        source == nullptr)
        return {};
    engine::WorkTextureLease reduced = e.work.workPairTexture(1, 0);
    passes::makeLevelPicture(e, lightnessForm, 0, 1, source, reduced, kQuadMatrix);
    // Sets the viewport to the level-0 size after the reduction; the read below is given its own
    // rectangle and does not depend on it.
    device->setViewport(0, 0, e.chain.levelWidths[0], e.chain.levelHeights[0]);
    const int w = e.chain.levelWidths[1];
    const int h = e.chain.levelHeights[1];
    // Four bytes a texel, rows without padding: a 100 x 50 level takes 20000 bytes. The pack
    // alignment of 1 passed to the read matches this.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    e.work.sized.levelFramebuffers[1]->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, reduced);
    device->framebuffer()->bind(e.work.sized.levelFramebuffers[1]);
    if (!device->framebuffer()->readPixels(0, 0, w, h, PixelFormat::RGBA, ReadPixelType::UNSIGNED_BYTE, 1,
                                           bytes.data(), bytes.size()))
        return {};
    // A thread drawing a share of the frame has garbage where its skipped draws were.
    if (WarmUpDrawSplit::active()) return standInAnalysisPicture(w, h);
    return bytes;
}

// The exponent is clamped before the shift, so the count stays between 1 and 256: 3 gives 8, 12
// gives 256 and -1 gives 1.
int hueClusterCount(int exponent) {
    return 1 << std::clamp(exponent, 0, 8);
}

// The tone analyses' level curve: the grey quantisation's black and white points, exponent, toe
// and shoulder.
shaders::LevelCurveSettings levelCurveOf(const EngineParameters& p) {
    return {.inputLow = p.grayscaleQuantBlackPoint,
            .inputHigh = p.grayscaleQuantWhitePoint,
            .exponent = p.grayscaleQuantExponent,
            .darkRollOff = p.grayscaleQuantToe,
            .lightRollOff = p.grayscaleQuantShoulder};
}

}  // namespace

// Reads the source with lightness form 0, where the base picture's analyses use form 1.
void updateAutoThreeToneLevels(const LayerPass& e, ITexture2D* source) {
    const std::vector<std::uint8_t> bytes = readBackLevelOne(e, 0, source);
    if (bytes.empty()) return;
    const EngineParameters& p = e.parameters.params;
    // Needed by the computation only; it is dropped on return and, unlike the table in
    // analyseBasePicture, never uploaded.
    shaders::ToneQuantizationTable scratch;
    shaders::computeAutoThreeToneLevels(scratch,
                                        {.clusterCount = p.autoThreeToneNumLevels,
                                         .picture = {.width = e.chain.levelWidths[1],
                                                     .height = e.chain.levelHeights[1],
                                                     .pixels = bytes.data()},
                                         .curve = levelCurveOf(p),
                                         .edgeExponent = p.autoThreeToneEdgeBrightnessExponent,
                                         .midtoneExponent = p.autoThreeToneMidtoneBrightnessExponent},
                                        e.derived.threeToneLevels[0], e.derived.threeToneLevels[1],
                                        e.derived.threeToneLevels[2]);
    e.derived.threeToneLevelsDirty = false;
}

// One read-back serves both analyses, so asking for tones and hues together costs a single
// reduction. Each has its own flag, and the one not asked for stays as it was.
void analyseBasePicture(const LayerPass& e, bool tones, bool hues) {
    const EngineParameters& p = e.parameters.params;
    if (!tones && !hues) return;
    // The lease is a local of the whole function, so it outlives the read-back that samples it.
    const WorkTextureLease base = e.work.basePicture();
    const std::vector<std::uint8_t> bytes = readBackLevelOne(e, 1, base);
    if (bytes.empty()) return;
    const int w1 = e.chain.levelWidths[1];
    const int h1 = e.chain.levelHeights[1];
    if (tones) {
        shaders::ToneQuantizationTable table;
        shaders::buildToneQuantizationTable(
            table, {.levelCount = p.grayscaleQuantNumLevels,
                    .picture = {.width = w1, .height = h1, .pixels = bytes.data()},
                    .curve = levelCurveOf(p),
                    .highlightsStrength = p.grayscaleQuantHighlightsStrength,
                    .highlightsWidth = p.grayscaleQuantHighlightsWidth,
                    .minimumSpacing = static_cast<double>(p.grayscaleQuantMinDelta)});
        uploadToneQuantizationTable(e.derived.toneQuantizationLevels, e.lookups, table);
        e.derived.toneTableDirty = false;
    }
    if (hues) {
        uploadHueClusterMap(e.lookups, p, e.modes.analysisWhitePointD65,
                            hueClusterCount(p.hueQuantNumLevelsExponent), w1, h1, bytes.data());
        e.derived.hueClustersDirty = false;
    }
}

}  // namespace engine::passes
