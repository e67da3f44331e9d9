/*
 * Builds the minimum, maximum and thinning programs and runs them over a texture with the help of
 * a scratch texture. A thinning iteration leaves its result in the texture it started from and
 * overwrites the scratch.
 */
#include "engine/passes/Morphology.h"

#include <string>

#include "engine/FullScreenPass.h"
#include "shaders/MorphologyPrograms.h"

using namespace HM::Graphics;

namespace engine::passes {

namespace {

// The morphology programs write their result in red and complete the colour with this.
const char* const kMorphologyOutput = ".gba = vec3(1.0, 0.0, 0.0)";

}  // namespace

void buildMorphologyPrograms(const ProgramBuild& build) {
    ProgramCache& cache = build.programCache;
    const shaders::Precision p = cache.precision;
    const int budget = build.varyingBudget;
    const std::string output = kMorphologyOutput;
    // In these four calls the first flag chooses minimum over maximum and the second vertical over
    // horizontal.
    cache.build(ProgramEntry::MinimumVertical, &shaders::buildMinMaxFilterProgram, 3, true, true, {0}, output,
                budget, p);
    cache.build(ProgramEntry::MinimumHorizontal, &shaders::buildMinMaxFilterProgram, 3, true, false, {0},
                output, budget, p);
    cache.build(ProgramEntry::MaximumVertical, &shaders::buildMinMaxFilterProgram, 3, false, true, {0},
                output, budget, p);
    cache.build(ProgramEntry::MaximumHorizontal, &shaders::buildMinMaxFilterProgram, 3, false, false, {0},
                output, budget, p);
    cache.build(ProgramEntry::Thinning, &shaders::buildThinningProgram, {0}, output, budget,
                shaders::Precision::Low, p);
}

void runMinMaxIterations(const PassContext& pass, int count, const SeparablePrograms& first,
                         const SeparablePrograms& second, ITexture2D* texture,
                         const CVector2<float>& inverseDimensions, ITexture2D* scratch) {
    // All first pairs run before the second ones, and alternating them would change the result.
    // With minimum first and a count of 2, a bright strip 4 pixels wide shrinks to 2 and then to
    // 0, so the maximum has nothing to grow back; alternating would restore it to 4 each time.
    for (int i = 0; i < count; ++i) runSeparablePassPair(pass, first, texture, inverseDimensions, scratch);
    for (int i = 0; i < count; ++i) runSeparablePassPair(pass, second, texture, inverseDimensions, scratch);
}

void runThinningIteration(const PassContext& pass, shaders::ThinningProgram* program, ITexture2D* texture,
                          const CVector2<float>& inverseDimensions, ITexture2D* scratch) {
    // A missing texture or program leaves the picture as it was.
    if (texture == nullptr || scratch == nullptr || program == nullptr) return;
    attachTarget(pass, pass.framebuffer, scratch, true, true);
    pass.textures.bind(0, texture);
    // Set once, as the value stays in the program for the second draw.
    program->inverseTextureDimensions.set(inverseDimensions);
    program->subiteration.set(0.0f);
    drawQuad(pass.device, program, pass.quad);
    attachTarget(pass, pass.framebuffer, texture, true, false);  // same size: the scratch's viewport stands
    pass.device.setViewport(0, 0, scratch->width(), scratch->height());
    pass.textures.bind(0, scratch);
    // This half works on the first half's result, so the two draws cannot be swapped or merged.
    program->subiteration.set(1.0f);
    drawQuad(pass.device, program, pass.quad);
}

}  // namespace engine::passes
