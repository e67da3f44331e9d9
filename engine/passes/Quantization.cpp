/*
 * Quantises tones and hues with full-screen draws and makes the keys their programs are built
 * from. buildQuantizationPrograms fills the cache, and the draws look their programs up there by
 * entry. drawToneQuantization writes a tones texture that drawToneAndHueComposition then reads to
 * fill the layer colour; drawHueMappedPicture fills the layer colour without tones, and
 * drawShadedTones works on a layer colour that is already drawn. The draws share the level-0
 * framebuffer, so each one attaches its own target before it binds its textures.
 */
#include "engine/passes/Quantization.h"

#include <algorithm>
#include <cmath>

#include "engine/FullScreenPass.h"
#include "engine/PassRunners.h"
#include "engine/passes/ColorTarget.h"

using namespace HM::Graphics;

namespace engine::passes {

namespace {

// Shared by the hue composition and the hue map, so both keys split the hues into the same number
// of bins.
constexpr int kHueBins = 256;
// 1/255, which takes a byte value from 0 to 255 back to the range 0 to 1.
constexpr float kByteToUnit = 0.003921569f;

}  // namespace

// Reads a bound texture and not the target, because drawToneQuantization writes into a texture
// separate from its base. Only the table channel follows `type`.
ToneQuantizationKey toneQuantizationKey(int type, int budget, shaders::Precision precision) {
    return {.outputMode = shaders::ToneOutput::Gray,
            .readByFetch = false,
            .colorSpace = 0,
            .tableChannel = type,
            .alphaOne = false,
            .budget = budget,
            .precision = precision};
}

// Reads by fetch: the layer colour under the quad is the input itself, which is why
// drawShadedTones binds no picture.
ToneQuantizationKey shadedToneQuantizationKey(int type, int budget, shaders::Precision precision) {
    return {.outputMode = shaders::ToneOutput::Colour,
            .readByFetch = true,
            .colorSpace = 3,
            .tableChannel = type,
            .alphaOne = true,
            .budget = budget,
            .precision = precision};
}

// The key starts as the plain form, which reads channel 3, the alpha, and the other forms override
// fields of it. Where the threshold goes into channel 0 only, `otherChannels` holds the shader
// text that sets green to 1 and blue and alpha to 0.
ThresholdKey thresholdKey(ThresholdForm form, int budget, shaders::Precision precision) {
    const std::string gbaRed = ".gba = vec3(1.0, 0.0, 0.0)";
    ThresholdKey key{.inputChannels = {3},
                     .outputChannels = {},
                     .otherChannels = "",
                     .readByFetch = false,
                     .budget = budget,
                     .samplerPrecision = shaders::Precision::Low,
                     .precision = precision};
    switch (form) {
        case ThresholdForm::IntoRed:
            key.outputChannels = {0};
            key.otherChannels = gbaRed;
            break;
        case ThresholdForm::Plain:
            break;
        case ThresholdForm::OfLastIntoRed:
            key.inputChannels = {1};
            key.outputChannels = {0};
            key.otherChannels = gbaRed;
            key.readByFetch = true;
            break;
    }
    return key;
}

// `normalise` counts only together with the hue map. Without the map the key stays the same
// whatever the parameter says, so changing the parameter asks for no new program there.
shaders::HueQuantizationOptions hueQuantizationKey(const EngineParameters& params, bool hueMap, int budget,
                                                   shaders::Precision precision) {
    return {.colorSpace = 3,
            .hueMap = hueMap,
            .normalise = hueMap && params.hueQuantNormalizeOn,
            .hueBins = kHueBins,
            .alphaOne = true,
            .budget = budget,
            .samplerPrecision = shaders::Precision::Low,
            .precision = precision};
}

HueMapKey hueMapKey(const EngineParameters& params, int budget, shaders::Precision precision) {
    return {.colorSpace = 3,
            .normalise = params.hueQuantNormalizeOn,
            .hueBins = kHueBins,
            .alphaOne = true,
            .budget = budget,
            .precision = precision};
}

namespace {

// The cache takes the builder's arguments one by one. Their order must follow the builder's
// parameters, since neighbouring ints and bools would convert into each other without an error.
void buildToneQuantization(ProgramCache& cache, ProgramEntry entry, const ToneQuantizationKey& k) {
    cache.build(entry, &shaders::buildToneQuantizationProgram, k.outputMode, k.readByFetch, k.colorSpace,
                k.tableChannel, k.alphaOne, k.budget, k.precision);
}

void buildThreshold(ProgramCache& cache, ProgramEntry entry, const ThresholdKey& k) {
    cache.build(entry, &shaders::buildThresholdProgram, k.inputChannels, k.outputChannels, k.otherChannels,
                k.readByFetch, k.budget, k.samplerPrecision, k.precision);
}

}  // namespace

void buildQuantizationPrograms(const ProgramBuild& build) {
    ProgramCache& cache = build.programCache;
    const int b = build.varyingBudget;
    const shaders::Precision precision = cache.precision;
    for (int type = 0; type < 4; ++type)
        buildToneQuantization(cache, toneQuantizationEntry(type), toneQuantizationKey(type, b, precision));
    // Starts at 1 because type 0 has no shaded form; drawShadedTones must not be called with it.
    for (int type = 1; type < 4; ++type)
        buildToneQuantization(cache, shadedToneQuantizationEntry(type),
                              shadedToneQuantizationKey(type, b, precision));
    cache.build(ProgramEntry::HueQuantization, &shaders::buildHueQuantizationProgram,
                hueQuantizationKey(build.params, false, b, precision));
    cache.build(ProgramEntry::HueQuantizationWithMap, &shaders::buildHueQuantizationProgram,
                hueQuantizationKey(build.params, true, b, precision));
    const HueMapKey map = hueMapKey(build.params, b, precision);
    cache.build(ProgramEntry::HueMap, &shaders::buildHueMapProgram, map.colorSpace, map.normalise,
                map.hueBins, map.alphaOne, map.budget, map.precision);
    buildThreshold(cache, ProgramEntry::ThresholdIntoRed, thresholdKey(ThresholdForm::IntoRed, b, precision));
    buildThreshold(cache, ProgramEntry::Threshold, thresholdKey(ThresholdForm::Plain, b, precision));
    buildThreshold(cache, ProgramEntry::ThresholdOfLastIntoRed,
                   thresholdKey(ThresholdForm::OfLastIntoRed, b, precision));
}

// Picks one level as the background gray, then draws the base through the lookup. Type 1 wants
// index 2: with five levels it gets the third, with two levels index 1. The other types take index
// 0, and an empty list gives index -1, which stands for a gray of 0.
void drawToneQuantization(const LayerPass& e, IDevice& device, int type, const std::vector<float>& levels,
                          ITexture2D* base, ITexture2D* tones, const CMatrix4& layerMatrix) {
    const int n = static_cast<int>(levels.size());
    auto* quantize =
        e.programs.programCache.programAs<shaders::ToneQuantizationProgram>(toneQuantizationEntry(type));
    if (quantize != nullptr) {
        // "Highlight" takes the third level; with fewer levels the last one.
        const int index = n == 0 ? -1 : std::min(type == 1 ? 2 : 0, n - 1);
        const float level = index < 0 ? 0.0f : levels[static_cast<std::size_t>(index)];
        // Rounds the gray to the nearest byte step: a level of 0.5 gives floor(127.5 + 0.5) = 128,
        // and so 128/255, about 0.502.
        quantize->backgroundGray.set(std::floor(level * 255.0f + 0.5f) * kByteToUnit);
        quantize->modelViewProjection.set(layerMatrix);
    }
    ITexture& textures = *device.texture();
    drawInto(device, e.work.sized.levelFramebuffers[0], tones, true);
    textures.bind(0, e.lookups.toneLookupTexture);
    textures.bind(1, base);
    drawQuad(device, quantize, e.objects.quad);
}

// `tones` must already hold the result of drawToneQuantization. The maximum chroma sits at unit 3
// with or without the map, so that unit 2 stays free for the hue map.
void drawToneAndHueComposition(const LayerPass& e, IDevice& device, bool hueMap, ITexture2D* base,
                               ITexture2D* tones, const CMatrix4& layerMatrix) {
    IShaderProgram* compose = e.programs.programCache.program(hueMap ? ProgramEntry::HueQuantizationWithMap
                                                                     : ProgramEntry::HueQuantization);
    setProgramMatrix(compose, layerMatrix);
    ITexture& textures = *device.texture();
    drawInto(device, e.work.sized.levelFramebuffers[0], e.work.sized.layerColorTexture, kKeepLayerBackground);
    textures.bind(0, base);
    textures.bind(1, tones);
    textures.bind(3, e.lookups.maxChromaTexture);
    if (hueMap) textures.bind(2, e.lookups.hueMapTexture);
    drawQuad(device, compose, e.objects.quad);
}

void drawHueMappedPicture(const LayerPass& e, IDevice& device, bool hueMap, ITexture2D* base) {
    ITexture& textures = *device.texture();
    drawInto(device, e.work.sized.levelFramebuffers[0], e.work.sized.layerColorTexture, kKeepLayerBackground);
    textures.bind(0, base);
    // The units differ from those of the composition: there is no tones texture here, so the hue
    // map moves to unit 1 and the maximum chroma to unit 2. The plain copy needs neither.
    if (hueMap) {
        textures.bind(1, e.lookups.hueMapTexture);
        textures.bind(2, e.lookups.maxChromaTexture);
    }
    // The copy used without a map is built by buildOutputPrograms, not by this family's step, so
    // both steps must have run before this draw.
    drawQuad(device,
             e.programs.programCache.program(hueMap ? ProgramEntry::HueMap : ProgramEntry::OpaqueCopy),
             e.objects.quad);
}

void drawShadedTones(const LayerPass& e, IDevice& device, int type, const CMatrix4& layerMatrix) {
    IShaderProgram* shade = e.programs.programCache.program(shadedToneQuantizationEntry(type));
    setProgramMatrix(shade, layerMatrix);
    ITexture& textures = *device.texture();
    // The layer colour is source and target at once, so it must keep its content here; the program
    // fetches each pixel from it and replaces that pixel.
    drawInto(device, e.work.sized.levelFramebuffers[0], e.work.sized.layerColorTexture, false);
    textures.bind(0, e.lookups.shadeLookupTexture);
    textures.bind(2, e.lookups.maxChromaTexture);
    drawQuad(device, shade, e.objects.quad);
}

}  // namespace engine::passes
