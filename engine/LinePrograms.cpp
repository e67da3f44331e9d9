/*
 * Builds the shader programs of noise reduction, the structure tensor, flow smoothing, morphology
 * and the sketch stage, and files them in the program cache. Most go through cache.build, which
 * gets an entry, a builder function and that builder's arguments. Structure-tensor programs take
 * another path: their slots are looked up by key first, and one set builder then receives the
 * slots together with the options. Programs of a single sub-layer are labelled by kind, layer and
 * an index that is 0 for Color, 1 for Edge and 2 for Mask, and are made for active layers only.
 * Size-dependent kernel sizes and scales come from the cache's size slot, except in the sketch
 * step, where the caller passes them.
 */
#include "engine/LinePrograms.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/MoxelGraphicsController.h"
#include "shaders/GuidedFilter.h"
#include "shaders/Kernels.h"
#include "shaders/MorphologyPrograms.h"
#include "shaders/SketchPrograms.h"
#include "shaders/StreamlinePrograms.h"
#include "shaders/StructureTensorPrograms.h"

namespace {

// Precision indices for the builders that take plain integers; builders with an options struct get
// shaders::Precision instead.
constexpr int kLowp = 0;
constexpr int kMediump = 1;
constexpr float kNoiseAmount = 0.5f;
constexpr int kDerivedKernelSize = -1;
// The morphology programs write their result in red and complete the colour with this.
const char* const kMorphologyOutput = ".gba = vec3(1.0, 0.0, 0.0)";

ProgramLabel entry(SubLayerKind kind, int layer, int subLayer) {
    return subLayerEntry(kind, layer, subLayer);
}

// The members of a structure-tensor set, each found by its label and what the set's builder
// writes that member from (so a setting only some members read leaves the others their programs).
enum class TensorMember { Tensor, Pyramid, Smoothing };

// Returns the slot whose key matches the label, the member and the options listed for that member.
// An option that shapes a member's shader has to be in its key, or a changed value would lead to
// the slot of the old one. noiseAmount is in none of the keys, which holds because both option
// sets here pass the same constant.
shaders::ProgramSlot* tensorSetMember(ProgramCache& cache, const ProgramLabel& label, TensorMember member,
                                      const shaders::StructureTensorSetOptions& o) {
    // The tag keeps these keys apart from keys made for another builder under the same label.
    const void* builder = engine::builderTag(&shaders::buildStructureTensorPrograms);
    switch (member) {
        case TensorMember::Tensor:
            return &cache.slot(engine::ProgramKey::of(
                label, builder, member, o.minimumGradient, o.channelSource, o.displayP3, o.d65,
                o.validityThreshold, o.budget, o.img0Precision, o.precision));
        case TensorMember::Pyramid:
            // Neither sigma nor the validity threshold is part of this key, so changing them
            // leaves the pyramid members on their slots.
            return &cache.slot(engine::ProgramKey::of(label, builder, member, o.budget, o.precision));
        // The default shares this return so that every path yields a slot.
        case TensorMember::Smoothing:
        default:
            return &cache.slot(engine::ProgramKey::of(label, builder, member, o.sigma, o.scale, o.kernelSize,
                                                      o.budget, o.precision));
    }
}

// One tensor smoothing set for a sub-layer: the Gaussian pair and the two anisotropic passes.
void buildSubLayerTensorPrograms(const engine::ProgramBuild& e, int layer, int s, float sigma) {
    ProgramCache& cache = e.programCache;
    // Only sigma differs between sub-layers. The threshold is passed along but is not in the
    // smoothing key, so a new stTauR still finds the same slots.
    const shaders::StructureTensorSetOptions options{.sigma = sigma,
                                                     .scale = cache.sizeSlot.sigmaScale,
                                                     .validityThreshold = e.params.stTauR,
                                                     .noiseAmount = kNoiseAmount,
                                                     .kernelSize = kDerivedKernelSize,
                                                     .budget = e.varyingBudget,
                                                     .img0Precision = shaders::Precision::Low,
                                                     .precision = cache.precision};
    // Only the four smoothing members get a slot; the tensor and pyramid members stay at their
    // defaults, as a sub-layer set consists of smoothing alone.
    shaders::StructureTensorSlots slots;
    const TensorMember smoothing = TensorMember::Smoothing;
    slots.verticalGaussian =
        tensorSetMember(cache, entry(SubLayerKind::TensorGaussianVertical, layer, s), smoothing, options);
    slots.horizontalGaussian =
        tensorSetMember(cache, entry(SubLayerKind::TensorGaussianHorizontal, layer, s), smoothing, options);
    slots.anisotropicInPlace =
        tensorSetMember(cache, entry(SubLayerKind::TensorAnisotropicInPlace, layer, s), smoothing, options);
    slots.anisotropicFromImg1 =
        tensorSetMember(cache, entry(SubLayerKind::TensorAnisotropicFromImg1, layer, s), smoothing, options);
    // Runs after the lookups and with the very options that made the keys; altering the options in
    // between would file a program under a key that does not describe it.
    shaders::buildStructureTensorPrograms(slots, options);
}

}  // namespace

namespace engine {

int dimensionTaps(const SizeSlot& slot, int dimension) {
    // Odd dimensions from 5 to 15 have their own kernel size and everything else takes that of 17:
    // 9 asks for kernelSize(9), while 8 and 3 both ask for kernelSize(17).
    if (dimension >= 5 && dimension <= 15 && dimension % 2 == 1) return slot.kernelSize(dimension);
    return slot.kernelSize(17);
}

// The position in the array is the sub-layer index used in the program labels, so the order Color,
// Edge, Mask must not change.
std::array<DistanceFieldSmoothing, 3> distanceFieldSmoothing(const Layer& l) {
    return {{
        {l.color.on, l.color.dfSmoothingFlowFieldOn, l.color.dfSmoothingDimension, l.color.dfSmoothingSigma},
        {l.edge.on, l.edge.dfSmoothingFlowFieldOn, l.edge.dfSmoothingDimension, l.edge.dfSmoothingSigma},
        {l.mask.on, l.mask.dfSmoothingFlowFieldOn, l.mask.dfSmoothingDimension, l.mask.dfSmoothingSigma},
    }};
}

void buildFlowSmoothingAndMorphologyPrograms(const engine::ProgramBuild& e) {
    ProgramCache& cache = e.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int p = shaders::precisionIndexOf(cache.precision);
    const int budget = e.varyingBudget;
    for (int layer = 0; layer < MoxelGraphicsController::kLayerCount; ++layer) {
        // An inactive layer gets nothing built in this run, so the step has to run again once the
        // layer turns active.
        if (!e.isLayerActive(layer)) continue;
        const std::array<engine::DistanceFieldSmoothing, 3> df =
            engine::distanceFieldSmoothing(e.layers[layer]);
        for (int s = 0; s < 3; ++s) {
            // Both switches are needed. A layer with Color on but no flow smoothing, Edge on with
            // it and Mask off gets one program, at s = 1.
            if (!df[s].on || !df[s].flowField) continue;
            // Taps and sigma belong to the sub-layer, while integration order and curvature
            // limiting are shared settings that affect all these programs alike.
            cache.build(entry(SubLayerKind::DistanceFieldSmoothing1, layer, s),
                        &shaders::buildStreamlineIntegrationProgram,
                        {.taps = dimensionTaps(slot, df[s].dimension),
                         .integrationOrder = e.params.nmeOrder,
                         .curvatureLimited = e.params.nmeAdaptiveOn,
                         .outputType = shaders::StreamlineOutput::Red,
                         .budget = budget,
                         .sigma = df[s].sigma,
                         .scale = slot.sigmaScale,
                         .precision = cache.precision});
        }
    }
    const std::string output = kMorphologyOutput;
    // A minimum or maximum over a rectangle equals a vertical pass followed by a horizontal one,
    // so each operation has two entries. The first flag is true for the minimum, the second for
    // the vertical direction. These programs belong to no layer and are built once per run.
    cache.build(ProgramEntry::MinimumVertical, &shaders::buildMinMaxFilterProgram, 3, true, true, {0}, output,
                budget, p);
    cache.build(ProgramEntry::MinimumHorizontal, &shaders::buildMinMaxFilterProgram, 3, true, false, {0},
                output, budget, p);
    cache.build(ProgramEntry::MaximumVertical, &shaders::buildMinMaxFilterProgram, 3, false, true, {0},
                output, budget, p);
    cache.build(ProgramEntry::MaximumHorizontal, &shaders::buildMinMaxFilterProgram, 3, false, false, {0},
                output, budget, p);
    cache.build(ProgramEntry::Thinning, &shaders::buildThinningProgram, {0}, output, budget, kLowp, p);
}

// Taps and scale come from the caller rather than from the size slot, so keeping the two matched
// to each other is the caller's part.
void buildSketchPrograms(const engine::ProgramBuild& e, int taps, double scale) {
    ProgramCache& cache = e.programCache;
    const int p = shaders::precisionIndexOf(cache.precision);
    cache.build(ProgramEntry::SketchBase, &shaders::buildSketchBaseProgram, kLowp, e.varyingBudget, p);
    cache.build(ProgramEntry::SketchHighPass, &shaders::buildSketchHighPassProgram,
                {.kernelSize = taps,
                 .useTarget = true,
                 .img0Precision = shaders::Precision::Low,
                 .img1Precision = shaders::Precision::Low,
                 .img2Precision = shaders::Precision::Low,
                 .budget = e.varyingBudget,
                 .sigma = e.params.skHighPassSigma,
                 .scale = scale,
                 .precision = cache.precision});
}

}  // namespace engine

// ---- Rebuild steps ----

void MoxelGraphicsController::prepareNoiseReductionPrograms() {
    // The two tests below are independent: a type can ask for both filters, for one, or for
    // neither, in which case nothing is built here.
    const NoiseReduction type = noiseReductionOf(params.nrType);
    const SizeSlot& slot = programCache.sizeSlot;
    const int p = shaders::precisionIndexOf(programCache.precision);
    const int budget = varyingBudget;
    if (usesBilateral(type)) {
        const int d = params.nrDimension;
        // Dimensions other than 3, 5, 7 and 11 take the kernel size of 9, so both 9 and 13 ask for
        // kernelSize(9).
        const int taps = slot.kernelSize((d == 3 || d == 5 || d == 7 || d == 11) ? d : 9);
        // Along the flow's major direction, then along its minor one.
        shaders::FlowBilateralOptions bilateral{.outputKind = 4,
                                                .taps = taps,
                                                .minor = false,
                                                .sigmaS = params.nrFlowFieldBilateralSigmaS,
                                                .sigmaR = params.nrFlowFieldBilateralSigmaR,
                                                .scale = slot.sigmaScale,
                                                .budget = budget,
                                                .precision = programCache.precision};
        programCache.build(ProgramEntry::BilateralAlongMajor, &shaders::buildFlowBilateralProgram, bilateral);
        // The same options object serves the second pass, so taps and both sigmas agree between
        // the directions. The first program must be built before these two fields change.
        bilateral.outputKind = 3;
        bilateral.minor = true;
        programCache.build(ProgramEntry::BilateralAlongMinor, &shaders::buildFlowBilateralProgram, bilateral);
    }
    if (usesGuided(type)) {
        // One width and one radius scale go to both coefficient programs and both apply programs,
        // so that all four work with the same box.
        const double width = params.nrGuidedDimension;
        programCache.build(ProgramEntry::GuidedFilterInput, &shaders::buildGuidedFilterInputProgram, budget,
                           p);
        programCache.build(ProgramEntry::GuidedCoefficients1, &shaders::buildGuidedFilterCoefficientsProgram,
                           true, {0}, kMediump, budget, p, width, slot.radiusScale);
        programCache.build(ProgramEntry::GuidedCoefficients2, &shaders::buildGuidedFilterCoefficientsProgram,
                           false, {0}, kMediump, budget, p, width, slot.radiusScale);
        programCache.build(ProgramEntry::GuidedApply1, &shaders::buildGuidedFilterApplyProgram,
                           {.vertical = true,
                            .iterations = 1,
                            .boxWidth = width,
                            .scale = slot.radiusScale,
                            .img0Precision = shaders::Precision::Medium,
                            .img1Precision = shaders::Precision::Medium,
                            .budget = budget,
                            .precision = programCache.precision});
        // The iteration setting reaches only this second, horizontal program; the vertical one
        // before it is fixed at 1.
        programCache.build(ProgramEntry::GuidedApply2, &shaders::buildGuidedFilterApplyProgram,
                           {.vertical = false,
                            .iterations = params.nrGuidedIterations,
                            .boxWidth = width,
                            .scale = slot.radiusScale,
                            .img0Precision = shaders::Precision::Medium,
                            .img1Precision = shaders::Precision::Medium,
                            .budget = budget,
                            .precision = programCache.precision});
        // Epsilon is a uniform rather than a builder argument, so it is set on the finished
        // program and has to follow the build of GuidedCoefficients2. If the entry holds no
        // program of this type, the pointer is null and the step is skipped.
        if (auto* coefficients = programCache.programAs<shaders::GuidedFilterRegularisedCoefficientsProgram>(
                ProgramEntry::GuidedCoefficients2))
            coefficients->epsilon.set(params.nrGuidedEpsilon);
    }
}

// Prepares three groups in turn: the global set, smoothed with stSigmaC; a single tensor program
// for the alpha channel; and a smoothing set for each sub-layer that is on in an active layer,
// with that sub-layer's own sigma.
void MoxelGraphicsController::prepareStructureTensorPrograms() {
    ProgramCache& cache = programCache;
    const double scale = cache.sizeSlot.sigmaScale;
    // The options reach the members through their keys. Toggling stComponentWiseRGBOn switches
    // channelSource between 4 and 0 and so changes the keys of the three tensor members only; a
    // new stSigmaC changes only those of the four smoothing members.
    const shaders::StructureTensorSetOptions options{.sigma = params.stSigmaC,
                                                     .scale = scale,
                                                     .validityThreshold = params.stTauR,
                                                     .noiseAmount = kNoiseAmount,
                                                     .kernelSize = kDerivedKernelSize,
                                                     .budget = varyingBudget,
                                                     .img0Precision = shaders::Precision::Low,
                                                     .precision = cache.precision,
                                                     .channelSource = params.stComponentWiseRGBOn ? 4 : 0};
    using E = ProgramEntry;
    shaders::StructureTensorSlots global;
    using M = TensorMember;
    global.tensor = tensorSetMember(cache, E::Tensor, M::Tensor, options);
    global.tensorMergedFromImg1 = tensorSetMember(cache, E::TensorMergedFromImg1, M::Tensor, options);
    global.tensorMergedInPlace = tensorSetMember(cache, E::TensorMergedInPlace, M::Tensor, options);
    global.reduction = tensorSetMember(cache, E::TensorReduction, M::Pyramid, options);
    global.merge = tensorSetMember(cache, E::TensorMerge, M::Pyramid, options);
    global.holeFill = tensorSetMember(cache, E::TensorHoleFill, M::Pyramid, options);
    global.verticalGaussian = tensorSetMember(cache, E::TensorGaussianVertical, M::Smoothing, options);
    global.horizontalGaussian = tensorSetMember(cache, E::TensorGaussianHorizontal, M::Smoothing, options);
    global.anisotropicInPlace = tensorSetMember(cache, E::TensorAnisotropicInPlace, M::Smoothing, options);
    global.anisotropicFromImg1 = tensorSetMember(cache, E::TensorAnisotropicFromImg1, M::Smoothing, options);
    // Built on its own because it is not a member of the set; it takes no options, so no setting
    // here alters it.
    cache.build(E::TensorHoleFillSteps, &shaders::buildTensorHoleFillStepsProgram);
    shaders::buildStructureTensorPrograms(global, options);
    // The alpha tensor: the tensor member alone, from the lightness in alpha.
    shaders::StructureTensorSetOptions alphaOptions = options;
    // Back to the struct's default, so that the component-wise RGB switch does not carry over from
    // the copied options.
    alphaOptions.channelSource = shaders::StructureTensorSetOptions{}.channelSource;
    shaders::StructureTensorSlots alpha;
    alpha.tensor = tensorSetMember(cache, E::TensorIntoAlpha, M::Tensor, alphaOptions);
    shaders::buildStructureTensorPrograms(alpha, alphaOptions);
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if (!isLayerActive(layer)) continue;
        const Layer& l = layers[layer];
        // The literals 0, 1 and 2 must match the order in distanceFieldSmoothing. Here being on is
        // enough, whatever the flow-field smoothing switch says. The label is part of each key, so
        // two sub-layers with equal sigmas still ask for separate slots.
        if (l.color.on) buildSubLayerTensorPrograms(programBuild(), layer, 0, l.color.xDoGSigmaC);
        if (l.edge.on) buildSubLayerTensorPrograms(programBuild(), layer, 1, l.edge.xDoGSigmaC);
        if (l.mask.on) buildSubLayerTensorPrograms(programBuild(), layer, 2, l.mask.xDoGSigmaC);
    }
}
