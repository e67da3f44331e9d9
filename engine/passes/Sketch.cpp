/*
 * Builds and draws a three-pass sketch effect over the level-0 input. buildSketchPrograms turns
 * the engine settings into program keys and sets the exposure and strength values;
 * drawSketchPrePass fetches those programs from the same cache and hands them, with two leased
 * float textures, to runSketchPasses. There the source is drawn into the first work texture, that
 * one is blurred along y into the second, and the last pass combines both into the target. Drawing
 * only looks programs up, so they have to be built beforehand.
 */
#include "engine/passes/Sketch.h"

#include <array>

#include "engine/FullScreenPass.h"
#include "shaders/Kernels.h"

using namespace HM::Graphics;

namespace engine::passes {

// With a sigmaScale of 1, an input 1500 pixels wide gives 1500 / 750 = 2 and one of 375 pixels
// gives 0.5, so the blur covers the same share of the picture at either size.
double sketchBlurScale(const SizeSlot& slot, int imageWidth) {
    return slot.sigmaScale * static_cast<double>(imageWidth) / 750.0;
}

shaders::GaussianBlurOptions sketchBlurKey(const EngineParameters& params, const SizeSlot& slot,
                                           int imageWidth, int budget, shaders::Precision precision) {
    const double scale = sketchBlurScale(slot, imageWidth);
    int taps = shaders::gaussianKernelSize(params.skHighPassSigma, scale);
    // A computed size of 1 becomes 3, which leaves at least one neighbour on each side of the
    // centre tap.
    if (taps < 3) taps = 3;
    return {.kernelSize = taps,
            .channels = {0},
            .vertical = true,
            .img0Precision = shaders::Precision::Low,
            .budget = budget,
            .sigma = params.skHighPassSigma,
            .scale = scale,
            .floatPrecision = precision};
}

shaders::SketchHighPassOptions sketchHighPassKey(const EngineParameters& params, const SizeSlot& slot,
                                                 int imageWidth, int budget, shaders::Precision precision) {
    // Tap count and scale are read from the blur key instead of being computed again, so both
    // passes stay on one kernel, the minimum of 3 taps included.
    const shaders::GaussianBlurOptions blur = sketchBlurKey(params, slot, imageWidth, budget, precision);
    return {.kernelSize = blur.kernelSize,
            .useTarget = true,
            .img0Precision = shaders::Precision::Low,
            .img1Precision = shaders::Precision::Low,
            .img2Precision = shaders::Precision::Low,
            .budget = budget,
            .sigma = params.skHighPassSigma,
            .scale = blur.scale,
            .precision = precision};
}

void buildSketchPrograms(const ProgramBuild& build) {
    ProgramCache& cache = build.programCache;
    const EngineParameters& params = build.params;
    const SizeSlot& slot = cache.sizeSlot;
    const int budget = build.varyingBudget;
    cache.build(ProgramEntry::SketchBlur, &shaders::buildGaussianBlurProgram,
                sketchBlurKey(params, slot, build.imageWidth, budget, cache.precision));
    cache.build(ProgramEntry::SketchBase, &shaders::buildSketchBaseProgram, shaders::Precision::Low, budget,
                cache.precision);
    cache.build(ProgramEntry::SketchHighPass, &shaders::buildSketchHighPassProgram,
                sketchHighPassKey(params, slot, build.imageWidth, budget, cache.precision));
    // The exposure is in no key, so it is set on the built program: a setting of 0 gives 1, 0.5
    // gives 2 and -0.5 gives 0. Both checks skip a program the cache does not return.
    if (auto* base = cache.programAs<shaders::SketchBaseProgram>(ProgramEntry::SketchBase))
        base->exposure.set(2.0f * params.skHighPassExposure + 1.0f);
    if (auto* highPass = cache.programAs<shaders::SketchHighPassProgram>(ProgramEntry::SketchHighPass)) {
        highPass->toneCurveStrength.set(params.skToneCurveStrength);
        highPass->strength.set(params.skStrength);
    }
}

void runSketchPasses(const PassContext& pass, const SketchPrograms& programs,
                     const CVector2<float>& inverseDimensions, ITexture2D* source, const TexturePair& pair,
                     ITexture2D* extra, ITexture2D* targetTexture) {
    // `extra` is not tested because it may be null; only its bind is then left out.
    if (pair[0] == nullptr || pair[1] == nullptr || source == nullptr || targetTexture == nullptr) return;
    ITexture& textures = pass.textures;
    IFramebufferObject* framebuffer = pass.framebuffer;
    // The base is drawn first because, when source and target are one texture, the last pass
    // overwrites the picture read here.
    attachTarget(pass, framebuffer, pair[0], true, false);
    textures.bind(0, source);
    drawQuad(pass.device, programs.base, pass.quad);

    attachTarget(pass, framebuffer, pair[1], true, false);
    textures.bind(0, pair[0]);
    setSpacing(programs.vertical, inverseDimensions.y);
    drawQuad(pass.device, programs.vertical, pass.quad);

    // In place, the source is itself the attached target, so it is not bound for reading as well:
    // the program takes the picture from its target, as useTarget in its key selects. Unit 0 then
    // still holds pair[0] from the blur.
    const bool inPlace = targetTexture == source;
    attachTarget(pass, framebuffer, targetTexture, !inPlace, false);
    if (!inPlace) textures.bind(0, source);
    textures.bind(1, pair[0]);
    textures.bind(2, pair[1]);
    if (extra != nullptr) textures.bind(3, extra);
    // The spacing is the x step here and the y step in the blur before, while taps, sigma and
    // scale are equal in both keys.
    setSpacing(programs.combine, inverseDimensions.x);
    drawQuad(pass.device, programs.combine, pass.quad);
}

void drawSketchPrePass(const LayerPass& e) {
    IDevice* device = currentDevice();
    const SizeDependentTextures& sized = e.work.sized;
    if (device == nullptr || sized.floatWorkPair.empty()) return;
    const ProgramCache& programs = e.programs.programCache;
    // The leases are kept in a local so that they last until the three passes have been issued.
    const std::array<WorkTextureLease, 2> work = e.work.floatWorkTextures(0);
    // Source and target are the same level input, which takes the in-place branch, and the null
    // `extra` leaves unit 3 untouched.
    runSketchPasses(
        PassContext::of(*device, e.objects.quad, sized.levelFramebuffers[0]),
        {.base = programs.programAs<shaders::SketchBaseProgram>(ProgramEntry::SketchBase),
         .vertical = programs.programAs<shaders::GaussianBlurProgram>(ProgramEntry::SketchBlur),
         .combine = programs.programAs<shaders::SketchHighPassProgram>(ProgramEntry::SketchHighPass)},
        e.chain.inverseLevelSizes[0], sized.levelInputTexture[0], texturesOf(work), nullptr,
        sized.levelInputTexture[0]);
}

}  // namespace engine::passes
