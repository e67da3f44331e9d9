/*
 * Turns a picture into a smoothed flow field in three steps: a tensor per pixel at one level, a
 * pyramid that reduces it to coarser levels and merges back down to fill holes, and a two-pass
 * smoothing into the result. buildStructureTensorPrograms fills the program cache;
 * computeFlowField only looks programs up there, leases the work textures and hands both to
 * runStructureTensorPyramid. Each level has a pair of work textures used in turns, and a write
 * index says which may be overwritten; the newest tensor is in the other one. Merging with an
 * earlier result skips the pyramid.
 */
#include "engine/passes/StructureTensor.h"

#include <algorithm>
#include <array>

#include "engine/FullScreenPass.h"
#include "engine/EngineConstants.h"

using namespace HM::Graphics;

namespace engine::passes {

namespace {

// The same for every set, so tensorSetMember leaves it out of its keys; turned into a setting, it
// would have to be added there.
constexpr float kNoiseAmount = 0.5f;
constexpr int kDerivedKernelSize = -1;

// The small levels' steps programs by the kind of level they fill (levelKind).
constexpr std::array<ProgramEntry, 4> kHoleFillStepsEntries = {
    ProgramEntry::TensorHoleFillSteps, ProgramEntry::TensorHoleFillStepsWidthPowerOfTwo,
    ProgramEntry::TensorHoleFillStepsHeightPowerOfTwo, ProgramEntry::TensorHoleFillStepsSidesPowersOfTwo};
// Parallel to the array above and indexed the same way: 0 for neither side a power of two, 1 for
// the width, 2 for the height, 3 for both.
constexpr std::array<ProgramEntry, 4> kHoleFillRestEntries = {
    ProgramEntry::TensorHoleFillStepsRest, ProgramEntry::TensorHoleFillStepsRestWidthPowerOfTwo,
    ProgramEntry::TensorHoleFillStepsRestHeightPowerOfTwo, ProgramEntry::TensorHoleFillStepsRestSidesPowersOfTwo};

// The members of a structure-tensor set, each found by its label and what the set's builder
// writes that member from (so a setting only some members read leaves the others their programs).
enum class TensorMember { Tensor, Pyramid, Smoothing };

// An option that starts to change a member's text has to join that member's case, or settings that
// differ would share one program. The returned pointer is kept while further slots are still being
// looked up, so the cache must leave its slots in place as it grows.
shaders::ProgramSlot* tensorSetMember(ProgramCache& cache, const ProgramLabel& label, TensorMember member,
                                      const shaders::StructureTensorSetOptions& o) {
    const void* builder = engine::builderTag(&shaders::buildStructureTensorPrograms);
    switch (member) {
        case TensorMember::Tensor:
            // Sigma, scale and kernel size are left out, so changing the smoothing does not call
            // for new tensor programs.
            return &cache.slot(engine::ProgramKey::of(
                label, builder, member, o.minimumGradient, o.channelSource, o.displayP3, o.d65,
                o.validityThreshold, o.budget, o.img0Precision, o.precision));
        case TensorMember::Pyramid:
            return &cache.slot(engine::ProgramKey::of(label, builder, member, o.budget, o.precision));
        case TensorMember::Smoothing:
        default:
            // The set writes a sub-layer's four smoothing programs at once: which of them a slot
            // holds (the sub-layer kind) is part of what its text is written from.
            return &cache.slot(engine::ProgramKey::of(label, builder, member, label.kind, o.sigma, o.scale,
                                                      o.kernelSize, o.budget, o.precision, o.cutToHalf));
    }
}

// One tensor smoothing set for a sub-layer: the Gaussian pair and the two anisotropic passes.
void buildSubLayerTensorPrograms(const ProgramBuild& e, int layer, int s, float sigma) {
    ProgramCache& cache = e.programCache;
    shaders::StructureTensorSetOptions options =
        subLayerTensorKey(e.params, sigma, cache.sizeSlot, e.varyingBudget, cache.precision);
    // Set before the first slot is looked up, since cutToHalf is part of the smoothing key.
    options.cutToHalf = flowFieldsWideOnCurrentDevice();  // wide flow fields: their last smoothing cuts to halves
    // Only the smoothing slots are filled. The tensor and pyramid programs stay the frame's, which
    // computeFlowField uses for sub-layers too.
    shaders::StructureTensorSlots slots;
    const TensorMember smoothing = TensorMember::Smoothing;
    slots.verticalGaussian = tensorSetMember(
        cache, subLayerEntry(SubLayerKind::TensorGaussianVertical, layer, s), smoothing, options);
    slots.horizontalGaussian = tensorSetMember(
        cache, subLayerEntry(SubLayerKind::TensorGaussianHorizontal, layer, s), smoothing, options);
    slots.anisotropicInPlace = tensorSetMember(
        cache, subLayerEntry(SubLayerKind::TensorAnisotropicInPlace, layer, s), smoothing, options);
    slots.anisotropicFromImg1 = tensorSetMember(
        cache, subLayerEntry(SubLayerKind::TensorAnisotropicFromImg1, layer, s), smoothing, options);
    shaders::buildStructureTensorPrograms(slots, options);
}

// The pyramid above `level`: reductions up to the coarsest level, then merges back down with hole
// filling (at every level, or only at `level`). Returns the write index of `level`'s pair.
int runTensorPyramid(const PassContext& m, const StructureTensorPrograms& p, const StructureTensorOptions& o,
                     const std::vector<TexturePair>& levelPairs, int level, int levels) {
    ITexture& textures = m.textures;
    IDevice& device = m.device;
    IVertexArrayObject* quad = m.quad;
    auto pairOf = [&](int n) -> const TexturePair& { return levelPairs[static_cast<std::size_t>(n)]; };
    auto fbo = [&](int n) { return m.levelFramebuffers[static_cast<std::size_t>(n)]; };
    auto inverse = [&](int n) { return m.inverseLevelSizes[static_cast<std::size_t>(n)]; };
    // The passes switch the textures between nearest and linear sampling, so each one's template
    // is noted here and restored before returning. With levels = 5 and level = 1 that makes 2 * 4
    // = 8 textures.
    std::vector<std::pair<ITexture2D*, CTextureTemplate>> saved;
    saved.reserve(static_cast<std::size_t>(2 * (levels - level)));
    for (int n = level; n < levels; ++n)
        for (ITexture2D* texture : pairOf(n)) saved.emplace_back(texture, texture->currentTemplate());
    // Which texture of a level's pair the reductions use: 0 at `level`, where the tensor itself
    // lies, then 1, 0, 1 towards the coarser levels. Counting from `level` rather than from level
    // 0 is what finds the tensor for odd levels as well.
    auto k = [&](int j) { return (j - level) % 2; };
    // Newest texture of each level and its write index.
    std::vector<ITexture2D*> newest(static_cast<std::size_t>(levels), nullptr);
    newest[static_cast<std::size_t>(level)] = pairOf(level)[0];
    // Each reduction reads the next finer level, so the order has to run from fine to coarse. With
    // level = 0 and levels = 4 the data goes from texture 0 of pair 0 to texture 1 of pair 1, 0 of
    // pair 2 and 1 of pair 3.
    for (int j = level + 1; j < levels; ++j) {
        ITexture2D* into = pairOf(j)[k(j)];
        attachTarget(m, fbo(j), into, true, true);
        ITexture2D* from = pairOf(j - 1)[k(j - 1)];
        from->setTemplate(nearestClampTemplate());
        textures.bind(0, from);
        // The offset is half a texel of the level being read, not of the one written: reading a
        // side of 512 gives 1/1024.
        if (auto* downsample = dynamic_cast<shaders::TensorReductionProgram*>(p.downsample))
            downsample->halfInverseTextureDimensions.set(inverse(j - 1) * 0.5f);
        drawQuad(device, p.downsample, quad);
        newest[static_cast<std::size_t>(j)] = into;
    }
    auto holeFill = [&](int i, int& wi) {
        // One single-step program serves all levels, so its texel size is set anew for each. The
        // steps programs get none, as they address texels by the fragment's position.
        if (auto* single = dynamic_cast<shaders::TensorHoleFillProgram*>(p.holeFill))
            single->inverseTextureDimensions.set(inverse(i));
        // A small level's pass costs far more than its pixels: there several steps go in one pass
        // (the same arithmetic and roundings). Each pass writes the other texture of the pair.
        const ITexture2D* filled = pairOf(i)[0];
        const auto kind = static_cast<std::size_t>(levelKind(filled->width(), filled->height()));
        // Both programs of the kind have to be there, because the pass list may call for either
        // size; otherwise the level takes single steps.
        const bool small = p.holeFillSteps[kind] != nullptr && p.holeFillRest[kind] != nullptr &&
                           filled->width() <= o.stepsPassSide && filled->height() <= o.stepsPassSide;
        // The maximum with 0 keeps a negative count from turning into a huge vector size. An empty
        // list leaves the level as it was merged.
        const std::vector<int> passes =
            small ? holeFillPasses(o.holeFillCount)
                  : std::vector<int>(static_cast<std::size_t>(std::max(o.holeFillCount, 0)), 1);
        for (const int steps : passes) {
            IShaderProgram* program = p.holeFill;
            // No pass is larger than the first, so a size equal to it takes the full steps program
            // and a smaller one above 1 the rest program. Passes of one step keep the single-step
            // program.
            if (steps > 1) program = steps == passes.front() ? p.holeFillSteps[kind] : p.holeFillRest[kind];
            attachTarget(m, fbo(i), pairOf(i)[wi], true, false);
            ITexture2D* from = pairOf(i)[1 - wi];
            from->setTemplate(nearestClampTemplate());
            textures.bind(0, from);
            drawQuad(device, program, quad);
            newest[static_cast<std::size_t>(i)] = pairOf(i)[wi];
            // The flip makes the next pass read what this one wrote. Three passes from wi = 1
            // write textures 1, 0 and 1 and end with wi = 0, the newest tensor being in 1.
            wi = 1 - wi;
        }
    };
    std::vector<int> writeIndex(static_cast<std::size_t>(levels), 1);
    // Each level takes in the newest texture of the next coarser one, so with everyLevel the
    // coarser level's filling has to be finished first. The coarsest level has nothing to merge
    // and is not filled in this loop.
    for (int i = levels - 2; i >= level; --i) {
        ITexture2D* into = pairOf(i)[k(i)];
        // The merge goes into the very texture that holds the level's own tensor from the way up.
        attachTarget(m, fbo(i), into, false, true);
        ITexture2D* coarser = newest[static_cast<std::size_t>(i + 1)];
        // Linear sampling interpolates between the coarser texels; the reductions and the fill
        // steps read with nearest sampling instead.
        coarser->setTemplate(linearClampTemplate());
        textures.bind(0, coarser);
        drawQuad(device, p.upwardMerge, quad);
        newest[static_cast<std::size_t>(i)] = into;
        int& wi = writeIndex[static_cast<std::size_t>(i)];
        // The merge wrote texture k(i), so the first fill step reads that one and writes the
        // other.
        wi = 1 - k(i);
        if (o.everyLevel) holeFill(i, wi);
    }
    if (level == levels - 1) writeIndex[static_cast<std::size_t>(level)] = 1;
    // Here the requested level alone is filled, once the coarser ones have been merged into it.
    // The number of passes, not of steps, decides which texture is written last, so the caller
    // must use the returned index rather than work it out from the step count.
    if (!o.everyLevel) holeFill(level, writeIndex[static_cast<std::size_t>(level)]);
    for (auto& [texture, templ] : saved) texture->setTemplate(templ);
    return writeIndex[static_cast<std::size_t>(level)];
}

}  // namespace

// Both conditions must hold. A pass of several steps replaces passes that each store their half
// floats in between, so the way the device rounds those stores matters; the renderer's name then
// limits this to Mesa's software rasterizer.
bool holeFillStepsDrawnOn(const CDeviceCapabilities& capabilities) {
    return capabilities.halfFloatStoresTowardZero &&
           capabilities.renderer.find("llvmpipe") != std::string::npos;
}

int levelKind(int width, int height) {
    // A power of two shares no bit with the number before it: 256 & 255 is 0, while 100 & 99 is
    // 96. Zero would pass that test too, hence the check for a positive side. A 256 x 100 level is
    // kind 1, 100 x 256 kind 2 and 256 x 256 kind 3.
    const auto powerOfTwo = [](int side) { return side > 0 && (side & (side - 1)) == 0; };
    return (powerOfTwo(width) ? 1 : 0) | (powerOfTwo(height) ? 2 : 0);
}

std::vector<int> holeFillPasses(int steps) {
    std::vector<int> passes;
    if (steps < 1) return passes;
    // One step is kept back for the closing single-step pass; the others are shared out.
    const int several = steps - 1;
    // Rounded up, so that no pass exceeds the maximum. If the maximum were 4, 11 steps would leave
    // 10, which need (10 + 3) / 4 = 3 passes.
    const int count = (several + shaders::kHoleFillStepsMaximum - 1) / shaders::kHoleFillStepsMaximum;
    // The remainder goes one each to the first passes: 10 steps over 3 passes give 4, 3, 3, and
    // with the closing one 4, 3, 3, 1. The shared-out sizes differ by at most one, largest first,
    // which is why two steps programs per kind of level are enough.
    for (int n = 0; n < count; ++n) passes.push_back(several / count + (n < several % count ? 1 : 0));
    passes.push_back(1);
    return passes;
}

std::pair<int, int> holeFillStepsCounts(int steps) {
    const std::vector<int> passes = holeFillPasses(steps);
    // A first pass of one step means that no pass takes several, as with 1 or 2 steps in all, so
    // no steps program is needed.
    if (passes.empty() || passes.front() < 2) return {0, 0};
    int rest = 0;
    // Passes of 4, 3, 3, 1 give {4, 3}, and 3, 3, 3, 1 give {3, 0}. The closing 1 does not count
    // as a rest, since the single-step program draws it.
    for (const int n : passes)
        if (n > 1 && n < passes.front()) rest = n;
    return {passes.front(), rest};
}

shaders::StructureTensorSetOptions frameTensorKey(const EngineParameters& params, const SizeSlot& slot,
                                                  int budget, shaders::Precision precision) {
    // The two other keys start from this one. Options not named here, such as cutToHalf, keep
    // their defaults, so a caller that needs another value sets it before looking up slots.
    return {.sigma = params.stSigmaC,
            .scale = slot.sigmaScale,
            .validityThreshold = params.stTauR,
            .noiseAmount = kNoiseAmount,
            .kernelSize = kDerivedKernelSize,
            .budget = budget,
            .img0Precision = shaders::Precision::Low,
            .precision = precision,
            .channelSource = params.stComponentWiseRGBOn ? shaders::TensorSource::EachOfRgb
                                                         : shaders::TensorSource::Alpha};
}

shaders::StructureTensorSetOptions alphaTensorKey(const EngineParameters& params, const SizeSlot& slot,
                                                  int budget, shaders::Precision precision) {
    shaders::StructureTensorSetOptions options = frameTensorKey(params, slot, budget, precision);
    // Back to the struct's default source, so the component-wise RGB switch does not reach this
    // tensor.
    options.channelSource = shaders::StructureTensorSetOptions{}.channelSource;
    return options;
}

shaders::StructureTensorSetOptions subLayerTensorKey(const EngineParameters& params, float sigmaC,
                                                     const SizeSlot& slot, int budget,
                                                     shaders::Precision precision) {
    shaders::StructureTensorSetOptions options = alphaTensorKey(params, slot, budget, precision);
    // Sigma alone is the sub-layer's own; the other options follow the frame's parameters.
    options.sigma = sigmaC;
    return options;
}

void buildStructureTensorPrograms(const ProgramBuild& build) {
    ProgramCache& cache = build.programCache;
    shaders::StructureTensorSetOptions options =
        frameTensorKey(build.params, cache.sizeSlot, build.varyingBudget, cache.precision);
    options.cutToHalf = flowFieldsWideOnCurrentDevice();  // wide flow fields: their last smoothing cuts to halves
    using E = ProgramEntry;
    shaders::StructureTensorSlots global;
    using M = TensorMember;
    // The three tensor programs share their options and are told apart by their labels.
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
    shaders::buildStructureTensorPrograms(global, options);
    // The passes of several hole-fill steps of the small levels, for every kind of level: the most
    // steps a pass, and a pass of fewer (more than one) when the count does not divide evenly.
    const auto [most, rest] = holeFillStepsCounts(build.params.stJacobiSteps);
    // The sizes come from the same step count that computeFlowField passes on to the hole filling,
    // so a pass finds a program of its size. With {0, 0} nothing is built here.
    for (std::size_t kind = 0; kind < kHoleFillStepsEntries.size(); ++kind) {
        if (most > 1) cache.build(kHoleFillStepsEntries[kind], &shaders::buildTensorHoleFillStepsProgram, most);
        if (rest > 1) cache.build(kHoleFillRestEntries[kind], &shaders::buildTensorHoleFillStepsProgram, rest);
    }
    // The alpha tensor: the tensor member alone, from the lightness in alpha.
    const shaders::StructureTensorSetOptions alphaOptions =
        alphaTensorKey(build.params, cache.sizeSlot, build.varyingBudget, cache.precision);
    // cutToHalf is not set for this one: only the smoothing members have it in their key.
    shaders::StructureTensorSlots alpha;
    alpha.tensor = tensorSetMember(cache, E::TensorIntoAlpha, M::Tensor, alphaOptions);
    shaders::buildStructureTensorPrograms(alpha, alphaOptions);
    for (int layer = 0; layer < kEngineLayerCount; ++layer) {
        if (!build.isLayerActive(layer)) continue;
        const Layer& l = build.layers[layer];
        // The indices 0, 1 and 2 stand for Color, Edge and Mask, and computeFlowField has to be
        // given the same index to find these programs.
        if (l.color.on) buildSubLayerTensorPrograms(build, layer, 0, l.color.xDoGSigmaC);
        if (l.edge.on) buildSubLayerTensorPrograms(build, layer, 1, l.edge.xDoGSigmaC);
        if (l.mask.on) buildSubLayerTensorPrograms(build, layer, 2, l.mask.xDoGSigmaC);
    }
}

void runStructureTensorPyramid(const PassContext& m, const StructureTensorPrograms& p,
                               const StructureTensorOptions& o, ITexture2D* input,
                               const std::vector<TexturePair>& levelPairs, ITexture2D* result,
                               const CMatrix4& projection) {
    IDevice& device = m.device;
    ITexture& textures = m.textures;
    IVertexArrayObject* quad = m.quad;
    // The shortest of the three lists bounds the pyramid, so no level in it lacks a pair, a
    // framebuffer or a texel size.
    const int levels = static_cast<int>(
        std::min({levelPairs.size(), m.levelFramebuffers.size(), m.inverseLevelSizes.size()}));
    const int level = o.level;
    if (level < 0 || level >= levels || input == nullptr || result == nullptr) return;
    // Pairs of levels finer than `level` may hold null, since nothing there is read or written.
    for (int n = level; n < levels; ++n)
        for (ITexture2D* texture : levelPairs[static_cast<std::size_t>(n)])
            if (texture == nullptr) return;
    for (IShaderProgram* program : {p.tensor, p.mergingTensor, p.downsample, p.upwardMerge, p.holeFill,
                                    p.verticalSmoothing, p.horizontalSmoothing, p.anisotropicSmoothing})
        setProgramMatrix(program, projection);
    for (std::size_t kind = 0; kind < p.holeFillSteps.size(); ++kind) {
        setProgramMatrix(p.holeFillSteps[kind], projection);
        setProgramMatrix(p.holeFillRest[kind], projection);
    }

    auto pairOf = [&](int n) -> const TexturePair& { return levelPairs[static_cast<std::size_t>(n)]; };
    auto fbo = [&](int n) { return m.levelFramebuffers[static_cast<std::size_t>(n)]; };
    auto inverse = [&](int n) { return m.inverseLevelSizes[static_cast<std::size_t>(n)]; };

    // 1. The tensor at the level.
    attachTarget(m, fbo(level), pairOf(level)[0], true, true);
    textures.bind(0, input);
    IShaderProgram* tensor = o.merge ? p.mergingTensor : p.tensor;
    // Bound before the last pass overwrites it, so what unit 1 offers is the result's earlier
    // content.
    if (o.merge) textures.bind(1, result);
    if (auto* typed = dynamic_cast<shaders::StructureTensorProgram*>(tensor))
        typed->inverseTextureDimensions.set(inverse(level));
    drawQuad(device, tensor, quad);
    // The tensor was just drawn into texture 0, so 1 is the one to write next. With merge this
    // value stands; otherwise the pyramid returns its own.
    int w = 1;

    // 2. The pyramid.
    if (!o.merge) w = runTensorPyramid(m, p, o, levelPairs, level, levels);

    // 3. Smoothing at the level.
    ITexture2D* a = pairOf(level)[0];
    ITexture2D* b = pairOf(level)[1];
    // runTensorPyramid has put back the templates it found, so linear sampling is asked for again,
    // on both textures because either can hold the newest tensor.
    TemplateGuard ga(a, linearClampTemplate());
    TemplateGuard gb(b, linearClampTemplate());
    // After an odd number of fill passes w is 0: texture 1 is read and texture 0 written. The
    // newest tensor is thus never the target of the vertical pass.
    ITexture2D* written = pairOf(level)[w];
    ITexture2D* tensorNewest = pairOf(level)[1 - w];
    attachTarget(m, fbo(level), written, true, true);
    textures.bind(0, tensorNewest);
    // The spacing is one texel along the direction of the pass: y here, x for the second pass.
    setSpacing(p.verticalSmoothing, inverse(level).y);
    drawQuad(device, p.verticalSmoothing, quad);
    attachTarget(m, fbo(level), result, true, true);
    textures.bind(0, written);
    if (o.anisotropic) {
        // The unsmoothed tensor is still intact here because the vertical pass wrote into the
        // other texture of the pair.
        textures.bind(1, tensorNewest);
        setSpacing(p.anisotropicSmoothing, inverse(level).x);
        if (auto* anisotropic = dynamic_cast<shaders::AnisotropicSmoothingProgram*>(p.anisotropicSmoothing)) {
            const CVector2<float>& edges = o.anisotropyEdges;  // the pass reads them in ascending order
            // Edges set as 0.8 and 0.2 arrive as 0.2 and 0.8.
            anisotropic->edges.set(edges.x <= edges.y ? edges : CVector2<float>(edges.y, edges.x));
        }
        drawQuad(device, p.anisotropicSmoothing, quad);
    } else {
        setSpacing(p.horizontalSmoothing, inverse(level).x);
        drawQuad(device, p.horizontalSmoothing, quad);
    }
}

void computeFlowField(const LayerPass& e, int layer, int subLayer, int level, bool merge, ITexture2D* input,
                      ITexture2D* result, const CMatrix4& projection) {
    const SizeDependentTextures& sized = e.work.sized;
    const ProgramCache& programCache = e.programs.programCache;
    const EngineParameters& params = e.parameters.params;
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    StructureTensorPrograms programs;
    // The steps programs address texels by the fragment's position, which only the full-target quad
    // draws. Either both of a kind's programs are there or its small levels take single steps too.
    const auto [most, rest] = holeFillStepsCounts(params.stJacobiSteps);
    // If one of these conditions fails, no steps programs are handed over and holeFill takes
    // single steps on every level.
    if (projection == kQuadMatrix && holeFillStepsDrawnOn(capabilitiesOf(*device)) && most > 1) {
        for (std::size_t kind = 0; kind < kHoleFillStepsEntries.size(); ++kind) {
            IShaderProgram* steps = programCache.program(kHoleFillStepsEntries[kind]);
            // When the several-step passes all have one size there is no rest program. The full
            // one takes its place, so that holeFill's test for both pointers still passes.
            IShaderProgram* restProgram = rest > 1 ? programCache.program(kHoleFillRestEntries[kind]) : steps;
            if (steps != nullptr && restProgram != nullptr) {
                programs.holeFillSteps[kind] = steps;
                programs.holeFillRest[kind] = restProgram;
            }
        }
    }
    // A negative layer asks for the frame's own flow field. The two branches differ in the three
    // smoothing programs alone.
    if (layer < 0) {
        programs.tensor = programCache.program(ProgramEntry::Tensor);
        programs.mergingTensor = programCache.program(ProgramEntry::TensorIntoAlpha);
        programs.downsample = programCache.program(ProgramEntry::TensorReduction);
        programs.upwardMerge = programCache.program(ProgramEntry::TensorMerge);
        programs.holeFill = programCache.program(ProgramEntry::TensorHoleFill);
        programs.verticalSmoothing = programCache.program(ProgramEntry::TensorGaussianVertical);
        programs.horizontalSmoothing = programCache.program(ProgramEntry::TensorGaussianHorizontal);
        // The runner hands the unsmoothed tensor over in img1.
        programs.anisotropicSmoothing = programCache.program(ProgramEntry::TensorAnisotropicFromImg1);
    } else {
        // A sub-layer's own tensor programs (kinds 0 to 3); the pyramid steps are shared.
        programs.tensor = programCache.program(ProgramEntry::Tensor);
        programs.mergingTensor = programCache.program(ProgramEntry::TensorIntoAlpha);
        programs.downsample = programCache.program(ProgramEntry::TensorReduction);
        programs.upwardMerge = programCache.program(ProgramEntry::TensorMerge);
        programs.holeFill = programCache.program(ProgramEntry::TensorHoleFill);
        // These are built for sub-layers that are on in an active layer, under the same layer and
        // sub-layer indices.
        programs.verticalSmoothing =
            programCache.program(subLayerEntry(SubLayerKind::TensorGaussianVertical, layer, subLayer));
        programs.horizontalSmoothing =
            programCache.program(subLayerEntry(SubLayerKind::TensorGaussianHorizontal, layer, subLayer));
        programs.anisotropicSmoothing =
            programCache.program(subLayerEntry(SubLayerKind::TensorAnisotropicFromImg1, layer, subLayer));
    }
    StructureTensorOptions options;
    options.merge = merge;
    options.level = level;
    // This has to be the count the steps programs were built for, or the pass sizes would not fit
    // them.
    options.holeFillCount = params.stJacobiSteps;
    options.everyLevel = params.stCorrectJacobiStepsOn;
    options.anisotropic = params.stAnisotropicSmoothingOn;
    options.anisotropyEdges = {params.stAnisotropicSmoothingEdge0, params.stAnisotropicSmoothingEdge1};
    // The pyramid works from the level up: the work pairs of finer levels are neither made nor passed.
    std::vector<std::array<WorkTextureLease, 2>> leases;
    std::vector<TexturePair> pairs;
    for (std::size_t n = 0; n < sized.floatWorkPair.size(); ++n) {
        // The leases stay in their vector until the function returns, so they outlast the passes
        // that draw with their textures. The maximum with 0 keeps a negative level from turning
        // into a huge unsigned number; runStructureTensorPyramid then rejects that level.
        if (n >= static_cast<std::size_t>(std::max(level, 0))) leases.push_back(e.work.floatWorkTextures(n));
        // Null pairs keep the index equal to the level: with level = 2, entries 0 and 1 are null
        // and entry 2 is the first real pair.
        pairs.push_back(n < static_cast<std::size_t>(std::max(level, 0)) ? TexturePair{nullptr, nullptr}
                                                                         : texturesOf(leases.back()));
    }
    const std::vector<IFramebufferObject*> levelFramebuffers = pointers(sized.levelFramebuffers);
    PassContext pass = PassContext::of(*device, e.objects.quad);
    pass.levelFramebuffers = levelFramebuffers;
    pass.inverseLevelSizes = e.chain.inverseLevelSizes;
    runStructureTensorPyramid(pass, programs, options, input, pairs, result, projection);
}

}  // namespace engine::passes
