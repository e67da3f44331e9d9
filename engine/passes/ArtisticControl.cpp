/*
 * Builds one cached shader program and runs it as a single quad pass at a given level. The build
 * step derives the options from the cache's size slot and precision and from the build's white
 * point and varying budget. The draw step looks the program up under the same entry, so it relies
 * on an earlier build, and sets strength, target, both input textures and the inverse size before
 * it draws.
 */
#include "engine/passes/ArtisticControl.h"

namespace engine::passes {

shaders::ArtisticControlOptions artisticControlKey(const SizeSlot& slot, shaders::WhitePoint whitePoint,
                                                   int budget, shaders::Precision precision) {
    return {.samples = slot.kernelSize(5),
            .luminanceType = 6,
            .clampResult = true,
            .colorSpace = 4,
            .white = whitePoint,
            .budget = budget,
            .img0Precision = shaders::Precision::Low,
            .precision = precision,
            .maxNorm = precision == shaders::Precision::High};
}

void buildArtisticControlPrograms(const ProgramBuild& build) {
    ProgramCache& cache = build.programCache;
    cache.build(ProgramEntry::ArtisticControl, &shaders::buildArtisticControlProgram,
                artisticControlKey(cache.sizeSlot, shaders::whitePointOf(build.whitePoint),
                                   build.varyingBudget, cache.precision));
}

void drawArtisticControl(LevelPasses& p, int level, float control, HM::Graphics::ITexture2D* picture,
                         HM::Graphics::ITexture2D* flow, HM::Graphics::ITexture2D* target) {
    auto* artistic = p.entryAs<shaders::ArtisticControlProgram>(ProgramEntry::ArtisticControl);
    // An entry without a program skips just this uniform; the null pointer still goes on to
    // setInverse and draw.
    if (artistic != nullptr) artistic->artisticControl.set(control);
    p.into(level, target);
    p.bind(0, picture);
    p.bind(1, flow);
    p.setInverse(artistic, level);
    p.draw(artistic, &kQuadMatrix);
}

}  // namespace engine::passes
