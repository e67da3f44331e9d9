// The Color sub-layer passes, the distance-field line stage and the automatic three-tone levels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/ColorPasses.h"
#include "engine/FullScreenPass.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/PassRunners.h"
#include "engine/passes/LevelPictures.h"
#include "engine/passes/Shock.h"
#include "engine/passes/StructureTensor.h"
#include "graphics/TypedProgram.h"
#include "shaders/DistanceFieldLines.h"
#include "shaders/JumpFlood.h"
#include "shaders/QuantizationPrograms.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/StepPrograms.h"
#include "shaders/ThreeToneLevels.h"
#include "shaders/ToneQuantization.h"

using namespace HM::Graphics;

namespace engine {

namespace {

constexpr float kByteToUnit = 0.003921569f;
// The layer loop has just cleared the layer picture to the layer's background (or transparent
// black). A further clear to the device's opaque clear colour would paint opaque black outside a
// face placement, so the colour passes draw over the loop's clear instead.
constexpr bool kKeepLayerBackground = false;

// Attaches the texture to the framebuffer object's colour attachment 0, binds it, optionally
// clears colour, and sets the viewport to the texture's size.
void target(IDevice& device, IFramebufferObject* framebuffer, ITexture2D* texture, bool clear) {
    framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, texture);
    device.framebuffer()->bind(framebuffer);
    if (clear) device.clear(true, false);
    device.setViewport(0, 0, texture->width(), texture->height());
}

// The level-0 picture reduced to level 1 (through the work pair of level 1) and read back as
// width1 x height1 RGBA bytes. Empty when the size chain has no level 1.
std::vector<std::uint8_t> readBackLevelOne(const LayerPass& e, int lightnessForm, ITexture2D* source) {
    IDevice* device = currentDevice();
    if (device == nullptr || e.work.sized.workPair.size() < 2 || e.work.sized.levelFramebuffers.size() < 2 ||
        source == nullptr)
        return {};
    engine::WorkTextureLease reduced = e.work.workPairTexture(1, 0);
    passes::makeLevelPicture(e, lightnessForm, 0, 1, source, reduced, kQuadMatrix);
    device->setViewport(0, 0, e.chain.levelWidths[0], e.chain.levelHeights[0]);
    const int w = e.chain.levelWidths[1];
    const int h = e.chain.levelHeights[1];
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    e.work.sized.levelFramebuffers[1]->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, reduced);
    device->framebuffer()->bind(e.work.sized.levelFramebuffers[1]);
    if (!device->framebuffer()->readPixels(0, 0, w, h, PixelFormat::RGBA, ReadPixelType::UNSIGNED_BYTE, 1,
                                           bytes.data(), bytes.size()))
        return {};
    // A thread drawing a share of the frame has garbage where its skipped draws were.
    if (DrawShare::active()) return standInAnalysisPicture(w, h);
    return bytes;
}

int hueClusterCount(int exponent) {
    return 1 << std::clamp(exponent, 0, 8);
}

}  // namespace

DistanceFieldSettings distanceFieldSettings(const ColorSubLayer& c) {
    DistanceFieldSettings s;
    s.squiggleFrequency = c.dfSquiggleFrequency;
    s.squiggleShift = c.dfSquiggleShift;
    s.squiggleAmplitude = c.dfSquiggleAmplitude;
    s.squiggleType = c.dfSquiggleType;
    s.maximumAbsoluteDistance = c.dfMaximumAbsoluteDistance;
    s.edgeOffset = c.dfEdgeOffset;
    s.edgeWidth = c.dfEdgeWidth;
    s.smoothingIterations = c.dfSmoothingIterations;
    s.smoothingFlowFieldOn = c.dfSmoothingFlowFieldOn;
    return s;
}

DistanceFieldSettings distanceFieldSettings(const LineSubLayer& l) {
    DistanceFieldSettings s;
    s.squiggleFrequency = l.dfSquiggleFrequency;
    s.squiggleShift = l.dfSquiggleShift;
    s.squiggleAmplitude = l.dfSquiggleAmplitude;
    s.squiggleType = l.dfSquiggleType;
    s.varyEdge0 = l.dfVaryEdge0;
    s.varyEdge1 = l.dfVaryEdge1;
    s.varyExponent = l.dfVaryExponent;
    s.varyType = l.dfVaryType;
    s.maximumAbsoluteDistance = l.dfMaximumAbsoluteDistance;
    s.edgeOffset = l.dfEdgeOffset;
    s.edgeWidth = l.dfEdgeWidth;
    s.smoothingIterations = l.dfSmoothingIterations;
    s.smoothingFlowFieldOn = l.dfSmoothingFlowFieldOn;
    return s;
}

namespace {

// The uniforms of one distance-field run, set once per call.
void setDistanceFieldUniforms(const LayerPass& e, const DistanceFieldSettings& s,
                              const DistanceFieldPrograms& programs, shaders::JumpFloodSeedProgram* seed,
                              shaders::JumpFloodStepProgram* step, const CMatrix4& layerMatrix,
                              bool threeTone, bool secondRun) {
    const CVector2<float> dimensions{static_cast<float>(e.chain.levelWidths[0]),
                                     static_cast<float>(e.chain.levelHeights[0])};
    const CVector2<float> inverse = e.chain.inverseLevelSizes[0];
    shaders::DistanceFieldLineProgram* line = programs.line;
    for (shaders::JumpFloodSeedProgram* p : {seed, programs.seedDistance})
        if (p != nullptr) p->textureDimensions.set(dimensions);
    for (IShaderProgram* p : std::initializer_list<IShaderProgram*>{
             programs.seedDistance, programs.firstSmoothing, programs.secondSmoothing, line, step})
        setProgramMatrix(p, layerMatrix);
    if (s.smoothingFlowFieldOn) {
        if (auto* flow = dynamic_cast<shaders::TexelStepProgram*>(programs.firstSmoothing))
            flow->inverseTextureDimensions.set(inverse);
    } else {
        if (auto* first = dynamic_cast<shaders::AxisStepProgram*>(programs.firstSmoothing))
            first->inverseTextureDimension.set(inverse.y);
        if (auto* second = dynamic_cast<shaders::AxisStepProgram*>(programs.secondSmoothing))
            second->inverseTextureDimension.set(inverse.x);
    }
    const CVector2<float> edges =
        shaders::distanceFieldEdges(s.varyType, s.maximumAbsoluteDistance, s.edgeOffset, s.edgeWidth);
    if (line != nullptr && s.varyType != 0) {
        line->varyEdges.set(threeTone ? CVector2<float>{-1.0f, 0.0f}
                                      : CVector2<float>{s.varyEdge0, s.varyEdge1});
        line->exponent.set(threeTone ? 1.0f : s.varyExponent);
    }
    if (line != nullptr && s.squiggleType != 0) {
        if (s.squiggleType == 1) {
            line->inverseMaximumAbsoluteDistance.set(1.0f / std::max(s.maximumAbsoluteDistance, 1e-6f));
        } else {
            line->inverseTextureDimensions.set(inverse);
        }
        const bool still = secondRun || e.modes.squiggleCacheState == LineBoilCache::Still ||
                           e.modes.squiggleCacheState == LineBoilCache::Refresh;
        line->wave.set({.waveType = e.parameters.params.globalSquiggleBasedOn,
                        .width = dimensions.x,
                        .height = dimensions.y,
                        .frequency = s.squiggleFrequency,
                        .shift = s.squiggleShift,
                        .amplitude = still ? 0.0f : s.squiggleAmplitude,
                        .cosineFrequencyMultiplier = e.parameters.params.globalSquiggleCosNoiseFreqMult,
                        .cosineNoiseMix = e.parameters.params.globalSquiggleCosNoiseMix});
    }
    // The pair goes to the line program as it is: for the vary types "Width" and "Offset With Min"
    // it is (offset, width), and a width smaller than the offset is no reason to exchange them.
    if (line != nullptr) line->edges.set(edges);
}

}  // namespace

void drawDistanceFieldLines(const LayerPass& e, const std::vector<float>& grays, int first, int last,
                            const DistanceFieldSettings& s, const DistanceFieldPrograms& programs,
                            const CMatrix4& layerMatrix, ITexture2D* graySource, bool threeTone,
                            ITexture2D* flow, bool secondRun) {
    IDevice* device = currentDevice();
    if (device == nullptr || e.work.sized.workPair.empty() || e.work.sized.levelFramebuffers.empty()) return;
    const engine::WorkTextureLease tones = e.work.quantizedTones();
    if (tones.get() == nullptr) return;
    ITexture& textures = *device->texture();
    IFramebufferObject* fbo = e.work.sized.levelFramebuffers[0];
    const std::array<engine::WorkTextureLease, 2> leases = e.work.workPairTextures(0);
    const TexturePair pair = engine::texturesOf(leases);
    const CVector2<float> inverse = e.chain.inverseLevelSizes[0];
    auto* seed = e.programs.programCache.programAs<shaders::JumpFloodSeedProgram>(programs.seedEntry);
    auto* step =
        e.programs.programCache.programAs<shaders::JumpFloodStepProgram>(ProgramEntry::JumpFloodStep);
    shaders::DistanceFieldLineProgram* line = programs.line;
    setDistanceFieldUniforms(e, s, programs, seed, step, layerMatrix, threeTone, secondRun);
    const CTextureTemplate saved[2] = {pair[0]->currentTemplate(), pair[1]->currentTemplate()};
    auto setBoth = [&](const CTextureTemplate& t) {
        pair[0]->setTemplate(t);
        pair[1]->setTemplate(t);
    };
    setBoth(nearestClampTemplate());

    const int count = static_cast<int>(grays.size());
    int w = 0;
    for (int k = std::max(first, 0); k <= last && k < count; ++k) {
        const float gray = grays[static_cast<std::size_t>(k)];
        // Seeds.
        target(*device, fbo, pair[static_cast<std::size_t>(1 - w)], true);
        textures.bind(0, tones);
        if (seed != nullptr) seed->gray.set(gray);
        drawQuad(*device, seed, e.objects.quad);
        // Jump flooding.
        runJumpFloodSteps({.device = *device,
                           .framebuffers = *device->framebuffer(),
                           .textures = textures,
                           .quad = e.objects.quad,
                           .framebuffer = fbo},
                          step, inverse, pair, s.maximumAbsoluteDistance, w);
        // Distance to the nearest seed.
        target(*device, fbo, pair[static_cast<std::size_t>(w)], true);
        textures.bind(0, pair[static_cast<std::size_t>(1 - w)]);
        textures.bind(1, tones);
        if (programs.seedDistance != nullptr) programs.seedDistance->gray.set(gray);
        drawQuad(*device, programs.seedDistance, e.objects.quad);
        w = 1 - w;
        setBoth(linearClampTemplate());
        // Smoothing.
        for (int i = 0; i < s.smoothingIterations; ++i) {
            target(*device, fbo, pair[static_cast<std::size_t>(w)], true);
            textures.bind(0, pair[static_cast<std::size_t>(1 - w)]);
            if (s.smoothingFlowFieldOn) {
                textures.bind(1, flow);
                drawQuad(*device, programs.firstSmoothing, e.objects.quad);
                w = 1 - w;
            } else {
                drawQuad(*device, programs.firstSmoothing, e.objects.quad);
                w = 1 - w;
                target(*device, fbo, pair[static_cast<std::size_t>(w)], true);
                textures.bind(0, pair[static_cast<std::size_t>(1 - w)]);
                drawQuad(*device, programs.secondSmoothing, e.objects.quad);
                w = 1 - w;
            }
        }
        // The line, in place over the lines of the earlier levels.
        target(*device, fbo, tones, false);
        textures.bind(0, pair[static_cast<std::size_t>(1 - w)]);
        if (s.varyType != 0) textures.bind(1, graySource);
        if (s.squiggleType == 2 || s.squiggleType == 3) textures.bind(2, flow);
        if (line != nullptr) line->gray.set(gray);
        drawQuad(*device, line, e.objects.quad);
        setBoth(nearestClampTemplate());
    }
    pair[0]->setTemplate(saved[0]);
    pair[1]->setTemplate(saved[1]);
}

namespace {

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

void updateAutoThreeToneLevels(const LayerPass& e, ITexture2D* source) {
    const std::vector<std::uint8_t> bytes = readBackLevelOne(e, 0, source);
    if (bytes.empty()) return;
    const EngineParameters& p = e.parameters.params;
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

namespace {

// What the stages of a Color sub-layer share.
struct ColorRun {
    const LayerPass& e;
    IDevice& device;
    int layer;
    const CMatrix4& layerMatrix;
    ITexture& textures = *device.texture();
    IFramebufferObject* fbo = e.work.sized.levelFramebuffers[0];
    const ProgramCache& cache = e.programs.programCache;
    const ColorSubLayer& color = e.parameters.layers[layer].color;
    const EngineParameters& p = e.parameters.params;

    void levelZeroViewport() const {
        device.setViewport(0, 0, e.chain.levelWidths[0], e.chain.levelHeights[0]);
    }
    // Copies `source` into `into` sampled nearest.
    void copyNearest(ITexture2D* source, ITexture2D* into) {
        target(device, fbo, into, true);
        const CTextureTemplate saved = source->currentTemplate();
        source->setTemplate(nearestClampTemplate());
        textures.bind(0, source);
        drawQuad(device, cache.program(ProgramEntry::OutputCopy), e.objects.quad);
        source->setTemplate(saved);
    }
};

// 1. The base picture: a shock chain, or a plain copy of the level-0 input with the flow field a
// squiggled line needs. Returns the flow field the lines follow (none when they need none).
WorkTextureLease drawColorBasePicture(ColorRun& r) {
    const LayerPass& e = r.e;
    if (r.color.shockType == 1) {
        WorkTextureLease flow = passes::runGPU4ShockPicture(e, r.layer, 0, r.color, r.layerMatrix);
        r.levelZeroViewport();
        return flow;
    }
    if (r.color.shockType == 0 && r.color.shockIterations >= 1) {
        WorkTextureLease flow = passes::runBaselineShockPicture(e, r.layer, 0, r.color, r.layerMatrix);
        r.levelZeroViewport();
        return flow;
    }
    const WorkTextureLease base = e.work.basePicture();
    r.copyNearest(e.work.sized.levelInputTexture[0], base);
    if (r.color.dfSquiggleType != 2 && r.color.dfSquiggleType != 3) return {};
    WorkTextureLease flow = e.work.flowField(0);
    passes::computeFlowField(e, r.layer, 0, 0, false, e.work.sized.levelInputTexture[0], flow, kQuadMatrix);
    r.levelZeroViewport();
    return flow;
}

// 2.2 The processor-side analyses of the base picture at level 1, only when a table is stale.
void analyseBasePicture(ColorRun& r, bool tones, bool hues) {
    const LayerPass& e = r.e;
    const EngineParameters& p = r.p;
    if (!tones && !hues) return;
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

// 2. Tone quantisation: L* into the base picture's alpha, the analyses, the quantised tones,
// distance-field lines at the tone boundaries, then tones and hues composed into the layer colour.
void drawToneQuantizedColor(ColorRun& r, ITexture2D* flow, bool hueMapOn, bool hueAnalysis) {
    const LayerPass& e = r.e;
    const WorkTextureLease base = e.work.basePicture();
    target(r.device, r.fbo, base, false);
    drawQuad(r.device, r.cache.program(ProgramEntry::LastWithLightness), e.objects.quad);
    analyseBasePicture(r, e.derived.toneTableDirty, hueAnalysis);
    // 2.3 Tone quantisation into the quantised tone texture.
    r.levelZeroViewport();
    const int type = std::clamp(r.color.grayscaleQuantType, 0, 3);
    const std::vector<float>& levels = e.derived.toneQuantizationLevels;
    const int n = static_cast<int>(levels.size());
    auto* quantize = r.cache.programAs<shaders::ToneQuantizationProgram>(toneQuantizationEntry(type));
    if (quantize != nullptr) {
        // "Highlight" takes the third level; with fewer levels the last one.
        const int index = n == 0 ? -1 : std::min(type == 1 ? 2 : 0, n - 1);
        const float level = index < 0 ? 0.0f : levels[static_cast<std::size_t>(index)];
        quantize->backgroundGray.set(std::floor(level * 255.0f + 0.5f) * kByteToUnit);
        quantize->modelViewProjection.set(r.layerMatrix);
    }
    // The base picture and the flow field are drawn and analysed: the half-float work of the shock
    // chain and the analysis is not read again in this sub-layer.
    e.work.retireFloatWorkPair();
    const WorkTextureLease tones = e.work.quantizedTones();
    target(r.device, r.fbo, tones, true);
    r.textures.bind(0, e.lookups.toneLookupTexture);
    r.textures.bind(1, base);
    drawQuad(r.device, quantize, e.objects.quad);
    // 2.4 Distance-field lines at the tone boundaries.
    const int firstIndex = type == 1 ? 3 : 1;
    const int lastIndex = n - (type == 2 ? 2 : (type == 3 ? 3 : 1));
    DistanceFieldPrograms programs;
    programs.seedEntry = ProgramEntry::JumpFloodSeedColor;
    programs.seedDistance = r.cache.programAs<shaders::JumpFloodSeedProgram>(
        subLayerEntry(SubLayerKind::SeedDistance, r.layer, 0));
    programs.firstSmoothing =
        r.cache.program(subLayerEntry(SubLayerKind::DistanceFieldSmoothing1, r.layer, 0));
    programs.secondSmoothing =
        r.cache.program(subLayerEntry(SubLayerKind::DistanceFieldSmoothing2, r.layer, 0));
    programs.line = r.cache.programAs<shaders::DistanceFieldLineProgram>(
        subLayerEntry(SubLayerKind::DistanceFieldLine, r.layer, 0));
    drawDistanceFieldLines(e, levels, firstIndex, lastIndex, distanceFieldSettings(r.color), programs,
                           r.layerMatrix, nullptr, false, flow, false);
    // 2.5 Tone and hue composition into the layer colour.
    IShaderProgram* compose =
        r.cache.program(hueMapOn ? ProgramEntry::HueQuantizationWithMap : ProgramEntry::HueQuantization);
    setProgramMatrix(compose, r.layerMatrix);
    target(r.device, r.fbo, e.work.sized.layerColorTexture, kKeepLayerBackground);
    r.textures.bind(0, base);
    r.textures.bind(1, tones);
    r.textures.bind(3, e.lookups.maxChromaTexture);
    if (hueMapOn) r.textures.bind(2, e.lookups.hueMapTexture);
    drawQuad(r.device, compose, e.objects.quad);
}

// 3. Without tone quantisation: the base picture, hue-mapped when a hue map is on.
void drawHueMappedColor(ColorRun& r, bool hueMapOn, bool hueAnalysis) {
    const LayerPass& e = r.e;
    if (hueAnalysis) {
        analyseBasePicture(r, false, true);
        r.levelZeroViewport();
    }
    const WorkTextureLease base = e.work.basePicture();
    target(r.device, r.fbo, e.work.sized.layerColorTexture, kKeepLayerBackground);
    r.textures.bind(0, base);
    if (hueMapOn) {
        r.textures.bind(1, e.lookups.hueMapTexture);
        r.textures.bind(2, e.lookups.maxChromaTexture);
    }
    drawQuad(r.device, r.cache.program(hueMapOn ? ProgramEntry::HueMap : ProgramEntry::OpaqueCopy),
             e.objects.quad);
}

// 4. Colour change in place; 5. the colour save.
void drawColorChangeAndSave(ColorRun& r) {
    const LayerPass& e = r.e;
    if (MoxelGraphicsController::isColorChangeActive(r.color)) {
        IShaderProgram* change = r.cache.program(colorChangeEntry(r.layer));
        setProgramMatrix(change, r.layerMatrix);
        target(r.device, r.fbo, e.work.sized.layerColorTexture, false);
        drawQuad(r.device, change, e.objects.quad);
    }
    if (r.color.saveOn && r.color.saveIndex >= 0 && r.color.saveIndex < 2) {
        ITexture2D* slot = e.work.sized.colorSaveTextures[static_cast<std::size_t>(r.color.saveIndex)];
        if (slot != nullptr) r.copyNearest(e.work.sized.layerColorTexture, slot);
    }
}

}  // namespace

void drawColorSubLayer(const LayerPass& e, int layer, const CMatrix4& layerMatrix) {
    IDevice* device = currentDevice();
    if (device == nullptr || layer < 0 || layer >= MoxelGraphicsController::kLayerCount ||
        e.work.sized.workPair.empty() || e.work.sized.layerColorTexture == nullptr)
        return;
    ColorRun run{e, *device, layer, layerMatrix};
    const WorkTextureLease flow = drawColorBasePicture(run);
    const bool hueMapOn = e.parameters.params.hueQuantMapType != 0;
    const bool hueAnalysis = e.parameters.params.hueQuantMapType == 1 && e.derived.hueClustersDirty;
    if (e.parameters.params.grayscaleQuantOn) {
        drawToneQuantizedColor(run, flow, hueMapOn, hueAnalysis);
    } else {
        drawHueMappedColor(run, hueMapOn, hueAnalysis);
    }
    drawColorChangeAndSave(run);
}

void drawSavedColorSubLayer(const LayerPass& e, int layer, const CMatrix4& layerMatrix) {
    IDevice* device = currentDevice();
    if (device == nullptr || layer < 0 || layer >= MoxelGraphicsController::kLayerCount ||
        e.work.sized.levelFramebuffers.empty() || e.work.sized.layerColorTexture == nullptr)
        return;
    ITexture& textures = *device->texture();
    IFramebufferObject* fbo = e.work.sized.levelFramebuffers[0];
    const ProgramCache& cache = e.programs.programCache;
    const Layer& l = e.parameters.layers[layer];
    const int index = l.mask.colorSaveIndex;
    ITexture2D* saved = index >= 0 && index < 2
                            ? e.work.sized.colorSaveTextures[static_cast<std::size_t>(index)].get()
                            : nullptr;
    target(*device, fbo, e.work.sized.layerColorTexture, kKeepLayerBackground);
    if (saved != nullptr) {
        textures.bind(0, saved);
        drawQuad(*device, cache.program(ProgramEntry::OutputCopy), e.objects.quad);
    }
    if (MoxelGraphicsController::isColorChangeActive(l.color)) {
        IShaderProgram* change = cache.program(colorChangeEntry(layer));
        setProgramMatrix(change, layerMatrix);
        target(*device, fbo, e.work.sized.layerColorTexture, false);
        drawQuad(*device, change, e.objects.quad);
    }
    const int type = l.color.grayscaleQuantType;
    if (e.parameters.params.grayscaleQuantOn && type >= 1) {
        IShaderProgram* shade = cache.program(shadedToneQuantizationEntry(std::min(type, 3)));
        setProgramMatrix(shade, layerMatrix);
        target(*device, fbo, e.work.sized.layerColorTexture, false);
        textures.bind(0, e.lookups.shadeLookupTexture);
        textures.bind(2, e.lookups.maxChromaTexture);
        drawQuad(*device, shade, e.objects.quad);
    }
}

}  // namespace engine
