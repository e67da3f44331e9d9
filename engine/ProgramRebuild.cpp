// The rebuild pass: every program the frame may draw with found by its key in one fixed order (the
// new keys built), then the shader compiler released when something was built.
#include <algorithm>
#include <vector>

#include "engine/LinePrograms.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/RebuildStep.h"
#include "engine/passes/ArtisticControl.h"
#include "engine/passes/ColorAdjustment.h"
#include "engine/passes/ColorChange.h"
#include "engine/passes/DistanceFieldLines.h"
#include "engine/passes/LiteralPrograms.h"
#include "engine/passes/Output.h"
#include "engine/passes/Quantization.h"
#include "engine/passes/Squiggle.h"
#include "engine/passes/XDoG.h"
#include "shaders/GaussianBlur.h"
#include "shaders/Kernels.h"
#include "shaders/SketchPrograms.h"

using engine::RebuildStep;

bool MoxelGraphicsController::preparePrograms() {
    layerActivityMayHaveChanged();
    const bool sizeChanged = programCache.sizeSlotDiffers(filterScale);
    if (sizeChanged) programCache.updateSizeSlot(filterScale);
    // Whatever changed since the last rebuild (a parameter, the input, the size chain) may change a
    // program's key: the keys are computed again, which builds nothing where they hold.
    if (!programCache.dirty && !sizeChanged && programsPreparedAt_ == preparationEpoch) return false;
    prepareAllPrograms();
    return true;
}

std::vector<std::uint64_t> MoxelGraphicsController::programKeyHashes() {
    preparePrograms();
    std::vector<std::uint64_t> hashes;
    for (const ProgramLabel& label : programCache.labels()) hashes.push_back(programCache.keyHash(label));
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

engine::ProgramBuild MoxelGraphicsController::programBuild() {
    std::uint32_t active = 0;
    for (int layer = 0; layer < kLayerCount; ++layer)
        if (isLayerActive(layer)) active |= 1u << layer;
    return {programCache,         varyingBudget,      params, layers, active,
            programWhitePointD65, inputTextureMatrix, caPre,  caPost};
}

void MoxelGraphicsController::prepareAllPrograms() {
    // The programs are written now and compiled when a pass first draws with them, so a frame
    // never waits for programs that the look fills in but does not draw with in this frame.
    const bool deferred = HM::Graphics::setProgramLinkingDeferred(true);
    const std::size_t storedBefore = programCache.store().size();
    programCache.beginRebuild();
    engine::passes::buildCopyPrograms(programBuild());
    engine::passes::buildOutputPrograms(programBuild());
    engine::passes::buildColorAdjustmentPrograms(programBuild());
    prepareNoiseReductionPrograms();
    prepareStructureTensorPrograms();
    prepareSmoothingPrograms();
    engine::passes::buildArtisticControlPrograms(programBuild());
    engine::passes::buildMaskMixProgram(programBuild());
    engine::passes::buildLinePrograms(programBuild());
    engine::passes::buildQuantizationPrograms(programBuild());
    engine::passes::buildDistanceFieldPrograms(programBuild());
    engine::passes::buildCompositePrograms(programBuild());
    engine::passes::buildFeatureBulgeAndNoiseMaskPrograms(programBuild());
    engine::passes::buildColorChangePrograms(programBuild());
    prepareSketchPrograms();
    engine::passes::buildSquigglePrograms(programBuild());
    HM::Graphics::setProgramLinkingDeferred(deferred);
    const bool built = programCache.store().size() > storedBefore;
    const bool changed = programCache.endRebuild();
    if (built)
        if (HM::Graphics::IDevice* device = HM::Graphics::currentDevice())
            device->shader()->releaseCompiler();
    builtSubLayerMask_ = activeSubLayerMask();
    programsPreparedAt_ = preparationEpoch;
    // What the frame draws with is another program somewhere: what was drawn with the old ones
    // (the line-boil cache's flow fields) is not reused.
    if (changed) ++programBuildCount;
}

// prepareNoiseReductionPrograms and prepareStructureTensorPrograms: engine/LinePrograms.cpp.

void MoxelGraphicsController::prepareSmoothingPrograms() {
    const SizeSlot& slot = programCache.sizeSlot;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if (!isLayerActive(layer)) continue;
        Layer& l = layers[layer];
        // Distance-field smoothing (kinds 19 and 20); with flow-field smoothing kind 19 follows
        // the flow instead and kind 20 stays empty.
        const std::array<engine::DistanceFieldSmoothing, 3> df = engine::distanceFieldSmoothing(l);
        for (int s = 0; s < 3; ++s) {
            if (!df[s].on || df[s].flowField) continue;
            const int taps = engine::dimensionTaps(slot, df[s].dimension);
            for (SubLayerKind kind :
                 {SubLayerKind::DistanceFieldSmoothing1, SubLayerKind::DistanceFieldSmoothing2}) {
                programCache.build(subLayerEntry(kind, layer, s), &shaders::buildGaussianBlurProgram,
                                   {.kernelSize = taps,
                                    .channels = {0},
                                    .vertical = kind == SubLayerKind::DistanceFieldSmoothing1,
                                    .img0Precision = shaders::Precision::Low,
                                    .budget = varyingBudget,
                                    .sigma = df[s].sigma,
                                    .scale = slot.sigmaScale,
                                    .floatPrecision = programCache.precision});
            }
        }
        // xDoG post-pass smoothing of Edge and Mask (kinds 21 and 22), whatever its switch says.
        const LineSubLayer* lines[2] = {&l.edge, &l.mask};
        for (int i = 0; i < 2; ++i) {
            const LineSubLayer& sub = *lines[i];
            if (!sub.on) continue;
            const int taps = engine::dimensionTaps(slot, sub.xDoGPostPass1SmoothingDimension);
            for (SubLayerKind kind :
                 {SubLayerKind::PostPassSmoothingVertical, SubLayerKind::PostPassSmoothingHorizontal}) {
                programCache.build(subLayerEntry(kind, layer, i + 1), &shaders::buildGaussianBlurProgram,
                                   {.kernelSize = taps,
                                    .channels = {3},
                                    .vertical = kind == SubLayerKind::PostPassSmoothingVertical,
                                    .img0Precision = shaders::Precision::Low,
                                    .budget = varyingBudget,
                                    .sigma = sub.xDoGPostPass1SmoothingSigma,
                                    .scale = slot.sigmaScale,
                                    .floatPrecision = programCache.precision});
            }
        }
    }
    engine::buildFlowSmoothingAndMorphologyPrograms(programBuild());
}

void MoxelGraphicsController::prepareSketchPrograms() {
    const SizeSlot& slot = programCache.sizeSlot;
    // The high-pass blur follows the input's width: the sigma is given for a 750-pixel picture.
    const double scale = slot.sigmaScale * static_cast<double>(imageWidth) / 750.0;
    int taps = shaders::gaussianKernelSize(params.skHighPassSigma, scale);
    if (taps < 3) taps = 3;
    programCache.build(ProgramEntry::SketchBlur, &shaders::buildGaussianBlurProgram,
                       {.kernelSize = taps,
                        .channels = {0},
                        .vertical = true,
                        .img0Precision = shaders::Precision::Low,
                        .budget = varyingBudget,
                        .sigma = params.skHighPassSigma,
                        .scale = scale,
                        .floatPrecision = programCache.precision});
    engine::buildSketchPrograms(programBuild(), taps, scale);
    if (auto* base = programCache.programAs<shaders::SketchBaseProgram>(ProgramEntry::SketchBase))
        base->exposure.set(2.0f * params.skHighPassExposure + 1.0f);
    if (auto* highPass =
            programCache.programAs<shaders::SketchHighPassProgram>(ProgramEntry::SketchHighPass)) {
        highPass->toneCurveStrength.set(params.skToneCurveStrength);
        highPass->strength.set(params.skStrength);
    }
}
