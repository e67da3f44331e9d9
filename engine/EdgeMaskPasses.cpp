#include "engine/EdgeMaskPasses.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/ColorPasses.h"
#include "engine/LevelPasses.h"
#include "engine/PassRunners.h"
#include "engine/ShockChains.h"
#include "shaders/SharedVertexShaders.h"

using namespace HM::Graphics;

namespace engine {

namespace {

constexpr int kLastLevel = MoxelGraphicsController::kLevelCount - 1;
constexpr int kBaseline = 0;
constexpr int kGPU4 = 1;
constexpr int kVector = 1;
constexpr int kQuantized = 2;
constexpr int kAutomatic = 1;

// The three-tone levels in use: the automatic ones once computed, else the manual ones.
void threeToneLevels(const MoxelGraphicsController& e, float& edge0, float& edge1, float& midtone) {
    const bool automatic =
        e.params.threeToneType == kAutomatic && e.threeToneLevels[0] != std::numeric_limits<float>::max();
    edge0 = automatic ? e.threeToneLevels[0] : e.params.manualThreeToneEdge0;
    edge1 = automatic ? e.threeToneLevels[1] : e.params.manualThreeToneEdge1;
    midtone = automatic ? e.threeToneLevels[2] : e.params.manualThreeToneMidtone;
}

}  // namespace

EdgeMaskLevels edgeMaskLevels(const LineSubLayer& sub, int input) {
    EdgeMaskLevels levels;
    input = std::clamp(input, 0, kLastLevel);
    levels.output = sub.scaleMipmapOn ? 0 : input;
    int flow = (sub.scaleMipmapOn && sub.flowFieldFromMipmapOn) ? input : levels.output;
    if (flow < kLastLevel) flow = std::min(flow + sub.flowFieldMipmapIncrement, kLastLevel);
    levels.flow = std::clamp(flow, 0, kLastLevel);
    return levels;
}

void drawEdgeOrMaskIteration(MoxelGraphicsController& e, int layer, int subLayer, const LineSubLayer& sub,
                             bool isMask, bool invertOutput, int inputLevel,
                             const std::array<ITexture2D*, MoxelGraphicsController::kLevelCount>& levelInputs,
                             int iteration, int lastIteration, const CMatrix4& layerMatrix) {
    IDevice* device = currentDevice();
    if (device == nullptr || e.levelFramebuffers.size() < MoxelGraphicsController::kLevelCount ||
        e.workPair.size() < MoxelGraphicsController::kLevelCount ||
        e.floatWorkPair.size() < MoxelGraphicsController::kLevelCount || e.layerColorTexture == nullptr ||
        e.quantizedToneTexture == nullptr)
        return;
    LevelPasses p{e, *device, *device->framebuffer(), *device->texture()};
    const int l = std::clamp(inputLevel, 0, kLastLevel);
    const EdgeMaskLevels levels = edgeMaskLevels(sub, l);
    const int y = levels.output;
    const int f = levels.flow;
    const auto Y = static_cast<std::size_t>(y);
    const auto L = static_cast<std::size_t>(l);
    const auto F = static_cast<std::size_t>(f);
    const ShockSettings shock = shockSettingsOf(sub);
    const bool noise = iteration == 0 && sub.noiseOn;

    // 1-2. The flow field, unless a later step computes its own.
    LineState state;
    const bool ownFlow =
        !sub.threeToneOn && sub.shockType != kBaseline && !(noise && sub.noiseIterations >= 1);
    if (!ownFlow) {
        e.computeFlowField(layer, subLayer, f, false, levelInputs[F], e.flowFieldTexture[F], kQuadMatrix);
        p.viewport(y);
        state.flow = e.flowFieldTexture[F];
    }
    state.current = levelInputs[L];
    state.writeIndex = 0;
    int& v = state.writeIndex;
    auto pairAt = [&](std::size_t level, int index) {
        return e.workPair[level][static_cast<std::size_t>(index)];
    };

    if (sub.threeToneOn) {
        // 3. The base picture of three-tone lines.
        if (sub.shockType == kBaseline && sub.shockIterations >= 1) {
            runBaselineShockPicture(e, layer, subLayer, shock, layerMatrix);
            state.current = e.basePictureTexture;
        } else if (sub.shockType == kGPU4) {
            if (ITexture2D* flow = runGPU4ShockPicture(e, layer, subLayer, shock, layerMatrix))
                state.flow = flow;
            state.current = e.basePictureTexture;
        } else {
            state.current = e.levelInputTexture[0];
        }
        if (e.threeToneLevelsDirty && e.params.threeToneType == kAutomatic)
            updateAutoThreeToneLevels(e, state.current);
        p.viewport(y);
    } else {
        // 4.1 Noise texture instead of the picture, smoothed along the flow.
        if (noise) {
            IShaderProgram* mask = p.entry(sub.noiseStepOn ? 497 : 496);
            if (mask != nullptr) {
                const float w = static_cast<float>(e.levelWidths[0]);
                const float h = static_cast<float>(e.levelHeights[0]);
                const CMatrix4 aspect =
                    w < h ? CMatrix4::scale(w / h, 1.0f, 1.0f) : CMatrix4::scale(1.0f, h / w, 1.0f);
                mask->setUniform("uModelViewProjectionTextureMatrix", 1, false, &aspect);
                mask->setUniform2f("uFrequencyShift", CVector2<float>(sub.noiseFrequency, sub.noiseShift));
                if (sub.noiseStepOn) mask->setUniform1f("uEdge", sub.noiseStepEdge);
            }
            p.into(l, pairAt(L, 0));
            p.draw(mask, &layerMatrix);
            state.current = pairAt(L, 0);
            v = 1;
            IShaderProgram* smoothing = p.kind(sub.noiseMinorEigenvectorOn ? 9 : 10, layer, subLayer);
            p.setInverse(smoothing, l);
            for (int i = 0; i < sub.noiseIterations; ++i) {
                p.into(l, pairAt(L, v));
                p.bind(0, state.current);
                p.bind(1, state.flow);
                p.draw(smoothing, &layerMatrix);
                state.current = pairAt(L, v);
                v = 1 - v;
            }
        }
        // 4.2 Up to level 0 when the lines are drawn at full size.
        if (y != l) {
            runFullScreenPass(p.device, p.framebuffers, p.textures, p.entry(50), e.quad,
                              e.levelFramebuffers[0], state.current, p.inverse(l), p.size(l), pairAt(Y, v));
            state.current = pairAt(Y, v);
            v = 1 - v;
        }
        // 4.3 Inverted input.
        if (iteration == 0 && sub.invertInputOn) {
            p.into(y, pairAt(Y, v));
            p.bind(0, state.current);
            p.draw(p.entry(64), &layerMatrix);
            state.current = pairAt(Y, v);
            v = 1 - v;
        }
        // 4.4 Shock pre-pass, or the flow of the picture itself, and the luminance.
        if (sub.shockType == kGPU4) {
            runGPU4ShockLines(e, layer, subLayer, shock, y, f, state, layerMatrix);
            p.viewport(y);
        } else if (sub.shockType == kBaseline) {
            runBaselineShockLines(e, layer, subLayer, shock, y, f, state, layerMatrix);
            p.viewport(y);
        } else {
            ITexture2D* reduced = pairAt(F, v);
            if (reduced == state.current) reduced = pairAt(F, 1 - v);
            e.makeLevelPicture(0, y, f, state.current, reduced, kQuadMatrix);
            e.computeFlowField(layer, subLayer, f, false, reduced, e.flowFieldTexture[F], kQuadMatrix);
            p.viewport(y);
            state.flow = e.flowFieldTexture[F];
            IShaderProgram* luminance = p.entry(sub.xDoGSaturationOn ? 32 : 11);
            if (sub.xDoGSaturationOn && luminance != nullptr)
                luminance->setUniform1f("uSaturationExponent", sub.xDoGSaturationExponent);
            p.into(y, e.floatWorkPair[Y][1]);
            p.bind(0, state.current);
            p.draw(luminance, &layerMatrix);
            state.current = e.floatWorkPair[Y][1];
        }
    }

    // 5. The xDoG at the output level.
    IShaderProgram* gradient = p.kind(4, layer, subLayer);
    IShaderProgram* flowPass = p.kind(5, layer, subLayer);
    p.setInverse(gradient, y);
    p.setInverse(flowPass, y);
    p.into(y, e.floatWorkPair[Y][0]);
    p.bind(0, state.current);
    p.bind(1, state.flow);
    p.draw(gradient, &layerMatrix);
    float edge0 = 0.0f, edge1 = 0.0f, midtone = 0.0f;
    threeToneLevels(e, edge0, edge1, midtone);
    if (sub.threeToneOn)
        shaders::setThreeToneUniforms(flowPass, sub.threeToneThresholdingFunction, true, edge0, edge1,
                                      midtone);
    p.into(y, pairAt(Y, v));
    p.bind(0, e.floatWorkPair[Y][0]);
    p.bind(1, state.flow);
    p.draw(flowPass, &layerMatrix);
    ITexture2D* c = pairAt(Y, v);
    v = 1 - v;
    if (!sub.threeToneOn && sub.xDoGPostPass1SmoothingOn) {
        IShaderProgram* vertical = p.kind(21, layer, subLayer);
        IShaderProgram* horizontal = p.kind(22, layer, subLayer);
        if (vertical != nullptr) vertical->setUniform1f("uInvTextureDimension", p.inverse(y).y);
        if (horizontal != nullptr) horizontal->setUniform1f("uInvTextureDimension", p.inverse(y).x);
        p.into(y, pairAt(Y, v));
        p.bind(0, c);
        p.draw(vertical, &layerMatrix);
        p.into(y, c);
        p.bind(0, pairAt(Y, v));
        p.draw(horizontal, &layerMatrix);
    }
    if (y > 0) {
        runFullScreenPass(p.device, p.framebuffers, p.textures, p.entry(51), e.quad, e.levelFramebuffers[0],
                          c, p.inverse(y), p.size(y), pairAt(0, v));
        c = pairAt(0, v);
    }

    // 6. The output form.
    ITexture2D* tones = e.quantizedToneTexture;
    const int function = sub.threeToneThresholdingFunction;
    const bool shadowFunction = function == 5 || function == 6;
    if (sub.type == kVector) {
        if (sub.threeToneOn) {
            IShaderProgram* seeds = p.entry(5);
            if (seeds != nullptr) seeds->setUniform1f("uBackgroundGray", 1.0f);
            p.into(0, tones);
            p.bind(0, c);
            p.draw(seeds, &layerMatrix);
        } else {
            IShaderProgram* seeds = p.entry(43);
            if (seeds != nullptr) seeds->setUniform1f("uEdge", sub.jfaInitializationEdge);
            p.into(0, tones);
            p.bind(0, c);
            p.draw(seeds, &layerMatrix);
        }
        runMinMaxIterations(p.device, p.framebuffers, p.textures, sub.morphologicalIterations, e.quad,
                            e.levelFramebuffers[0], p.entry(491), p.entry(492), p.entry(493), p.entry(494),
                            tones, p.inverse(0), e.workPair[0][0]);
        if (!sub.threeToneOn || shadowFunction) {
            for (int i = 0; i < sub.thinningIterations; ++i)
                runThinningIteration(p.device, p.framebuffers, p.textures, e.quad, e.levelFramebuffers[0],
                                     p.entry(495), tones, p.inverse(0), e.workPair[0][0]);
        }
        // The distance-field strokes from the seed grays.
        std::vector<float> grays{0.0f};
        if (sub.threeToneOn) {
            const float q = std::floor(midtone * 255.0f + 0.5f) * 0.003921569f;
            if (function == 3 || function == 4) grays = {q};
            if (function == 2) grays = {q, 0.0f};
        }
        DistanceFieldPrograms programs;
        programs.seedEntry = 47;
        programs.seedDistance = p.kind(17, layer, subLayer);
        programs.firstSmoothing = p.kind(19, layer, subLayer);
        programs.secondSmoothing = p.kind(20, layer, subLayer);
        programs.line = p.kind(18, layer, subLayer);
        const DistanceFieldSettings settings = distanceFieldSettings(sub);
        const bool threeToneLines = sub.threeToneOn && (function == 2 || function == 3 || function == 4);
        const int last = static_cast<int>(grays.size()) - 1;
        drawDistanceFieldLines(e, grays, 0, last, settings, programs, layerMatrix, e.levelInputTexture[2],
                               threeToneLines, state.flow, false);
        if (sub.dfTwiceOn && (!sub.threeToneOn || shadowFunction)) {
            IShaderProgram* reseed = p.entry(45);
            if (reseed != nullptr) reseed->setUniform1f("uEdge", sub.jfaInitializationEdge);
            p.into(0, tones, false);
            p.draw(reseed, &layerMatrix);
            for (int i = 0; i < sub.thinningIterations; ++i)
                runThinningIteration(p.device, p.framebuffers, p.textures, e.quad, e.levelFramebuffers[0],
                                     p.entry(495), tones, p.inverse(0), e.workPair[0][0]);
            drawDistanceFieldLines(e, grays, 0, last, settings, programs, layerMatrix, e.levelInputTexture[2],
                                   threeToneLines, state.flow, true);
        }
        p.viewport(0);
        p.bind(0, tones);
    } else if (sub.type == kQuantized && !sub.threeToneOn) {
        IShaderProgram* threshold = p.entry(44);
        if (threshold != nullptr) threshold->setUniform1f("uEdge", sub.jfaInitializationEdge);
        p.into(0, tones);
        p.bind(0, c);
        p.draw(threshold, &layerMatrix);
        p.bind(0, tones);
    } else {
        p.bind(0, c);
    }

    // 7. Composite onto the layer, or keep the result for the next iteration.
    if (iteration == lastIteration) {
        p.into(0, e.layerColorTexture, false);
        const int entry = isMask ? (invertOutput ? 58 : 57) : (sub.threeToneOn ? 56 : 54);
        p.draw(p.entry(entry), &layerMatrix);
    } else if (e.iterationTexture() != nullptr) {
        p.into(0, e.iterationTexture());
        p.draw(p.entry(55), &layerMatrix);
    }
}

}  // namespace engine
