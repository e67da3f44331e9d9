/*
 * Runs the shock chains pass by pass on textures leased from the layer's work textures. The
 * Baseline picture form goes from the coarsest level to finer ones, each merged result being the
 * next level's input, while its line form repeats at one level and renews the flow after each
 * shock. Both GPU4 forms share one routine that alternates between the two textures of a level's
 * pair. A pass must not read the texture it draws into, so the write index travels with the
 * picture, and the lease behind a raw texture pointer is kept for as long as the pointer is read.
 */
#include "engine/ShockChains.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/LevelPasses.h"
#include "engine/MoxelGraphicsController.h"
#include "engine/passes/LevelPictures.h"
#include "engine/passes/StructureTensor.h"
#include "shaders/GaussianBlur.h"
#include "shaders/ArtisticControl.h"

using namespace HM::Graphics;

namespace engine {

namespace {

constexpr int kLastLevel = MoxelGraphicsController::kLevelCount - 1;

// Tested by the entry points before a device is dereferenced or a level list is indexed up to
// kLastLevel. When it fails, the picture forms return an empty lease and the line forms leave
// their state as it was.
bool usable(const LayerPass& e) {
    return currentDevice() != nullptr &&
           e.work.sized.levelFramebuffers.size() >= MoxelGraphicsController::kLevelCount &&
           e.work.sized.workPair.size() >= MoxelGraphicsController::kLevelCount &&
           e.work.sized.floatWorkPair.size() >= MoxelGraphicsController::kLevelCount;
}

// Dereferences the current device without a test, so usable() has to come first.
LevelPasses passesOf(const LayerPass& e) {
    IDevice& device = *currentDevice();
    return LevelPasses::over(e, device);
}

// The luminance pass of the xDoG input: entry 32 with the saturation exponent, else entry 11.
IShaderProgram* luminanceProgram(LevelPasses& p, bool saturation, float exponent) {
    IShaderProgram* program =
        p.entry(saturation ? ProgramEntry::XDoGSaturation : ProgramEntry::LinearLuminance);
    // The cast gives null for a missing program or one of another type, and the exponent is then
    // not set.
    if (auto* typed = dynamic_cast<shaders::XDoGSaturationProgram*>(program); saturation && typed != nullptr)
        typed->saturationExponent.set(exponent);
    return program;
}

}  // namespace

WorkTextureLease runBaselineShockLevel(const LayerPass& e, int layer, int subLayer, int level, int iterations,
                                       float saturationExponent, bool saturation, ITexture2D* input,
                                       int& writeIndex) {
    if (!usable(e) || input == nullptr || level < 0 || level > kLastLevel) return {};
    LevelPasses p = passesOf(e);
    const auto n = static_cast<std::size_t>(level);
    engine::WorkTextureLease flow = e.work.flowField(n);
    const CMatrix4& quad = kQuadMatrix;
    passes::computeFlowField(e, layer, subLayer, level, false, input, flow, quad);
    p.viewport(level);

    const engine::WorkTextureLease lightness = e.work.floatWorkTexture(n, 1);
    p.into(level, lightness);
    p.bind(0, input);
    p.draw(luminanceProgram(p, saturation, saturationExponent), &quad);

    IShaderProgram* gradient = p.kind(SubLayerKind::GradientXDoG, layer, subLayer);
    IShaderProgram* flowPass = p.kind(SubLayerKind::FlowXDoG, layer, subLayer);
    IShaderProgram* shock = p.kind(SubLayerKind::ShockFilter, layer, subLayer);
    for (IShaderProgram* program : {gradient, flowPass, shock}) p.setInverse(program, level);
    // Two float textures are enough: the luminance is in 1, the gradient pass reads 1 and writes
    // 0, and the flow pass reads 0 and writes 1 again.
    const engine::WorkTextureLease gradientResult = e.work.floatWorkTexture(n, 0);
    p.into(level, gradientResult);
    p.bind(0, lightness);
    p.bind(1, flow);
    p.draw(gradient, &quad);
    p.into(level, lightness);
    p.bind(0, gradientResult);
    p.bind(1, flow);
    p.draw(flowPass, &quad);

    engine::WorkTextureLease current;
    for (int i = 0; i < iterations; ++i) {
        engine::WorkTextureLease target = e.work.workPairTexture(n, static_cast<std::size_t>(writeIndex));
        p.into(level, target);
        p.bind(0, flow);
        p.bind(1, lightness);
        // Only the first round reads the input, so a later round may overwrite it. With writeIndex
        // 1 and three iterations the targets are 1, 0, 1, and the caller gets writeIndex 0 back.
        p.bind(2, i == 0 ? input : current.get());
        p.draw(shock, &quad);
        current = std::move(target);
        writeIndex = 1 - writeIndex;
    }
    return current;
}

WorkTextureLease runBaselineShockPicture(const LayerPass& e, int layer, int subLayer, const ShockSettings& s,
                                         const CMatrix4& layerMatrix) {
    if (!usable(e)) return {};
    LevelPasses p = passesOf(e);
    // Set once for the whole chain: the loop asks for this same entry at each level and changes
    // only its inverse size.
    if (auto* artistic = p.entryAs<shaders::ArtisticControlProgram>(ProgramEntry::ArtisticControl))
        artistic->artisticControl.set(s.shockArtisticControl);
    // The chain merges into level m - 1; level 0 is reached through the merge of level 1, so a
    // last level of 0 is taken as 1.
    const int last = std::max(s.shockLastMipmap, 1);
    ITexture2D* picture = e.work.sized.levelInputTexture[kLastLevel];
    engine::WorkTextureLease held;  // the lease of `picture` once a level has drawn it
    engine::WorkTextureLease flow;
    // With kLastLevel 3 and last 2, levels 3 and 2 run and the picture ends at level 1. With last
    // above kLastLevel the loop is skipped and the returned flow stays empty.
    for (int n = kLastLevel; n >= last; --n) {
        const auto at = static_cast<std::size_t>(n);
        // Every level starts writing into the texture its mixed input does not occupy: sharing
        // the index across levels would make an odd iteration count draw into the picture it
        // reads.
        int writeIndex = 1;
        const engine::WorkTextureLease shockedLease =
            runBaselineShockLevel(e, layer, subLayer, n, s.shockIterations, s.xDoGSaturationExponent,
                                  s.xDoGSaturationOn, picture, writeIndex);
        // Without iterations the returned lease is empty, and the level's unshocked picture goes
        // on to the merge.
        ITexture2D* shocked = s.shockIterations > 0 ? shockedLease.get() : picture;
        // This texture held the gradient inside runBaselineShockLevel. That lease ended with the
        // call, so the index can be used again here.
        const engine::WorkTextureLease artisticResult = e.work.floatWorkTexture(at, 0);
        // Leases the field that runBaselineShockLevel has just filled for this level and reads it
        // without computing it again. Nothing in between may draw into it.
        flow = e.work.flowField(at);
        p.into(n, artisticResult);
        p.bind(0, shocked);
        p.bind(1, flow);
        IShaderProgram* artistic = p.entry(ProgramEntry::ArtisticControl);
        p.setInverse(artistic, n);
        p.draw(artistic, &kQuadMatrix);

        // Level 1 merges straight into the base picture, with the layer's matrix. Higher levels
        // merge into texture 0 of the next finer pair, which is why that level starts writing at
        // index 1.
        engine::WorkTextureLease target = n == 1 ? e.work.basePicture() : e.work.workPairTexture(at - 1, 0);
        p.into(n - 1, target);
        p.bind(0, shocked);
        p.bind(1, e.work.sized.levelInputTexture[at - 1]);
        p.bind(2, artisticResult);
        p.draw(p.entry(ProgramEntry::MaskMix), n == 1 ? &layerMatrix : &kQuadMatrix);
        // The pointer is taken before the lease is moved from. The move then drops the previous
        // level's lease, which is possible only now that the merge has read its texture.
        picture = target;
        held = std::move(target);
    }
    if (last == 1) return flow;
    // The last merge wrote level last - 1. If no level ran, the picture is still the input of
    // kLastLevel, and its size has to be used for the resample.
    const int from = last <= kLastLevel ? last - 1 : kLastLevel;
    const engine::WorkTextureLease base = e.work.basePicture();
    runFullScreenPass(p.device, p.framebuffers, p.textures, p.entry(ProgramEntry::BicubicResample),
                      e.objects.quad, e.work.sized.levelFramebuffers[0], picture, p.inverse(from),
                      p.size(from), base);
    return flow;
}

// Each round filters the lightness, shocks the picture with it, then derives a new flow and a new
// lightness from the result. The programs get their inverse size once, as these passes all draw at
// level y.
void runBaselineShockLines(const LayerPass& e, int layer, int subLayer, const ShockSettings& s, int y, int f,
                           LineState& state, const CMatrix4& layerMatrix) {
    if (!usable(e) || state.current == nullptr) return;
    LevelPasses p = passesOf(e);
    const auto at = static_cast<std::size_t>(y);
    IShaderProgram* luminance = luminanceProgram(p, s.xDoGSaturationOn, s.xDoGSaturationExponent);
    IShaderProgram* gradient = p.kind(SubLayerKind::GradientXDoG, layer, subLayer);
    IShaderProgram* flowPass = p.kind(SubLayerKind::FlowXDoG, layer, subLayer);
    IShaderProgram* shock = p.kind(SubLayerKind::ShockFilter, layer, subLayer);
    for (IShaderProgram* program : {gradient, flowPass, shock}) p.setInverse(program, y);

    engine::WorkTextureLease lightness = e.work.floatWorkTexture(at, 1);
    p.into(y, lightness);
    p.bind(0, state.current);
    p.draw(luminance, &layerMatrix);
    ITexture2D* picture = state.current;
    engine::WorkTextureLease held;  // the lease of `picture` once a shock pass has drawn it
    // A reference, so the caller's index moves with each shock pass: from 0, two iterations write
    // textures 0 and 1 and leave 0.
    int& v = state.writeIndex;
    for (int i = 0; i < s.shockIterations; ++i) {
        const engine::WorkTextureLease gradientResult = e.work.floatWorkTexture(at, 0);
        p.into(y, gradientResult);
        p.bind(0, lightness);
        // In the first round this is the flow the caller handed in; later it is the one computed
        // at the end of the round before.
        p.bind(1, state.flow);
        p.draw(gradient, &layerMatrix);
        p.into(y, lightness);
        p.bind(0, gradientResult);
        p.bind(1, state.flow);
        p.draw(flowPass, &layerMatrix);
        engine::WorkTextureLease target = e.work.workPairTexture(at, static_cast<std::size_t>(v));
        p.into(y, target);
        p.bind(0, state.flow);
        p.bind(1, lightness);
        p.bind(2, picture);
        p.draw(shock, &layerMatrix);
        picture = target;
        held = std::move(target);
        v = 1 - v;
        // The flow of the shocked picture for the next round.
        engine::WorkTextureLease reduced =
            e.work.workPairTexture(static_cast<std::size_t>(f), static_cast<std::size_t>(v));
        // The index has already flipped, so with f equal to y this is normally the texture the
        // picture does not occupy. If the two still coincide the other one is taken, since the
        // reduction would otherwise read its own target.
        if (reduced == picture)
            reduced = e.work.workPairTexture(static_cast<std::size_t>(f), static_cast<std::size_t>(1 - v));
        passes::makeLevelPicture(e, 0, y, f, picture, reduced, kQuadMatrix);
        engine::WorkTextureLease flow = e.work.flowField(static_cast<std::size_t>(f));
        passes::computeFlowField(e, layer, subLayer, f, false, reduced, flow, kQuadMatrix);
        state.flow = std::move(flow);
        // The reduction and the flow were drawn for level f, so the viewport is set for y again
        // before the luminance pass.
        p.viewport(y);
        p.into(y, lightness);
        p.bind(0, picture);
        p.draw(luminance, &layerMatrix);
    }
    // The state hands on the luminance of the last shocked picture, or of the incoming picture
    // when no iteration ran. The pointer is stored before the lease is moved.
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
    auto pair = [&](int i) {
        engine::WorkTextureLease& lease = pairLeases[static_cast<std::size_t>(i)];
        // Repeated calls give the same texture, so comparing a pointer with pair(a) tells where
        // the picture is. Such a comparison also leases the texture if nothing has asked for it
        // yet.
        if (lease.get() == nullptr) lease = e.work.workPairTexture(at, static_cast<std::size_t>(i));
        return lease.get();
    };
    engine::WorkTextureLease flow = e.work.flowField(static_cast<std::size_t>(l));
    IShaderProgram* streamline = p.kind(SubLayerKind::ShockStreamline, layer, subLayer);
    IShaderProgram* directional = p.kind(SubLayerKind::DirectionalShock, layer, subLayer);
    IShaderProgram* toneMapping = p.kind(SubLayerKind::ShockDarkenBrighten, layer, subLayer);
    IShaderProgram* edgeSmoothing = p.kind(SubLayerKind::ShockEdgeSmoothing, layer, subLayer);
    for (IShaderProgram* program : {streamline, directional, toneMapping, edgeSmoothing})
        p.setInverse(program, h);
    // The caller's next write index names the first texture of the pair here.
    const int a = state.writeIndex;
    const int b = 1 - a;
    // True when no pass follows the directional shock, which may then draw into the final target
    // itself.
    const bool lastIsShock = !s.gpu4ShockToneMappingOn && !s.gpu4ShockEdgeSmoothingOn;
    ITexture2D* current = state.current;
    for (int k = 1; k <= s.gpu4ShockIterations; ++k) {
        // The flag stays false in the first round, when this chain has not yet computed a field
        // into `flow`.
        passes::computeFlowField(e, layer, subLayer, l, k > 1 && s.gpu4ShockSTMergeOn, current, flow,
                                 kQuadMatrix);
        p.viewport(h);
        // The picture being read is never meant to be in pair(a): the caller's write index rules
        // it out in the first round, and later rounds leave their result in pair(b).
        p.into(h, pair(a));
        p.bind(0, current);
        p.bind(1, flow);
        p.draw(streamline, &layerMatrix);
        // The flow is computed a second time, from the streamline result, so that the directional
        // shock follows the smoothed picture.
        passes::computeFlowField(e, layer, subLayer, l, false, pair(a), flow, kQuadMatrix);
        p.viewport(h);
        // The blur goes from a to b and back to a, so the shock below reads pair(a) with or
        // without it. The old picture in pair(b) can be overwritten because the streamline pass
        // has already read it.
        if (s.gpu4ShockArtisticSmoothingOn) {
            auto* vertical =
                p.kindAs<shaders::GaussianBlurProgram>(SubLayerKind::ShockGaussianVertical, layer, subLayer);
            auto* horizontal = p.kindAs<shaders::GaussianBlurProgram>(SubLayerKind::ShockGaussianHorizontal,
                                                                      layer, subLayer);
            // Each blur gets the texel step of its own axis only: y for the vertical pass, x for
            // the horizontal one.
            if (vertical != nullptr) vertical->inverseTextureDimension.set(p.inverse(h).y);
            if (horizontal != nullptr) horizontal->inverseTextureDimension.set(p.inverse(h).x);
            p.into(h, pair(b));
            p.bind(0, pair(a));
            p.draw(vertical, &layerMatrix);
            p.into(h, pair(a));
            p.bind(0, pair(b));
            p.draw(horizontal, &layerMatrix);
        }
        // With three iterations and no pass to follow, rounds 1 and 2 write pair(b) and round 3
        // writes the final target.
        ITexture2D* target =
            (k == s.gpu4ShockIterations && lastIsShock && finalTarget) ? finalTarget : pair(b);
        p.into(h, target);
        const CTextureTemplate saved = pair(a)->currentTemplate();
        // The shock reads this texture with nearest, clamped sampling. The saved template is put
        // back after the draw, as later passes use the same texture and would otherwise inherit
        // that sampling.
        pair(a)->setTemplate(nearestClampTemplate());
        p.bind(0, pair(a));
        p.bind(1, flow);
        p.draw(directional, &layerMatrix);
        pair(a)->setTemplate(saved);
        current = target;
    }
    if (s.gpu4ShockToneMappingOn) {
        // After the iterations the picture is in pair(b), so tone mapping writes pair(a) and edge
        // smoothing goes back to pair(b), unless the final target takes the last of them.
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
    // Names the texture of the pair that does not hold the result, ready for the caller's next
    // pass.
    state.writeIndex = current == pair(0) ? 1 : 0;
    // Passes the result's lease to the caller; the other one ends with this function. If the
    // result is the final target or the untouched input, neither matches and `held` stays as it
    // was.
    for (engine::WorkTextureLease& lease : pairLeases)
        if (lease.get() == current) state.held = std::move(lease);
    state.flow = std::move(flow);
}

}  // namespace

WorkTextureLease runGPU4ShockPicture(const LayerPass& e, int layer, int subLayer, const ShockSettings& s,
                                     const CMatrix4& layerMatrix) {
    if (!usable(e)) return {};
    const int h = std::clamp(s.gpu4ShockLastMipmap, 0, kLastLevel);
    // The flow is taken one level coarser than the picture, 1 for 0 for instance, except at the
    // last level, which has none above it.
    const int l = h < kLastLevel ? h + 1 : h;
    LineState state{e.work.sized.levelInputTexture[static_cast<std::size_t>(h)], 0, {}, {}};
    engine::WorkTextureLease base;
    // Only at level 0 does the chain draw at the base picture's size, so only then is it leased
    // beforehand as the final target. Otherwise the pointer passed is null and the result stays in
    // the pair.
    if (h == 0) base = e.work.basePicture();
    runGPU4Chain(e, layer, subLayer, s, h, l, state, layerMatrix, base.get());
    if (h != 0) base = e.work.basePicture();
    // Equal pointers mean the chain's last pass has already drawn the base picture.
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

void runGPU4ShockLines(const LayerPass& e, int layer, int subLayer, const ShockSettings& s, int y, int f,
                       LineState& state, const CMatrix4& layerMatrix) {
    if (!usable(e) || state.current == nullptr) return;
    runGPU4Chain(e, layer, subLayer, s, y, f, state, layerMatrix, nullptr);
}

}  // namespace engine
