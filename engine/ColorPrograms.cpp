// The rebuild steps of the colour work: tone and hue quantisation, thresholds, jump flooding and
// the per-sub-layer distance-field programs, the per-layer hue/saturation/value change, the xDoG
// saturation program. Each finds its programs by their keys and builds those whose keys are new.
#include <cstdio>
#include <string>

#include "engine/ColorPasses.h"
#include "engine/MoxelGraphicsController.h"
#include "shaders/ArtisticControl.h"
#include "shaders/BuilderText.h"
#include "shaders/DistanceFieldLines.h"
#include "shaders/HSVAdjustProgram.h"
#include "shaders/JumpFlood.h"
#include "shaders/QuantizationPrograms.h"
#include "shaders/ShaderText.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/SquigglePrograms.h"

namespace {

constexpr int kLowp = 0;
constexpr int kHueBins = 256;
// The upper end of the "DF Maximum Absolute Distance" range: the step program must represent
// distances up to it.
constexpr float kLargestJumpFloodDistance = 16.0f;

// The saturation or value code of the HSV program for a setting method (0 translate, 1 literal,
// 2 exponential, 3 inverse exponential).
int saturationOrValueCode(int method) {
    switch (method) {
        case 1:
            return 4;
        case 2:
            return 0;
        case 3:
            return 1;
        default:
            return 2;
    }
}

}  // namespace

namespace engine {

CVector3 colorChangeValues(const ColorSubLayer& c) {
    const float hue =
        c.hueChangeMethod == 1 ? c.literalHue : (c.hueChangeMethod == 0 ? c.translateHue : 0.0f);
    auto pick = [](int method, float literal, float exponential, float inverse, float translate) {
        switch (method) {
            case 1:
                return literal;
            case 2:
                return exponential;
            case 3:
                return inverse;
            default:
                return translate;
        }
    };
    return {hue,
            pick(c.saturationChangeMethod, c.literalSaturation, c.exponentialSaturation,
                 c.inverseExponentialSaturation, c.translateSaturation),
            pick(c.valueChangeMethod, c.literalValue, c.exponentialValue, c.inverseExponentialValue,
                 c.translateValue)};
}

void setColorChangeUniforms(shaders::HSVAdjustProgram* program, const ColorSubLayer& color) {
    if (program == nullptr) return;
    const CVector3 v = colorChangeValues(color);
    program->hue.set(v.x);
    program->saturation.set(v.y);
    program->value.set(v.z);
}

}  // namespace engine

void MoxelGraphicsController::prepareQuantizationPrograms() {
    const int p = shaders::precisionIndexOf(programCache.precision);
    const int b = varyingBudget;
    for (int channel = 0; channel < 4; ++channel)
        programCache.build(toneQuantizationEntry(channel), &shaders::buildToneQuantizationProgram, 5, false,
                           0, channel, false, b, p);
    for (int channel = 1; channel < 4; ++channel)
        programCache.build(shadedToneQuantizationEntry(channel), &shaders::buildToneQuantizationProgram, 3,
                           true, 3, channel, true, b, p);
    programCache.build(ProgramEntry::HueQuantization, &shaders::buildHueQuantizationProgram,
                       {.colorSpace = 3,
                        .hueBins = kHueBins,
                        .alphaOne = true,
                        .budget = b,
                        .samplerPrecision = shaders::Precision::Low,
                        .precision = programCache.precision});
    programCache.build(ProgramEntry::HueQuantizationWithMap, &shaders::buildHueQuantizationProgram,
                       {.colorSpace = 3,
                        .hueMap = true,
                        .normalise = params.hueQuantNormalizeOn,
                        .hueBins = kHueBins,
                        .alphaOne = true,
                        .budget = b,
                        .samplerPrecision = shaders::Precision::Low,
                        .precision = programCache.precision});
    programCache.build(ProgramEntry::HueMap, &shaders::buildHueMapProgram, 3, params.hueQuantNormalizeOn,
                       kHueBins, true, b, p);
    const std::string gbaRed = ".gba = vec3(1.0, 0.0, 0.0)";
    programCache.build(ProgramEntry::ThresholdIntoRed, &shaders::buildThresholdProgram, {3}, {0}, gbaRed,
                       false, b, kLowp, p);
    programCache.build(ProgramEntry::Threshold, &shaders::buildThresholdProgram, {3}, {}, "", false, b, kLowp,
                       p);
    programCache.build(ProgramEntry::ThresholdOfLastIntoRed, &shaders::buildThresholdProgram, {1}, {0},
                       gbaRed, true, b, kLowp, p);
}

void MoxelGraphicsController::prepareDistanceFieldPrograms() {
    const int p = shaders::precisionIndexOf(programCache.precision);
    const int b = varyingBudget;
    programCache.build(ProgramEntry::JumpFloodSeedLines, &shaders::buildJumpFloodSeedProgram, 0, p);
    programCache.build(ProgramEntry::JumpFloodSeedColor, &shaders::buildJumpFloodSeedProgram, 2, p);
    programCache.build(ProgramEntry::JumpFloodStep, &shaders::buildJumpFloodStepProgram, p,
                       kLargestJumpFloodDistance);
    const int wave = params.globalSquiggleBasedOn;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if (!isLayerActive(layer)) continue;
        const Layer& l = layers[layer];
        struct DistanceField {
            bool on;
            float maximumDistance;
            int squiggleType;
            int varyType;
        };
        // The Color sub-layer has no vary setting: its lines never vary.
        const DistanceField df[3] = {
            {l.color.on, l.color.dfMaximumAbsoluteDistance, l.color.dfSquiggleType, 0},
            {l.edge.on, l.edge.dfMaximumAbsoluteDistance, l.edge.dfSquiggleType, l.edge.dfVaryType},
            {l.mask.on, l.mask.dfMaximumAbsoluteDistance, l.mask.dfSquiggleType, l.mask.dfVaryType},
        };
        for (int s = 0; s < 3; ++s) {
            if (!df[s].on) continue;
            programCache.build(subLayerEntry(SubLayerKind::SeedDistance, layer, s),
                               &shaders::buildSeedDistanceProgram, s == 0 ? 2 : 0, df[s].maximumDistance, p);
            const ProgramLabel line = subLayerEntry(SubLayerKind::DistanceFieldLine, layer, s);
            switch (df[s].squiggleType) {
                case 0:
                    programCache.build(line, &shaders::buildDistanceFieldLineProgram, df[s].varyType, true,
                                       {3}, p);
                    break;
                case 1:
                    programCache.build(line, &shaders::buildDistanceFieldSquiggleProgram, df[s].varyType,
                                       true, {3}, wave, b, p);
                    break;
                default:
                    programCache.build(line, &shaders::buildDistanceFieldEigenSquiggleProgram,
                                       {.varyType = df[s].varyType,
                                        .antialias = true,
                                        .channels = {3},
                                        .minor = df[s].squiggleType == 3,
                                        .waveKind = wave,
                                        .budget = b,
                                        .precision = programCache.precision});
                    break;
            }
        }
    }
}

void MoxelGraphicsController::prepareColorChangePrograms() {
    const int p = shaders::precisionIndexOf(programCache.precision);
    const int b = varyingBudget;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        const ColorSubLayer& color = layers[layer].color;
        if (!isColorChangeActive(color)) continue;
        int hue = color.hueChangeMethod == 1 ? 4 : 2;
        const bool unsupportedHue = color.hueChangeMethod == 2 || color.hueChangeMethod == 3;
        if (unsupportedHue) hue = 2;
        const int saturation = saturationOrValueCode(color.saturationChangeMethod);
        const int value = saturationOrValueCode(color.valueChangeMethod);
        shaders::ProgramSlot& slot = programCache.slot(engine::ProgramKey::of(
            colorChangeEntry(layer), engine::builderTag(&shaders::buildHSVAdjustProgram), hue, saturation,
            value, b, p));
        if (slot != nullptr) continue;
        if (unsupportedHue) {
            std::fputs(
                "Hue change method error: change method cannot be exponential or inverse exponential; "
                "changing method to translate.\n",
                stdout);
        }
        shaders::buildHSVAdjustProgram(&slot, hue, saturation, value, b, p);
    }
    programCache.build(ProgramEntry::XDoGSaturation, &shaders::buildXDoGSaturationProgram, b, kLowp, p);
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if (isColorChangeActive(layers[layer].color))
            engine::setColorChangeUniforms(
                programCache.programAs<shaders::HSVAdjustProgram>(colorChangeEntry(layer)),
                layers[layer].color);
    }
}
