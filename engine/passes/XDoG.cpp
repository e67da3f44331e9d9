/*
 * Builds the option records of the line sub-layers' xDoG and noise programs, and draws with those
 * programs. The gradient and flow passes form a pair: the first writes an intermediate response,
 * which the second samples along the other eigenvector. Their keys are made separately, so both
 * derive channels, direction and threshold kind from the same sub-layer settings through shared
 * helpers. Programs are built under a kind, layer and sub-layer, and the draw functions look them
 * up by the same three values.
 */
#include "engine/passes/XDoG.h"

#include "shaders/ArtisticControl.h"
#include "shaders/Kernels.h"
#include "shaders/QuantizationPrograms.h"

using namespace HM::Graphics;

namespace engine::passes {

// Snapping lets nearby sigmas share a kernel size: 3 and 5 taps both ask the slot for 7, 11 asks
// for 11, and 25 asks for 19. An even count or a single tap also falls through to 19.
int snappedKernelSize(const SizeSlot& slot, double sigma, double scale) {
    const int taps = shaders::gaussianKernelSize(sigma, scale);
    if (taps >= 3 && taps <= 7) return slot.kernelSize(7);
    if (taps >= 9 && taps <= 17 && taps % 2 == 1) return slot.kernelSize(taps);
    return slot.kernelSize(19);
}

// Channel 3 is alpha, which replaces channel 0 as the input of the three-tone form. Saturation
// with separate edges gives input {0, 1} and output {0, 1}; saturation alone gives {0, 1} and {0};
// three-tone with saturation gives {3, 1} and {0}.
XDoGChannels xDoGChannels(bool saturation, bool separate, bool threeToneForm) {
    XDoGChannels lists;
    lists.input = {threeToneForm ? 3 : 0};
    if (saturation) lists.input.push_back(1);
    lists.output = {0};
    if (saturation && separate && !threeToneForm) lists.output.push_back(1);
    // Comparing the sizes rules out the three-tone case, where two inputs meet one output even
    // with separate edges on.
    lists.perChannelOutput = saturation && separate && lists.output.size() == lists.input.size();
    return lists;
}

shaders::GradientXDoGOptions gradientXDoGKey(const SubLayer& s, const XDoGChannels& lists, bool minor,
                                             const SizeSlot& slot, int budget, shaders::Precision precision) {
    // The same product goes into the tap count and the shader's scale, so the kernel's extent
    // follows the Gaussians it has to hold. The sigma itself is passed unscaled.
    const double scale = slot.sigmaScale * s.xDoGScale;
    // The taps cover the wider, surround Gaussian of the difference: 1.6 times sigma E.
    return {.taps = snappedKernelSize(slot, 1.6 * s.xDoGSigmaE, scale),
            .inputChannels = lists.input,
            .outputChannels = lists.output,
            .perChannelOutput = lists.perChannelOutput,
            .img1IsTensor = true,
            .minor = minor,
            .sigma = s.xDoGSigmaE,
            .scale = scale,
            .p = s.xDoGP,
            .phi = s.xDoGPhi,
            .budget = budget,
            .img0Precision = shaders::Precision::Medium,
            .precision = precision};
}

// Takes the direction of the gradient pass, not its own, and inverts it: a gradient across the
// minor eigenvector gives a flow pass along the major one. Its channels are the gradient pass's
// output list, so both keys must be made from equal lists.
shaders::FlowXDoGOptions flowXDoGKey(const SubLayer& s, const EngineParameters& params,
                                     const shaders::XDoGThreshold& threshold, const XDoGChannels& lists,
                                     bool gradientMinor, const SizeSlot& slot, int budget,
                                     shaders::Precision precision) {
    return {.threshold = threshold,
            .taps = snappedKernelSize(slot, s.xDoGSigmaM, slot.sigmaScale),
            .channels = lists.output,
            .img1IsTensor = true,
            .integrationOrder = params.nmeOrder,
            .sigma = s.xDoGSigmaM,
            .scale = slot.sigmaScale * s.xDoGScale,
            .curvatureLimited = params.nmeAdaptiveOn,
            .minor = !gradientMinor,
            .budget = budget,
            .precision = precision};
}

namespace {

// The threshold kind of an Edge or Mask sub-layer: the setting's values are the kinds' values.
shaders::XDoGThresholdKind lineThresholdKind(const LineSubLayer& sub) {
    // The setting is cast without a range check, so its numbering and that of XDoGThresholdKind
    // must change together. With three-tone off the setting is ignored.
    return sub.threeToneOn ? static_cast<shaders::XDoGThresholdKind>(sub.threeToneThresholdingFunction)
                           : shaders::XDoGThresholdKind::Smoothstep;
}

}  // namespace

shaders::GradientXDoGOptions lineGradientXDoGKey(const LineSubLayer& sub, const SizeSlot& slot, int budget,
                                                 shaders::Precision precision) {
    const bool threeTone = sub.threeToneOn;
    const XDoGChannels lists =
        xDoGChannels(sub.xDoGSaturationOn, sub.xDoGSaturationSeparateEdgeOn, threeTone);
    // Starts from the shared key and then overrides what differs for lines, so a change in
    // gradientXDoGKey reaches these programs too, except for the fields assigned below.
    shaders::GradientXDoGOptions options =
        gradientXDoGKey(sub, lists, sub.xDoGMinorEigenvectorOn, slot, budget, precision);
    // Comes from the same helper as the flow key's threshold kind, which keeps the two passes of a
    // sub-layer on one kind.
    options.kind = lineThresholdKind(sub);
    if (threeTone) {
        // The lightness in alpha, thresholded into tones without sharpening.
        options.p = 0.0f;
        options.img0Precision = shaders::Precision::Low;
    }
    return options;
}

shaders::FlowXDoGOptions lineFlowXDoGKey(const LineSubLayer& sub, const EngineParameters& params,
                                         const SizeSlot& slot, int budget, shaders::Precision precision) {
    // Must be the same call as in lineGradientXDoGKey: the flow pass samples the channels which
    // that pass writes.
    const XDoGChannels lists =
        xDoGChannels(sub.xDoGSaturationOn, sub.xDoGSaturationSeparateEdgeOn, sub.threeToneOn);
    const shaders::XDoGThreshold threshold{.kind = lineThresholdKind(sub),
                                           .useUniforms = true,
                                           .hard = true,
                                           .phi = sub.xDoGPhi,
                                           .epsilon = sub.xDoGEpsilon,
                                           .darknessExponent = sub.xDoGDarknessExponent};
    // Hands over the gradient's direction unchanged, since flowXDoGKey does the inversion;
    // inverting it here as well would run both passes along the same eigenvector.
    return flowXDoGKey(sub, params, threshold, lists, sub.xDoGMinorEigenvectorOn, slot, budget, precision);
}

// The tap count is the noise dimension as set, not snapped as for the xDoG passes, and the scale
// is the slot's alone, without the xDoG scale.
shaders::StreamlineIntegrationOptions noiseSmoothingKey(const LineSubLayer& sub,
                                                        const EngineParameters& params, bool minor,
                                                        const SizeSlot& slot, int budget,
                                                        shaders::Precision precision) {
    return {.taps = sub.noiseDimension,
            .integrationOrder = params.nmeOrder,
            .curvatureLimited = params.nmeAdaptiveOn,
            .outputType = shaders::StreamlineOutput::Alpha,
            .minor = minor,
            .budget = budget,
            .sigma = sub.noiseSigma,
            .scale = slot.sigmaScale,
            .precision = precision};
}

void buildLineXDoGPrograms(const ProgramBuild& build, const LineSubLayer& sub, int layer, int subLayer) {
    ProgramCache& cache = build.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int budget = build.varyingBudget;
    cache.build(subLayerEntry(SubLayerKind::GradientXDoGFirst, layer, subLayer),
                &shaders::buildGradientXDoGProgram, lineGradientXDoGKey(sub, slot, budget, cache.precision));
    // The passes that follow the flow, this one and the noise smoothing, have their keys put into
    // the cache's walk form; the gradient key goes in as it is.
    cache.build(subLayerEntry(SubLayerKind::FlowXDoGFirst, layer, subLayer), &shaders::buildFlowXDoGProgram,
                inWalkForm(lineFlowXDoGKey(sub, build.params, slot, budget, cache.precision), cache.walkForm));
    // Both directions are built whatever noiseMinorEigenvectorOn says, so drawNoiseSmoothing finds
    // a program for either value of the setting.
    for (SubLayerKind kind : {SubLayerKind::NoiseAlongMinor, SubLayerKind::NoiseAlongMajor})
        cache.build(subLayerEntry(kind, layer, subLayer), &shaders::buildStreamlineIntegrationProgram,
                    inWalkForm(noiseSmoothingKey(sub, build.params, kind == SubLayerKind::NoiseAlongMinor, slot,
                                                 budget, cache.precision),
                               cache.walkForm));
}

IShaderProgram* xDoGLuminanceProgram(LevelPasses& p, bool saturation, float exponent) {
    IShaderProgram* program =
        p.entry(saturation ? ProgramEntry::XDoGSaturation : ProgramEntry::LinearLuminance);
    // The exponent is a uniform, set on each call rather than built into the program. The cast
    // gives null for a missing program or one of another type, and then nothing is set; without
    // saturation the exponent is unused.
    if (auto* typed = dynamic_cast<shaders::XDoGSaturationProgram*>(program); saturation && typed != nullptr)
        typed->saturationExponent.set(exponent);
    return program;
}

void drawXDoGLuminance(LevelPasses& p, int level, bool saturation, float exponent, ITexture2D* picture,
                       ITexture2D* target, const CMatrix4& matrix) {
    IShaderProgram* luminance = xDoGLuminanceProgram(p, saturation, exponent);
    p.into(level, target);
    p.bind(0, picture);
    p.draw(luminance, &matrix);
}

// The gradient target is written by the first draw and sampled by the second, so it must differ
// from the picture, the flow and the final target: sampling a texture while drawing into it is
// undefined.
void drawXDoGPair(LevelPasses& p, shaders::GradientXDoGProgram* gradient, IShaderProgram* flowPass, int level,
                  ITexture2D* picture, ITexture2D* flow, ITexture2D* gradientTarget, ITexture2D* target,
                  const CMatrix4& matrix) {
    p.into(level, gradientTarget);
    p.bind(0, picture);
    p.bind(1, flow);
    p.draw(gradient, &matrix);
    p.into(level, target);
    // Unit 0 changes from the picture to the response just written, which is why the two draws
    // cannot be swapped.
    p.bind(0, gradientTarget);
    p.bind(1, flow);
    p.draw(flowPass, &matrix);
}

void drawLineXDoG(LevelPasses& p, const LineSubLayer& sub, int layer, int subLayer, int y,
                  const ToneLevels& tones, ITexture2D* picture, ITexture2D* flow, ITexture2D* gradientTarget,
                  ITexture2D* target, const CMatrix4& matrix) {
    auto* gradient = p.kindAs<shaders::GradientXDoGProgram>(SubLayerKind::GradientXDoGFirst, layer, subLayer);
    // The flow pass is a FlowXDoGProgram where it integrates, a FlowXDoGPointProgram where it does not.
    auto* flowPass = p.kindAs<CTypedProgram>(SubLayerKind::FlowXDoGFirst, layer, subLayer);
    // Both programs step by texels of level y, so each gets that level's size before the pair is
    // drawn; a size left from another level would stretch or shrink the kernels.
    p.setInverse(gradient, y);
    p.setInverse(flowPass, y);
    // The tone edges and midtone are uniforms, so new levels need no new program. They must be set
    // before the pair is drawn, and the kind passed is the one the keys were built with.
    if (sub.threeToneOn)
        if (shaders::ToneThresholdUniforms* uniforms = shaders::toneThresholdUniformsOf(flowPass))
            uniforms->set(lineThresholdKind(sub), tones.edge0, tones.edge1, tones.midtone);
    drawXDoGPair(p, gradient, flowPass, y, picture, flow, gradientTarget, target, matrix);
}

// On entry `current` must not be the texture at `writeIndex`, or the first pass would sample its
// own target. Both are references, so the caller can go on alternating from where this stops. With
// no iterations they come back unchanged.
void drawNoiseSmoothing(LevelPasses& p, const LineSubLayer& sub, int layer, int subLayer, int level,
                        ITexture2D* flow, const std::function<ITexture2D*(int)>& pair, ITexture2D*& current,
                        int& writeIndex, const CMatrix4& matrix) {
    auto* smoothing = p.kindAs<shaders::StreamlineIntegrationProgram>(
        sub.noiseMinorEigenvectorOn ? SubLayerKind::NoiseAlongMinor : SubLayerKind::NoiseAlongMajor, layer,
        subLayer);
    p.setInverse(smoothing, level);
    for (int i = 0; i < sub.noiseIterations; ++i) {
        p.into(level, pair(writeIndex));
        p.bind(0, current);
        p.bind(1, flow);
        p.draw(smoothing, &matrix);
        // The result becomes the next input and the other texture the next target. From index 0,
        // three iterations write textures 0, 1 and 0, leaving `current` at texture 0 and the index
        // at 1.
        current = pair(writeIndex);
        writeIndex = 1 - writeIndex;
    }
}

void drawThresholdedLines(LevelPasses& p, shaders::ThresholdProgram* threshold, float edge,
                          ITexture2D* response, ITexture2D* target, const CMatrix4& matrix) {
    // The edge is set anew for each draw, so callers with different edges can share one program.
    // The target is drawn at level 0, so it should have the full size.
    if (threshold != nullptr) threshold->edge.set(edge);
    p.into(0, target);
    p.bind(0, response);
    p.draw(threshold, &matrix);
}

}  // namespace engine::passes
