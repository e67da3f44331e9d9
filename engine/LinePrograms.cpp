#include "engine/LinePrograms.h"

#include <algorithm>
#include <cmath>

#include "engine/MoxelGraphicsController.h"
#include "shaders/DarkenBrighten.h"
#include "shaders/Kernels.h"
#include "shaders/ShockPrograms.h"
#include "shaders/StreamlinePrograms.h"
#include "shaders/XDoGPrograms.h"

namespace {

ProgramLabel entry(SubLayerKind kind, int layer, int subLayer) {
    return subLayerEntry(kind, layer, subLayer);
}

// The settings the GPU4 chain reads, common to the Color and the line sub-layers.
void buildShockChain(const engine::ProgramBuild& e, const SubLayer& sub, int layer, int s) {
    ProgramCache& cache = e.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int p = shaders::precisionIndexOf(cache.precision);
    const int budget = e.varyingBudget;
    const int order = e.params.nmeOrder;
    const bool adaptive = e.params.nmeAdaptiveOn;
    // The two streamline integrations of the chain differ only in their sigma.
    auto streamline = [&](SubLayerKind kind, float sigma) {
        cache.build(entry(kind, layer, s), &shaders::buildStreamlineIntegrationProgram,
                    {.taps = engine::shockStreamlineTaps(sigma),
                     .integrationOrder = order,
                     .curvatureLimited = adaptive,
                     .outputType = shaders::StreamlineOutput::All,
                     .budget = budget,
                     .sigma = sigma,
                     .scale = slot.sigmaScale,
                     .precision = cache.precision});
    };
    streamline(SubLayerKind::ShockStreamline, sub.gpu4ShockStreamlineIntegrationSigmaT);
    cache.build(entry(SubLayerKind::DirectionalShock, layer, s), &shaders::buildDirectionalShockProgram, 5,
                true, sub.gpu4ShockSigmaG, sub.gpu4ShockTauS, budget, p);
    cache.build(entry(SubLayerKind::ShockDarkenBrighten, layer, s), &shaders::buildDarkenBrightenProgram,
                {.taps = sub.gpu4ShockToneMappingDimensionE,
                 .format = HM::Graphics::TextureFormat::RGBA,
                 .tensor = true,
                 .budget = budget,
                 .sigma = sub.gpu4ShockToneMappingSigmaE,
                 .k = sub.gpu4ShockToneMappingK,
                 .scale = slot.sigmaScale,
                 .p = sub.gpu4ShockToneMappingP,
                 .saturation = 1.0f,
                 .precision = cache.precision});
    streamline(SubLayerKind::ShockEdgeSmoothing, sub.gpu4ShockEdgeSmoothingSigmaA);
}

// The second xDoG pair (kinds 6 and 7, never three-tone) and the shock filter (kind 8).
void buildShockPair(const engine::ProgramBuild& e, const SubLayer& sub, int layer, int s,
                    bool gradientMinor) {
    ProgramCache& cache = e.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int p = shaders::precisionIndexOf(cache.precision);
    const int budget = e.varyingBudget;
    const double scale = slot.sigmaScale * sub.xDoGScale;
    // The taps cover the wider, surround Gaussian of the difference: 1.6 times sigma E.
    const int tE = engine::snappedKernelSize(slot, 1.6 * sub.xDoGSigmaE, scale);
    const int tM = engine::snappedKernelSize(slot, sub.xDoGSigmaM, slot.sigmaScale);
    // Maximum-norm eigenvectors (form 2) because the programs are built at "highp".
    const shaders::XDoGForm form = p == 2 ? shaders::XDoGForm::UnrolledRescaled : shaders::XDoGForm::Unrolled;
    const engine::XDoGChannels lists =
        engine::xDoGChannels(sub.xDoGSaturationOn, sub.xDoGSaturationSeparateShockOn, false);
    cache.build(entry(SubLayerKind::GradientXDoG, layer, s), &shaders::buildGradientXDoGProgram,
                {.kind = shaders::XDoGThresholdKind::NegatedResponse,
                 .taps = tE,
                 .inputChannels = lists.input,
                 .outputChannels = lists.output,
                 .perChannelOutput = lists.perChannelOutput,
                 .img1IsTensor = true,
                 .minor = gradientMinor,
                 .sigma = sub.xDoGSigmaE,
                 .scale = scale,
                 .p = sub.xDoGP,
                 .phi = sub.xDoGPhi,
                 .budget = budget,
                 .img0Precision = shaders::Precision::Medium,
                 .precision = cache.precision,
                 .form = form});
    cache.build(entry(SubLayerKind::FlowXDoG, layer, s), &shaders::buildFlowXDoGProgram,
                {.threshold = {.kind = shaders::XDoGThresholdKind::NegatedResponse,
                               .phi = sub.xDoGPhi,
                               .epsilon = sub.xDoGEpsilon},
                 .taps = tM,
                 .channels = lists.output,
                 .img1IsTensor = true,
                 .integrationOrder = e.params.nmeOrder,
                 .sigma = sub.xDoGSigmaM,
                 .scale = scale,
                 .curvatureLimited = e.params.nmeAdaptiveOn,
                 .minor = !gradientMinor,
                 .budget = budget,
                 .precision = cache.precision});
    cache.build(entry(SubLayerKind::ShockFilter, layer, s), &shaders::buildShockFilterProgram,
                {.taps = slot.kernelSize(5),
                 .swap = sub.shockSwapMinMaxOn,
                 .major = sub.shockMajorEigenvectorOn,
                 .scale = slot.kernelScale.x,
                 .tauS = sub.shockTauS,
                 .budget = budget,
                 .precision = cache.precision});
}

// Kinds 4, 5, 9 and 10 of an Edge or Mask sub-layer.
void buildLinePair(const engine::ProgramBuild& e, const LineSubLayer& sub, int layer, int s) {
    ProgramCache& cache = e.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int budget = e.varyingBudget;
    const double scale = slot.sigmaScale * sub.xDoGScale;
    // The taps cover the wider, surround Gaussian of the difference: 1.6 times sigma E.
    const int tE = engine::snappedKernelSize(slot, 1.6 * sub.xDoGSigmaE, scale);
    const int tM = engine::snappedKernelSize(slot, sub.xDoGSigmaM, slot.sigmaScale);
    const bool threeTone = sub.threeToneOn;
    // The setting's values are the kinds' values.
    const shaders::XDoGThresholdKind kind =
        threeTone ? static_cast<shaders::XDoGThresholdKind>(sub.threeToneThresholdingFunction)
                  : shaders::XDoGThresholdKind::Smoothstep;
    const engine::XDoGChannels lists =
        engine::xDoGChannels(sub.xDoGSaturationOn, sub.xDoGSaturationSeparateEdgeOn, threeTone);
    cache.build(entry(SubLayerKind::GradientXDoGFirst, layer, s), &shaders::buildGradientXDoGProgram,
                {.kind = kind,
                 .taps = tE,
                 .inputChannels = lists.input,
                 .outputChannels = lists.output,
                 .perChannelOutput = lists.perChannelOutput,
                 .img1IsTensor = true,
                 .minor = sub.xDoGMinorEigenvectorOn,
                 .sigma = sub.xDoGSigmaE,
                 .scale = scale,
                 .p = threeTone ? 0.0f : sub.xDoGP,
                 .phi = sub.xDoGPhi,
                 .budget = budget,
                 .img0Precision = threeTone ? shaders::Precision::Low : shaders::Precision::Medium,
                 .precision = cache.precision});
    cache.build(entry(SubLayerKind::FlowXDoGFirst, layer, s), &shaders::buildFlowXDoGProgram,
                {.threshold = {.kind = kind,
                               .useUniforms = true,
                               .hard = true,
                               .phi = sub.xDoGPhi,
                               .epsilon = sub.xDoGEpsilon,
                               .darknessExponent = sub.xDoGDarknessExponent},
                 .taps = tM,
                 .channels = lists.output,
                 .img1IsTensor = true,
                 .integrationOrder = e.params.nmeOrder,
                 .sigma = sub.xDoGSigmaM,
                 .scale = scale,
                 .curvatureLimited = e.params.nmeAdaptiveOn,
                 .minor = !sub.xDoGMinorEigenvectorOn,
                 .budget = budget,
                 .precision = cache.precision});
    for (SubLayerKind noiseKind : {SubLayerKind::NoiseAlongMinor, SubLayerKind::NoiseAlongMajor}) {
        cache.build(entry(noiseKind, layer, s), &shaders::buildStreamlineIntegrationProgram,
                    {.taps = sub.noiseDimension,
                     .integrationOrder = e.params.nmeOrder,
                     .curvatureLimited = e.params.nmeAdaptiveOn,
                     .outputType = shaders::StreamlineOutput::Alpha,
                     .minor = noiseKind == SubLayerKind::NoiseAlongMinor,
                     .budget = budget,
                     .sigma = sub.noiseSigma,
                     .scale = slot.sigmaScale,
                     .precision = cache.precision});
    }
}

}  // namespace

namespace engine {

int snappedKernelSize(const SizeSlot& slot, double sigma, double scale) {
    const int taps = shaders::gaussianKernelSize(sigma, scale);
    if (taps >= 3 && taps <= 7) return slot.kernelSize(7);
    if (taps >= 9 && taps <= 17 && taps % 2 == 1) return slot.kernelSize(taps);
    return slot.kernelSize(19);
}

int shockStreamlineTaps(float sigma) {
    // Clamped in float first: a huge or NaN setting must not overflow the conversion.
    float bound = 4.0f * sigma;
    if (!(bound > 0.0f)) bound = 0.0f;
    bound = std::min(bound, 1023.0f);
    int taps = static_cast<int>(std::floor(bound));
    if (taps % 2 == 0) ++taps;
    return taps;
}

XDoGChannels xDoGChannels(bool saturation, bool separate, bool threeToneForm) {
    XDoGChannels lists;
    lists.input = {threeToneForm ? 3 : 0};
    if (saturation) lists.input.push_back(1);
    lists.output = {0};
    if (saturation && separate && !threeToneForm) lists.output.push_back(1);
    lists.perChannelOutput = saturation && separate && lists.output.size() == lists.input.size();
    return lists;
}

void buildSubLayerLinePrograms(const engine::ProgramBuild& e) {
    for (int layer = 0; layer < MoxelGraphicsController::kLayerCount; ++layer) {
        if (!e.isLayerActive(layer)) continue;
        const Layer& l = e.layers[layer];
        if (l.color.on) {
            buildShockPair(e, l.color, layer, 0, false);
            buildShockChain(e, l.color, layer, 0);
        }
        const LineSubLayer* lines[2] = {&l.edge, &l.mask};
        for (int i = 0; i < 2; ++i) {
            const LineSubLayer& sub = *lines[i];
            if (!sub.on) continue;
            buildLinePair(e, sub, layer, i + 1);
            buildShockPair(e, sub, layer, i + 1, sub.xDoGMinorEigenvectorOn);
            buildShockChain(e, sub, layer, i + 1);
        }
    }
}

}  // namespace engine
