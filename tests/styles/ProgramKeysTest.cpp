// No program is stale: for every parameter of the catalogue set to another value in its range, on
// an engine showing a look, each program the rebuild finds has the text a build from nothing
// writes for the same settings, and a program whose text changed was found by a new key. The
// parameters come from the catalogue itself, so a parameter added later is covered without a list.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "engine/FrameProfile.h"
#include "graphics/Shader.h"
#include "styles/StyleRegistry.h"
#include "tests/engine/support/EngineRecordAccess.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"

using engine::MoxelGraphicsController;

namespace {

struct Built {
    std::uint64_t key = 0;
    std::string text;
};
using Programs = std::map<ProgramLabel, Built>;

// Every program the last rebuild found, by label: its key and its texts (the rebuild only writes
// programs; none of these is drawn, so every text is still at hand).
Programs builtPrograms(const ProgramCache& cache) {
    Programs programs;
    for (const ProgramLabel& e : cache.labels()) {
        const auto* program = dynamic_cast<const HM::Graphics::CShaderProgram*>(cache.program(e));
        if (program == nullptr) continue;
        const std::string* vertex = program->pendingVertexText();
        const std::string* fragment = program->pendingFragmentText();
        programs[e] = {cache.keyHash(e),
                       vertex && fragment ? *vertex + "\n--- fragment ---\n" + *fragment : "(linked)"};
    }
    return programs;
}

// The programs a rebuild from nothing finds for the engine's settings now.
Programs fromNothing(MoxelGraphicsController& engine) {
    ProgramCache& cache = programsOf(engine).programCache;
    for (const ProgramLabel& e : cache.labels()) cache.evict(e);
    engine.preparePrograms();
    return builtPrograms(cache);
}

class ProgramKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgramKeys, EveryParameterChangeGivesEachProgramItsTextOrANewKey) {
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
    MoxelGraphicsController& engine = target.engine();
    const styles::StylePreset* look = styles::findLookByTitleOrClass(GetParam());
    ASSERT_NE(look, nullptr);
    styles_test::applyLook(target, *look);
    engine.preparePrograms();
    Programs before = builtPrograms(programsOf(engine).programCache);
    ASSERT_GT(before.size(), 20u);

    int changed = 0;
    for (const auto& [key, path] : MoxelGraphicsController::adjustmentCatalog()) {
        const float was = engine.getAdjustment(key);
        // Another value in the range: the far end of the normalised range.
        const float other = was < 0.5f ? 1.0f : 0.0f;
        engine.setAdjustment(key, false, other);
        engine.preparePrograms();
        const Programs found = builtPrograms(programsOf(engine).programCache);
        const Programs fresh = fromNothing(engine);
        for (const auto& [label, program] : fresh) {
            const auto it = found.find(label);
            ASSERT_NE(it, found.end())
                << key << ": " << engine::profile::entryName(label) << " has no program";
            EXPECT_EQ(it->second.text, program.text)
                << key << ": " << engine::profile::entryName(label) << " kept a stale program";
            const auto old = before.find(label);
            if (old != before.end() && old->second.text != it->second.text) {
                EXPECT_NE(old->second.key, it->second.key) << key << ": " << engine::profile::entryName(label)
                                                           << " has a new text under its old key";
                ++changed;
            }
        }
        EXPECT_EQ(found.size(), fresh.size()) << key;
        // Back to the look's value; what was found before is found again.
        engine.setAdjustment(key, false, was);
        engine.preparePrograms();
        before = builtPrograms(programsOf(engine).programCache);
    }
    EXPECT_GT(changed, 0);  // the catalogue reaches program texts at all
}

// Looks that between them build every family of programs: the flow-field lines and noise
// smoothing ("Original"), hatching, the shock chains and colour changes, three tones, the
// noise reductions and distance-field lines.
INSTANTIATE_TEST_SUITE_P(Looks, ProgramKeys,
                         ::testing::Values("Original", "Retro", "Hatched", "3-Tone", "Comic"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A program emptied on its own (as the store does with one unused for a while) is built again before
// its pass draws: "Retro" draws the same picture with its guided-filter, shade-restoration,
// morphology, noise-mask and sketch programs emptied before the frame.
TEST(ProgramEmptied, IsBuiltAgainBeforeItsPassDraws) {
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
    MoxelGraphicsController& engine = target.engine();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Retro");
    ASSERT_NE(look, nullptr);
    styles_test::applyLook(target, *look);
    ASSERT_TRUE(styles_test::setPicture(engine, styles_test::makePicture(96, 64)));
    const std::optional<RenderedImage> first = styles_test::renderFrame(engine, 0);
    ASSERT_TRUE(first.has_value());
    ProgramCache& cache = programsOf(engine).programCache;
    using E = ProgramEntry;
    int emptied = 0;
    for (E entry : {E::GuidedFilterInput, E::ShadeRestoration, E::MinimumVertical, E::MinimumHorizontal,
                    E::MaximumVertical, E::MaximumHorizontal, E::Thinning, E::NoiseMask,
                    E::NoiseMaskThreshold, E::SketchBase, E::SketchBlur, E::SketchHighPass}) {
        emptied += cache.isEmpty(entry) ? 0 : 1;
        cache.evict(entry);
    }
    ASSERT_GT(emptied, 0);
    const std::optional<RenderedImage> again = styles_test::renderFrame(engine, 0);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(styles_test::differingPixels(*first, *again, 0), 0);
}

}  // namespace
