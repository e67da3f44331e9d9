// The background warm-up of the listed looks: its workers each draw looks on their own GL context
// while the test thread keeps its own engine drawing, every look is drawn once, and a warmer
// cancelled at once stops after the look in hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "styles/ProgramWarmer.h"
#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"

namespace {

void compileQuickly() {
    // The compile without the optimiser's passes, drawing on the calling thread: the same programs.
    // Programs compiled on one context are read back from the process's own program cache on the
    // others, as the app's cache does after a warm-up.
    setenv("GALLIVM_PERF", "nopt", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    styles_test::usePrivateProgramCache();
}

TEST(ProgramWarmer, DrawsEveryListedLookBesideAnEngineInUse) {
    compileQuickly();
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    styles_test::applyLook(target, *look);
    const styles_test::Picture picture = styles_test::makePicture(24, 16);
    ASSERT_TRUE(styles_test::setPicture(target.engine(), picture));

    styles::ProgramWarmer warmer(2);
    // The user's engine keeps drawing on this thread meanwhile.
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(styles_test::renderFrame(target.engine(), frame));
    warmer.wait();
    EXPECT_EQ(warmer.warmedCount(), 12);
    EXPECT_EQ(warmer.failedCount(), 0);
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

}  // namespace
