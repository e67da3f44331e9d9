// The background warm-up of the listed looks: its workers each draw looks on their own GL context
// while the test thread keeps its own engine drawing, every look is drawn once, looks already
// marked warm are left alone (a restart with every look warm draws nothing), a warmer
// cancelled at once stops after the look in hand, and one asked to stop can be left drawing
// (a quitting application does not wait for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "styles/LookWarmUp.h"
#include "styles/ProgramWarmer.h"
#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/ListedLooks.h"
#include "tests/styles/support/RenderCheck.h"
#include "tests/styles/support/WarmUps.h"
#include "tests/support/ThreadSanitizer.h"

namespace {

using styles_test::compileQuickly;
using styles_test::markWarmAllBut;

// The listed looks are warmed in kWarmShards cases, every kWarmShards-th look from the case's
// number on, the others marked warm. Under the thread sanitizer, which slows the drawing tenfold,
// one case warms two looks: the workers and this thread still draw side by side.
constexpr int kWarmShards = testing_support::kUnderThreadSanitizer ? 1 : 6;

std::set<std::string, std::less<>> looksOfShard(int shard) {
    if (testing_support::kUnderThreadSanitizer) return {"Cartoon", "Hatched"};
    std::set<std::string, std::less<>> looks;
    const auto& listed = styles::listedLooks();
    for (std::size_t i = static_cast<std::size_t>(shard); i < listed.size(); i += kWarmShards)
        looks.insert(std::string(listed[i].title));
    return looks;
}

class ProgramWarmerShards : public ::testing::TestWithParam<int> {};

TEST_P(ProgramWarmerShards, DrawsEveryListedLookBesideAnEngineInUse) {
    compileQuickly();
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    styles_test::applyLook(target, *look);
    const styles_test::Picture picture = styles_test::makePicture(24, 16);
    ASSERT_TRUE(styles_test::setPicture(target.engine(), picture));

    const std::set<std::string, std::less<>> left = looksOfShard(GetParam());
    markWarmAllBut(left);
    styles::ProgramWarmer warmer(2);
    // The user's engine keeps drawing on this thread meanwhile.
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(styles_test::renderFrame(target.engine(), frame));
    warmer.wait();
    EXPECT_EQ(warmer.warmedCount(), static_cast<int>(left.size()));
    EXPECT_EQ(warmer.failedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Looks, ProgramWarmerShards, ::testing::Range(0, kWarmShards));

TEST(ProgramWarmer, DrawsOnlyTheLooksNotMarkedWarm) {
    compileQuickly();
    // Every look but one marked warm with the keys of the programs the warmer draws.
    markWarmAllBut({"Marker"});
    {
        styles::ProgramWarmer warmer(2);
        warmer.wait();
        EXPECT_EQ(warmer.warmedCount(), 1);
        EXPECT_EQ(warmer.skippedCount(), styles_test::listedCount() - 1);
        EXPECT_EQ(warmer.failedCount(), 0);
    }
    // The warm-up marked the one it drew: the next start draws nothing.
    styles::ProgramWarmer restart(2);
    restart.wait();
    EXPECT_EQ(restart.warmedCount(), 0);
    EXPECT_EQ(restart.skippedCount(), styles_test::listedCount());
    EXPECT_EQ(restart.failedCount(), 0);
}

// Frames that could not be drawn.
bool framesFail(engine::MoxelGraphicsController&, parameters::EngineAdjustmentTarget&, const styles::StylePreset&,
                bool, int, const styles::WarmingSizes&) {
    return false;
}

// A look whose frames could not be drawn (in either round) is counted failed and left unmarked:
// the next start takes it again.
TEST(ProgramWarmer, ALookWhoseFramesFailIsLeftUnmarked) {
    compileQuickly();
    markWarmAllBut({"Marker"});
    for (const char* start : {"first start", "next start"}) {
        styles::ProgramWarmer warmer(1, "Noise", {}, {}, framesFail);
        warmer.wait();
        EXPECT_EQ(warmer.warmedCount(), 0) << start;
        EXPECT_EQ(warmer.failedCount(), 1) << start;
        EXPECT_EQ(warmer.skippedCount(), styles_test::listedCount() - 1) << start;
    }
}

// Each size is marked with the keys of its own programs: of two frames of one shape, the wider's
// sketch has programs of its own, and a restart on the same sizes draws nothing.
TEST(ProgramWarmer, EachSizeIsMarkedWithItsOwnProgramsKeys) {
    compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Marker");
    ASSERT_NE(look, nullptr);
    std::optional<std::pair<int, int>> wider;
    for (int width = 41; width <= 80 && !wider; ++width)
        if (styles::warmingShape(width, 30) == styles::warmingShape(40, 30)) wider = std::pair{width, 30};
    ASSERT_TRUE(wider.has_value()) << "no other width of 40x30's shape";
    const styles::WarmingSizes sizes{{40, 30}, *wider};
    const auto keys = [&](const std::pair<int, int>& size) {
        // The background warm-up marks its looks with their walks written out.
        return styles::lookProgramKeys(*look, "Noise", styles::ProgramWarmer::kLayout, {size},
                                       shaders::WalkForm::WrittenOut);
    };
    ASSERT_TRUE(keys(sizes[0]) && keys(sizes[1]));
    ASSERT_NE(*keys(sizes[0]), *keys(sizes[1])) << "the widths draw the same programs";
    // The look alone: a share of one look.
    const auto& listed = styles::listedLooks();
    const auto at = std::find_if(listed.begin(), listed.end(), [](const auto& l) { return l.title == std::string_view("Marker"); });
    ASSERT_NE(at, listed.end());
    const styles::ProgramWarmer::Share alone{static_cast<int>(at - listed.begin()), static_cast<int>(listed.size())};
    styles_test::markNoLookWarm();
    {
        styles::ProgramWarmer warmer(1, "Noise", sizes, alone);
        warmer.wait();
        EXPECT_EQ(warmer.warmedCount(), 1);
    }
    const std::optional<styles::WarmLooks> markers = styles::WarmLooks::forThisProcess();
    ASSERT_TRUE(markers);
    for (const auto& size : sizes)
        EXPECT_TRUE(markers->isWarm(look->className(), *keys(size), {size})) << size.first << "x" << size.second;
    styles::ProgramWarmer restart(1, "Noise", sizes, alone);
    restart.wait();
    EXPECT_EQ(restart.warmedCount(), 0);
    EXPECT_EQ(restart.skippedCount(), 1);
}

TEST(ProgramWarmer, MarksTheLooksItDrawsWithTheirWalksWrittenOut) {
    compileQuickly();
    markWarmAllBut({"Cartoon"});
    {
        styles::ProgramWarmer warmer(1);
        warmer.wait();
        EXPECT_EQ(warmer.warmedCount(), 1);
        EXPECT_EQ(warmer.failedCount(), 0);
    }
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    const std::optional<styles::WarmLooks> markers = styles::WarmLooks::forThisProcess();
    ASSERT_TRUE(markers);
    const int layout = styles::ProgramWarmer::kLayout;
    const std::optional<styles::ProgramKeyHashes> writtenOut =
        styles::lookProgramKeys(*look, "Noise", layout, {}, shaders::WalkForm::WrittenOut);
    const std::optional<styles::ProgramKeyHashes> looping = styles::lookProgramKeys(*look, "Noise", layout);
    ASSERT_TRUE(writtenOut && looping);
    EXPECT_TRUE(markers->isWarm(look->className(), *writtenOut));
    EXPECT_FALSE(markers->isWarm(look->className(), *looping));
    // The look's first use then draws written out, with nothing to warm.
    const styles::LookWarmUp first = styles::warmLook(*look, "Noise", -1, layout, {}, {}, {}, true);
    EXPECT_FALSE(first.cold);
    EXPECT_EQ(first.walk, shaders::WalkForm::WrittenOut);
}

TEST(ProgramWarmer, CancelStopsAfterTheLookInHand) {
    compileQuickly();
    styles::ProgramWarmer warmer(1);
    warmer.cancel();
    EXPECT_LE(warmer.warmedCount() + warmer.failedCount(), 1);
    std::optional<styles::ProgramWarmer> dropped;
    dropped.emplace(1);
    dropped.reset();  // cancels too
}

TEST(ProgramWarmer, AskedToStopItNeedNotBeWaitedFor) {
    compileQuickly();
    // No look marked warm, so the worker has a look in hand.
    styles_test::markNoLookWarm();
    styles::ProgramWarmer warmer(1);
    warmer.requestStop();
    // The look in hand is not finished at once: the caller is told so and goes on.
    EXPECT_FALSE(warmer.waitFor(std::chrono::milliseconds(0)));
    ASSERT_TRUE(warmer.waitFor(std::chrono::minutes(10)));
    EXPECT_LE(warmer.warmedCount() + warmer.failedCount(), 1);
    EXPECT_TRUE(warmer.waitFor(std::chrono::milliseconds(0)));  // ended workers answer at once
}

}  // namespace
