#include "engine/EdgeMaskPasses.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/ColorPasses.h"
#include "engine/EngineConstants.h"
#include "engine/LevelPasses.h"
#include "engine/PassRunners.h"
#include "engine/passes/DistanceFieldLines.h"
#include "engine/passes/LevelPictures.h"
#include "engine/passes/Morphology.h"
#include "engine/passes/Shock.h"
#include "engine/passes/Squiggle.h"
#include "engine/passes/StructureTensor.h"
#include "engine/passes/ToneAnalyses.h"
#include "engine/passes/XDoG.h"
#include "shaders/BuilderText.h"
#include "shaders/GaussianBlur.h"
#include "shaders/MorphologyPrograms.h"
#include "shaders/QuantizationPrograms.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/SquigglePrograms.h"

using namespace HM::Graphics;

namespace engine {

using passes::LineState;
using passes::ShockSettings;

namespace {

constexpr int kLastLevel = kEngineLevelCount - 1;
constexpr int kBaseline = 0;
constexpr int kGPU4 = 1;
constexpr int kVector = 1;
constexpr int kQuantized = 2;
constexpr int kAutomatic = 1;

// The three-tone levels in use: the automatic ones once computed, else the manual ones.
void threeToneLevels(const LayerPass& e, float& edge0, float& edge1, float& midtone) {
    const bool automatic = e.parameters.params.threeToneType == kAutomatic &&
                           e.derived.threeToneLevels[0] != std::numeric_limits<float>::max();
    edge0 = automatic ? e.derived.threeToneLevels[0] : e.parameters.params.manualThreeToneEdge0;
    edge1 = automatic ? e.derived.threeToneLevels[1] : e.parameters.params.manualThreeToneEdge1;
    midtone = automatic ? e.derived.threeToneLevels[2] : e.parameters.params.manualThreeToneMidtone;
}

}  // namespace

std::optional<std::uint64_t> lineInputIdentity(const LayerPass& e, const LineSubLayer& sub,
                                               const CMatrix4& layerMatrix) {
    const std::optional<std::uint64_t>& prepared = e.work.sized.preparedIdentity;
    if (!e.modes.resultSharing.on || !prepared || sub.threeToneOn || sub.noiseOn || sub.shockType != kGPU4)
        return std::nullopt;
    // The programs are not named here: the sub-layer that draws the chain notes those it draws
    // with, and the others compare them as their own before they read its copy.
    ResultIdentity id;
    // The prepared level pictures it reads, the chain's sizes and the placement of the layer.
    id << *prepared << layerMatrix;
    id.record(static_cast<const InputPlacement&>(e.chain));
    // Where the sub-layer takes its line input from, its shock chain, and the structure tensor of
    // every flow field of the chain.
    id.record(static_cast<const LineInputSettings&>(sub));
    id.record(static_cast<const GPU4ShockSettings&>(sub));
    id.record(static_cast<const TensorParameters&>(e.parameters.params));
    return id.value();
}

void planHeldLineInputs(const LayerPass& e, const std::vector<LineSubLayerUse>& uses) {
    dropHeldLineInputs(e);
    if (e.chain.levelWidths.size() < static_cast<std::size_t>(kEngineLevelCount) ||
        e.chain.levelHeights.size() < static_cast<std::size_t>(kEngineLevelCount))
        return;
    struct Count {
        std::uint64_t identity = 0;
        int uses = 0;
        std::size_t bytes = 0;  // of the copy: the 8-bit picture and the half-float flow field
    };
    std::vector<Count> counts;
    for (const LineSubLayerUse& use : uses) {
        const std::optional<std::uint64_t> id =
            lineInputIdentity(e, *use.sub, use.placement);
        if (!id) continue;
        auto it =
            std::find_if(counts.begin(), counts.end(), [&](const Count& c) { return c.identity == *id; });
        if (it == counts.end()) {
            const EdgeMaskLevels levels = edgeMaskLevels(*use.sub, use.sub->mipmap);
            const auto pixels = [&](int level) {
                const auto at = static_cast<std::size_t>(level);
                return static_cast<std::size_t>(e.chain.levelWidths[at]) *
                       static_cast<std::size_t>(e.chain.levelHeights[at]);
            };
            counts.push_back({*id, 1, pixels(levels.output) * 4 + pixels(levels.flow) * 6});
        } else {
            ++it->uses;
        }
    }
    // The copies add to the frame's textures: held only within a small budget (a full-size still
    // draws every chain, as without sharing).
    std::size_t budget = kHeldLineInputBytes;
    std::size_t next = 0;
    for (const Count& count : counts) {
        if (count.uses < 2 || next >= e.work.sized.heldLineInputs.size() || count.bytes > budget) continue;
        budget -= count.bytes;
        HeldLineInput& held = e.work.sized.heldLineInputs[next++];
        held.identity = count.identity;
        held.usesLeft = count.uses;
    }
}

void dropHeldLineInputs(const LayerPass& e) {
    for (HeldLineInput& held : e.work.sized.heldLineInputs) {
        e.work.releaseHeld(held.picture);
        e.work.releaseHeld(held.flow);
        held.identity = 0;
        held.usesLeft = 0;
        held.held = false;
        held.drawnWith.clear();
    }
}

namespace {

// The held line input planned for this sub-layer's first iteration, if any.
HeldLineInput* plannedLineInput(const LayerPass& e, const LineSubLayer& sub, const CMatrix4& layerMatrix) {
    if (!e.modes.resultSharing.on) return nullptr;
    bool any = false;
    for (const HeldLineInput& held : e.work.sized.heldLineInputs) any = any || held.usesLeft > 0;
    if (!any) return nullptr;
    const std::optional<std::uint64_t> id = lineInputIdentity(e, sub, layerMatrix);
    if (!id) return nullptr;
    for (HeldLineInput& held : e.work.sized.heldLineInputs)
        if (held.usesLeft > 0 && held.identity == *id) return &held;
    return nullptr;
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

namespace {

// One iteration of an Edge or Mask sub-layer, as the stages of its frame order: the flow field,
// the line input (a three-tone base picture, or the picture with noise, inversion and shock
// pre-passes), the xDoG, the output form and the composite.
class EdgeMaskIteration {
public:
    EdgeMaskIteration(const LayerPass& e, IDevice& device, int layer, int subLayer, const LineSubLayer& sub,
                      int inputLevel, const CMatrix4& layerMatrix)
        : e(e),
          p(LevelPasses::over(e, device)),
          layer(layer),
          subLayer(subLayer),
          sub(sub),
          l(std::clamp(inputLevel, 0, kLastLevel)),
          levels(edgeMaskLevels(sub, l)),
          y(levels.output),
          f(levels.flow),
          shock(sub),
          layerMatrix(layerMatrix) {}

    void prepareFlowField(const std::array<ITexture2D*, kEngineLevelCount>& levelInputs,
                          bool noise);
    void drawThreeToneBasePicture();
    void drawNoiseInput();
    void drawLineInput(int iteration, bool noise);
    // The line input kept by an earlier sub-layer of the frame, instead of drawing it.
    void readHeldLineInput(HeldLineInput& held);
    // A copy of the line input just drawn with the programs `drawnWith`, for the later sub-layers
    // that compute it alike.
    void holdLineInput(HeldLineInput& held, std::vector<ProgramLabel> drawnWith);
    // Whether the chain of this sub-layer draws with programs that, as its own, are those the held
    // input was drawn with.
    bool drawsAsHeld(const HeldLineInput& held) const;
    ITexture2D* drawXDoG();
    void drawOutputForm(ITexture2D* response);
    void composite(bool last, bool isMask, bool invertOutput);

private:
    // A texture of the level's work pair, leased for the iteration when first asked for.
    ITexture2D* pair(int level, int index) {
        WorkTextureLease& lease = pairs[static_cast<std::size_t>(level)][static_cast<std::size_t>(index)];
        if (lease.get() == nullptr)
            lease = e.work.workPairTexture(static_cast<std::size_t>(level), static_cast<std::size_t>(index));
        return lease.get();
    }
    // Draws `program` from the current picture into the next texture of the level's work pair.
    void step(int level, IShaderProgram* program);
    void drawVectorLines(ITexture2D* response);

    const LayerPass& e;
    LevelPasses p;
    const int layer;
    const int subLayer;
    const LineSubLayer& sub;
    const int l;  // the input level
    const EdgeMaskLevels levels;
    const int y;  // the output level
    const int f;  // the flow level
    const ShockSettings& shock;
    const CMatrix4& layerMatrix;
    LineState state;
    int& v = state.writeIndex;
    std::array<std::array<WorkTextureLease, 2>, kEngineLevelCount> pairs;
    WorkTextureLease tones;  // the quantised tones, while the output form leaves them bound
};

void EdgeMaskIteration::step(int level, IShaderProgram* program) {
    p.into(level, pair(level, v));
    p.bind(0, state.current);
    p.draw(program, &layerMatrix);
    state.current = pair(level, v);
    v = 1 - v;
}

// 1-2. The flow field, unless a later step computes its own.
void EdgeMaskIteration::prepareFlowField(
    const std::array<ITexture2D*, kEngineLevelCount>& levelInputs, bool noise) {
    const auto F = static_cast<std::size_t>(f);
    const bool ownFlow =
        !sub.threeToneOn && sub.shockType != kBaseline && !(noise && sub.noiseIterations >= 1);
    if (!ownFlow) {
        state.flow = e.work.flowField(F);
        passes::computeFlowField(e, layer, subLayer, f, false, levelInputs[F], state.flow, kQuadMatrix);
        p.viewport(y);
    }
    state.current = levelInputs[static_cast<std::size_t>(l)];
    state.writeIndex = 0;
}

// 3. The base picture of three-tone lines.
void EdgeMaskIteration::drawThreeToneBasePicture() {
    if (sub.shockType == kBaseline && sub.shockIterations >= 1) {
        passes::runBaselineShockPicture(e, layer, subLayer, shock, layerMatrix);
        state.held = e.work.basePicture();
        state.current = state.held.get();
    } else if (sub.shockType == kGPU4) {
        if (WorkTextureLease flow = passes::runGPU4ShockPicture(e, layer, subLayer, shock, layerMatrix);
            flow.get())
            state.flow = std::move(flow);
        state.held = e.work.basePicture();
        state.current = state.held.get();
    } else {
        state.current = e.work.sized.levelInputTexture[0];
    }
    if (e.derived.threeToneLevelsDirty && e.parameters.params.threeToneType == kAutomatic)
        passes::updateAutoThreeToneLevels(e, state.current);
    p.viewport(y);
}

// 4.1 Noise texture instead of the picture, smoothed along the flow.
void EdgeMaskIteration::drawNoiseInput() {
    auto* mask = p.entryAs<shaders::NoiseMaskProgram>(sub.noiseStepOn ? ProgramEntry::NoiseMaskThreshold
                                                                      : ProgramEntry::NoiseMask);
    passes::setNoiseMaskUniforms(mask, sub, static_cast<float>(e.chain.levelWidths[0]),
                                 static_cast<float>(e.chain.levelHeights[0]));
    p.into(l, pair(l, 0));
    p.draw(mask, &layerMatrix);
    state.current = pair(l, 0);
    v = 1;
    const auto inputPair = [&](int i) { return pair(l, i); };
    passes::drawNoiseSmoothing(p, sub, layer, subLayer, l, state.flow, inputPair, state.current, v,
                               layerMatrix);
}

// 4. The picture the xDoG reads when the lines are not three-tone.
void EdgeMaskIteration::drawLineInput(int iteration, bool noise) {
    if (noise) drawNoiseInput();
    // 4.2 Up to level 0 when the lines are drawn at full size.
    if (y != l) {
        runFullScreenPass(p.device, p.framebuffers, p.textures, p.entry(ProgramEntry::BicubicResample),
                          e.objects.quad, e.work.sized.levelFramebuffers[0], state.current, p.inverse(l),
                          p.size(l), pair(y, v));
        state.current = pair(y, v);
        v = 1 - v;
    }
    // 4.3 Inverted input.
    if (iteration == 0 && sub.invertInputOn) step(y, p.entry(ProgramEntry::Invert));
    // 4.4 Shock pre-pass, or the flow of the picture itself, and the luminance.
    if (sub.shockType == kGPU4) {
        passes::runGPU4ShockLines(e, layer, subLayer, shock, y, f, state, layerMatrix);
        p.viewport(y);
    } else if (sub.shockType == kBaseline) {
        passes::runBaselineShockLines(e, layer, subLayer, shock, y, f, state, layerMatrix);
        p.viewport(y);
    } else {
        const auto F = static_cast<std::size_t>(f);
        ITexture2D* reduced = pair(f, v);
        if (reduced == state.current) reduced = pair(f, 1 - v);
        passes::makeLevelPicture(e, 0, y, f, state.current, reduced, kQuadMatrix);
        state.flow = e.work.flowField(F);
        passes::computeFlowField(e, layer, subLayer, f, false, reduced, state.flow, kQuadMatrix);
        p.viewport(y);
        engine::WorkTextureLease target = e.work.floatWorkTexture(static_cast<std::size_t>(y), 1);
        passes::drawXDoGLuminance(p, y, sub.xDoGSaturationOn, sub.xDoGSaturationExponent, state.current,
                                  target, layerMatrix);
        state.current = target;
        state.held = std::move(target);
    }
}

void EdgeMaskIteration::readHeldLineInput(HeldLineInput& held) {
    // The held copies are leased like any work texture while the sub-layer reads them.
    state.held = e.work.heldPicture(held.picture, static_cast<std::size_t>(y));
    state.current = state.held.get();
    state.flow = e.work.keptFlowField(held.flow, static_cast<std::size_t>(f), nullptr);
    state.writeIndex = held.writeIndex;
    p.viewport(y);
    --held.usesLeft;
    ++e.modes.resultSharing.reuses;
}

bool EdgeMaskIteration::drawsAsHeld(const HeldLineInput& held) const {
    return chainProgramsIdentity(e.programs.programCache, held.drawnWith, held.layer, held.subLayer, layer,
                                 subLayer) == held.programs;
}

void EdgeMaskIteration::holdLineInput(HeldLineInput& held, std::vector<ProgramLabel> drawnWith) {
    const auto copy = [&](ITexture2D* source, const WorkTextureLease& target, int level) {
        const TemplateGuard nearest(source, nearestClampTemplate());
        p.into(level, target);
        p.bind(0, source);
        p.draw(p.entry(ProgramEntry::CopyMediump));
    };
    const WorkTextureLease picture = e.work.heldPicture(held.picture, static_cast<std::size_t>(y));
    const WorkTextureLease flow = e.work.keptFlowField(held.flow, static_cast<std::size_t>(f), nullptr);
    if (picture.get() == nullptr || flow.get() == nullptr || state.current == nullptr ||
        state.flow == nullptr || p.entry(ProgramEntry::CopyMediump) == nullptr)
        return;
    copy(state.current, picture, y);
    copy(state.flow, flow, f);
    held.writeIndex = state.writeIndex;
    held.layer = layer;
    held.subLayer = subLayer;
    held.programs = chainProgramsIdentity(e.programs.programCache, drawnWith, layer, subLayer, layer, subLayer);
    held.drawnWith = std::move(drawnWith);
    held.held = true;
    p.viewport(y);
}

// 5. The xDoG at the output level, smoothed, brought to level 0. Returns the response.
ITexture2D* EdgeMaskIteration::drawXDoG() {
    engine::WorkTextureLease gradientResult = e.work.floatWorkTexture(static_cast<std::size_t>(y), 0);
    passes::ToneLevels levels;
    if (sub.threeToneOn) threeToneLevels(e, levels.edge0, levels.edge1, levels.midtone);
    passes::drawLineXDoG(p, sub, layer, subLayer, y, levels, state.current, state.flow, gradientResult,
                         pair(y, v), layerMatrix);
    // Nothing after the flow pass in this sub-layer reads the half-float work, nor the picture the
    // xDoG read.
    gradientResult.reset();
    state.held.reset();
    e.work.retireFloatWorkPair();
    ITexture2D* c = pair(y, v);
    v = 1 - v;
    if (!sub.threeToneOn && sub.xDoGPostPass1SmoothingOn) {
        auto* vertical =
            p.kindAs<shaders::GaussianBlurProgram>(SubLayerKind::PostPassSmoothingVertical, layer, subLayer);
        auto* horizontal = p.kindAs<shaders::GaussianBlurProgram>(SubLayerKind::PostPassSmoothingHorizontal,
                                                                  layer, subLayer);
        if (vertical != nullptr) vertical->inverseTextureDimension.set(p.inverse(y).y);
        if (horizontal != nullptr) horizontal->inverseTextureDimension.set(p.inverse(y).x);
        p.into(y, pair(y, v));
        p.bind(0, c);
        p.draw(vertical, &layerMatrix);
        p.into(y, c);
        p.bind(0, pair(y, v));
        p.draw(horizontal, &layerMatrix);
    }
    if (y > 0) {
        runFullScreenPass(p.device, p.framebuffers, p.textures,
                          p.entry(ProgramEntry::BicubicResampleLuminance), e.objects.quad,
                          e.work.sized.levelFramebuffers[0], c, p.inverse(y), p.size(y), pair(0, v));
        c = pair(0, v);
    }
    return c;
}

// 6a. Vector lines: seeds from the response, morphology and thinning, then distance-field strokes
// (twice when asked).
void EdgeMaskIteration::drawVectorLines(ITexture2D* response) {
    tones = e.work.quantizedTones();
    float edge0 = 0.0f, edge1 = 0.0f, midtone = 0.0f;
    threeToneLevels(e, edge0, edge1, midtone);
    passes::drawVectorLines(e, p,
                            {.layer = layer,
                             .subLayer = subLayer,
                             .sub = sub,
                             .layerMatrix = layerMatrix,
                             .response = response,
                             .tones = tones,
                             .scratch = [this] { return pair(0, 0); },
                             .flow = state.flow,
                             .midtone = midtone});
}

// 6. The output form: vector lines, thresholded lines, or the soft response itself; leaves it
// bound on unit 0.
void EdgeMaskIteration::drawOutputForm(ITexture2D* response) {
    if (sub.type == kVector) {
        drawVectorLines(response);
    } else if (sub.type == kQuantized && !sub.threeToneOn) {
        tones = e.work.quantizedTones();
        passes::drawThresholdedLines(p, p.entryAs<shaders::ThresholdProgram>(ProgramEntry::Threshold),
                                     sub.jfaInitializationEdge, response, tones, layerMatrix);
        p.bind(0, tones);
    } else {
        p.bind(0, response);
    }
}

// 7. Composite onto the layer, or keep the result for the next iteration.
void EdgeMaskIteration::composite(bool last, bool isMask, bool invertOutput) {
    if (last) {
        p.into(0, e.work.sized.layerColorTexture, false);
        const ProgramEntry entry =
            isMask ? (invertOutput ? ProgramEntry::AlphaTimesGreen : ProgramEntry::AlphaTimesInverseGreen)
                   : (sub.threeToneOn ? ProgramEntry::MaskGreenAsGray : ProgramEntry::DarkenByMaskGreen);
        p.draw(p.entry(entry), &layerMatrix);
    } else if (const WorkTextureLease next = e.work.levelWorkTexture(0); next.get() != nullptr) {
        p.into(0, next);
        p.draw(p.entry(ProgramEntry::MaskGreenIntoAll), &layerMatrix);
    }
}

}  // namespace

void drawEdgeOrMaskIteration(const LayerPass& e, int layer, int subLayer, const LineSubLayer& sub,
                             bool isMask, bool invertOutput, int inputLevel,
                             const std::array<ITexture2D*, kEngineLevelCount>& levelInputs,
                             int iteration, int lastIteration, const CMatrix4& layerMatrix) {
    IDevice* device = currentDevice();
    if (device == nullptr || e.work.sized.levelFramebuffers.size() < kEngineLevelCount ||
        e.work.sized.workPair.size() < kEngineLevelCount ||
        e.work.sized.floatWorkPair.size() < kEngineLevelCount ||
        e.work.sized.layerColorTexture == nullptr)
        return;
    const bool noise = iteration == 0 && sub.noiseOn;
    HeldLineInput* held = iteration == 0 ? plannedLineInput(e, sub, layerMatrix) : nullptr;
    {
        // The iteration's leases (a held input's among them) end with it, before a held input goes.
        EdgeMaskIteration run(e, *device, layer, subLayer, sub, inputLevel, layerMatrix);
        run.prepareFlowField(levelInputs, noise);
        if (sub.threeToneOn) {
            run.drawThreeToneBasePicture();
        } else if (held != nullptr && held->held && run.drawsAsHeld(*held)) {
            run.readHeldLineInput(*held);
        } else if (held == nullptr) {
            run.drawLineInput(iteration, noise);
        } else {
            // The programs the chain draws with are noted: a later sub-layer reads the copy only
            // where they are the same as its own.
            std::vector<ProgramLabel> drawnWith;
            {
                const ProgramCache::NoteUses noting(e.programs.programCache, drawnWith);
                run.drawLineInput(iteration, noise);
            }
            --held->usesLeft;
            if (!held->held) run.holdLineInput(*held, std::move(drawnWith));
        }
        run.drawOutputForm(run.drawXDoG());
        run.composite(iteration == lastIteration, isMask, invertOutput);
    }
    if (held != nullptr && held->usesLeft == 0) {
        // Its last reader has drawn.
        e.work.releaseHeld(held->picture);
        e.work.releaseHeld(held->flow);
        held->held = false;
    }
}

}  // namespace engine
