// The rebuild steps of the artistic-control program, the feature bulge, the noise masks and the
// squiggle displacement of the "Squiggle Original" style. Each finds its programs by their keys and
// builds those whose keys are new.
#include <string>

#include "engine/ColorPasses.h"
#include "engine/MoxelGraphicsController.h"
#include "shaders/ArtisticControl.h"
#include "shaders/BuilderText.h"
#include "shaders/ShaderText.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/SquigglePrograms.h"

namespace {

constexpr int kLowp = 0;

}  // namespace

void MoxelGraphicsController::prepareArtisticControlProgram() {
    const int p = shaders::precisionIndexOf(programCache.precision);
    programCache.build(ProgramEntry::ArtisticControl, &shaders::buildArtisticControlProgram,
                       {.samples = programCache.sizeSlot.kernelSize(5),
                        .luminanceType = 6,
                        .clampResult = true,
                        .colorSpace = 4,
                        .white = programWhitePointD65,
                        .budget = varyingBudget,
                        .img0Precision = shaders::Precision::Low,
                        .precision = programCache.precision,
                        .maxNorm = p == 2});
}

void MoxelGraphicsController::prepareSquigglePrograms() {
    const int p = shaders::precisionIndexOf(programCache.precision);
    const int b = varyingBudget;
    const int wave = params.globalSquiggleBasedOn;
    programCache.build(ProgramEntry::Squiggle, &shaders::buildSquiggleProgram,
                       {.channels = {0, 1, 2, 3},
                        .kind = wave,
                        .budget = b,
                        .img0Precision = shaders::Precision::Low,
                        .precision = programCache.precision});
    programCache.build(ProgramEntry::SquiggleBlend, &shaders::buildSquiggleBlendProgram, {0, 1, 2, 3}, true,
                       false, wave, b, kLowp, p);
    programCache.build(ProgramEntry::SquiggleWithFeatureMask, &shaders::buildSquiggleProgram,
                       {.channels = {0, 1, 2, 3},
                        .kind = wave,
                        .useMask = true,
                        .budget = b,
                        .img0Precision = shaders::Precision::Low,
                        .precision = programCache.precision});
    // The feature mask of the squiggle, written here: its text follows the precision and the
    // inversion alone.
    static constexpr char kFeatureMaskText = 0;
    const bool invert = params.squiggleOriginalInvertFeaturesOn;
    shaders::ProgramSlot& slot = programCache.slot(
        engine::ProgramKey::of(ProgramEntry::SquiggleFeatureMask, &kFeatureMaskText, p, invert));
    if (slot != nullptr) return;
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
    fragment += invert ? "    float a = r * (1.0 - f);\n" : "    float a = r + f * (1.0 - r);\n";
    fragment += "    gl_FragColor = vec4(a, a, a, a);\n}\n";
    auto* program = shaders::builder::typedProgramInSlot<shaders::builder::LiteralTextProgram>(
        &slot, {shaders::defaultVertexShader(p), fragment},
        shaders::builder::LiteralTextProgram::Declares{.images = 1u, .center = true});
    if (program == nullptr) return;
    program->modelViewProjection.set(engine::kQuadMatrix);
    program->center.set(engine::kCentre);
}

namespace engine {

// The generated members of the compositing step: the feature bulge and the two noise masks.
void buildCompositeGeneratorPrograms(ProgramCache& cache) {
    const int p = shaders::precisionIndexOf(cache.precision);
    cache.build(ProgramEntry::FeatureBulge, &shaders::buildFeatureBulgeProgram, false, p);
    cache.build(ProgramEntry::NoiseMask, &shaders::buildNoiseMaskProgram, true, false, p);
    cache.build(ProgramEntry::NoiseMaskThreshold, &shaders::buildNoiseMaskProgram, true, true, p);
}

}  // namespace engine
