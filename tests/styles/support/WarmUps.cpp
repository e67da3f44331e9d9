/*
 * Sets up the process-wide state the warm-up cases start from, and checks how draws were split
 * between workers. The marker helpers need MESA_SHADER_CACHE_DIR set, so a program cache has to be
 * chosen before they run. Marking is clear first, then write, which keeps an earlier case's
 * markers out of the result.
 */
#include "tests/styles/support/WarmUps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <numeric>
#include <filesystem>
#include <optional>
#include <system_error>

#include "styles/LookWarmUp.h"
#include "styles/ProgramWarmer.h"
#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"

namespace styles_test {

namespace {

void compileQuicklyWithoutTheCache() {
    // The final 0 keeps a value already in the environment, so a caller's own setting wins over
    // these.
    setenv("GALLIVM_PERF", "nopt", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    styles::useWarmingSizes({{96, 72}, {96, 64}});
}

}  // namespace

void compileQuickly() {
    compileQuicklyWithoutTheCache();
    usePrivateProgramCache();
}

void compileQuicklyInTheStartersCache() {
    compileQuicklyWithoutTheCache();
}

void markNoLookWarm() {
    ASSERT_TRUE(styles::WarmLooks::forThisProcess()) << "the test's program cache has no markers";
    const char* cache = std::getenv("MESA_SHADER_CACHE_DIR");
    ASSERT_NE(cache, nullptr);
    std::error_code error;
    // A folder that does not exist is no error here, so clearing twice is harmless.
    std::filesystem::remove_all(std::filesystem::path(cache) / "quillora-warm-looks", error);
}

void markWarmAllBut(const std::set<std::string, std::less<>>& left) {
    markNoLookWarm();
    const std::optional<styles::WarmLooks> markers = styles::WarmLooks::forThisProcess();
    ASSERT_TRUE(markers);
    for (const styles::ListedLook& listed : styles::listedLooks()) {
        // `left` holds titles, while the lookup and the marker go by class name.
        if (left.count(listed.title)) continue;
        const styles::StylePreset* look = styles::findLook(listed.className);
        ASSERT_NE(look, nullptr) << listed.title;
        // In both walk forms: the background warm-up's (written out) and a first use's (the loop).
        for (const shaders::WalkForm walk : {shaders::WalkForm::Loop, shaders::WalkForm::WrittenOut}) {
            const std::optional<styles::ProgramKeyHashes> keys =
                styles::lookProgramKeys(*look, "Noise", styles::ProgramWarmer::kLayout, {}, walk);
            ASSERT_TRUE(keys.has_value()) << listed.title;
            markers->markWarm(listed.className, *keys);
        }
    }
}

void expectEachDrawMadeOnce(const styles::WorkerDraws& shared, const styles::WorkerDraws& whole) {
    ASSERT_GE(shared.seen.size(), 2u);
    // Without a floor, a frame of no draws would satisfy the equalities below.
    EXPECT_GT(shared.seen[0], 50);
    for (const long long seen : shared.seen) EXPECT_EQ(seen, shared.seen[0]);
    // With 60 draws seen, 35 + 25 passes; one draw made by both workers gives 61 and fails.
    EXPECT_EQ(std::accumulate(shared.made.begin(), shared.made.end(), 0LL), shared.seen[0]);
    // A split of 60 + 0 has the right sum but shares nothing, so two workers must have made draws.
    EXPECT_GE(std::count_if(shared.made.begin(), shared.made.end(), [](long long n) { return n > 0; }), 2);
    ASSERT_EQ(whole.seen.size(), 1u);
    EXPECT_EQ(whole.made[0], whole.seen[0]);
    EXPECT_EQ(whole.seen[0], shared.seen[0]);
}

}  // namespace styles_test
