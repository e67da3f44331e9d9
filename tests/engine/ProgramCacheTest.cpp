// The program cache: entry numbering, kernel sizes of the size slot and the release rules.
#include <gtest/gtest.h>

#include <set>

#include "engine/ProgramCache.h"
#include "tests/engine/support/EngineFixture.h"

namespace {

TEST(ProgramCacheEntries, SubLayerKindsFillExactlyTheirRange) {
    EXPECT_EQ(ProgramCache::subLayerEntry(0, 0, 0), 65);
    EXPECT_EQ(ProgramCache::subLayerEntry(22, 5, 2), 478);  // kind 22 of Layer5's Mask
    EXPECT_EQ(ProgramCache::subLayerEntry(1, 2, 1), 65 + 18 + 6 + 1);
    std::set<int> entries;
    for (int kind = 0; kind < ProgramCache::kSubLayerKindCount; ++kind)
        for (int layer = 0; layer < 6; ++layer)
            for (int s = 0; s < 3; ++s) entries.insert(ProgramCache::subLayerEntry(kind, layer, s));
    EXPECT_EQ(entries.size(), 23u * 18u);
    EXPECT_EQ(*entries.begin(), ProgramCache::kFirstSubLayerEntry);
    EXPECT_EQ(*entries.rbegin(), ProgramCache::kLastSubLayerEntry);
    EXPECT_EQ(ProgramCache::colorChangeEntry(5), 484);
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

TEST_F(ProgramCacheGL, ReleaseDeletesOneProgramAndLeavesDirtyToTheCaller) {
    engine->prepareAllPrograms();
    ProgramCache& cache = engine->programCache;
    ASSERT_FALSE(cache.isEmpty(0));
    const int built = cache.builtCount();
    gl::resetCallCounts();
    cache.releaseProgramPair(0);
    cache.releaseProgramPair(0);    // empty now: harmless
    cache.releaseProgramPair(504);  // out of range: ignored
    EXPECT_TRUE(cache.isEmpty(0));
    EXPECT_EQ(cache.builtCount(), built - 1);
    EXPECT_EQ(gl::callCount(gl::Fn::DeleteProgram), 1u);
    EXPECT_FALSE(cache.dirty);
}

TEST_F(ProgramCacheGL, KernelUpdateReleasesExactlyTheKernelDependentEntries) {
    activateEverything();
    engine->params.nrType = 3;  // bilateral and guided noise reduction
    engine->prepareAllPrograms();
    ProgramCache& cache = engine->programCache;
    std::set<int> before;
    for (int e = 0; e < ProgramCache::kEntryCount; ++e)
        if (!cache.isEmpty(e)) before.insert(e);

    std::set<int> dependent = {19, 20, 21, 22, 28, 29, 30, 486, 487, 488, 489, 491, 492, 493, 494, 499, 500};
    for (int layer = 0; layer < 6; ++layer)
        for (int s = 0; s < 3; ++s)
            for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 19, 20, 21, 22})
                dependent.insert(ProgramCache::subLayerEntry(kind, layer, s));

    cache.sizeSlot.kernelScale = {1.3f, 1.3f};
    cache.updateKernelSizes();
    EXPECT_TRUE(cache.dirty);
    for (int e : before) EXPECT_EQ(cache.isEmpty(e), dependent.count(e) == 1) << "entry " << e;

    // The next rebuild fills them again, now with the larger kernels.
    engine->prepareAllPrograms();
    for (int e : before) EXPECT_TRUE(linked(cache.program(e))) << "entry " << e;
}

TEST_F(ProgramCacheGL, DestroyingTheEngineDeletesEveryProgram) {
    engine->prepareAllPrograms();
    const auto built = static_cast<std::uint64_t>(engine->programCache.builtCount());
    ASSERT_GT(built, 0u);
    gl::resetCallCounts();
    engine.reset();
    EXPECT_EQ(gl::callCount(gl::Fn::DeleteProgram), built);
}

}  // namespace
