/*
 * Sharpens a picture with shock filters in two families, each with a whole-picture and a line
 * variant. The Baseline family derives a flow field and an XDoG response from the picture and lets
 * the shock filter follow them, either level by level from the coarsest up or repeatedly at one
 * level. The GPU4 family runs a chain of streamline smoothing, directional shock, tone mapping and
 * edge smoothing at one level. Passes alternate between the two textures of a level's work pair,
 * because a pass must not write the texture it samples. Leases keep a result alive, and LineState
 * carries it with its flow and the next write index between calls.
 */
#include "engine/passes/Shock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/LevelPasses.h"
#include "engine/EngineConstants.h"
#include "engine/passes/ArtisticControl.h"
#include "engine/passes/LevelPictures.h"
#include "engine/passes/StructureTensor.h"
#include "engine/passes/XDoG.h"
#include "shaders/ArtisticControl.h"
#include "shaders/GaussianBlur.h"
#include "shaders/Kernels.h"

using namespace HM::Graphics;

namespace engine::passes {

// Takes the shared gradient XDoG key and overrides the threshold kind, so that the pass yields the
// negated response the shock filter reads. The channel lists must be the same as in
// shockFlowXDoGKey, because the flow pass reads what this pass writes.
shaders::GradientXDoGOptions shockGradientXDoGKey(const ShockSettings& s, bool gradientMinor,
                                                  const SizeSlot& slot, int budget,
                                                  shaders::Precision precision) {
    const XDoGChannels lists = xDoGChannels(s.xDoGSaturationOn, s.xDoGSaturationSeparateShockOn, false);
    shaders::GradientXDoGOptions options = gradientXDoGKey(s, lists, gradientMinor, slot, budget, precision);
    options.kind = shaders::XDoGThresholdKind::NegatedResponse;
    // Maximum-norm eigenvectors (form 2) when the programs are built at "highp".
    if (precision == shaders::Precision::High) options.form = shaders::XDoGForm::UnrolledRescaled;
    return options;
}

// Second half of the pair: it carries the threshold's phi and epsilon, and walks along the flow as
// `params` prescribes.
shaders::FlowXDoGOptions shockFlowXDoGKey(const ShockSettings& s, const EngineParameters& params,
                                          bool gradientMinor, const SizeSlot& slot, int budget,
                                          shaders::Precision precision) {
    const XDoGChannels lists = xDoGChannels(s.xDoGSaturationOn, s.xDoGSaturationSeparateShockOn, false);
    const shaders::XDoGThreshold threshold{
        .kind = shaders::XDoGThresholdKind::NegatedResponse, .phi = s.xDoGPhi, .epsilon = s.xDoGEpsilon};
    return flowXDoGKey(s, params, threshold, lists, gradientMinor, slot, budget, precision);
}

shaders::ShockFilterOptions shockFilterKey(const ShockSettings& s, const SizeSlot& slot, int budget,
                                           shaders::Precision precision) {
    return {.taps = slot.kernelSize(5),
            .swap = s.shockSwapMinMaxOn,
            .major = s.shockMajorEigenvectorOn,
            .scale = slot.kernelScale.x,
            .tauS = s.shockTauS,
            .budget = budget,
            .precision = precision};
}

// Gives an odd tap count, so that there is one centre tap with equal sides: four sigmas rounded
// down, then raised by one if even. Sigma 2 gives 8 and so 9, sigma 1.3 gives 5.2 and so 5, and
// zero or a negative sigma gives 1.
int shockStreamlineTaps(float sigma) {
    // Clamped in float first: a huge or NaN setting must not overflow the conversion.
    float bound = 4.0f * sigma;
    // Written as a negated comparison because every comparison with NaN is false; `bound <= 0.0f`
    // would let a NaN through to the conversion.
    if (!(bound > 0.0f)) bound = 0.0f;
    // The cap is odd, so the step below cannot raise a capped count: sigma 256 gives 1024, then
    // 1023, and stays there.
    bound = std::min(bound, 1023.0f);
    int taps = static_cast<int>(std::floor(bound));
    if (taps % 2 == 0) ++taps;
    return taps;
}

// Serves two passes of the GPU4 chain, the first smoothing and the final edge smoothing, which
// differ only in the sigma handed in.
shaders::StreamlineIntegrationOptions shockStreamlineKey(float sigma, const EngineParameters& params,
                                                         const SizeSlot& slot, int budget,
                                                         shaders::Precision precision) {
    return {.taps = shockStreamlineTaps(sigma),
            .integrationOrder = params.nmeOrder,
            .curvatureLimited = params.nmeAdaptiveOn,
            .outputType = shaders::StreamlineOutput::All,
            .budget = budget,
            .sigma = sigma,
            .scale = slot.sigmaScale,
            .precision = precision};
}

DirectionalShockKey directionalShockKey(const ShockSettings& s, int budget, shaders::Precision precision) {
    // A search half-width of 2 pixels over the structure tensor.
    return {.searchSize = 5,
            .tensorInput = true,
            .sigmaG = s.gpu4ShockSigmaG,
            .tauS = s.gpu4ShockTauS,
            .budget = budget,
            .precision = precision};
}

shaders::DarkenBrightenOptions darkenBrightenKey(const ShockSettings& s, const SizeSlot& slot, int budget,
                                                 shaders::Precision precision) {
    return {.taps = s.gpu4ShockToneMappingDimensionE,
            .format = HM::Graphics::TextureFormat::RGBA,
            .tensor = true,
            .budget = budget,
            .sigma = s.gpu4ShockToneMappingSigmaE,
            .k = s.gpu4ShockToneMappingK,
            .scale = slot.sigmaScale,
            .p = s.gpu4ShockToneMappingP,
            .saturation = 1.0f,
            .precision = precision};
}

// Blurs channel 3 alone and keeps the other channels. The kernel size is worked out from the same
// sigma and scale that go into the key, so the size and the weights stay matched when the size
// slot changes.
shaders::GaussianBlurOptions shockGaussianKey(const ShockSettings& s, bool vertical, const SizeSlot& slot,
                                              int budget, shaders::Precision precision) {
    const float sigma = s.gpu4ShockArtisticSmoothingSigmaI;
    return {.kernelSize = shaders::gaussianKernelSize(sigma, slot.sigmaScale),
            .channels = {3},
            .keepRGBA = true,
            .vertical = vertical,
            .img0Precision = shaders::Precision::Low,
            .budget = budget,
            .sigma = sigma,
            .scale = slot.sigmaScale,
            .floatPrecision = precision};
}

// Builds the two blur directions for each sub-layer that is on in an active layer. The index `s`
// (0 colour, 1 edge, 2 mask) is part of the program's entry and has to agree with the `subLayer`
// the chain later looks the programs up with.
void buildShockGaussianPrograms(const ProgramBuild& build) {
    ProgramCache& cache = build.programCache;
    for (int layer = 0; layer < kEngineLayerCount; ++layer) {
        if (!build.isLayerActive(layer)) continue;
        const Layer& l = build.layers[layer];
        const SubLayer* subs[3] = {&l.color, &l.edge, &l.mask};
        for (int s = 0; s < 3; ++s) {
            if (!subs[s]->on) continue;
            for (SubLayerKind kind :
                 {SubLayerKind::ShockGaussianVertical, SubLayerKind::ShockGaussianHorizontal})
                cache.build(subLayerEntry(kind, layer, s), &shaders::buildGaussianBlurProgram,
                            shockGaussianKey(*subs[s], kind == SubLayerKind::ShockGaussianVertical,
                                             cache.sizeSlot, build.varyingBudget, cache.precision));
        }
    }
}

// Builds the three programs that shockPairAt fetches together. Both XDoG keys get the same
// `gradientMinor`, so that the two passes agree on their directions. The flow key alone goes
// through inWalkForm, since it is the one that walks along the flow.
void buildShockPairPrograms(const ProgramBuild& build, const ShockSettings& s, int layer, int subLayer,
                            bool gradientMinor) {
    ProgramCache& cache = build.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int budget = build.varyingBudget;
    cache.build(subLayerEntry(SubLayerKind::GradientXDoG, layer, subLayer),
                &shaders::buildGradientXDoGProgram,
                shockGradientXDoGKey(s, gradientMinor, slot, budget, cache.precision));
    cache.build(subLayerEntry(SubLayerKind::FlowXDoG, layer, subLayer), &shaders::buildFlowXDoGProgram,
                inWalkForm(shockFlowXDoGKey(s, build.params, gradientMinor, slot, budget, cache.precision),
                           cache.walkForm));
    cache.build(subLayerEntry(SubLayerKind::ShockFilter, layer, subLayer), &shaders::buildShockFilterProgram,
                shockFilterKey(s, slot, budget, cache.precision));
}

// Builds the GPU4 chain's programs except the Gaussian pair, which buildShockGaussianPrograms
// adds. Streamline smoothing and edge smoothing share a builder but have entries of their own,
// because their sigmas differ and both can be needed in one chain.
void buildShockChainPrograms(const ProgramBuild& build, const ShockSettings& s, int layer, int subLayer) {
    ProgramCache& cache = build.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int budget = build.varyingBudget;
    cache.build(subLayerEntry(SubLayerKind::ShockStreamline, layer, subLayer),
                &shaders::buildStreamlineIntegrationProgram,
                inWalkForm(shockStreamlineKey(s.gpu4ShockStreamlineIntegrationSigmaT, build.params, slot, budget,
                                              cache.precision),
                           cache.walkForm));
    const DirectionalShockKey shock = directionalShockKey(s, budget, cache.precision);
    cache.build(subLayerEntry(SubLayerKind::DirectionalShock, layer, subLayer),
                &shaders::buildDirectionalShockProgram, shock.searchSize, shock.tensorInput, shock.sigmaG,
                shock.tauS, shock.budget, shock.precision);
    cache.build(subLayerEntry(SubLayerKind::ShockDarkenBrighten, layer, subLayer),
                &shaders::buildDarkenBrightenProgram, darkenBrightenKey(s, slot, budget, cache.precision));
    cache.build(
        subLayerEntry(SubLayerKind::ShockEdgeSmoothing, layer, subLayer),
        &shaders::buildStreamlineIntegrationProgram,
        inWalkForm(shockStreamlineKey(s.gpu4ShockEdgeSmoothingSigmaA, build.params, slot, budget, cache.precision),
                   cache.walkForm));
}

namespace {

constexpr int kLastLevel = kEngineLevelCount - 1;

// The Baseline shock pair of a sub-layer, stepping by the texel size of `level`.
struct ShockPair {
    shaders::GradientXDoGProgram* gradient;
    // A FlowXDoGProgram where the flow pass integrates, a FlowXDoGPointProgram where it does not.
    CTypedProgram* flowPass;
    shaders::ShockFilterProgram* shock;
};
// The texel size is state of the program, not of the draw. It has to be set again for each level,
// or a program last used at another level would step by that level's texels.
ShockPair shockPairAt(LevelPasses& p, int layer, int subLayer, int level) {
    const ShockPair pair{p.kindAs<shaders::GradientXDoGProgram>(SubLayerKind::GradientXDoG, layer, subLayer),
                         p.kindAs<CTypedProgram>(SubLayerKind::FlowXDoG, layer, subLayer),
                         p.kindAs<shaders::ShockFilterProgram>(SubLayerKind::ShockFilter, layer, subLayer)};
    p.setInverse(pair.gradient, level);
    p.setInverse(pair.flowPass, level);
    p.setInverse(pair.shock, level);
    return pair;
}

// Must hold before passesOf is called, which dereferences the current device, and before a level
// up to kLastLevel is used as an index into the framebuffers and work pairs.
bool usable(const LayerPass& e) {
    return currentDevice() != nullptr &&
           e.work.sized.levelFramebuffers.size() >= kEngineLevelCount &&
           e.work.sized.workPair.size() >= kEngineLevelCount &&
           e.work.sized.floatWorkPair.size() >= kEngineLevelCount;
}

LevelPasses passesOf(const LayerPass& e) {
    IDevice& device = *currentDevice();
    return LevelPasses::over(e, device);
}

}  // namespace

// Computes flow and XDoG response once from `input`, then repeats the shock filter with both
// unchanged. `writeIndex` names the pair texture to write first and is left at the next one to
// write: starting from 1, three iterations write 1, 0, 1 and leave 0. The result is an empty lease
// when an argument is unusable or `iterations` is 0, so the caller has to fall back on its own
// picture.
WorkTextureLease runBaselineShockLevel(const LayerPass& e, int layer, int subLayer, int level, int iterations,
                                       float saturationExponent, bool saturation, ITexture2D* input,
                                       int& writeIndex) {
    if (!usable(e) || input == nullptr || level < 0 || level > kLastLevel) return {};
    LevelPasses p = passesOf(e);
    const auto n = static_cast<std::size_t>(level);
    engine::WorkTextureLease flow = e.work.flowField(n);
    const CMatrix4& quad = kQuadMatrix;
    passes::computeFlowField(e, layer, subLayer, level, false, input, flow, quad);
    // Set after the flow computation, which draws passes of its own, so that the following draws
    // cover exactly this level.
    p.viewport(level);

    const engine::WorkTextureLease lightness = e.work.floatWorkTexture(n, 1);
    drawXDoGLuminance(p, level, saturation, saturationExponent, input, lightness, quad);

    const ShockPair pair = shockPairAt(p, layer, subLayer, level);
    const engine::WorkTextureLease gradientResult = e.work.floatWorkTexture(n, 0);
    // The lightness is both the source and the last target: the gradient result stands between the
    // two passes, and afterwards `lightness` holds the XDoG response the shock filter binds at
    // unit 1.
    drawXDoGPair(p, pair.gradient, pair.flowPass, level, lightness, flow, gradientResult, lightness, quad);

    engine::WorkTextureLease current;
    for (int i = 0; i < iterations; ++i) {
        engine::WorkTextureLease target = e.work.workPairTexture(n, static_cast<std::size_t>(writeIndex));
        p.into(level, target);
        p.bind(0, flow);
        p.bind(1, lightness);
        // Only the first iteration reads `input`. From the second on the source is the previous
        // result, so a later iteration may overwrite the texture that `input` occupies.
        p.bind(2, i == 0 ? input : current.get());
        p.draw(pair.shock, &quad);
        current = std::move(target);
        writeIndex = 1 - writeIndex;
    }
    return current;
}

// Works from the coarsest level up. Each level is shocked, then mixed with the input of the next
// finer level under the artistic control's result, and the mix becomes the picture for that finer
// level. Returns the flow of the last level handled, or an empty lease if the loop ran for none.
WorkTextureLease runBaselineShockPicture(const LayerPass& e, int layer, int subLayer, const ShockSettings& s,
                                         const CMatrix4& layerMatrix) {
    if (!usable(e)) return {};
    LevelPasses p = passesOf(e);
    // The chain merges into level m - 1; level 0 is reached through the merge of level 1, so a
    // last level of 0 is taken as 1.
    const int last = std::max(s.shockLastMipmap, 1);
    ITexture2D* picture = e.work.sized.levelInputTexture[kLastLevel];
    engine::WorkTextureLease held;  // the lease of `picture` once a level has drawn it
    engine::WorkTextureLease flow;
    for (int n = kLastLevel; n >= last; --n) {
        const auto at = static_cast<std::size_t>(n);
        // Every level starts writing into the texture its mixed input does not occupy: sharing
        // the index across levels would make an odd iteration count draw into the picture it
        // reads.
        int writeIndex = 1;
        const engine::WorkTextureLease shockedLease =
            runBaselineShockLevel(e, layer, subLayer, n, s.shockIterations, s.xDoGSaturationExponent,
                                  s.xDoGSaturationOn, picture, writeIndex);
        // With no iterations the level call returns an empty lease, so the unshocked picture goes
        // on to the mix.
        ITexture2D* shocked = s.shockIterations > 0 ? shockedLease.get() : picture;
        const engine::WorkTextureLease artisticResult = e.work.floatWorkTexture(at, 0);
        // Leased again, not computed again: the field still holds what runBaselineShockLevel drew
        // for this level, so nothing may write it between that call and the artistic control.
        flow = e.work.flowField(at);
        drawArtisticControl(p, n, s.shockArtisticControl, shocked, flow, artisticResult);

        // The mix of level 1 is the final picture, so it goes straight into the base picture and
        // alone uses the layer's matrix. The coarser mixes go into texture 0 of the next level's
        // pair, which is why that level starts writing at 1.
        engine::WorkTextureLease target = n == 1 ? e.work.basePicture() : e.work.workPairTexture(at - 1, 0);
        p.into(n - 1, target);
        p.bind(0, shocked);
        p.bind(1, e.work.sized.levelInputTexture[at - 1]);
        p.bind(2, artisticResult);
        p.draw(p.entry(ProgramEntry::MaskMix), n == 1 ? &layerMatrix : &kQuadMatrix);
        // The pointer is taken before the lease is moved, as `target` is empty afterwards. Moving
        // it into `held` keeps the mixed picture leased while the next level reads it.
        picture = target;
        held = std::move(target);
    }
    if (last == 1) return flow;
    // The last mix was written one level below `last`: with `last` 3 the picture lies at level 2
    // and is enlarged from there. If `last` lies beyond the coarsest level the loop never ran, and
    // the picture is still the coarsest input.
    const int from = last <= kLastLevel ? last - 1 : kLastLevel;
    const engine::WorkTextureLease base = e.work.basePicture();
    runFullScreenPass(p.device, p.framebuffers, p.textures, p.entry(ProgramEntry::BicubicResample),
                      e.objects.quad, e.work.sized.levelFramebuffers[0], picture, p.inverse(from),
                      p.size(from), base);
    return flow;
}

// Shocks the picture at level `y` with its flow at level `f`, and renews the flow and the response
// after every iteration, unlike the picture variant. What it leaves in `state.current` is the
// lightness of the final picture, not its colours; with no iterations that is the lightness of the
// incoming picture.
void runBaselineShockLines(const LayerPass& e, int layer, int subLayer, const ShockSettings& s, int y, int f,
                           LineState& state, const CMatrix4& layerMatrix) {
    if (!usable(e) || state.current == nullptr) return;
    LevelPasses p = passesOf(e);
    const auto at = static_cast<std::size_t>(y);
    const ShockPair pair = shockPairAt(p, layer, subLayer, y);

    engine::WorkTextureLease lightness = e.work.floatWorkTexture(at, 1);
    drawXDoGLuminance(p, y, s.xDoGSaturationOn, s.xDoGSaturationExponent, state.current, lightness,
                      layerMatrix);
    ITexture2D* picture = state.current;
    engine::WorkTextureLease held;  // the lease of `picture` once a shock pass has drawn it
    // A reference, so every flip below also moves the caller's next write index: two iterations
    // from 0 write 0 and then 1, and leave 0.
    int& v = state.writeIndex;
    for (int i = 0; i < s.shockIterations; ++i) {
        const engine::WorkTextureLease gradientResult = e.work.floatWorkTexture(at, 0);
        drawXDoGPair(p, pair.gradient, pair.flowPass, y, lightness, state.flow, gradientResult, lightness,
                     layerMatrix);
        engine::WorkTextureLease target = e.work.workPairTexture(at, static_cast<std::size_t>(v));
        p.into(y, target);
        p.bind(0, state.flow);
        p.bind(1, lightness);
        p.bind(2, picture);
        p.draw(pair.shock, &layerMatrix);
        picture = target;
        held = std::move(target);
        v = 1 - v;
        // The flow of the shocked picture for the next round.
        engine::WorkTextureLease reduced =
            e.work.workPairTexture(static_cast<std::size_t>(f), static_cast<std::size_t>(v));
        if (reduced == picture)
            reduced = e.work.workPairTexture(static_cast<std::size_t>(f), static_cast<std::size_t>(1 - v));
        // The flow is computed from a copy of the picture at level `f`, which must be a different
        // texture from the picture it is drawn from.
        passes::makeLevelPicture(e, 0, y, f, picture, reduced, kQuadMatrix);
        engine::WorkTextureLease flow = e.work.flowField(static_cast<std::size_t>(f));
        passes::computeFlowField(e, layer, subLayer, f, false, reduced, flow, kQuadMatrix);
        state.flow = std::move(flow);
        // The passes before this worked at level `f`; the lightness is drawn at level `y` again.
        p.viewport(y);
        // drawXDoGPair has replaced the lightness with its response, so it is drawn anew from the
        // shocked picture, both for the next iteration and as the result after the last one.
        drawXDoGLuminance(p, y, s.xDoGSaturationOn, s.xDoGSaturationExponent, picture, lightness,
                          layerMatrix);
    }
    state.current = lightness;
    state.held = std::move(lightness);
}

namespace {

// The GPU4 chain at level h with its flow at level l, starting from `current`. Targets come from
// the level's work pair; with `finalTarget` set, the chain's last pass writes it instead.
void runGPU4Chain(const LayerPass& e, int layer, int subLayer, const ShockSettings& s, int h, int l,
                  LineState& state, const CMatrix4& layerMatrix, ITexture2D* finalTarget) {
    LevelPasses p = passesOf(e);
    const auto at = static_cast<std::size_t>(h);
    // The level's work pair, leased when the chain first asks for each texture.
    std::array<engine::WorkTextureLease, 2> pairLeases;
    // Takes a lease on the first request for a texture and returns the same texture afterwards.
    // The array owns both leases until the function ends, so the bare pointers stay valid all
    // through the chain.
    auto pair = [&](int i) {
        engine::WorkTextureLease& lease = pairLeases[static_cast<std::size_t>(i)];
        if (lease.get() == nullptr) lease = e.work.workPairTexture(at, static_cast<std::size_t>(i));
        return lease.get();
    };
    engine::WorkTextureLease flow = e.work.flowField(static_cast<std::size_t>(l));
    using shaders::StreamlineIntegrationProgram;
    auto* streamline = p.kindAs<StreamlineIntegrationProgram>(SubLayerKind::ShockStreamline, layer, subLayer);
    auto* directional =
        p.kindAs<shaders::DirectionalShockProgram>(SubLayerKind::DirectionalShock, layer, subLayer);
    auto* toneMapping =
        p.kindAs<shaders::DarkenBrightenProgram>(SubLayerKind::ShockDarkenBrighten, layer, subLayer);
    auto* edgeSmoothing =
        p.kindAs<StreamlineIntegrationProgram>(SubLayerKind::ShockEdgeSmoothing, layer, subLayer);
    p.setInverse(streamline, h);
    p.setInverse(directional, h);
    p.setInverse(toneMapping, h);
    p.setInverse(edgeSmoothing, h);
    // The caller's next write index names the first texture of the pair here.
    const int a = state.writeIndex;
    const int b = 1 - a;
    const bool lastIsShock = !s.gpu4ShockToneMappingOn && !s.gpu4ShockEdgeSmoothingOn;
    ITexture2D* current = state.current;
    for (int k = 1; k <= s.gpu4ShockIterations; ++k) {
        // Only from the second round on can the structure tensor be merged with an earlier one;
        // the first round has none of its own.
        passes::computeFlowField(e, layer, subLayer, l, k > 1 && s.gpu4ShockSTMergeOn, current, flow,
                                 kQuadMatrix);
        p.viewport(h);
        p.into(h, pair(a));
        p.bind(0, current);
        p.bind(1, flow);
        p.draw(streamline, &layerMatrix);
        // The flow is renewed from the smoothed picture, without merging, so the shock follows the
        // smoothed structure and not that of the round's input.
        passes::computeFlowField(e, layer, subLayer, l, false, pair(a), flow, kQuadMatrix);
        p.viewport(h);
        if (s.gpu4ShockArtisticSmoothingOn) {
            auto* vertical =
                p.kindAs<shaders::GaussianBlurProgram>(SubLayerKind::ShockGaussianVertical, layer, subLayer);
            auto* horizontal = p.kindAs<shaders::GaussianBlurProgram>(SubLayerKind::ShockGaussianHorizontal,
                                                                      layer, subLayer);
            if (vertical != nullptr) vertical->inverseTextureDimension.set(p.inverse(h).y);
            if (horizontal != nullptr) horizontal->inverseTextureDimension.set(p.inverse(h).x);
            // Vertical from `a` to `b`, horizontal back from `b` to `a`: the blurred picture ends
            // where the unblurred one was, so the shock reads `a` whether or not the blur ran.
            p.into(h, pair(b));
            p.bind(0, pair(a));
            p.draw(vertical, &layerMatrix);
            p.into(h, pair(a));
            p.bind(0, pair(b));
            p.draw(horizontal, &layerMatrix);
        }
        // Only the last round may write the final target, and only if no later pass follows;
        // otherwise the next pass would have to read from it.
        ITexture2D* target =
            (k == s.gpu4ShockIterations && lastIsShock && finalTarget) ? finalTarget : pair(b);
        p.into(h, target);
        const CTextureTemplate saved = pair(a)->currentTemplate();
        // The directional shock samples this texture with nearest filtering, clamped at the
        // border. The saved template is put back after the draw, because other passes sample the
        // same texture with their own filtering.
        pair(a)->setTemplate(nearestClampTemplate());
        p.bind(0, pair(a));
        p.bind(1, flow);
        p.draw(directional, &layerMatrix);
        pair(a)->setTemplate(saved);
        current = target;
    }
    if (s.gpu4ShockToneMappingOn) {
        // The final target if edge smoothing does not follow, otherwise whichever pair texture the
        // current picture does not occupy. After a shock round the picture is in `b`, so this pass
        // writes `a`.
        ITexture2D* target = (!s.gpu4ShockEdgeSmoothingOn && finalTarget) ? finalTarget
                             : current == pair(a)                         ? pair(b)
                                                                          : pair(a);
        p.into(h, target);
        p.bind(0, current);
        p.bind(1, flow);
        p.draw(toneMapping, &layerMatrix);
        current = target;
    }
    if (s.gpu4ShockEdgeSmoothingOn) {
        ITexture2D* target = finalTarget ? finalTarget : (current == pair(a) ? pair(b) : pair(a));
        p.into(h, target);
        p.bind(0, current);
        p.bind(1, flow);
        p.draw(edgeSmoothing, &layerMatrix);
        current = target;
    }
    state.current = current;
    // Worked out before the leases are moved, while pair(0) still names the texture. A result in
    // texture 0 makes 1 the next to write; a result elsewhere, including the final target, makes
    // it 0.
    state.writeIndex = current == pair(0) ? 1 : 0;
    // Only the lease of the result passes to the caller. If the result is the final target or the
    // untouched input, neither lease matches and `state.held` stays as it was.
    for (engine::WorkTextureLease& lease : pairLeases)
        if (lease.get() == current) state.held = std::move(lease);
    state.flow = std::move(flow);
}

}  // namespace

// Shocks one level, with the flow one level coarser except at the coarsest, where both share it:
// level 0 takes its flow from level 1. The result always ends in the base picture, and the flow
// goes back to the caller.
WorkTextureLease runGPU4ShockPicture(const LayerPass& e, int layer, int subLayer, const ShockSettings& s,
                                     const CMatrix4& layerMatrix) {
    if (!usable(e)) return {};
    const int h = std::clamp(s.gpu4ShockLastMipmap, 0, kLastLevel);
    const int l = h < kLastLevel ? h + 1 : h;
    LineState state{e.work.sized.levelInputTexture[static_cast<std::size_t>(h)], 0, {}, {}};
    engine::WorkTextureLease base;
    // At level 0 the chain can write the base picture directly. At other levels the lease is still
    // empty here, so the chain gets a null final target and leaves its result in the work pair.
    if (h == 0) base = e.work.basePicture();
    runGPU4Chain(e, layer, subLayer, s, h, l, state, layerMatrix, base.get());
    if (h != 0) base = e.work.basePicture();
    if (state.current != base.get()) {
        // A higher level is brought up to level 0; at level 0 a chain with no pass at all (no
        // iterations, no tone mapping, no edge smoothing) leaves the input as the base picture.
        LevelPasses p = passesOf(e);
        runFullScreenPass(p.device, p.framebuffers, p.textures,
                          p.entry(h > 0 ? ProgramEntry::BicubicResample : ProgramEntry::CopyMediump),
                          e.objects.quad, e.work.sized.levelFramebuffers[0], state.current, p.inverse(h),
                          p.size(h), base);
    }
    return std::move(state.flow);
}

// The line variant gives no final target, so the result stays in the work pair of level `y`, and
// `state` carries its lease, the flow and the next write index onward.
void runGPU4ShockLines(const LayerPass& e, int layer, int subLayer, const ShockSettings& s, int y, int f,
                       LineState& state, const CMatrix4& layerMatrix) {
    if (!usable(e) || state.current == nullptr) return;
    runGPU4Chain(e, layer, subLayer, s, y, f, state, layerMatrix, nullptr);
}

}  // namespace engine::passes
