// The program cache: pass labels, kernel sizes of the size slot, and programs found by their keys.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/FrameProfile.h"
#include "engine/ProgramCache.h"
#include "shaders/DistanceFieldLines.h"
#include "shaders/HSVAdjustProgram.h"
#include "shaders/QuantizationPrograms.h"
#include "shaders/SquigglePrograms.h"
#include "shaders/StructureTensorPrograms.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

namespace {

// Every per-sub-layer and colour-change label is its own label with its own name in a profile, and
// none is taken for an entry of the frame's own passes.
TEST(ProgramCacheEntries, EveryLayerPassHasItsOwnLabelAndName) {
    std::set<ProgramLabel> labels;
    std::set<std::string> names;
    for (int kind = 0; kind < kSubLayerKindCount; ++kind)
        for (int layer = 0; layer < 6; ++layer)
            for (int s = 0; s < 3; ++s) {
                const ProgramLabel label = subLayerEntry(static_cast<SubLayerKind>(kind), layer, s);
                labels.insert(label);
                names.insert(engine::profile::entryName(label));
            }
    for (int layer = 0; layer < 6; ++layer) {
        labels.insert(colorChangeEntry(layer));
        names.insert(engine::profile::entryName(colorChangeEntry(layer)));
    }
    for (ProgramEntry entry :
         {ProgramEntry::OutputCopy, ProgramEntry::TensorGaussianHorizontal, ProgramEntry::Invert,
          ProgramEntry::GuidedFilterInput, ProgramEntry::SquiggleBlend}) {
        labels.insert(entry);
        names.insert(engine::profile::entryName(entry));
    }
    EXPECT_EQ(labels.size(), 23u * 18u + 6u + 5u);
    EXPECT_EQ(names.size(), labels.size());
    EXPECT_EQ(engine::profile::entryName(subLayerEntry(SubLayerKind::FlowXDoG, 1, 1)), "FlowXDoG L1 Edge");
    EXPECT_EQ(engine::profile::entryName(colorChangeEntry(5)), "ColorChangeLayer5");
    EXPECT_EQ(engine::profile::entryName(toneQuantizationEntry(3)), "ToneQuantization3");
    EXPECT_EQ(engine::profile::entryName(shadedToneQuantizationEntry(1)), "ShadedToneQuantization1");
    EXPECT_NE(ProgramLabelHash{}(subLayerEntry(SubLayerKind::FlowXDoG, 1, 1)),
              ProgramLabelHash{}(subLayerEntry(SubLayerKind::FlowXDoG, 1, 2)));
}

// One program for one text: sub-layer passes whose programs are written from the same builder and
// arguments get one program (one slot, one key); passes outside the sub-layers keep a program of
// their own even when written alike, since some of them hold uniform values set apart from their
// draws (the input copy's texture matrix).
TEST(ProgramCacheSharing, SubLayerPassesWrittenAlikeShareOneProgram) {
    static const char kBuilder = 0;
    const auto sub = [](SubLayerKind kind, int layer, int subLayer) { return subLayerEntry(kind, layer, subLayer); };
    using K = SubLayerKind;
    struct Case {
        const char* what;
        ProgramLabel first;
        int firstArgument;
        ProgramLabel second;
        int secondArgument;
        bool shared;
    } cases[] = {
        {"one layer's mask and another's edge, one text", sub(K::ShockStreamline, 3, 2), 1,
         sub(K::ShockStreamline, 4, 1), 1, true},
        {"the same passes, other texts", sub(K::ShockStreamline, 3, 2), 1, sub(K::ShockStreamline, 4, 1), 2,
         false},
        {"two kinds written alike", sub(K::FlowXDoG, 0, 1), 5, sub(K::NoiseAlongMajor, 2, 1), 5, true},
        {"frame passes written alike", ProgramEntry::InputCopy, 7, ProgramEntry::OpaqueCopyThroughMatrix, 7,
         false},
        {"a colour change of two layers", colorChangeEntry(0), 3, colorChangeEntry(1), 3, false},
        {"a sub-layer pass and a frame pass", sub(K::FlowXDoG, 0, 0), 9, ProgramEntry::OutputCopy, 9, false},
    };
    for (const Case& c : cases) {
        ProgramCache cache;
        cache.beginRebuild();
        ProgramCache::Slot* first = &cache.slot(engine::ProgramKey::of(c.first, &kBuilder, c.firstArgument));
        ProgramCache::Slot* second = &cache.slot(engine::ProgramKey::of(c.second, &kBuilder, c.secondArgument));
        EXPECT_EQ(first == second, c.shared) << c.what;
        EXPECT_EQ(cache.keyHash(c.first) == cache.keyHash(c.second), c.shared) << c.what;
        cache.endRebuild();
    }
}

// The builders' option codes are enums of their own, but a program is still named by the integers:
// an options record keys as the record it was when the code was an int, so the programs found,
// and the names they are stored under outside the process, stay what they were.
TEST(ProgramKeyCodes, AnOptionCodeKeysAsTheIntegerItStandsFor) {
    static const char kBuilder = 0;
    const ProgramLabel label = subLayerEntry(SubLayerKind::DistanceFieldLine, 1, 2);
    const auto hashOf = [&](const auto&... parts) {
        return engine::ProgramKey::of(label, &kBuilder, parts...).hash();
    };
    // The records as they were laid out with integer codes.
    struct IntegerSquiggleOptions {
        std::vector<int> channels;
        bool img1IsTensor;
        bool minor;
        int kind;
        bool useMask;
        int budget;
        shaders::Precision img0Precision;
        shaders::Precision precision;
    };
    struct IntegerEigenSquiggleOptions {
        int varyType;
        bool antialias;
        std::vector<int> channels;
        bool tensorInput;
        bool minor;
        int waveKind;
        int budget;
        shaders::Precision precision;
    };
    using shaders::DistanceFieldVary;
    using shaders::Precision;
    using shaders::SquiggleWave;
    for (int code = 0; code <= 6; ++code) {
        SCOPED_TRACE(code);
        const auto wave = static_cast<SquiggleWave>(code);
        const auto vary = static_cast<DistanceFieldVary>(code % 4);
        EXPECT_EQ(hashOf(shaders::SquiggleOptions{.channels = {0, 1, 2, 3},
                                                  .kind = wave,
                                                  .useMask = true,
                                                  .budget = 64,
                                                  .img0Precision = Precision::Low}),
                  hashOf(IntegerSquiggleOptions{
                      {0, 1, 2, 3}, true, false, code, true, 64, Precision::Low, Precision::High}));
        EXPECT_EQ(
            hashOf(shaders::DistanceFieldEigenSquiggleOptions{.varyType = vary,
                                                              .antialias = true,
                                                              .channels = {3},
                                                              .minor = true,
                                                              .waveKind = wave,
                                                              .budget = 32}),
            hashOf(IntegerEigenSquiggleOptions{code % 4, true, {3}, true, true, code, 32, Precision::High}));
        // Codes handed to a builder one by one.
        EXPECT_EQ(hashOf(vary, true, std::vector<int>{3}, wave, 8, Precision::Medium),
                  hashOf(code % 4, true, std::vector<int>{3}, code, 8, Precision::Medium));
    }
    EXPECT_EQ(hashOf(shaders::HSVChange::Literal, shaders::ToneOutput::Gray, shaders::OutputKind::RgbOpaque,
                     shaders::WhitePoint::D65, shaders::TensorSource::EachOfRgb),
              hashOf(4, 5, 4, 1, 4));
}

TEST(ProgramCacheSizeSlot, KernelSizesFollowTheScale) {
    struct Case {
        float scale;
        int sizes[9];
        int steps[4];
    };
    const Case cases[] = {
        {1.0f, {3, 5, 7, 9, 11, 13, 15, 17, 19}, {1, 2, 4, 6}},
        {1.3f, {5, 7, 11, 13, 15, 17, 21, 23, 25}, {2, 3, 6, 8}},
        {0.5f, {3, 5, 7, 9, 11, 13, 15, 17, 19}, {1, 1, 2, 3}},  // never below the base size
    };
    for (const Case& c : cases) {
        ProgramCache cache;
        cache.sizeSlot.kernelScale = {c.scale, c.scale};
        cache.dirty = false;
        cache.updateKernelSizes();
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(cache.sizeSlot.kernelSizes[i].x, c.sizes[i]) << c.scale << " " << i;
        EXPECT_EQ(cache.sizeSlot.kernelSize(19), c.sizes[8]);
        EXPECT_EQ(cache.sizeSlot.step1, c.steps[0]) << c.scale;
        EXPECT_EQ(cache.sizeSlot.step2, c.steps[1]) << c.scale;
        EXPECT_EQ(cache.sizeSlot.step4, c.steps[2]) << c.scale;
        EXPECT_EQ(cache.sizeSlot.step6, c.steps[3]) << c.scale;
        EXPECT_TRUE(cache.dirty);
    }
}

TEST(ProgramCacheSizeSlot, OnlyANewRadiusScaleUpdatesKernels) {
    ProgramCache cache;
    cache.dirty = false;
    // Same radius scale, other sigma and kernel scales: kernels and programs stay.
    EXPECT_FALSE(cache.updateSizeSlot({2.0, 1.0, {1.3f, 1.3f}, 100}));
    EXPECT_EQ(cache.sizeSlot.kernelSizes[0].x, 3);
    EXPECT_EQ(cache.sizeSlot.sigmaScale, 1.0);
    EXPECT_EQ(cache.sizeSlot.lengthIn, 100);
    EXPECT_EQ(cache.sizeSlot.scaledLength, 100);
    EXPECT_FALSE(cache.dirty);
    // A new radius scale stores all three scales and recomputes.
    EXPECT_TRUE(cache.updateSizeSlot({2.0, 1.5, {1.5f, 1.5f}, 10}));
    EXPECT_EQ(cache.sizeSlot.sigmaScale, 2.0);
    EXPECT_EQ(cache.sizeSlot.kernelSizes[0].x, 5);
    EXPECT_EQ(cache.sizeSlot.scaledLength, 15);
    EXPECT_TRUE(cache.dirty);
    EXPECT_FALSE(cache.sizeSlotDiffers({2.0, 1.5, {1.5f, 1.5f}, 10}));
}

// ---- With a graphics device ----

using ProgramCacheGL = engine_test::EngineFixture;

TEST_F(ProgramCacheGL, EvictDeletesOneProgramAndTheNextRebuildBuildsItAgain) {
    engine->prepareAllPrograms();
    ProgramCache& cache = programsOf(*engine).programCache;
    ASSERT_FALSE(cache.isEmpty(ProgramEntry::OutputCopy));
    linkEvery(cache);
    const int built = cache.builtCount();
    gl::resetCallCounts();
    cache.evict(ProgramEntry::OutputCopy);
    cache.evict(ProgramEntry::OutputCopy);     // empty now: harmless
    cache.evict(subLayerEntry(SubLayerKind::FlowXDoG, 5, 2));  // never bound: ignored
    EXPECT_TRUE(cache.isEmpty(ProgramEntry::OutputCopy));
    EXPECT_EQ(cache.builtCount(), built - 1);
    EXPECT_EQ(gl::callCount(gl::Fn::DeleteProgram), 1u);
    EXPECT_TRUE(cache.dirty);
    EXPECT_TRUE(engine->preparePrograms());
    EXPECT_FALSE(cache.isEmpty(ProgramEntry::OutputCopy));
    EXPECT_EQ(cache.builtCount(), built);
}

// A new kernel scale gives new programs to the passes whose text holds a kernel size of the size
// slot and leaves the others their programs (copies, conversions, the line boil, and the windows
// that follow the sigma scale or have a fixed size).
TEST_F(ProgramCacheGL, KernelUpdateChangesTheProgramsWithKernelsOnly) {
    activateEverything();
    parametersOf(*engine).params.nrType = 3;  // bilateral and guided noise reduction
    engine->prepareAllPrograms();
    ProgramCache& cache = programsOf(*engine).programCache;
    std::map<ProgramLabel, const HM::Graphics::IShaderProgram*> before;
    for (const ProgramLabel& label : cache.labels()) before[label] = cache.program(label);

    cache.sizeSlot.kernelScale = {1.3f, 1.3f};
    cache.updateKernelSizes();
    EXPECT_TRUE(cache.dirty);
    engine->prepareAllPrograms();
    for (ProgramLabel changed : std::initializer_list<ProgramLabel>{
             ProgramEntry::BilateralAlongMajor, ProgramEntry::ArtisticControl,
             subLayerEntry(SubLayerKind::GradientXDoG, 0, 1),
             subLayerEntry(SubLayerKind::PostPassSmoothingHorizontal, 1, 2)}) {
        ASSERT_TRUE(before.count(changed)) << engine::profile::entryName(changed);
        EXPECT_NE(cache.program(changed), before[changed]) << engine::profile::entryName(changed);
    }
    for (ProgramLabel kept : std::initializer_list<ProgramLabel>{
             ProgramEntry::OutputCopy, ProgramEntry::InputCopy, ProgramEntry::Linearise, ProgramEntry::Tensor,
             ProgramEntry::JumpFloodStep, ProgramEntry::Squiggle, ProgramEntry::Thinning,
             ProgramEntry::SketchBase, subLayerEntry(SubLayerKind::DistanceFieldLine, 0, 1),
             subLayerEntry(SubLayerKind::SeedDistance, 0, 0),
             // Windows that follow the sigma scale or a fixed size, not the kernel scale.
             ProgramEntry::SketchBlur, ProgramEntry::GuidedCoefficients1, ProgramEntry::MinimumVertical,
             subLayerEntry(SubLayerKind::TensorGaussianVertical, 2, 0)})
        EXPECT_EQ(cache.program(kept), before[kept]) << engine::profile::entryName(kept);
    // Every label has a program again, and each links.
    for (const auto& [label, program] : before)
        EXPECT_TRUE(linked(cache.program(label))) << engine::profile::entryName(label);
}

TEST_F(ProgramCacheGL, DestroyingTheEngineDeletesEveryProgram) {
    engine->prepareAllPrograms();
    // Passes written alike share a program: each program is deleted once.
    const ProgramCache& cache = programsOf(*engine).programCache;
    std::set<const HM::Graphics::IShaderProgram*> programs;
    for (const ProgramLabel& label : cache.labels()) programs.insert(cache.program(label));
    const auto built = static_cast<std::uint64_t>(programs.size());
    ASSERT_GT(built, 0u);
    EXPECT_LT(built, static_cast<std::uint64_t>(cache.builtCount()));
    linkEvery(programsOf(*engine).programCache);
    gl::resetCallCounts();
    engine.reset();
    EXPECT_EQ(gl::callCount(gl::Fn::DeleteProgram), built);
}

}  // namespace
