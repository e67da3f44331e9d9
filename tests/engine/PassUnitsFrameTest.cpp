// The frame-level pass units' keys: made from the records alone, they are the keys the rebuild
// finds the programs by, and they follow the settings their texts are written from and no others.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/ColorAdjustmentChanges.h"
#include "engine/FrameProfile.h"
#include "engine/ProgramKey.h"
#include "engine/passes/ColorAdjustment.h"
#include "engine/passes/Output.h"
#include "engine/passes/Squiggle.h"
#include "shaders/OutputPrograms.h"
#include "shaders/SquigglePrograms.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

namespace {

using engine::builderTag;
using engine::ProgramKey;
namespace passes = engine::passes;
using engine_test::EngineFixture;

template <class Key>
std::uint64_t contentOf(const Key& key) {
    return ProgramKey::of(ProgramEntry::Squiggle, nullptr, key).contentHash();
}

// The squiggle's keys follow the wave kind, the feature inversion and the precision; the wave's
// animated values (frequency, amplitude, shift) are uniforms and leave them as they are.
TEST(FramePassKeys, SquiggleKeysFollowOnlyWhatTheTextsAreWrittenFrom) {
    const EngineParameters base;
    const auto keys = [](const EngineParameters& p, shaders::Precision precision) {
        return std::vector<std::uint64_t>{contentOf(passes::squiggleKey(p, false, 8, precision)),
                                          contentOf(passes::squiggleKey(p, true, 8, precision)),
                                          contentOf(passes::squiggleBlendKey(p, 8, precision)),
                                          contentOf(passes::featureMaskKey(p, precision))};
    };
    const std::vector<std::uint64_t> before = keys(base, shaders::Precision::High);
    struct Case {
        const char* setting;
        void (*change)(EngineParameters&);
        std::vector<bool> changes;  // displacement, with feature mask, blend, feature mask
    };
    const Case cases[] = {
        {"Global Squiggle Based On",
         [](EngineParameters& p) { p.globalSquiggleBasedOn = 3; },
         {true, true, true, false}},
        {"Squiggle Original Invert Features",
         [](EngineParameters& p) {
             p.squiggleOriginalInvertFeaturesOn = !p.squiggleOriginalInvertFeaturesOn;
         },
         {false, false, false, true}},
        {"Squiggle Original Amplitude",
         [](EngineParameters& p) { p.squiggleOriginalAmplitude += 3.0f; },
         {false, false, false, false}},
        {"Squiggle Original Frequency",
         [](EngineParameters& p) { p.squiggleOriginalFrequency += 7.0f; },
         {false, false, false, false}},
        {"Global Squiggle Cos Noise Mix",
         [](EngineParameters& p) { p.globalSquiggleCosNoiseMix = 0.9f; },
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        EngineParameters changed = base;
        c.change(changed);
        const std::vector<std::uint64_t> after = keys(changed, shaders::Precision::High);
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i] != before[i], c.changes[i]) << c.setting << ", key " << i;
    }
    // The feature-mask form is its own program, and every key follows the precision.
    EXPECT_NE(before[0], before[1]);
    const std::vector<std::uint64_t> medium = keys(base, shaders::Precision::Medium);
    for (std::size_t i = 0; i < medium.size(); ++i) EXPECT_NE(medium[i], before[i]) << i;
}

// A colour-adjustment stage's key changes when an adjustment switches between neutral and in
// effect, not when the value of one in effect changes (that is a uniform); a tone map without its
// image is left out of the key, the rest of the stage kept.
TEST(FramePassKeys, StageKeyFollowsTheAdjustmentsInEffect) {
    ColorAdjustmentStage stage;
    stage.stageIndex = 1;
    EXPECT_FALSE(passes::colorAdjustmentKey(stage, true, shaders::Precision::High).any());
    stage.temperature = 0.3f;
    const std::uint64_t warm = contentOf(passes::colorAdjustmentKey(stage, true, shaders::Precision::High));
    stage.temperature = -0.6f;
    EXPECT_EQ(contentOf(passes::colorAdjustmentKey(stage, true, shaders::Precision::High)), warm);
    stage.vibrancyStrength = 0.4f;
    EXPECT_NE(contentOf(passes::colorAdjustmentKey(stage, true, shaders::Precision::High)), warm);

    stage.toneMap = 15;
    const shaders::ColorAdjustmentOptions loaded =
        passes::colorAdjustmentKey(stage, true, shaders::Precision::High);
    const shaders::ColorAdjustmentOptions missing =
        passes::colorAdjustmentKey(stage, false, shaders::Precision::High);
    EXPECT_TRUE(loaded.toneMap);
    EXPECT_FALSE(missing.toneMap);
    EXPECT_TRUE(missing.temperature);
    EXPECT_TRUE(missing.vibrancy);
}

using FramePassUnits = EngineFixture;

// The keys the units make from the engine's records are the keys its rebuild found the output
// copies, the resamplers, the squiggle programs and the stages' programs by, also after settings
// that reach them changed.
TEST_F(FramePassUnits, KeysMadeFromTheRecordsAreTheKeysTheRebuildFound) {
    const auto check = [&](const char* when) {
        engine->prepareAllPrograms();
        const ProgramCache& cache = programsOf(*engine).programCache;
        const shaders::WhitePoint white = shaders::whitePointOf(modesOf(*engine).programWhitePointD65);
        const int budget = programsOf(*engine).varyingBudget;
        const shaders::Precision precision = cache.precision;
        const auto keyOf = [](ProgramEntry label, auto* builder, const auto& key) {
            return ProgramKey::of(label, builderTag(builder), key).hash();
        };
        std::vector<std::pair<ProgramEntry, std::uint64_t>> expected;
        for (ProgramEntry copy : passes::kOutputCopies)
            expected.emplace_back(copy, keyOf(copy, &shaders::buildOutputCopyProgram,
                                              passes::outputCopyKey(copy, white, budget, precision)));
        for (bool on : {false, true}) {
            const ProgramEntry bicubic =
                on ? ProgramEntry::BicubicResampleLuminance : ProgramEntry::BicubicResample;
            const ProgramEntry lanczos = on ? ProgramEntry::LanczosVertical : ProgramEntry::LanczosHorizontal;
            const ProgramEntry squiggle = on ? ProgramEntry::SquiggleWithFeatureMask : ProgramEntry::Squiggle;
            expected.emplace_back(bicubic, keyOf(bicubic, &shaders::buildBicubicResampleProgram,
                                                 passes::bicubicResampleKey(on, white, budget, precision)));
            expected.emplace_back(lanczos, keyOf(lanczos, &shaders::buildLanczosResampleProgram,
                                                 passes::lanczosResampleKey(on, white, budget, precision)));
            expected.emplace_back(
                squiggle, keyOf(squiggle, &shaders::buildSquiggleProgram,
                                passes::squiggleKey(parametersOf(*engine).params, on, budget, precision)));
        }
        for (const ColorAdjustmentStage* stage :
             {&parametersOf(*engine).caPre, &parametersOf(*engine).caPost}) {
            const shaders::ColorAdjustmentOptions key =
                passes::colorAdjustmentKey(*stage, stage->toneMapTexture != nullptr, precision);
            expected.emplace_back(
                stage->programEntry(),
                key.any() ? keyOf(stage->programEntry(), &shaders::buildColorAdjustmentProgram, key) : 0u);
        }
        for (const auto& [label, key] : expected)
            EXPECT_EQ(cache.keyHash(label), key) << when << ": " << engine::profile::entryName(label);
    };
    check("defaults");
    const std::uint64_t squiggle = programsOf(*engine).programCache.keyHash(ProgramEntry::Squiggle);
    parametersOf(*engine).params.globalSquiggleBasedOn = 4;
    engine::setStageSetting(parametersOf(*engine).caPost, engine::StageSetting::Temperature, 0.7f);
    engine::setStageSetting(parametersOf(*engine).caPre, engine::StageSetting::SaturationStrength, 0.2f);
    programsOf(*engine).programCache.markDirty();
    check("changed");
    EXPECT_NE(programsOf(*engine).programCache.keyHash(ProgramEntry::Squiggle), squiggle);
    EXPECT_NE(programsOf(*engine).programCache.keyHash(ProgramEntry::CaPost), 0u);
    EXPECT_NE(programsOf(*engine).programCache.keyHash(ProgramEntry::CaPre), 0u);
}

}  // namespace
