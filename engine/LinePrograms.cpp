#include "engine/LinePrograms.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/MoxelGraphicsController.h"
#include "shaders/DarkenBrighten.h"
#include "shaders/GuidedFilter.h"
#include "shaders/Kernels.h"
#include "shaders/MorphologyPrograms.h"
#include "shaders/ShockPrograms.h"
#include "shaders/SketchPrograms.h"
#include "shaders/StreamlinePrograms.h"
#include "shaders/StructureTensorPrograms.h"
#include "shaders/XDoGPrograms.h"

namespace {

constexpr int kLowp = 0;
constexpr int kMediump = 1;
constexpr float kNoiseAmount = 0.5f;
constexpr int kDerivedKernelSize = -1;
// The morphology programs write their result in red and complete the colour with this.
const char* const kMorphologyOutput = ".gba = vec3(1.0, 0.0, 0.0)";

ProgramEntry entry(SubLayerKind kind, int layer, int subLayer) {
    return subLayerEntry(kind, layer, subLayer);
}

// The settings the GPU4 chain reads, common to the Color and the line sub-layers.
void buildShockChain(const engine::ProgramBuild& e, const SubLayer& sub, int layer, int s) {
    ProgramCache& cache = e.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int p = cache.precisionIndex;
    const int budget = e.varyingBudget;
    const int order = e.params.nmeOrder;
    const bool adaptive = e.params.nmeAdaptiveOn;
    shaders::buildStreamlineIntegrationProgram(
        &cache.slot(entry(SubLayerKind::ShockStreamline, layer, s)),
        {.taps = engine::shockStreamlineTaps(sub.gpu4ShockStreamlineIntegrationSigmaT),
         .integrationOrder = order,
         .curvatureLimited = adaptive,
         .outputType = 5,
         .budget = budget,
         .sigma = sub.gpu4ShockStreamlineIntegrationSigmaT,
         .scale = slot.sigmaScale,
         .precision = p});
    shaders::buildDirectionalShockProgram(&cache.slot(entry(SubLayerKind::DirectionalShock, layer, s)), 5,
                                          true, sub.gpu4ShockSigmaG, sub.gpu4ShockTauS, budget, p);
    shaders::buildDarkenBrightenProgram(&cache.slot(entry(SubLayerKind::ShockDarkenBrighten, layer, s)),
                                        {.taps = sub.gpu4ShockToneMappingDimensionE,
                                         .formatCode = 4,
                                         .tensor = true,
                                         .budget = budget,
                                         .sigma = sub.gpu4ShockToneMappingSigmaE,
                                         .k = sub.gpu4ShockToneMappingK,
                                         .scale = slot.sigmaScale,
                                         .p = sub.gpu4ShockToneMappingP,
                                         .saturation = 1.0f,
                                         .precision = p});
    shaders::buildStreamlineIntegrationProgram(
        &cache.slot(entry(SubLayerKind::ShockEdgeSmoothing, layer, s)),
        {.taps = engine::shockStreamlineTaps(sub.gpu4ShockEdgeSmoothingSigmaA),
         .integrationOrder = order,
         .curvatureLimited = adaptive,
         .outputType = 5,
         .budget = budget,
         .sigma = sub.gpu4ShockEdgeSmoothingSigmaA,
         .scale = slot.sigmaScale,
         .precision = p});
}

// The second xDoG pair (kinds 6 and 7, never three-tone) and the shock filter (kind 8).
void buildShockPair(const engine::ProgramBuild& e, const SubLayer& sub, int layer, int s,
                    bool gradientMinor) {
    ProgramCache& cache = e.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int p = cache.precisionIndex;
    const int budget = e.varyingBudget;
    const double scale = slot.sigmaScale * sub.xDoGScale;
    // The taps cover the wider, surround Gaussian of the difference: 1.6 times sigma E.
    const int tE = engine::snappedKernelSize(slot, 1.6 * sub.xDoGSigmaE, scale);
    const int tM = engine::snappedKernelSize(slot, sub.xDoGSigmaM, slot.sigmaScale);
    // Maximum-norm eigenvectors (form 2) because the programs are built at "highp".
    const int form = p == 2 ? 2 : 0;
    const engine::XDoGChannels lists =
        engine::xDoGChannels(sub.xDoGSaturationOn, sub.xDoGSaturationSeparateShockOn, false);
    shaders::buildGradientXDoGProgram(&cache.slot(entry(SubLayerKind::GradientXDoG, layer, s)),
                                      {.kind = 8,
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
                                       .img0Precision = kMediump,
                                       .precision = p,
                                       .form = form});
    shaders::buildFlowXDoGProgram(&cache.slot(entry(SubLayerKind::FlowXDoG, layer, s)),
                                  {.threshold = {.kind = 8, .phi = sub.xDoGPhi, .epsilon = sub.xDoGEpsilon},
                                   .taps = tM,
                                   .channels = lists.output,
                                   .img1IsTensor = true,
                                   .integrationOrder = e.params.nmeOrder,
                                   .sigma = sub.xDoGSigmaM,
                                   .scale = scale,
                                   .curvatureLimited = e.params.nmeAdaptiveOn,
                                   .minor = !gradientMinor,
                                   .budget = budget,
                                   .precision = p});
    shaders::buildShockFilterProgram(&cache.slot(entry(SubLayerKind::ShockFilter, layer, s)),
                                     {.taps = slot.kernelSize(5),
                                      .swap = sub.shockSwapMinMaxOn,
                                      .major = sub.shockMajorEigenvectorOn,
                                      .scale = slot.kernelScale.x,
                                      .tauS = sub.shockTauS,
                                      .budget = budget,
                                      .precision = p});
}

// Kinds 4, 5, 9 and 10 of an Edge or Mask sub-layer.
void buildLinePair(const engine::ProgramBuild& e, const LineSubLayer& sub, int layer, int s) {
    ProgramCache& cache = e.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int p = cache.precisionIndex;
    const int budget = e.varyingBudget;
    const double scale = slot.sigmaScale * sub.xDoGScale;
    // The taps cover the wider, surround Gaussian of the difference: 1.6 times sigma E.
    const int tE = engine::snappedKernelSize(slot, 1.6 * sub.xDoGSigmaE, scale);
    const int tM = engine::snappedKernelSize(slot, sub.xDoGSigmaM, slot.sigmaScale);
    const bool threeTone = sub.threeToneOn;
    const int kind = threeTone ? sub.threeToneThresholdingFunction : 0;
    const engine::XDoGChannels lists =
        engine::xDoGChannels(sub.xDoGSaturationOn, sub.xDoGSaturationSeparateEdgeOn, threeTone);
    shaders::buildGradientXDoGProgram(&cache.slot(entry(SubLayerKind::GradientXDoGFirst, layer, s)),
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
                                       .img0Precision = threeTone ? kLowp : kMediump,
                                       .precision = p});
    shaders::buildFlowXDoGProgram(&cache.slot(entry(SubLayerKind::FlowXDoGFirst, layer, s)),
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
                                   .precision = p});
    for (SubLayerKind noiseKind : {SubLayerKind::NoiseAlongMinor, SubLayerKind::NoiseAlongMajor}) {
        shaders::buildStreamlineIntegrationProgram(&cache.slot(entry(noiseKind, layer, s)),
                                                   {.taps = sub.noiseDimension,
                                                    .integrationOrder = e.params.nmeOrder,
                                                    .curvatureLimited = e.params.nmeAdaptiveOn,
                                                    .outputType = 0,
                                                    .minor = noiseKind == SubLayerKind::NoiseAlongMinor,
                                                    .budget = budget,
                                                    .sigma = sub.noiseSigma,
                                                    .scale = slot.sigmaScale,
                                                    .precision = p});
    }
}

// One tensor smoothing set for a sub-layer: the Gaussian pair and the two anisotropic passes.
void buildSubLayerTensorPrograms(const engine::ProgramBuild& e, int layer, int s, float sigma) {
    ProgramCache& cache = e.programCache;
    shaders::StructureTensorSlots slots;
    slots.verticalGaussian = &cache.slot(entry(SubLayerKind::TensorGaussianVertical, layer, s));
    slots.horizontalGaussian = &cache.slot(entry(SubLayerKind::TensorGaussianHorizontal, layer, s));
    slots.anisotropicInPlace = &cache.slot(entry(SubLayerKind::TensorAnisotropicInPlace, layer, s));
    slots.anisotropicFromImg1 = &cache.slot(entry(SubLayerKind::TensorAnisotropicFromImg1, layer, s));
    shaders::buildStructureTensorPrograms(slots, {.sigma = sigma,
                                                  .scale = cache.sizeSlot.sigmaScale,
                                                  .validityThreshold = e.params.stTauR,
                                                  .noiseAmount = kNoiseAmount,
                                                  .kernelSize = kDerivedKernelSize,
                                                  .budget = e.varyingBudget,
                                                  .img0Precision = kLowp,
                                                  .precision = cache.precisionIndex});
}

}  // namespace

namespace engine {

int dimensionTaps(const SizeSlot& slot, int dimension) {
    if (dimension >= 5 && dimension <= 15 && dimension % 2 == 1) return slot.kernelSize(dimension);
    return slot.kernelSize(17);
}

std::array<DistanceFieldSmoothing, 3> distanceFieldSmoothing(const Layer& l) {
    return {{
        {l.color.on, l.color.dfSmoothingFlowFieldOn, l.color.dfSmoothingDimension, l.color.dfSmoothingSigma},
        {l.edge.on, l.edge.dfSmoothingFlowFieldOn, l.edge.dfSmoothingDimension, l.edge.dfSmoothingSigma},
        {l.mask.on, l.mask.dfSmoothingFlowFieldOn, l.mask.dfSmoothingDimension, l.mask.dfSmoothingSigma},
    }};
}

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

void buildFlowSmoothingAndMorphologyPrograms(const engine::ProgramBuild& e) {
    ProgramCache& cache = e.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int p = cache.precisionIndex;
    const int budget = e.varyingBudget;
    for (int layer = 0; layer < MoxelGraphicsController::kLayerCount; ++layer) {
        if (!e.isLayerActive(layer)) continue;
        const std::array<engine::DistanceFieldSmoothing, 3> df =
            engine::distanceFieldSmoothing(e.layers[layer]);
        for (int s = 0; s < 3; ++s) {
            if (!df[s].on || !df[s].flowField) continue;
            shaders::buildStreamlineIntegrationProgram(
                &cache.slot(entry(SubLayerKind::DistanceFieldSmoothing1, layer, s)),
                {.taps = dimensionTaps(slot, df[s].dimension),
                 .integrationOrder = e.params.nmeOrder,
                 .curvatureLimited = e.params.nmeAdaptiveOn,
                 .outputType = 1,
                 .budget = budget,
                 .sigma = df[s].sigma,
                 .scale = slot.sigmaScale,
                 .precision = p});
        }
    }
    const std::string output = kMorphologyOutput;
    shaders::buildMinMaxFilterProgram(&cache.slot(ProgramEntry::MinimumVertical), 3, true, true, {0}, output,
                                      budget, p);
    shaders::buildMinMaxFilterProgram(&cache.slot(ProgramEntry::MinimumHorizontal), 3, true, false, {0},
                                      output, budget, p);
    shaders::buildMinMaxFilterProgram(&cache.slot(ProgramEntry::MaximumVertical), 3, false, true, {0}, output,
                                      budget, p);
    shaders::buildMinMaxFilterProgram(&cache.slot(ProgramEntry::MaximumHorizontal), 3, false, false, {0},
                                      output, budget, p);
    shaders::buildThinningProgram(&cache.slot(ProgramEntry::Thinning), {0}, output, budget, kLowp, p);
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

void buildSketchPrograms(const engine::ProgramBuild& e, int taps, double scale) {
    ProgramCache& cache = e.programCache;
    const int p = cache.precisionIndex;
    shaders::buildSketchBaseProgram(&cache.slot(ProgramEntry::SketchBase), kLowp, e.varyingBudget, p);
    shaders::buildSketchHighPassProgram(&cache.slot(ProgramEntry::SketchHighPass),
                                        {.kernelSize = taps,
                                         .useTarget = true,
                                         .img0Precision = kLowp,
                                         .img1Precision = kLowp,
                                         .img2Precision = kLowp,
                                         .budget = e.varyingBudget,
                                         .sigma = e.params.skHighPassSigma,
                                         .scale = scale,
                                         .precision = p});
}

}  // namespace engine

// ---- Rebuild steps ----

void MoxelGraphicsController::prepareNoiseReductionPrograms() {
    const NoiseReduction type = noiseReductionOf(params.nrType);
    const SizeSlot& slot = programCache.sizeSlot;
    const int p = programCache.precisionIndex;
    const int budget = varyingBudget;
    if (usesBilateral(type)) {
        const int d = params.nrDimension;
        const int taps = slot.kernelSize((d == 3 || d == 5 || d == 7 || d == 11) ? d : 9);
        // Along the flow's major direction, then along its minor one.
        shaders::FlowBilateralOptions bilateral{.outputKind = 4,
                                                .taps = taps,
                                                .minor = false,
                                                .sigmaS = params.nrFlowFieldBilateralSigmaS,
                                                .sigmaR = params.nrFlowFieldBilateralSigmaR,
                                                .scale = slot.sigmaScale,
                                                .budget = budget,
                                                .precision = p};
        shaders::buildFlowBilateralProgram(&programCache.slot(ProgramEntry::BilateralAlongMajor), bilateral);
        bilateral.outputKind = 3;
        bilateral.minor = true;
        shaders::buildFlowBilateralProgram(&programCache.slot(ProgramEntry::BilateralAlongMinor), bilateral);
    }
    if (usesGuided(type)) {
        const double width = params.nrGuidedDimension;
        shaders::buildGuidedFilterInputProgram(&programCache.slot(ProgramEntry::GuidedFilterInput), budget,
                                               p);
        shaders::buildGuidedFilterCoefficientsProgram(&programCache.slot(ProgramEntry::GuidedCoefficients1),
                                                      true, {0}, kMediump, budget, p, width,
                                                      slot.radiusScale);
        shaders::buildGuidedFilterCoefficientsProgram(&programCache.slot(ProgramEntry::GuidedCoefficients2),
                                                      false, {0}, kMediump, budget, p, width,
                                                      slot.radiusScale);
        shaders::buildGuidedFilterApplyProgram(&programCache.slot(ProgramEntry::GuidedApply1),
                                               {.vertical = true,
                                                .iterations = 1,
                                                .boxWidth = width,
                                                .scale = slot.radiusScale,
                                                .img0Precision = kMediump,
                                                .img1Precision = kMediump,
                                                .budget = budget,
                                                .precision = p});
        shaders::buildGuidedFilterApplyProgram(&programCache.slot(ProgramEntry::GuidedApply2),
                                               {.vertical = false,
                                                .iterations = params.nrGuidedIterations,
                                                .boxWidth = width,
                                                .scale = slot.radiusScale,
                                                .img0Precision = kMediump,
                                                .img1Precision = kMediump,
                                                .budget = budget,
                                                .precision = p});
        if (auto* coefficients = programCache.program(ProgramEntry::GuidedCoefficients2))
            coefficients->setUniform1f("uEpsilon", params.nrGuidedEpsilon);
    }
}

void MoxelGraphicsController::prepareStructureTensorPrograms() {
    ProgramCache& cache = programCache;
    const double scale = cache.sizeSlot.sigmaScale;
    const int p = cache.precisionIndex;
    shaders::StructureTensorSlots global;
    global.tensor = &cache.slot(ProgramEntry::Tensor);
    global.tensorMergedFromImg1 = &cache.slot(ProgramEntry::TensorMergedFromImg1);
    global.tensorMergedInPlace = &cache.slot(ProgramEntry::TensorMergedInPlace);
    global.reduction = &cache.slot(ProgramEntry::TensorReduction);
    global.merge = &cache.slot(ProgramEntry::TensorMerge);
    global.holeFill = &cache.slot(ProgramEntry::TensorHoleFill);
    global.verticalGaussian = &cache.slot(ProgramEntry::TensorGaussianVertical);
    global.horizontalGaussian = &cache.slot(ProgramEntry::TensorGaussianHorizontal);
    global.anisotropicInPlace = &cache.slot(ProgramEntry::TensorAnisotropicInPlace);
    global.anisotropicFromImg1 = &cache.slot(ProgramEntry::TensorAnisotropicFromImg1);
    shaders::buildTensorHoleFillStepsProgram(&cache.slot(ProgramEntry::TensorHoleFillSteps));
    shaders::buildStructureTensorPrograms(global, {.sigma = params.stSigmaC,
                                                   .scale = scale,
                                                   .validityThreshold = params.stTauR,
                                                   .noiseAmount = kNoiseAmount,
                                                   .kernelSize = kDerivedKernelSize,
                                                   .budget = varyingBudget,
                                                   .img0Precision = kLowp,
                                                   .precision = p,
                                                   .channelSource = params.stComponentWiseRGBOn ? 4 : 0});
    // The alpha tensor: the tensor member alone, from the lightness in alpha.
    shaders::StructureTensorSlots alpha;
    alpha.tensor = &cache.slot(ProgramEntry::TensorIntoAlpha);
    shaders::buildStructureTensorPrograms(alpha, {.sigma = params.stSigmaC,
                                                  .scale = scale,
                                                  .validityThreshold = params.stTauR,
                                                  .noiseAmount = kNoiseAmount,
                                                  .kernelSize = kDerivedKernelSize,
                                                  .budget = varyingBudget,
                                                  .img0Precision = kLowp,
                                                  .precision = p});
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if (!isLayerActive(layer)) continue;
        const Layer& l = layers[layer];
        if (l.color.on) buildSubLayerTensorPrograms(programBuild(), layer, 0, l.color.xDoGSigmaC);
        if (l.edge.on) buildSubLayerTensorPrograms(programBuild(), layer, 1, l.edge.xDoGSigmaC);
        if (l.mask.on) buildSubLayerTensorPrograms(programBuild(), layer, 2, l.mask.xDoGSigmaC);
    }
}
