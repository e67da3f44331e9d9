/*
 * Builds the programs of the squiggle, the feature mask, the feature bulge and the noise masks,
 * and sets the uniforms that change from draw to draw. The key functions turn parameters into the
 * values a program is written from; the build functions hand these to the program cache, and the
 * draw side only looks programs up there, so building has to come first. The feature mask is
 * written as shader text here and painted by drawFaceFeatureMask when its dirty flag is set. A
 * missing program is tolerated on the draw side: the setters return and the stamping is skipped.
 */
#include "engine/passes/Squiggle.h"

#include <string>

#include "engine/FullScreenPass.h"
#include "engine/LayerPass.h"
#include "engine/ProgramCache.h"
#include "shaders/BuilderText.h"
#include "shaders/ShaderText.h"
#include "shaders/SharedVertexShaders.h"

using namespace HM::Graphics;

namespace engine::passes {

namespace {

// The squiggle's feature mask, written here: its text follows the precision and the inversion
// alone.
constexpr char kFeatureMaskText = 0;

// A slot that already holds a program is left as it is, so repeated calls cost one lookup. The key
// has to carry everything the text below varies with: leave one out, and two different texts would
// share a slot.
void buildFeatureMaskProgram(ProgramCache& cache, const FeatureMaskKey& key) {
    const bool invert = key.invert;
    // There is no builder function whose identity could go into the key, so the address of
    // kFeatureMaskText stands in for it; its value is never read.
    shaders::ProgramSlot& slot = cache.slot(
        ProgramKey::of(ProgramEntry::SquiggleFeatureMask, &kFeatureMaskText, key.precision, invert));
    if (slot != nullptr) return;
    const int p = shaders::precisionIndexOf(key.precision);
    // The feature mask of the squiggle: the target's red raised towards 1 inside the features,
    // or lowered towards 0 with inverted features.
    std::string fragment = "#extension GL_EXT_shader_framebuffer_fetch : require\nprecision ";
    fragment += shaders::precisionQualifier(p);
    fragment +=
        " float;\n"
        "uniform lowp sampler2D img0;\n"
        "uniform vec2 uCenter;\n"
        "varying vec2 vTexture0;\n";
    fragment += shaders::sharedFeatureMaskShaderFunction();
    fragment +=
        "\nvoid main()\n{\n"
        "    float f = texture2D(img0, recomputeTextureCoordinateAroundCenterCoordinate(vTexture0)).r;\n"
        "    float r = gl_LastFragData[0].r;\n";
    // The stamp combines with what the target already holds, read back through framebuffer fetch,
    // so overlapping stamps accumulate. With r = 0.25 and f = 0.5 the plain mask goes up to 0.25 +
    // 0.5 * 0.75 = 0.625 and the inverted one down to 0.25 * 0.5 = 0.125.
    fragment += invert ? "    float a = r * (1.0 - f);\n" : "    float a = r + f * (1.0 - r);\n";
    fragment += "    gl_FragColor = vec4(a, a, a, a);\n}\n";
    // The declared image and centre have to match the uniforms img0 and uCenter in the text above.
    auto* program = shaders::builder::typedProgramInSlot<shaders::builder::LiteralTextProgram>(
        &slot, {shaders::defaultVertexShader(p), fragment},
        shaders::builder::LiteralTextProgram::Declares{.images = 1u, .center = true});
    if (program == nullptr) return;
    // A starting value: drawFaceFeatureMask replaces the matrix for each placement.
    program->modelViewProjection.set(engine::kQuadMatrix);
    program->center.set(engine::kCentre);
}

}  // namespace

shaders::SquiggleOptions squiggleKey(const EngineParameters& params, bool featureMask, int budget,
                                     shaders::Precision precision) {
    return {.channels = {0, 1, 2, 3},
            .kind = shaders::squiggleWaveOf(params.globalSquiggleBasedOn),
            .useMask = featureMask,
            .budget = budget,
            .img0Precision = shaders::Precision::Low,
            .precision = precision};
}

SquiggleBlendKey squiggleBlendKey(const EngineParameters& params, int budget, shaders::Precision precision) {
    return {.channels = {0, 1, 2, 3},
            .img1IsTensor = true,
            .minor = false,
            .kind = shaders::squiggleWaveOf(params.globalSquiggleBasedOn),
            .budget = budget,
            .img0Precision = shaders::Precision::Low,
            .precision = precision};
}

FeatureMaskKey featureMaskKey(const EngineParameters& params, shaders::Precision precision) {
    return {precision, params.squiggleOriginalInvertFeaturesOn};
}

void buildSquigglePrograms(const ProgramBuild& b) {
    ProgramCache& cache = b.programCache;
    cache.build(ProgramEntry::Squiggle, &shaders::buildSquiggleProgram,
                squiggleKey(b.params, false, b.varyingBudget, cache.precision));
    const SquiggleBlendKey blend = squiggleBlendKey(b.params, b.varyingBudget, cache.precision);
    // The fields go to the builder one by one in its parameter order. img1IsTensor and minor are
    // both bool, so swapping them would compile without complaint.
    cache.build(ProgramEntry::SquiggleBlend, &shaders::buildSquiggleBlendProgram, blend.channels,
                blend.img1IsTensor, blend.minor, blend.kind, blend.budget, blend.img0Precision,
                blend.precision);
    cache.build(ProgramEntry::SquiggleWithFeatureMask, &shaders::buildSquiggleProgram,
                squiggleKey(b.params, true, b.varyingBudget, cache.precision));
    buildFeatureMaskProgram(cache, featureMaskKey(b.params, cache.precision));
}

void buildFeatureBulgeAndNoiseMaskPrograms(const ProgramBuild& b) {
    ProgramCache& cache = b.programCache;
    const shaders::Precision p = cache.precision;
    cache.build(ProgramEntry::FeatureBulge, &shaders::buildFeatureBulgeProgram, false, p);
    cache.build(ProgramEntry::NoiseMask, &shaders::buildNoiseMaskProgram, true, false, p);
    cache.build(ProgramEntry::NoiseMaskThreshold, &shaders::buildNoiseMaskProgram, true, true, p);
}

// The result can be null, which setLineBoilUniforms accepts. Both calls must be given the same
// features flag, since the mask range is set on the masked program alone.
shaders::SquiggleProgram* displacementProgram(const ProgramCache& cache, bool features) {
    return cache.programAs<shaders::SquiggleProgram>(features ? ProgramEntry::SquiggleWithFeatureMask
                                                              : ProgramEntry::Squiggle);
}

void setLineBoilUniforms(const ParameterState& parameters, const DerivedData& derived,
                         const InputGeometry& chain, shaders::SquiggleProgram* program, bool features,
                         int passCount, int layerIndex) {
    const std::vector<int>& levelWidths = chain.levelWidths;
    const std::vector<int>& levelHeights = chain.levelHeights;
    const EngineParameters& params = parameters.params;
    // The level sizes are needed for the texel size and the wave, so an empty chain leaves the
    // uniforms at what an earlier call set.
    if (program == nullptr || levelWidths.empty() || levelHeights.empty()) return;
    const float width = static_cast<float>(levelWidths[0]);
    const float height = static_cast<float>(levelHeights[0]);
    program->inverseTextureDimensions.set({1.0f / width, 1.0f / height});
    // Mode 0 takes the set value, any other mode the value of the derived animation; the amplitude
    // below chooses in the same way, by its own mode.
    const float frequency = params.squiggleOriginalAnimFrequencyMode != 0 ? derived.animatedFrequency
                                                                          : params.squiggleOriginalFrequency;
    // Layer 0 gets the plain shift and each further layer the same amount more. With shift 0.2,
    // scale 1 and layer shift 0.1, layer 2 gets 0.2 + 1 * 2 * 0.1 = 0.4.
    const float shift = params.squiggleOriginalShift + derived.squiggleShiftScale *
                                                           static_cast<float>(layerIndex) *
                                                           params.updateSquiggleLayerShift;
    float amplitude = params.squiggleOriginalAnimAmplitudeMode != 0 ? derived.animatedAmplitude
                                                                    : params.squiggleOriginalAmplitude;
    // Applied after the choice above, so it scales an animated amplitude too: 0.5 with 4 passes
    // becomes 2.
    if (params.squiggleOriginalMultiplyMethod == 2) amplitude *= static_cast<float>(passCount);
    // The wave kind comes from the same parameter as in squiggleKey, which keeps the uniforms in
    // step with the program that was built.
    program->wave.set({.waveType = shaders::squiggleWaveOf(params.globalSquiggleBasedOn),
                       .width = width,
                       .height = height,
                       .frequency = frequency,
                       .shift = shift,
                       .amplitude = amplitude,
                       .cosineFrequencyMultiplier = params.globalSquiggleCosNoiseFreqMult,
                       .cosineNoiseMix = params.globalSquiggleCosNoiseMix});
    if (features)
        program->maskRange.set({params.squiggleOriginalMaskRangeMin, params.squiggleOriginalMaskRangeMax});
}

void drawFaceFeatureMask(const LayerPass& e) {
    bool& featureMaskDirty = e.derived.featureMaskDirty;
    const std::vector<CMatrix4>& facePlacements = e.faces.facePlacements;
    const std::vector<CMatrix4>& eyePlacements = e.faces.eyePlacements;
    const std::vector<CMatrix4>& mouthPlacements = e.faces.mouthPlacements;
    const EngineParameters& params = e.parameters.params;
    if (!featureMaskDirty) return;
    // Without placements the flag stays set and the mask keeps its old content, so a later call
    // that has features paints it. The early returns below keep the flag as well.
    if (facePlacements.empty() && eyePlacements.empty() && mouthPlacements.empty()) return;
    IDevice* device = currentDevice();
    if (device == nullptr || e.work.sized.levelFramebuffers.empty()) return;
    const WorkTextureLease mask = e.work.featureMask();
    if (mask.get() == nullptr) return;
    IFramebufferObject* level0 = e.work.sized.levelFramebuffers[0];
    // Level 0's framebuffer is borrowed and still has the mask attached on return, so whoever uses
    // it next has to attach its own target.
    level0->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, mask);
    device->framebuffer()->bind(level0);

    const bool invert = params.squiggleOriginalInvertFeaturesOn;
    // The clear colour is device state that outlives this pass, so it is put back. The fill is the
    // value the stamps start from: the plain stamp raises r from 0, while the inverted one
    // multiplies r, which therefore has to start at 1.
    const CVector4 saved = device->clearColor();
    device->setClearColor(invert ? CVector4(1.0f, 1.0f, 1.0f, 1.0f) : CVector4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear(true, false);
    device->setClearColor(saved);

    // Faces, eyes and mouths are stamped with this same picture; only their placement matrices
    // differ.
    device->texture()->bind(0, e.lookups.featureMaskPictures[0]);
    auto* stamp = e.programs.programCache.programAs<shaders::builder::LiteralTextProgram>(
        ProgramEntry::SquiggleFeatureMask);
    if (stamp != nullptr) stamp->center.set(kCentre);
    auto drawAll = [&](const std::vector<CMatrix4>& placements) {
        if (stamp == nullptr) return;
        // Overlapping stamps build up: two of f = 0.5 take a plain mask from 0 to 0.5 and then
        // 0.75, an inverted one from 1 to 0.5 and then 0.25.
        for (const CMatrix4& placement : placements) {
            stamp->modelViewProjection.set(placement);
            drawQuad(*device, stamp, e.objects.quad);
        }
    };
    // Faces cover their eyes and mouths: with the face switch on nothing else is stamped.
    if (params.squiggleOriginalFaceOn) {
        drawAll(facePlacements);
    } else {
        if (params.squiggleOriginalEyesOn) drawAll(eyePlacements);
        if (params.squiggleOriginalMouthOn) drawAll(mouthPlacements);
    }
    featureMaskDirty = false;
}

void setNoiseMaskUniforms(shaders::NoiseMaskProgram* mask, const LineSubLayer& sub, float width,
                          float height) {
    if (mask == nullptr) return;
    // The shorter side is scaled by its ratio to the longer one: 1080 x 1920 scales x by 0.5625,
    // 1920 x 1080 scales y by 0.5625, and a square picture takes the second branch with a factor
    // of 1.
    const CMatrix4 aspect = width < height ? CMatrix4::scale(width / height, 1.0f, 1.0f)
                                           : CMatrix4::scale(1.0f, height / width, 1.0f);
    mask->textureMatrix.set(aspect);
    mask->frequencyShift.set(CVector2<float>(sub.noiseFrequency, sub.noiseShift));
    // With the step off the program keeps whatever edge an earlier call set.
    if (sub.noiseStepOn) mask->edge.set(sub.noiseStepEdge);
}

}  // namespace engine::passes
