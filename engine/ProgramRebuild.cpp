// The rebuild pass: every program the frame may draw with found by its key in one fixed order (the
// new keys built), then the shader compiler released when something was built.
#include <algorithm>
#include <vector>

#include "engine/ColorAdjustmentStage.h"
#include "engine/LinePrograms.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/RebuildStep.h"
#include "engine/passes/ColorChange.h"
#include "engine/passes/DistanceFieldLines.h"
#include "engine/passes/Quantization.h"
#include "shaders/GaussianBlur.h"
#include "shaders/Kernels.h"
#include "shaders/OutputPrograms.h"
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
    return {programCache, varyingBudget, params, layers, active};
}

void MoxelGraphicsController::prepareAllPrograms() {
    // The programs are written now and compiled when a pass first draws with them, so a frame
    // never waits for programs that the look fills in but does not draw with in this frame.
    const bool deferred = HM::Graphics::setProgramLinkingDeferred(true);
    const std::size_t storedBefore = programCache.store().size();
    programCache.beginRebuild();
    prepareCopyPrograms();
    prepareOutputPrograms();
    prepareColorAdjustmentPrograms();
    prepareNoiseReductionPrograms();
    prepareStructureTensorPrograms();
    prepareSmoothingPrograms();
    prepareArtisticControlProgram();
    prepareMaskMixProgram();
    prepareLinePrograms();
    engine::passes::buildQuantizationPrograms(programBuild());
    engine::passes::buildDistanceFieldPrograms(programBuild());
    prepareCompositePrograms();
    engine::passes::buildColorChangePrograms(programBuild());
    prepareSketchPrograms();
    prepareSquigglePrograms();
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

void MoxelGraphicsController::prepareOutputPrograms() {
    const int white = programWhitePointD65;
    const int budget = varyingBudget;
    struct OutputCopy {
        ProgramEntry entry;
        int alphaMode;
        int colorSpace;
        bool textureMatrix;
        bool framebufferFetch;
        shaders::Precision img0Precision;
    };
    static constexpr OutputCopy kCopies[] = {
        {ProgramEntry::InputCopy, 5, 4, true, false, shaders::Precision::Low},
        {ProgramEntry::OpaqueCopy, 5, 4, false, false, shaders::Precision::Low},
        {ProgramEntry::OpaqueCopyMediump, 5, 4, false, false, shaders::Precision::Medium},
        {ProgramEntry::LastWithLightness, 4, 0, false, true, shaders::Precision::Low},
        {ProgramEntry::LastWithLuma, 0, 4, false, true, shaders::Precision::Low},
        {ProgramEntry::OpaqueCopyThroughMatrix, 5, 4, true, false, shaders::Precision::Low},
        {ProgramEntry::OutputCopy, 9, 4, false, false, shaders::Precision::Low},
    };
    for (const OutputCopy& c : kCopies) {
        programCache.build(c.entry, &shaders::buildOutputCopyProgram,
                           {.alphaMode = c.alphaMode,
                            .colorSpace = c.colorSpace,
                            .linearise = true,
                            .white = white,
                            .textureMatrix = c.textureMatrix,
                            .framebufferFetch = c.framebufferFetch,
                            .budget = budget,
                            .img0Precision = c.img0Precision,
                            .floatPrecision = programCache.precision});
    }
    if (auto* input = programCache.programAs<shaders::OutputCopyProgram>(ProgramEntry::InputCopy))
        input->textureMatrix.set(inputTextureMatrix);

    // The colour resample, and the one that writes lightness alone.
    shaders::BicubicResampleOptions bicubic{.outputKind = 3,
                                            .luminanceType = 0,
                                            .colorSpace = 4,
                                            .linearise = true,
                                            .white = white,
                                            .budget = budget,
                                            .img0Precision = shaders::Precision::Low,
                                            .floatPrecision = programCache.precision};
    programCache.build(ProgramEntry::BicubicResample, &shaders::buildBicubicResampleProgram, bicubic);
    bicubic.outputKind = 0;
    bicubic.luminanceType = 9;
    programCache.build(ProgramEntry::BicubicResampleLuminance, &shaders::buildBicubicResampleProgram,
                       bicubic);
    // The two directions of the separable Lanczos resample.
    shaders::LanczosResampleOptions lanczos{.tapsPerSide = 4,
                                            .vertical = true,
                                            .outputKind = 4,
                                            .luminanceType = 0,
                                            .colorSpace = 4,
                                            .linearise = true,
                                            .white = white,
                                            .budget = budget,
                                            .img0Precision = shaders::Precision::Low,
                                            .floatPrecision = programCache.precision};
    programCache.build(ProgramEntry::LanczosVertical, &shaders::buildLanczosResampleProgram, lanczos);
    lanczos.vertical = false;
    programCache.build(ProgramEntry::LanczosHorizontal, &shaders::buildLanczosResampleProgram, lanczos);
}

void MoxelGraphicsController::prepareColorAdjustmentPrograms() {
    // Each stage's program holds only its adjustments in effect; a neutral stage has none.
    engine::buildStageProgram(caPre);
    engine::buildStageProgram(caPost);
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

void MoxelGraphicsController::prepareLinePrograms() {
    const SizeSlot& slot = programCache.sizeSlot;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if (!isLayerActive(layer)) continue;
        const Layer& l = layers[layer];
        // The Gaussian pair of the GPU4 shock chain (kinds 12 and 13) on the alpha channel.
        const bool on[3] = {l.color.on, l.edge.on, l.mask.on};
        const float sigmaI[3] = {l.color.gpu4ShockArtisticSmoothingSigmaI,
                                 l.edge.gpu4ShockArtisticSmoothingSigmaI,
                                 l.mask.gpu4ShockArtisticSmoothingSigmaI};
        for (int s = 0; s < 3; ++s) {
            if (!on[s]) continue;
            const int taps = shaders::gaussianKernelSize(sigmaI[s], slot.sigmaScale);
            for (SubLayerKind kind :
                 {SubLayerKind::ShockGaussianVertical, SubLayerKind::ShockGaussianHorizontal}) {
                programCache.build(subLayerEntry(kind, layer, s), &shaders::buildGaussianBlurProgram,
                                   {.kernelSize = taps,
                                    .channels = {3},
                                    .keepRGBA = true,
                                    .vertical = kind == SubLayerKind::ShockGaussianVertical,
                                    .img0Precision = shaders::Precision::Low,
                                    .budget = varyingBudget,
                                    .sigma = sigmaI[s],
                                    .scale = slot.sigmaScale,
                                    .floatPrecision = programCache.precision});
            }
        }
    }
    engine::buildSubLayerLinePrograms(programBuild());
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
