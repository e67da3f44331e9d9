/*
 * Smooths the level 0 input picture before later steps use it, by a bilateral filter along a flow
 * field or by a guided filter. The build step makes only the programs that the chosen type uses,
 * and the matching run step then looks them up by label. Both run steps write their result back
 * into the level 0 input texture and borrow work textures for the steps between. The guided one
 * also draws with ShadeRestoration, which the compositing group builds, so that group has to be
 * built first.
 */
#include "engine/passes/NoiseReduction.h"

#include <array>

#include "engine/FullScreenPass.h"
#include "engine/EngineConstants.h"
#include "engine/PassRunners.h"
#include "engine/passes/LevelPictures.h"
#include "engine/passes/StructureTensor.h"
#include "shaders/StepPrograms.h"

using namespace HM::Graphics;

namespace engine::passes {

// Collects everything the bilateral text depends on, so a changed sigma, size or budget gives
// different options. The minor pass runs last, and its output kind carries luminance beside the
// colour.
shaders::FlowBilateralOptions bilateralKey(const EngineParameters& params, const SizeSlot& slot, int budget,
                                           shaders::Precision precision, bool minor) {
    const int d = params.nrDimension;
    // Only 3, 5, 7 and 11 are taken as they are and everything else becomes 9, so 0, 4 and 9
    // itself all ask for 9 taps. The slot then turns that number into the size for the current
    // picture.
    const int taps = slot.kernelSize((d == 3 || d == 5 || d == 7 || d == 11) ? d : 9);
    return {.outputKind = minor ? shaders::OutputKind::RgbLuminance : shaders::OutputKind::RgbOpaque,
            .taps = taps,
            .minor = minor,
            .sigmaS = params.nrFlowFieldBilateralSigmaS,
            .sigmaR = params.nrFlowFieldBilateralSigmaR,
            .scale = slot.sigmaScale,
            .budget = budget,
            .precision = precision};
}

// The iteration setting reaches the horizontal pass alone; the vertical pass is always built with
// 1.
shaders::GuidedFilterApplyOptions guidedApplyKey(const EngineParameters& params, const SizeSlot& slot,
                                                 int budget, shaders::Precision precision, bool vertical) {
    return {.vertical = vertical,
            .iterations = vertical ? 1 : params.nrGuidedIterations,
            .boxWidth = static_cast<double>(params.nrGuidedDimension),
            .scale = slot.radiusScale,
            .img0Precision = shaders::Precision::Medium,
            .img1Precision = shaders::Precision::Medium,
            .budget = budget,
            .precision = precision};
}

void buildNoiseReductionPrograms(const ProgramBuild& build) {
    ProgramCache& cache = build.programCache;
    const EngineParameters& params = build.params;
    const SizeSlot& slot = cache.sizeSlot;
    const int budget = build.varyingBudget;
    // The tests below are separate rather than an else, so a type for which both hold gets both
    // sets of programs.
    const NoiseReduction type = noiseReductionOf(params.nrType);
    if (usesBilateral(type)) {
        // Along the flow's major direction, then along its minor one.
        cache.build(ProgramEntry::BilateralAlongMajor, &shaders::buildFlowBilateralProgram,
                    bilateralKey(params, slot, budget, cache.precision, false));
        cache.build(ProgramEntry::BilateralAlongMinor, &shaders::buildFlowBilateralProgram,
                    bilateralKey(params, slot, budget, cache.precision, true));
    }
    if (usesGuided(type)) {
        const double width = params.nrGuidedDimension;
        const shaders::Precision p = cache.precision;
        const shaders::Precision medium = shaders::Precision::Medium;
        cache.build(ProgramEntry::GuidedFilterInput, &shaders::buildGuidedFilterInputProgram, budget, p);
        // The true here marks the vertical pass and the false below the horizontal one, matching
        // the order in which reduceNoiseGuided fills the coefficient pair.
        cache.build(ProgramEntry::GuidedCoefficients1, &shaders::buildGuidedFilterCoefficientsProgram, true,
                    {0}, medium, budget, p, width, slot.radiusScale);
        cache.build(ProgramEntry::GuidedCoefficients2, &shaders::buildGuidedFilterCoefficientsProgram, false,
                    {0}, medium, budget, p, width, slot.radiusScale);
        cache.build(ProgramEntry::GuidedApply1, &shaders::buildGuidedFilterApplyProgram,
                    guidedApplyKey(params, slot, budget, cache.precision, true));
        cache.build(ProgramEntry::GuidedApply2, &shaders::buildGuidedFilterApplyProgram,
                    guidedApplyKey(params, slot, budget, cache.precision, false));
        // Epsilon is a uniform and not one of the build arguments above, so it is set on each call
        // and a new value needs no new program.
        if (auto* coefficients = cache.programAs<shaders::GuidedFilterRegularisedCoefficientsProgram>(
                ProgramEntry::GuidedCoefficients2))
            coefficients->epsilon.set(params.nrGuidedEpsilon);
    }
}

// Five draws take the picture from source to pair[1], pair[0], pair[1], pair[0] and then the
// target. Each draw samples what the one before wrote, so the order is fixed. The source stays
// unwritten until the last draw, which is what lets the target be the same texture.
void runGuidedFilter(const PassContext& pass, const GuidedFilterPrograms& programs,
                     const CVector2<float>& inverseDimensions, const TexturePair& pair, ITexture2D* source,
                     ITexture2D* extra, ITexture2D* targetTexture) {
    // The extra texture is not tested, as it is optional; the others are required, and without one
    // of them nothing is drawn.
    if (pair[0] == nullptr || pair[1] == nullptr || source == nullptr || targetTexture == nullptr) return;
    ITexture& textures = pass.textures;
    IFramebufferObject* framebuffer = pass.framebuffer;
    // The guards are named locals so that they last until the function returns and cover all the
    // draws that sample the pair.
    TemplateGuard first(pair[0], linearClampTemplate());
    TemplateGuard second(pair[1], linearClampTemplate());
    attachTarget(pass, framebuffer, pair[1], true, true);
    textures.bind(0, source);
    drawQuad(pass.device, programs.input, pass.quad);

    attachTarget(pass, framebuffer, pair[0], true, false);
    textures.bind(0, pair[1]);
    // Vertical passes step by the inverse height and horizontal ones by the inverse width;
    // swapping them would misplace the taps on a picture that is not square.
    setSpacing(programs.coefficients.vertical, inverseDimensions.y);
    drawQuad(pass.device, programs.coefficients.vertical, pass.quad);

    attachTarget(pass, framebuffer, pair[1], true, false);
    textures.bind(0, pair[0]);
    setSpacing(programs.coefficients.horizontal, inverseDimensions.x);
    drawQuad(pass.device, programs.coefficients.horizontal, pass.quad);

    attachTarget(pass, framebuffer, pair[0], true, false);
    textures.bind(0, pair[1]);
    setSpacing(programs.apply.vertical, inverseDimensions.y);
    drawQuad(pass.device, programs.apply.vertical, pass.quad);

    // When target and source are the same texture it must not be sampled while it is drawn to,
    // which OpenGL leaves undefined, so unit 1 is bound only when they differ.
    const bool inPlace = targetTexture == source;
    attachTarget(pass, framebuffer, targetTexture, !inPlace, false);
    textures.bind(0, pair[0]);
    if (!inPlace) textures.bind(1, source);
    if (extra != nullptr) textures.bind(2, extra);
    setSpacing(programs.apply.horizontal, inverseDimensions.x);
    drawQuad(pass.device, programs.apply.horizontal, pass.quad);
}

// The flow is computed from the level 1 picture, but the smoothing itself runs at level 0: along
// the major direction into a work texture, then along the minor one back into the input.
void reduceNoiseBilateral(const LayerPass& e) {
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    const SizeDependentTextures& sized = e.work.sized;
    const ProgramCache& programs = e.programs.programCache;
    const InputGeometry& chain = e.chain;
    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture& textures = *device->texture();
    makeLevelPicture(e, 0, 0, 1, sized.levelInputTexture[0], sized.levelInputTexture[1], kQuadMatrix);
    // Held in a local to the end of the function, because both bilateral draws sample the flow.
    const WorkTextureLease flow = e.work.flowField(1);
    computeFlowField(e, -1, 0, 1, false, sized.levelInputTexture[1], flow, kQuadMatrix);
    // The calls above work on level 1, so the viewport is set to level 0 before the smoothing
    // draws.
    device->setViewport(0, 0, chain.levelWidths[0], chain.levelHeights[0]);
    IFramebufferObject* level0 = sized.levelFramebuffers[0];
    const WorkTextureLease smoothed = e.work.workPairTexture(0, 0);
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, smoothed);
    framebuffers.bind(level0);
    device->clear(true, false);
    textures.bind(0, sized.levelInputTexture[0]);
    textures.bind(1, flow);
    auto* first = programs.programAs<shaders::FlowBilateralProgram>(ProgramEntry::BilateralAlongMajor);
    if (first != nullptr) first->inverseTextureDimensions.set(chain.inverseLevelSizes[0]);
    drawQuad(*device, first, e.objects.quad);
    // The input can be overwritten now because its content has been carried into the smoothed
    // texture. Unit 0 has to move to that texture before the draw, or the pass would sample its
    // own target.
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, sized.levelInputTexture[0]);
    framebuffers.bind(level0);
    textures.bind(0, smoothed);
    textures.bind(1, flow);
    auto* second = programs.programAs<shaders::FlowBilateralProgram>(ProgramEntry::BilateralAlongMinor);
    // Uniforms belong to a program, so the value given to the first one does not reach this one.
    if (second != nullptr) second->inverseTextureDimensions.set(chain.inverseLevelSizes[0]);
    drawQuad(*device, second, e.objects.quad);
}

// Filters into a separate texture rather than in place, because the last draw needs the original
// colours still in the input texture.
void reduceNoiseGuided(const LayerPass& e) {
    IDevice* device = currentDevice();
    if (device == nullptr) return;
    const SizeDependentTextures& sized = e.work.sized;
    const ProgramCache& programs = e.programs.programCache;
    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture& textures = *device->texture();
    const WorkTextureLease filtered = e.work.workPairTexture(0, 0);
    // Both leases must outlive the filter call, which uses the pair as its intermediate targets.
    const std::array<WorkTextureLease, 2> work = e.work.floatWorkTextures(0);
    runGuidedFilter(
        PassContext::of(*device, e.objects.quad, sized.levelFramebuffers[0]),
        {.input = programs.programAs<shaders::GuidedFilterInputProgram>(ProgramEntry::GuidedFilterInput),
         .coefficients = {programs.program(ProgramEntry::GuidedCoefficients1),
                          programs.program(ProgramEntry::GuidedCoefficients2)},
         .apply = {programs.program(ProgramEntry::GuidedApply1),
                   programs.program(ProgramEntry::GuidedApply2)}},
        e.chain.inverseLevelSizes[0], texturesOf(work), sized.levelInputTexture[0], nullptr, filtered);
    // The target is not cleared here: ShadeRestoration reads the original colour from it and the
    // filtered gray from unit 0, then rescales the colour to that gray.
    sized.levelFramebuffers[0]->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, sized.levelInputTexture[0]);
    framebuffers.bind(sized.levelFramebuffers[0]);
    device->setViewport(0, 0, e.chain.levelWidths[0], e.chain.levelHeights[0]);
    textures.bind(0, filtered);
    drawQuad(*device, programs.program(ProgramEntry::ShadeRestoration), e.objects.quad);
}

}  // namespace engine::passes
