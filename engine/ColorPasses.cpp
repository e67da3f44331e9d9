// The Color sub-layer's run over its stages.
#include <algorithm>
#include <vector>

#include "engine/ColorPasses.h"
#include "engine/FullScreenPass.h"
#include "engine/EngineConstants.h"
#include "engine/PassRunners.h"
#include "engine/passes/ColorChange.h"
#include "engine/passes/ColorTarget.h"
#include "engine/passes/DistanceFieldLines.h"
#include "engine/passes/Quantization.h"
#include "engine/passes/Shock.h"
#include "engine/passes/StructureTensor.h"
#include "engine/passes/ToneAnalyses.h"

using namespace HM::Graphics;

namespace engine {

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

    void levelZeroViewport() const {
        device.setViewport(0, 0, e.chain.levelWidths[0], e.chain.levelHeights[0]);
    }
    // Copies `source` into `into` sampled nearest.
    void copyNearest(ITexture2D* source, ITexture2D* into) {
        passes::drawInto(device, fbo, into, true);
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

// 2. Tone quantisation: L* into the base picture's alpha, the analyses, the quantised tones,
// distance-field lines at the tone boundaries, then tones and hues composed into the layer colour.
void drawToneQuantizedColor(ColorRun& r, ITexture2D* flow, bool hueMapOn, bool hueAnalysis) {
    const LayerPass& e = r.e;
    const WorkTextureLease base = e.work.basePicture();
    passes::drawInto(r.device, r.fbo, base, false);
    drawQuad(r.device, r.cache.program(ProgramEntry::LastWithLightness), e.objects.quad);
    passes::analyseBasePicture(e, e.derived.toneTableDirty, hueAnalysis);
    // 2.3 Tone quantisation into the quantised tone texture.
    r.levelZeroViewport();
    const int type = std::clamp(r.color.grayscaleQuantType, 0, 3);
    const std::vector<float>& levels = e.derived.toneQuantizationLevels;
    const int n = static_cast<int>(levels.size());
    // The base picture and the flow field are drawn and analysed: the half-float work of the shock
    // chain and the analysis is not read again in this sub-layer.
    e.work.retireFloatWorkPair();
    const WorkTextureLease tones = e.work.quantizedTones();
    passes::drawToneQuantization(e, r.device, type, levels, base, tones, r.layerMatrix);
    // 2.4 Distance-field lines at the tone boundaries.
    const int firstIndex = type == 1 ? 3 : 1;
    const int lastIndex = n - (type == 2 ? 2 : (type == 3 ? 3 : 1));
    passes::drawDistanceFieldLines(
        e, levels, firstIndex, lastIndex, passes::distanceFieldSettings(r.color),
        passes::distanceFieldPrograms(r.cache, ProgramEntry::JumpFloodSeedColor, r.layer, 0), r.layerMatrix,
        nullptr, false, flow, false);
    // 2.5 Tone and hue composition into the layer colour.
    passes::drawToneAndHueComposition(e, r.device, hueMapOn, base, tones, r.layerMatrix);
}

// 3. Without tone quantisation: the base picture, hue-mapped when a hue map is on.
void drawHueMappedColor(ColorRun& r, bool hueMapOn, bool hueAnalysis) {
    const LayerPass& e = r.e;
    if (hueAnalysis) {
        passes::analyseBasePicture(e, false, true);
        r.levelZeroViewport();
    }
    const WorkTextureLease base = e.work.basePicture();
    passes::drawHueMappedPicture(e, r.device, hueMapOn, base);
}

// 4. Colour change in place; 5. the colour save.
void drawColorChangeAndSave(ColorRun& r) {
    const LayerPass& e = r.e;
    passes::drawColorChange(e, r.device, r.layer, r.layerMatrix);
    if (r.color.saveOn && r.color.saveIndex >= 0 && r.color.saveIndex < 2) {
        ITexture2D* slot = e.work.sized.colorSaveTextures[static_cast<std::size_t>(r.color.saveIndex)];
        if (slot != nullptr) r.copyNearest(e.work.sized.layerColorTexture, slot);
    }
}

}  // namespace

void drawColorSubLayer(const LayerPass& e, int layer, const CMatrix4& layerMatrix) {
    IDevice* device = currentDevice();
    if (device == nullptr || layer < 0 || layer >= kEngineLayerCount ||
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
    if (device == nullptr || layer < 0 || layer >= kEngineLayerCount ||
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
    passes::drawInto(*device, fbo, e.work.sized.layerColorTexture, passes::kKeepLayerBackground);
    if (saved != nullptr) {
        textures.bind(0, saved);
        drawQuad(*device, cache.program(ProgramEntry::OutputCopy), e.objects.quad);
    }
    passes::drawColorChange(e, *device, layer, layerMatrix);
    const int type = l.color.grayscaleQuantType;
    if (e.parameters.params.grayscaleQuantOn && type >= 1)
        passes::drawShadedTones(e, *device, std::min(type, 3), layerMatrix);
}

}  // namespace engine
