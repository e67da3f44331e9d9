/*
 * Shifts a layer's hue, saturation and value with one quad drawn over the layer colour texture,
 * using a program per layer specialised by its three change methods. Building and drawing both
 * skip layers whose change is inactive, and both find the program under the layer's own cache
 * entry. The amounts are written at the end of the build step and not by the draw, so a changed
 * amount needs setColorChangeUniforms to run before it shows.
 */
#include "engine/passes/ColorChange.h"

#include <cstdio>

#include "engine/FullScreenPass.h"
#include "engine/ParameterStore.h"
#include "engine/PassRunners.h"
#include "engine/passes/ColorTarget.h"
#include "shaders/ArtisticControl.h"
#include "shaders/HSVAdjustProgram.h"

namespace engine::passes {

namespace {

// The saturation or value change of the HSV program for a setting method (0 translate, 1 literal,
// 2 exponential, 3 inverse exponential).
shaders::HSVChange saturationOrValueChange(int method) {
    using shaders::HSVChange;
    // Saturation and value share this table, and an unknown number falls back to translate.
    // colorChangeValues picks the amounts by the same numbers, so the two must be changed
    // together.
    switch (method) {
        case 1:
            return HSVChange::Literal;
        case 2:
            return HSVChange::Exponential;
        case 3:
            return HSVChange::InverseExponential;
        default:
            return HSVChange::Translate;
    }
}

}  // namespace

bool colorChangeHueUnsupported(const ColorSubLayer& color) {
    return color.hueChangeMethod == 2 || color.hueChangeMethod == 3;
}

ColorChangeKey colorChangeKey(const ColorSubLayer& color, int budget, shaders::Precision precision) {
    return {
        .hueMethod = color.hueChangeMethod == 1 ? shaders::HSVChange::Literal : shaders::HSVChange::Translate,
        .saturationMethod = saturationOrValueChange(color.saturationChangeMethod),
        .valueMethod = saturationOrValueChange(color.valueChangeMethod),
        .budget = budget,
        .precision = precision};
}

CVector3 colorChangeValues(const ColorSubLayer& c) {
    // Hue methods 2 and 3 are drawn as translate, so they get an amount of 0 here instead of a
    // translate amount that the setting did not select.
    const float hue =
        c.hueChangeMethod == 1 ? c.literalHue : (c.hueChangeMethod == 0 ? c.translateHue : 0.0f);
    // The four amounts are all floats, so a swapped pair at a call would compile and quietly send
    // the amount of another method.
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

XDoGSaturationKey xDoGSaturationKey(int budget, shaders::Precision precision) {
    return {.budget = budget, .samplerPrecision = shaders::Precision::Low, .precision = precision};
}

void setColorChangeUniforms(shaders::HSVAdjustProgram* program, const ColorSubLayer& color) {
    if (program == nullptr) return;
    const CVector3 v = colorChangeValues(color);
    program->hue.set(v.x);
    program->saturation.set(v.y);
    program->value.set(v.z);
}

void buildColorChangePrograms(const ProgramBuild& build) {
    ProgramCache& cache = build.programCache;
    for (int layer = 0; layer < kEngineLayerCount; ++layer) {
        const ColorSubLayer& color = build.layers[layer].color;
        if (!ParameterStore::isColorChangeActive(color)) continue;
        const ColorChangeKey k = colorChangeKey(color, build.varyingBudget, cache.precision);
        // Going to the slot directly, instead of through cache.build, lets the hue message below
        // appear when a program is about to be built and not when a ready one is found. The key
        // has to list the same arguments as the builder call, or a change in one of them would go
        // unnoticed.
        shaders::ProgramSlot& slot = cache.slot(engine::ProgramKey::of(
            colorChangeEntry(layer), engine::builderTag(&shaders::buildHSVAdjustProgram), k.hueMethod,
            k.saturationMethod, k.valueMethod, k.budget, k.precision));
        if (slot != nullptr) continue;
        // This only reports: colorChangeKey has already put translate in place of the hue method.
        if (colorChangeHueUnsupported(color)) {
            std::fputs(
                "Hue change method error: change method cannot be exponential or inverse exponential; "
                "changing method to translate.\n",
                stdout);
        }
        shaders::buildHSVAdjustProgram(&slot, k.hueMethod, k.saturationMethod, k.valueMethod, k.budget,
                                       k.precision);
    }
    const XDoGSaturationKey saturation = xDoGSaturationKey(build.varyingBudget, cache.precision);
    // Built whether or not a layer has an active colour change.
    cache.build(ProgramEntry::XDoGSaturation, &shaders::buildXDoGSaturationProgram, saturation.budget,
                saturation.samplerPrecision, saturation.precision);
    // A second walk over the layers is needed because the first one skips those whose program was
    // ready. Their amounts can change while the key stays the same, for example when only
    // translateHue moves from 0.1 to 0.2.
    for (int layer = 0; layer < kEngineLayerCount; ++layer) {
        if (ParameterStore::isColorChangeActive(build.layers[layer].color))
            setColorChangeUniforms(cache.programAs<shaders::HSVAdjustProgram>(colorChangeEntry(layer)),
                                   build.layers[layer].color);
    }
}

void drawColorChange(const LayerPass& e, HM::Graphics::IDevice& device, int layer,
                     const CMatrix4& layerMatrix) {
    if (!ParameterStore::isColorChangeActive(e.parameters.layers[layer].color)) return;
    auto* change = e.programs.programCache.programAs<shaders::HSVAdjustProgram>(colorChangeEntry(layer));
    setProgramMatrix(change, layerMatrix);
    // The target is not cleared, since that would erase the very colour the draw is meant to
    // change.
    drawInto(device, e.work.sized.levelFramebuffers[0], e.work.sized.layerColorTexture, false);
    drawQuad(device, change, e.objects.quad);
}

}  // namespace engine::passes
