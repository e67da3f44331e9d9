/*
 * Draws lines as distance-field strokes. Pixels that match a gray become seeds, jump flooding
 * spreads the nearest seed outwards, a further pass turns the result into distances, optional
 * smoothing follows, and the line program strokes the outcome back into the tones texture. Two
 * work textures alternate as source and target, tracked by one index that the flooding and the
 * passes around it share. Programs are built beforehand for each active layer and switched-on
 * sub-layer; drawVectorLines prepares the tones that drawDistanceFieldLines then reads and
 * overwrites.
 */
#include "engine/passes/DistanceFieldLines.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/FullScreenPass.h"
#include "engine/EngineConstants.h"
#include "engine/passes/ColorTarget.h"
#include "engine/passes/Morphology.h"
#include "graphics/TypedProgram.h"
#include "shaders/BuilderText.h"
#include "shaders/JumpFlood.h"
#include "shaders/MorphologyPrograms.h"
#include "shaders/QuantizationPrograms.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/StepPrograms.h"

using namespace HM::Graphics;

namespace engine::passes {

namespace {

// The upper end of the "DF Maximum Absolute Distance" range: the step program must represent
// distances up to it.
constexpr float kLargestJumpFloodDistance = 16.0f;

}  // namespace

namespace {

// The settings both sub-layer kinds have, under the same names.
template <class SubLayer>
DistanceFieldSettings sharedDistanceFieldSettings(const SubLayer& sub) {
    // The vary fields are left at the record's defaults here; the overload for line sub-layers
    // fills them in afterwards.
    DistanceFieldSettings s;
    s.squiggleFrequency = sub.dfSquiggleFrequency;
    s.squiggleShift = sub.dfSquiggleShift;
    s.squiggleAmplitude = sub.dfSquiggleAmplitude;
    // This is a plain cast, so the stored setting numbers must agree with the enumerator values;
    // reordering the enumeration would change what saved settings draw.
    s.squiggleType = static_cast<DistanceFieldSquiggle>(sub.dfSquiggleType);
    s.maximumAbsoluteDistance = sub.dfMaximumAbsoluteDistance;
    s.edgeOffset = sub.dfEdgeOffset;
    s.edgeWidth = sub.dfEdgeWidth;
    s.smoothingIterations = sub.dfSmoothingIterations;
    s.smoothingFlowFieldOn = sub.dfSmoothingFlowFieldOn;
    return s;
}

}  // namespace

DistanceFieldSettings distanceFieldSettings(const ColorSubLayer& c) { return sharedDistanceFieldSettings(c); }

DistanceFieldSettings distanceFieldSettings(const LineSubLayer& l) {
    DistanceFieldSettings s = sharedDistanceFieldSettings(l);
    s.varyEdge0 = l.dfVaryEdge0;
    s.varyEdge1 = l.dfVaryEdge1;
    s.varyExponent = l.dfVaryExponent;
    s.varyType = static_cast<shaders::DistanceFieldVary>(l.dfVaryType);
    return s;
}

JumpFloodSeedKey jumpFloodSeedKey(bool colorSeeds, shaders::Precision precision) {
    return {.seedTest = colorSeeds ? 2 : 0, .precision = precision};
}

JumpFloodStepKey jumpFloodStepKey(shaders::Precision precision) {
    // The key holds the top of the setting's range and not the current distance, so moving that
    // setting does not ask for a new step program.
    return {.precision = precision, .largestDistance = kLargestJumpFloodDistance};
}

SeedDistanceKey seedDistanceKey(int subLayer, const DistanceFieldSettings& settings,
                                shaders::Precision precision) {
    // Sub-layer 0 is the colour one, which makes this agree with the colour form of
    // jumpFloodSeedKey. Both passes read the same tones and gray, so they need the same seed test.
    return {.seedTest = subLayer == 0 ? 2 : 0,
            .maximumDistance = settings.maximumAbsoluteDistance,
            .precision = precision};
}

DistanceFieldLineKey distanceFieldLineKey(const DistanceFieldSettings& settings,
                                          const EngineParameters& params, int budget,
                                          shaders::Precision precision) {
    using Form = shaders::DistanceFieldLineProgram::Form;
    DistanceFieldLineKey key{.varyType = settings.varyType, .precision = precision};
    // Without a squiggle the wave kind, budget and minor flag keep their defaults, so a change of
    // the global squiggle setting does not alter the key of a plain line.
    if (settings.squiggleType == DistanceFieldSquiggle::None) return key;
    key.form = settings.squiggleType == DistanceFieldSquiggle::Width ? Form::Squiggle : Form::EigenSquiggle;
    key.waveKind = shaders::squiggleWaveOf(params.globalSquiggleBasedOn);
    key.budget = budget;
    // Major and Minor share the eigenvector form and are told apart by this flag. They are also
    // the two types for which the draw binds the flow on unit 2.
    key.minor = key.form == Form::EigenSquiggle && settings.squiggleType == DistanceFieldSquiggle::Minor;
    return key;
}

void buildDistanceFieldPrograms(const ProgramBuild& build) {
    using Form = shaders::DistanceFieldLineProgram::Form;
    ProgramCache& cache = build.programCache;
    const shaders::Precision precision = cache.precision;
    // The seed and step programs are shared by all layers, so they are built once, outside the
    // layer loop, whichever sub-layers are on.
    for (bool color : {false, true}) {
        const JumpFloodSeedKey seed = jumpFloodSeedKey(color, precision);
        cache.build(color ? ProgramEntry::JumpFloodSeedColor : ProgramEntry::JumpFloodSeedLines,
                    &shaders::buildJumpFloodSeedProgram, seed.seedTest, seed.precision);
    }
    const JumpFloodStepKey step = jumpFloodStepKey(precision);
    cache.build(ProgramEntry::JumpFloodStep, &shaders::buildJumpFloodStepProgram, step.precision,
                step.largestDistance);
    for (int layer = 0; layer < kEngineLayerCount; ++layer) {
        if (!build.isLayerActive(layer)) continue;
        const Layer& l = build.layers[layer];
        // The order colour, edge, mask gives the sub-layer numbers 0, 1 and 2 used in the cache
        // entries and in seedDistanceKey; both arrays have to keep it.
        const bool on[3] = {l.color.on, l.edge.on, l.mask.on};
        const DistanceFieldSettings settings[3] = {
            distanceFieldSettings(l.color), distanceFieldSettings(l.edge), distanceFieldSettings(l.mask)};
        for (int s = 0; s < 3; ++s) {
            if (!on[s]) continue;
            const SeedDistanceKey seed = seedDistanceKey(s, settings[s], precision);
            cache.build(subLayerEntry(SubLayerKind::SeedDistance, layer, s),
                        &shaders::buildSeedDistanceProgram, seed.seedTest, seed.maximumDistance,
                        seed.precision);
            const ProgramLabel label = subLayerEntry(SubLayerKind::DistanceFieldLine, layer, s);
            const DistanceFieldLineKey k =
                distanceFieldLineKey(settings[s], build.params, build.varyingBudget, precision);
            // The three builders fill the same cache label, so drawing can fetch the line program
            // without knowing which form it has.
            switch (k.form) {
                case Form::Plain:
                    cache.build(label, &shaders::buildDistanceFieldLineProgram, k.varyType, k.antialias,
                                k.channels, k.precision);
                    break;
                case Form::Squiggle:
                    cache.build(label, &shaders::buildDistanceFieldSquiggleProgram, k.varyType, k.antialias,
                                k.channels, k.waveKind, k.budget, k.precision);
                    break;
                case Form::EigenSquiggle:
                    cache.build(label, &shaders::buildDistanceFieldEigenSquiggleProgram,
                                {.varyType = k.varyType,
                                 .antialias = k.antialias,
                                 .channels = k.channels,
                                 .minor = k.minor,
                                 .waveKind = k.waveKind,
                                 .budget = k.budget,
                                 .precision = k.precision});
                    break;
            }
        }
    }
}

int jumpFloodStepCount(int width, int height, float maximumDistance) {
    const int longer = std::max(width, height);
    // Clamp in float before converting: a NaN or huge distance must not overflow the int.
    float limit = std::ceil(maximumDistance);
    // The test is negated so that NaN, which fails every ordered comparison, ends up as 0 along
    // with negative distances.
    if (!(limit > 0.0f)) limit = 0.0f;
    // Along either axis no seed can lie farther away than the longer side, so a greater reach
    // would just add passes.
    if (limit > static_cast<float>(longer)) limit = static_cast<float>(longer);
    int m = static_cast<int>(limit);
    // Halvings rounding up, so that the steps (largest first) add up to at least M: a distance
    // of 100 needs 64, 32, ..., 1.
    int steps = 0;
    // A limit of 5 goes to 3, 2 and 1, which is three steps of 4, 2 and 1 pixels with a total
    // reach of 7. A limit of 0 or 1 gives no step at all, and the distance pass then reads the
    // seeds as drawn.
    while (m >= 2) {
        m = (m + 1) / 2;
        ++steps;
    }
    return steps;
}

int runJumpFloodSteps(const PassContext& pass, shaders::JumpFloodStepProgram* program,
                      const CVector2<float>& inverseDimensions, const TexturePair& pair,
                      float maximumDistance, int& writeIndex) {
    // Nothing runs here when a texture or the program is missing, and writeIndex stays as it was,
    // so the caller's next pass still reads the seeds.
    if (pair[0] == nullptr || pair[1] == nullptr || program == nullptr) return 0;
    const int width = pair[0]->width();
    const int height = pair[0]->height();
    const int steps = jumpFloodStepCount(width, height, maximumDistance);
    program->textureDimensions.set({static_cast<float>(width), static_cast<float>(height)});
    // The largest step comes first: three steps use n = 2, 1, 0 and so jump 4, 2 and 1 pixels. The
    // long jumps carry seeds far out, and the short ones then fill in between.
    for (int n = steps - 1; n >= 0; --n) {
        const float step = static_cast<float>(1 << n);
        // Any index other than 1 is taken as 0, which keeps the access inside the pair.
        const int w = writeIndex == 1 ? 1 : 0;
        pass.framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, pair[w]);
        pass.framebuffers.bind(pass.framebuffer);
        pass.device.clear(true, false);
        pass.device.setViewport(0, 0, pair[w]->width(), pair[w]->height());
        // The source has to be the texture that is not attached, because sampling the current
        // render target gives undefined results.
        pass.textures.bind(0, pair[1 - w]);
        // This is the jump in texture coordinates: on a level 1000 pixels wide, a step of 4
        // becomes 0.004 horizontally.
        program->inverseTextureDimensions.set(inverseDimensions * step);
        drawQuad(pass.device, program, pass.quad);
        // Flipping after the draw keeps the rule that 1 - writeIndex holds the newest result, also
        // for the caller once the loop is done.
        writeIndex = 1 - w;
    }
    return steps;
}

DistanceFieldPrograms distanceFieldPrograms(const ProgramCache& cache, ProgramEntry seedEntry, int layer,
                                            int subLayer) {
    DistanceFieldPrograms programs;
    // The seed program is handed on as an entry and looked up when drawing, since layers share it.
    // The programs below belong to one layer and sub-layer and are looked up here, without
    // building anything.
    programs.seedEntry = seedEntry;
    programs.seedDistance = cache.programAs<shaders::JumpFloodSeedProgram>(
        subLayerEntry(SubLayerKind::SeedDistance, layer, subLayer));
    programs.firstSmoothing =
        cache.program(subLayerEntry(SubLayerKind::DistanceFieldSmoothing1, layer, subLayer));
    programs.secondSmoothing =
        cache.program(subLayerEntry(SubLayerKind::DistanceFieldSmoothing2, layer, subLayer));
    programs.line = cache.programAs<shaders::DistanceFieldLineProgram>(
        subLayerEntry(SubLayerKind::DistanceFieldLine, layer, subLayer));
    return programs;
}

namespace {

// The uniforms of one distance-field run, set once per call.
void setDistanceFieldUniforms(const LayerPass& e, const DistanceFieldSettings& s,
                              const DistanceFieldPrograms& programs, shaders::JumpFloodSeedProgram* seed,
                              shaders::JumpFloodStepProgram* step, const CMatrix4& layerMatrix,
                              bool threeTone, bool secondRun) {
    const CVector2<float> dimensions{static_cast<float>(e.chain.levelWidths[0]),
                                     static_cast<float>(e.chain.levelHeights[0])};
    const CVector2<float> inverse = e.chain.inverseLevelSizes[0];
    shaders::DistanceFieldLineProgram* line = programs.line;
    for (shaders::JumpFloodSeedProgram* p : {seed, programs.seedDistance})
        if (p != nullptr) p->textureDimensions.set(dimensions);
    for (IShaderProgram* p : std::initializer_list<IShaderProgram*>{
             programs.seedDistance, programs.firstSmoothing, programs.secondSmoothing, line, step})
        setProgramMatrix(p, layerMatrix);
    // Smoothing along the flow uses one program for each iteration, otherwise two programs take
    // turns. The casts give null when the entry is empty or holds another kind of program, and the
    // uniform is then skipped.
    if (s.smoothingFlowFieldOn) {
        if (auto* flow = dynamic_cast<shaders::TexelStepProgram*>(programs.firstSmoothing))
            flow->inverseTextureDimensions.set(inverse);
    } else {
        // The first pass works along y and the second along x, so each one needs the texel size of
        // its own axis and no more.
        if (auto* first = dynamic_cast<shaders::AxisStepProgram*>(programs.firstSmoothing))
            first->inverseTextureDimension.set(inverse.y);
        if (auto* second = dynamic_cast<shaders::AxisStepProgram*>(programs.secondSmoothing))
            second->inverseTextureDimension.set(inverse.x);
    }
    const CVector2<float> edges =
        shaders::distanceFieldEdges(s.varyType, s.maximumAbsoluteDistance, s.edgeOffset, s.edgeWidth);
    if (line != nullptr && shaders::readsGray(s.varyType)) {
        // Three-tone lines ignore the sub-layer's own vary edges and exponent and use the fixed
        // values -1, 0 and 1.
        line->varyEdges.set(threeTone ? CVector2<float>{-1.0f, 0.0f}
                                      : CVector2<float>{s.varyEdge0, s.varyEdge1});
        line->exponent.set(threeTone ? 1.0f : s.varyExponent);
    }
    if (line != nullptr && s.squiggleType != DistanceFieldSquiggle::None) {
        if (s.squiggleType == DistanceFieldSquiggle::Width) {
            // The floor keeps a maximum distance of 0 from dividing by zero; a distance of 4 is
            // sent as 0.25.
            line->inverseMaximumAbsoluteDistance.set(1.0f / std::max(s.maximumAbsoluteDistance, 1e-6f));
        } else {
            line->inverseTextureDimensions.set(inverse);
        }
        // Setting the amplitude to 0 straightens the line without needing another program. The
        // second run always does so, because it strokes lines that the first run may already have
        // bent.
        const bool still = secondRun || e.modes.squiggleCacheState == LineBoilCache::Still ||
                           e.modes.squiggleCacheState == LineBoilCache::Refresh;
        // The wave type comes from the same global setting that distanceFieldLineKey used, so the
        // values passed here fit the wave the program was built for.
        line->wave.set({.waveType = shaders::squiggleWaveOf(e.parameters.params.globalSquiggleBasedOn),
                        .width = dimensions.x,
                        .height = dimensions.y,
                        .frequency = s.squiggleFrequency,
                        .shift = s.squiggleShift,
                        .amplitude = still ? 0.0f : s.squiggleAmplitude,
                        .cosineFrequencyMultiplier = e.parameters.params.globalSquiggleCosNoiseFreqMult,
                        .cosineNoiseMix = e.parameters.params.globalSquiggleCosNoiseMix});
    }
    // The pair goes to the line program as it is: for the vary types "Width" and "Offset With Min"
    // it is (offset, width), and a width smaller than the offset is no reason to exchange them.
    if (line != nullptr) line->edges.set(edges);
}

}  // namespace

void drawDistanceFieldLines(const LayerPass& e, const std::vector<float>& grays, int first, int last,
                            const DistanceFieldSettings& s, const DistanceFieldPrograms& programs,
                            const CMatrix4& layerMatrix, ITexture2D* graySource, bool threeTone,
                            ITexture2D* flow, bool secondRun) {
    IDevice* device = currentDevice();
    if (device == nullptr || e.work.sized.workPair.empty() || e.work.sized.levelFramebuffers.empty()) return;
    const engine::WorkTextureLease tones = e.work.quantizedTones();
    if (tones.get() == nullptr) return;
    ITexture& textures = *device->texture();
    IFramebufferObject* fbo = e.work.sized.levelFramebuffers[0];
    // The leases are named locals that last until the function returns, so the plain pointers
    // taken from them stay usable through the whole loop.
    const std::array<engine::WorkTextureLease, 2> leases = e.work.workPairTextures(0);
    const TexturePair pair = engine::texturesOf(leases);
    const CVector2<float> inverse = e.chain.inverseLevelSizes[0];
    auto* seed = e.programs.programCache.programAs<shaders::JumpFloodSeedProgram>(programs.seedEntry);
    auto* step =
        e.programs.programCache.programAs<shaders::JumpFloodStepProgram>(ProgramEntry::JumpFloodStep);
    shaders::DistanceFieldLineProgram* line = programs.line;
    // These uniforms hold for all grays of the call; inside the loop the gray and the flooding's
    // own step values are what change.
    setDistanceFieldUniforms(e, s, programs, seed, step, layerMatrix, threeTone, secondRun);
    // The sampling template belongs to the texture and is switched several times below, so the
    // settings found here are put back at the end.
    const CTextureTemplate saved[2] = {pair[0]->currentTemplate(), pair[1]->currentTemplate()};
    auto setBoth = [&](const CTextureTemplate& t) {
        pair[0]->setTemplate(t);
        pair[1]->setTemplate(t);
    };
    // Seeds are looked up exactly, without blending: linear filtering would mix the data of two
    // neighbouring seeds into a seed that does not exist.
    setBoth(nearestClampTemplate());

    const int count = static_cast<int>(grays.size());
    // The next texture to write is w, and 1 - w holds the newest result. Seeds are drawn straight
    // into 1 - w, so flooding can read them without a flip; later passes over the pair write w and
    // then flip it.
    int w = 0;
    // The range is cut to the list at both ends, so first = -1 starts at 0 and a last beyond the
    // list stops at its final gray. An empty list draws nothing. The index w carries over from one
    // gray to the next, as either texture can take the new seeds.
    for (int k = std::max(first, 0); k <= last && k < count; ++k) {
        const float gray = grays[static_cast<std::size_t>(k)];
        // Seeds.
        drawInto(*device, fbo, pair[static_cast<std::size_t>(1 - w)], true);
        // The tones are the source of the seeds here and the target of the line below, so each
        // later gray is tested against a picture that already holds the earlier strokes.
        textures.bind(0, tones);
        if (seed != nullptr) seed->gray.set(gray);
        drawQuad(*device, seed, e.objects.quad);
        // Jump flooding.
        runJumpFloodSteps({.device = *device,
                           .framebuffers = *device->framebuffer(),
                           .textures = textures,
                           .quad = e.objects.quad,
                           .framebuffer = fbo},
                          step, inverse, pair, s.maximumAbsoluteDistance, w);
        // Distance to the nearest seed.
        drawInto(*device, fbo, pair[static_cast<std::size_t>(w)], true);
        textures.bind(0, pair[static_cast<std::size_t>(1 - w)]);
        textures.bind(1, tones);
        if (programs.seedDistance != nullptr) programs.seedDistance->gray.set(gray);
        drawQuad(*device, programs.seedDistance, e.objects.quad);
        w = 1 - w;
        // From here the pair holds distances, which can be interpolated. Linear sampling stays on
        // through smoothing and the line, then goes back to nearest before the next gray's seeds.
        setBoth(linearClampTemplate());
        // Smoothing.
        for (int i = 0; i < s.smoothingIterations; ++i) {
            drawInto(*device, fbo, pair[static_cast<std::size_t>(w)], true);
            textures.bind(0, pair[static_cast<std::size_t>(1 - w)]);
            // The flow version flips once for each iteration and the two-axis version twice. After
            // three flow iterations the result is therefore in the other texture, and reading 1 -
            // w below finds it in both cases.
            if (s.smoothingFlowFieldOn) {
                textures.bind(1, flow);
                drawQuad(*device, programs.firstSmoothing, e.objects.quad);
                w = 1 - w;
            } else {
                drawQuad(*device, programs.firstSmoothing, e.objects.quad);
                w = 1 - w;
                // The second axis reads what the first has just written, so the flip has to come
                // between the two draws.
                drawInto(*device, fbo, pair[static_cast<std::size_t>(w)], true);
                textures.bind(0, pair[static_cast<std::size_t>(1 - w)]);
                drawQuad(*device, programs.secondSmoothing, e.objects.quad);
                w = 1 - w;
            }
        }
        // The line, in place over the lines of the earlier levels.
        drawInto(*device, fbo, tones, false);
        textures.bind(0, pair[static_cast<std::size_t>(1 - w)]);
        // Unit 1 last held the tones, or the flow after flow smoothing, so the gray source has to
        // be bound again for each gray.
        if (shaders::readsGray(s.varyType)) textures.bind(1, graySource);
        if (s.squiggleType == DistanceFieldSquiggle::Major || s.squiggleType == DistanceFieldSquiggle::Minor)
            textures.bind(2, flow);
        if (line != nullptr) line->gray.set(gray);
        drawQuad(*device, line, e.objects.quad);
        setBoth(nearestClampTemplate());
    }
    pair[0]->setTemplate(saved[0]);
    pair[1]->setTemplate(saved[1]);
}

void drawVectorLines(const LayerPass& e, LevelPasses& p, const VectorLineRun& run) {
    const LineSubLayer& sub = run.sub;
    const CMatrix4& layerMatrix = run.layerMatrix;
    const int function = sub.threeToneThresholdingFunction;
    // Functions 5 and 6 are handled like lines without three tones further down: they are thinned,
    // stroked from gray 0 and may be drawn twice.
    const bool shadowFunction = function == 5 || function == 6;
    // With three tones on, the response goes through the background-gray program; otherwise it is
    // thresholded at jfaInitializationEdge. Either way the result lands in the tones texture,
    // where the later steps look for their seeds.
    IShaderProgram* seeds =
        p.entry(sub.threeToneOn ? ProgramEntry::AlphaWithBackgroundGray : ProgramEntry::ThresholdIntoRed);
    if (seeds != nullptr) {
        if (sub.threeToneOn) {
            if (auto* gray = dynamic_cast<shaders::builder::LiteralTextProgram*>(seeds))
                gray->backgroundGray.set(1.0f);
        } else if (auto* threshold = dynamic_cast<shaders::ThresholdProgram*>(seeds)) {
            threshold->edge.set(sub.jfaInitializationEdge);
        }
    }
    p.into(0, run.tones);
    p.bind(0, run.response);
    p.draw(seeds, &layerMatrix);
    // The morphology and distance-field helpers work on the device directly, so this context gives
    // them the level 0 framebuffer that the level passes also draw with.
    const PassContext levelZero{.device = p.device,
                                .framebuffers = p.framebuffers,
                                .textures = p.textures,
                                .quad = e.objects.quad,
                                .framebuffer = e.work.sized.levelFramebuffers[0]};
    // This comes before thinning, while the marks still have their full width.
    runMinMaxIterations(levelZero, sub.morphologicalIterations,
                        {p.entry(ProgramEntry::MinimumVertical), p.entry(ProgramEntry::MinimumHorizontal)},
                        {p.entry(ProgramEntry::MaximumVertical), p.entry(ProgramEntry::MaximumHorizontal)},
                        run.tones, p.inverse(0), run.scratch());
    // Thinning is kept as a local function because the second round below has to repeat it on the
    // new seeds.
    auto thin = [&] {
        for (int i = 0; i < sub.thinningIterations; ++i)
            runThinningIteration(levelZero, p.entryAs<shaders::ThinningProgram>(ProgramEntry::Thinning),
                                 run.tones, p.inverse(0), run.scratch());
    };
    // With three tones on, functions other than 5 and 6 skip thinning and go to the strokes with
    // their shapes as they are.
    if (!sub.threeToneOn || shadowFunction) thin();
    // The distance-field strokes from the seed grays.
    std::vector<float> grays{0.0f};
    if (sub.threeToneOn) {
        // The midtone is rounded to the nearest of the 256 values an 8-bit channel can hold, so
        // that it can match a stored gray. A midtone of 0.5 gives floor(128.0) = 128 and then 128
        // × 0.003921569, about 0.50196.
        const float q = std::floor(run.midtone * 255.0f + 0.5f) * 0.003921569f;
        if (function == 3 || function == 4) grays = {q};
        // Function 2 strokes the midtone first and gray 0 second, so the strokes of gray 0 are
        // drawn over the others. Functions 3 and 4 stroke the midtone alone, and the rest keep the
        // single gray 0.
        if (function == 2) grays = {q, 0.0f};
    }
    const DistanceFieldPrograms programs =
        distanceFieldPrograms(p.programs, ProgramEntry::JumpFloodSeedLines, run.layer, run.subLayer);
    const DistanceFieldSettings settings = distanceFieldSettings(sub);
    // These are the functions that replaced the gray list above; for them the flag also selects
    // the fixed vary edges and exponent in setDistanceFieldUniforms.
    const bool threeToneLines = sub.threeToneOn && (function == 2 || function == 3 || function == 4);
    const int last = static_cast<int>(grays.size()) - 1;
    drawDistanceFieldLines(e, grays, 0, last, settings, programs, layerMatrix,
                           e.work.sized.levelInputTexture[2], threeToneLines, run.flow, false);
    // The second round takes the strokes of the first as its input: they are thresholded, thinned
    // and stroked again with the squiggle held still. The condition matches the one for thinning,
    // so it applies to pictures that were thinned the first time.
    if (sub.dfTwiceOn && (!sub.threeToneOn || shadowFunction)) {
        auto* reseed = p.entryAs<shaders::ThresholdProgram>(ProgramEntry::ThresholdOfLastIntoRed);
        if (reseed != nullptr) reseed->edge.set(sub.jfaInitializationEdge);
        // The tones must not be cleared, because the reseeding program works on what they already
        // hold and no source texture is bound for it.
        p.into(0, run.tones, false);
        p.draw(reseed, &layerMatrix);
        // Without this the second strokes would grow from the full width of the first ones instead
        // of from thin lines.
        thin();
        drawDistanceFieldLines(e, grays, 0, last, settings, programs, layerMatrix,
                               e.work.sized.levelInputTexture[2], threeToneLines, run.flow, true);
    }
    // The helpers above set viewports and bind textures of their own, so level 0's viewport and
    // the finished tones on unit 0 are set again for whatever draws next.
    p.viewport(0);
    p.bind(0, run.tones);
}

}  // namespace engine::passes
