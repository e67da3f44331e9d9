// A look's warm-up before its first frame: workers sharing the frame's programs out draw every draw
// once between them and leave the look's real frame exactly as it is; the markers of warm looks
// (their keys and lists: WarmLooksTest.cpp) are honoured, and a look whose program keys changed is
// warmed again; with the disk cache off nothing runs. What the warm-ups draw: WarmingPatternsTest.cpp.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/FaceFeatures.h"
#include "engine/PassRunners.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "platform/gl/Context.h"
#include "styles/LookWarmUp.h"
#include "styles/ProgramWarmer.h"
#include "styles/StyleRegistry.h"
#include "tests/engine/support/EngineRecordAccess.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"
#include "tests/styles/support/WarmUps.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ProgramCacheWriters.h"
#include "tests/support/TemporaryFolder.h"

namespace {

using styles_test::compileQuickly;

// "Original" on a small picture (96x72 unless given) with no look marked warm: the markers of this
// process and the keys a marker of the look lists.
struct LookToMark {
    const styles::StylePreset* look;
    styles::WarmingSizes sides;
    std::optional<styles::WarmLooks> markers;
    std::optional<styles::ProgramKeyHashes> keys;
};

LookToMark originalWithNoLookMarked(styles::WarmingSizes sides = {{96, 72}}) {
    LookToMark found{styles::findLookByTitleOrClass("Original"), std::move(sides), std::nullopt, std::nullopt};
    styles_test::markNoLookWarm();
    found.markers = styles::WarmLooks::forThisProcess();
    if (found.look != nullptr) found.keys = styles::lookProgramKeys(*found.look, "Noise", 1, found.sides);
    return found;
}

// Frames 0 and 1 of the look with the Noise animation, on a fresh engine of the calling thread.
std::vector<RenderedImage> realFrames(const styles::StylePreset& look) {
    std::vector<RenderedImage> frames;
    styles_test::EngineTarget target;
    if (!target.start()) {
        ADD_FAILURE() << "no OpenGL ES 3 device";
        return frames;
    }
    styles_test::applyAnimation(target, "Noise");
    styles_test::applyLook(target, look);
    if (!styles_test::setPicture(target.engine(), styles_test::makePicture(96, 72))) {
        ADD_FAILURE() << "the engine refused the picture";
        return frames;
    }
    for (int frame = 0; frame < 2; ++frame)
        if (std::optional<RenderedImage> rendered = styles_test::renderFrame(target.engine(), frame))
            frames.push_back(std::move(*rendered));
    return frames;
}

using test_support::TemporaryFolder;

TEST(LookWarmUp, SharedDrawsMakeEachDrawOnceAndLeaveTheRealFrameByteIdentical) {
    compileQuickly();
    for (const char* title : {"Cartoon", "3-Tone"}) {
        SCOPED_TRACE(title);
        const styles::StylePreset* look = styles::findLookByTitleOrClass(title);
        ASSERT_NE(look, nullptr);
        const std::vector<RenderedImage> before = realFrames(*look);
        ASSERT_EQ(before.size(), 2u);

        const styles::WorkerDraws draws = styles::drawLookOnWorkers(*look, "Noise", 3);
        ASSERT_TRUE(draws.ok);
        ASSERT_EQ(draws.seen.size(), 3u);
        // The tone levels read back, and with them the distance-field lines drawn, come from a
        // stand-in while draws are shared.
        const styles::WorkerDraws whole = styles::drawLookOnWorkers(*look, "Noise", 1);
        ASSERT_TRUE(whole.ok);
        styles_test::expectEachDrawMadeOnce(draws, whole);

        // The share ends with the workers: this thread's frames are whole, and the same bytes.
        const std::vector<RenderedImage> after = realFrames(*look);
        ASSERT_EQ(after.size(), 2u);
        for (std::size_t frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(after[frame].width, before[frame].width);
            EXPECT_EQ(after[frame].height, before[frame].height);
            EXPECT_TRUE(after[frame].pixels == before[frame].pixels) << "frame " << frame;
        }
    }
}

TEST(LookWarmUp, RunsOnceForAColdLookAndNeverWithTheCacheOff) {
    compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Original");
    ASSERT_NE(look, nullptr);
    const std::filesystem::path cache = std::getenv("MESA_SHADER_CACHE_DIR");
    const std::filesystem::path markers = cache / "quillora-warm-looks";

    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    const styles::LookWarmUp off = styles::warmLook(*look, "Noise", 2);
    EXPECT_FALSE(off.ran);
    EXPECT_TRUE(off.ok);
    EXPECT_FALSE(std::filesystem::exists(markers));
    ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);

    const styles::LookWarmUp cold = styles::warmLook(*look, "Noise", 2);
    EXPECT_TRUE(cold.ran);
    EXPECT_TRUE(cold.ok);
    const std::optional<styles::WarmLooks> known = styles::WarmLooks::forThisProcess();
    ASSERT_TRUE(known.has_value());
    const std::optional<styles::ProgramKeyHashes> programs = styles::lookProgramKeys(*look, "Noise");
    ASSERT_TRUE(programs.has_value());
    EXPECT_GT(programs->size(), 20u);
    EXPECT_TRUE(known->isWarm(look->className(), *programs));
    EXPECT_TRUE(std::filesystem::is_directory(markers / known->key()));

    const styles::LookWarmUp warm = styles::warmLook(*look, "Noise", 2);
    EXPECT_FALSE(warm.ran);
    EXPECT_TRUE(warm.ok);

    // Another animation gives some of the look's programs other keys: its marker is kept, and the
    // look is warmed again; then both are warm.
    const std::optional<styles::ProgramKeyHashes> still = styles::lookProgramKeys(*look, "Rough");
    ASSERT_TRUE(still.has_value());
    ASSERT_NE(*still, *programs);
    EXPECT_FALSE(known->isWarm(look->className(), *still));
    const styles::LookWarmUp changed = styles::warmLook(*look, "Rough", 2);
    EXPECT_TRUE(changed.ran);
    EXPECT_TRUE(changed.ok);
    EXPECT_TRUE(known->isWarm(look->className(), *still));
    EXPECT_FALSE(styles::warmLook(*look, "Noise", 2).ran);
}

// Pictures whose size chains pair their levels alike (each level known by its sides being powers
// of two or not and by its taking the one-pass hole fill) and whose first four levels are of the
// same kinds in order generate the same code: they have one shape, whatever their sides and number
// of levels; a side a power of two, or small levels of another kind, make another.
TEST(LookWarmUp, ALookIsDrawnWithItsWalksWrittenOutOnlyWhereThatFormIsMarkedWarm) {
    compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    styles_test::markNoLookWarm();
    const std::optional<styles::WarmLooks> markers = styles::WarmLooks::forThisProcess();
    ASSERT_TRUE(markers);
    const styles::WarmingSizes sides{{96, 72}};
    const std::optional<styles::ProgramKeyHashes> looping = styles::lookProgramKeys(*look, "Noise", 1, sides);
    const std::optional<styles::ProgramKeyHashes> writtenOut =
        styles::lookProgramKeys(*look, "Noise", 1, sides, shaders::WalkForm::WrittenOut);
    ASSERT_TRUE(looping && writtenOut);
    ASSERT_NE(*looping, *writtenOut) << "the look does not walk";
    const auto firstUse = [&](const styles::WarmingSizes& at) {
        return styles::warmLook(*look, "Noise", -1, 1, at, {}, {}, true);
    };
    // Nothing marked: cold, and drawn looping.
    styles::LookWarmUp found = firstUse(sides);
    EXPECT_TRUE(found.cold);
    EXPECT_EQ(found.walk, shaders::WalkForm::Loop);
    // The loop marked, as a first use leaves it: warm, looping.
    markers->markWarm(look->className(), *looping, sides);
    found = firstUse(sides);
    EXPECT_FALSE(found.cold);
    EXPECT_EQ(found.walk, shaders::WalkForm::Loop);
    EXPECT_EQ(found.programsWhenWarm, *looping);
    // The written-out form marked too, as the background warm-up leaves it: drawn written out, and
    // those are the programs whose marks go should its frame still make code.
    markers->markWarm(look->className(), *writtenOut, sides);
    found = firstUse(sides);
    EXPECT_FALSE(found.cold);
    EXPECT_EQ(found.walk, shaders::WalkForm::WrittenOut);
    EXPECT_EQ(found.programsWhenWarm, *writtenOut);
    // Not asked for, the loop.
    EXPECT_EQ(styles::warmLook(*look, "Noise", -1, 1, sides).walk, shaders::WalkForm::Loop);
    // Written out warm for one of the frame's sizes only (another shape, a side a power of two):
    // the loop, cold for the other size.
    found = firstUse({{96, 72}, {64, 48}});
    EXPECT_TRUE(found.cold);
    EXPECT_EQ(found.walk, shaders::WalkForm::Loop);
}

TEST(LookWarmUp, AFrameWhoseWrittenOutWalksAreWarmButForItsWidthsProgramsIsDrawnWrittenOut) {
    // A look that walks and has programs whose keys follow the width (the sketch's blur), marked
    // warm written out on one width, as the background warm-up leaves it: a frame of another width
    // of that shape makes those programs itself, with the walks written out, and nothing runs.
    compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Hatched");
    ASSERT_NE(look, nullptr);
    styles_test::markNoLookWarm();
    const std::optional<styles::WarmLooks> markers = styles::WarmLooks::forThisProcess();
    ASSERT_TRUE(markers);
    std::optional<std::pair<int, int>> wider;
    for (int width = 41; width <= 80 && !wider; ++width)
        if (styles::warmingShape(width, 30) == styles::warmingShape(40, 30)) wider = std::pair{width, 30};
    ASSERT_TRUE(wider.has_value()) << "no other width of 40x30's shape";
    const auto writtenOut = [&](const styles::WarmingSizes& at) {
        return styles::lookProgramKeys(*look, "Noise", 1, at, shaders::WalkForm::WrittenOut);
    };
    const std::optional<styles::ProgramKeyHashes> warmed = writtenOut({{40, 30}});
    const std::optional<styles::ProgramKeyHashes> other = writtenOut({*wider});
    ASSERT_TRUE(warmed && other);
    ASSERT_NE(*warmed, *other) << "no program of the look follows the width";
    markers->markWarm(look->className(), *warmed, {{40, 30}});

    const styles::LookWarmUp found = styles::warmLook(*look, "Noise", 2, 1, {*wider}, {}, {}, true);
    EXPECT_EQ(found.walk, shaders::WalkForm::WrittenOut);
    EXPECT_TRUE(found.cold);
    EXPECT_FALSE(found.ran) << wider->first << "x30 was drawn for its width's programs alone";
    EXPECT_TRUE(found.ok);
    EXPECT_FALSE(markers->isWarm(look->className(), *other, {*wider}));
}

// A look's warm-up draws the sides of the picture it is given, not the typical ones, and marks
// the look warm for that picture's shape only: a picture of the same shape is not warmed again,
// one of another shape is.
TEST(LookWarmUp, WarmsThePicturesSidesAndMarksTheirShape) {
    compileQuickly();
    const auto [look, small, known, keys] = originalWithNoLookMarked({{40, 30}});
    ASSERT_TRUE(look != nullptr && known.has_value() && keys.has_value());

    const styles::LookWarmUp cold = styles::warmLook(*look, "Noise", 2, 1, small);
    EXPECT_TRUE(cold.ran);
    EXPECT_TRUE(cold.ok);
    EXPECT_TRUE(known->isWarm(look->className(), *keys, small));
    // The typical sides were not drawn, so the look is not warm for them.
    const std::optional<styles::ProgramKeyHashes> typical = styles::lookProgramKeys(*look, "Noise", 1);
    ASSERT_TRUE(typical.has_value());
    EXPECT_FALSE(known->isWarm(look->className(), *typical));

    EXPECT_EQ(cold.drawn, small);
    EXPECT_FALSE(styles::warmLook(*look, "Noise", 2, 1, small).ran);
    // Of two pictures only the one of a cold shape is drawn; then both are warm.
    const styles::LookWarmUp other = styles::warmLook(*look, "Noise", 2, 1, {{40, 30}, {32, 24}});
    EXPECT_TRUE(other.ran);
    EXPECT_TRUE(other.ok);
    EXPECT_EQ(other.drawn, (styles::WarmingSizes{{32, 24}}));
    const std::optional<styles::ProgramKeyHashes> added = styles::lookProgramKeys(*look, "Noise", 1, {{32, 24}});
    ASSERT_TRUE(added.has_value());
    EXPECT_TRUE(known->isWarm(look->className(), *added, {{32, 24}}));
    EXPECT_FALSE(styles::warmLook(*look, "Noise", 2, 1, {{32, 24}, {40, 30}}).ran);
}

// A frame of a shape the look is warm for, but of a width no warm-up drew, lacks only the programs
// whose keys follow the width (the sketch's): its frame makes those sooner than a warm-up would
// start, so nothing is drawn for it (and nothing marked: the code is not on disk yet). A frame of
// a shape not warm is still drawn.
TEST(LookWarmUp, AFrameMissingOnlyItsWidthsProgramsIsLeftToMakeThem) {
    compileQuickly();
    const auto [look, warmed, known, warmedKeys] = originalWithNoLookMarked({{40, 30}});
    ASSERT_TRUE(look != nullptr && known.has_value());
    ASSERT_TRUE(styles::warmLook(*look, "Noise", 2, 1, warmed).ok);
    std::optional<std::pair<int, int>> wider;
    for (int width = 41; width <= 80 && !wider; ++width)
        if (styles::warmingShape(width, 30) == styles::warmingShape(40, 30)) wider = std::pair{width, 30};
    ASSERT_TRUE(wider.has_value()) << "no other width of 40x30's shape";

    const styles::LookWarmUp other = styles::warmLook(*look, "Noise", 2, 1, {*wider});
    EXPECT_TRUE(other.cold);
    EXPECT_FALSE(other.ran) << wider->first << "x30 was drawn for its width's programs alone";
    EXPECT_TRUE(other.ok);
    const std::optional<styles::ProgramKeyHashes> keys = styles::lookProgramKeys(*look, "Noise", 1, {*wider});
    ASSERT_TRUE(keys.has_value());
    EXPECT_FALSE(known->isWarm(look->className(), *keys, {*wider}));

    const styles::LookWarmUp turned = styles::warmLook(*look, "Noise", 2, 1, {{30, 40}});
    EXPECT_TRUE(turned.ran);
    EXPECT_EQ(turned.drawn, (styles::WarmingSizes{{30, 40}}));
}

// A photograph turned a quarter has the powers of two of its small levels on the other sides, so
// code of its own: a look warmed for a landscape picture in both orientations (as the background
// warm-up warms the first picture's sides) leaves no code to make for the portrait one. The
// landscape is drawn first: a program read back from the cache gets some code of its own in a new
// process whatever was warmed, and that is not what is checked here.
TEST(LookWarmUp, APictureWarmedInBothOrientationsLeavesNoCodeForTheTurnedOne) {
    compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    styles_test::markNoLookWarm();
    const styles::WarmingSizes both = styles::inBothOrientations({{40, 24}, {24, 40}, {32, 32}});
    EXPECT_EQ(both, (styles::WarmingSizes{{40, 24}, {24, 40}, {32, 32}}));
    const styles::WarmingSizes landscape = styles::inBothOrientations({{40, 24}});
    ASSERT_TRUE(styles::warmLook(*look, "Noise", 2, 1, landscape).ok);
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
    const bool cacheFrames = styles::applyWarmingAnimation(target, "Noise");
    ASSERT_GT(styles::programCacheEntries(), 0) << "no program cache";
    ASSERT_TRUE(styles::drawWarmingFrames(target.engine(), target, *look, cacheFrames, 1, {{40, 24}}));
    // Mesa writes its cache's files on threads of its own: the landscape's entries may land after
    // its frames are drawn, so both counts wait for them.
    ASSERT_TRUE(quillora_test::waitForProgramCacheWriters()) << "the driver's writers never ended";
    const long long before = styles::programCacheEntries();
    ASSERT_TRUE(styles::drawWarmingFrames(target.engine(), target, *look, cacheFrames, 1, {{24, 40}}));
    ASSERT_TRUE(quillora_test::waitForProgramCacheWriters()) << "the driver's writers never ended";
    EXPECT_EQ(styles::programCacheEntries(), before);
}

// A cache whose files went (evicted, damaged) while the markers stayed: the look is found warm and
// nothing warms it, its first frame makes the code again, and the marker goes with that frame for
// the frame's shape, so the next first use on it warms the look; a picture of another shape keeps
// its mark (its frame tells on its own first use).
TEST(LookWarmUp, ALookWhoseFrameStillMadeCodeLosesItsMarker) {
    compileQuickly();
    const auto [look, sides, markers, keys] = originalWithNoLookMarked();
    ASSERT_TRUE(look != nullptr && markers.has_value() && keys.has_value());
    markers->markWarm(look->className(), *keys, sides);
    const styles::WarmingSizes other{{64, 48}};
    ASSERT_NE(styles::warmingShape(64, 48), styles::warmingShape(sides[0].first, sides[0].second));
    const std::optional<styles::ProgramKeyHashes> otherKeys = styles::lookProgramKeys(*look, "Noise", 1, other);
    ASSERT_TRUE(otherKeys.has_value());
    markers->markWarm(look->className(), *otherKeys, other);
    // The cache's entries go (its folders and index stay, as Mesa keeps them), the markers stay.
    const std::filesystem::path cache = std::getenv("MESA_SHADER_CACHE_DIR");
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(cache, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename() == "quillora-warm-looks") it.disable_recursion_pending();
        else if (it->is_regular_file(error) && it->path().filename() != "index") std::filesystem::remove(it->path(), error);
    }
    // (Mesa may still be writing an entry of the keys' search meanwhile.)
    const styles::LookWarmUp found = styles::warmLook(*look, "Noise", -1, 1, sides);
    ASSERT_FALSE(found.cold) << "the marker was not honoured";
    const long long left = found.entriesWhenWarm;
    ASSERT_GE(left, 0);
    ASSERT_LE(left, 3) << "the cache's entries did not go";

    ASSERT_EQ(realFrames(*look).size(), 2u);
    // Mesa writes its cache's files on a thread of its own.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (styles::programCacheEntries() == left && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(styles::programCacheEntries(), left) << "the frame made no code";
    EXPECT_TRUE(styles::forgetIfItsFrameMadeCode(*look, found));
    EXPECT_FALSE(markers->isWarm(look->className(), *keys, sides));
    EXPECT_TRUE(styles::warmLook(*look, "Noise", -1, 1, sides).cold);
    EXPECT_TRUE(markers->isWarm(look->className(), *otherKeys, other)) << "the other shape lost its mark too";
    // A look warmed before its frame is no such look.
    const styles::LookWarmUp warmed = styles::warmLook(*look, "Noise", 2, 1, sides);
    EXPECT_TRUE(warmed.ran);
    EXPECT_EQ(warmed.entriesWhenWarm, -1);
    EXPECT_FALSE(styles::forgetIfItsFrameMadeCode(*look, warmed));
}

// The background warm-up runs beside a user's first picks: entries it writes between a look found
// warm and that look's first frame are not the frame's, so the look keeps its marker; with no
// warm-up since, the same new entries cost it, and a frame that wrote no entry keeps it.
TEST(LookWarmUp, EntriesWrittenWhileAWarmUpRanLeaveTheMarker) {
    compileQuickly();
    const auto [look, sides, markers, keys] = originalWithNoLookMarked();
    ASSERT_TRUE(look != nullptr && markers.has_value() && keys.has_value());
    const std::filesystem::path entries = std::filesystem::path(std::getenv("MESA_SHADER_CACHE_DIR")) / "zz";
    std::filesystem::create_directories(entries);
    int written = 0;
    const auto anEntryIsWritten = [&] { std::ofstream(entries / ("entry" + std::to_string(++written))) << "code"; };
    const struct {
        const char* when;
        bool heldAtCheck;    // a warm-up under way when the frame is checked
        bool ranBetween;     // one started and ended between the look found warm and the check
        bool entryWritten;   // an entry was written between the look found warm and the check
        bool markerGoes;
    } cases[] = {
        {"a warm-up under way", true, false, true, false},
        {"a warm-up that ran and ended meanwhile", false, true, true, false},
        {"no warm-up", false, false, true, true},
        {"no warm-up, no entry written", false, false, false, false},
    };
    for (const auto& c : cases) {
        markers->markWarm(look->className(), *keys, sides);
        const styles::LookWarmUp found = styles::warmLook(*look, "Noise", -1, 1, sides);
        ASSERT_FALSE(found.cold) << c.when;
        std::optional<styles::WarmUpUnderWay> held;
        if (c.heldAtCheck) held.emplace();
        if (c.ranBetween) styles::WarmUpUnderWay{};
        if (c.entryWritten) anEntryIsWritten();
        EXPECT_EQ(styles::forgetIfItsFrameMadeCode(*look, found), c.markerGoes) << c.when;
        EXPECT_EQ(markers->isWarm(look->className(), *keys, sides), !c.markerGoes) << c.when;
    }
}

// A look's frame is checked for the entries it made as forgetIfItsFrameMadeCode checks it: no
// warm-up held now, and no change since the look was found warm. A reader that took the count of
// changes while a warm-up was held, and then sees none held, sees that warm-up's end counted too,
// however the threads interleave (the end is counted before the warm-up is let go).
TEST(LookWarmUp, AWarmUpThatEndsIsCountedBeforeItIsLetGo) {
    // The warm-up is held, the reader takes the count, then the warm-up ends while the reader reads.
    std::atomic<int> step{0};  // 1: held; 2: the count taken, let it go; 0: ended
    std::atomic<bool> stop{false};
    std::thread warmUps([&] {
        while (!stop.load()) {
            std::optional<styles::WarmUpUnderWay> held;
            held.emplace();
            step = 1;
            while (step.load() != 2 && !stop.load()) {
            }
            held.reset();
            step = 0;
            while (step.load() == 0 && !stop.load()) {
            }
        }
    });
    long long seenEnding = 0;
    long long missed = 0;
    // Reads for a few seconds, or until the fault shows.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (missed == 0 && std::chrono::steady_clock::now() < until) {
        while (step.load() != 1) {
        }
        const std::uint64_t whenWarm = styles::WarmUpUnderWay::changes();
        step = 2;
        for (;;) {
            const bool held = styles::WarmUpUnderWay::any();
            const std::uint64_t changes = styles::WarmUpUnderWay::changes();
            if (held) continue;
            ++seenEnding;
            if (changes == whenWarm) ++missed;
            break;
        }
        while (step.load() != 0) {
        }
        step = 3;  // the next round
    }
    stop = true;
    warmUps.join();
    EXPECT_GT(seenEnding, 0);
    EXPECT_EQ(missed, 0) << "of " << seenEnding << " warm-ups seen ending, " << missed
                         << " were let go before their end was counted";
}

// The keys a look's marker is checked against are those of the programs its frames draw with, the
// same in every run: found without drawing, they equal the keys after drawing the warming frames
// (with the face they are drawn with too), and a second run of the executable finds the same (the
// builders enter the keys by their place in it, not by their address).
TEST(LookWarmUp, TheKeysFoundWithoutDrawingAreTheDrawnFramesKeys) {
    compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    const std::optional<styles::ProgramKeyHashes> found = styles::lookProgramKeys(*look, "Noise", 1);
    ASSERT_TRUE(found.has_value());
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
    const bool cacheFrames = styles::applyWarmingAnimation(target, "Noise");
    ASSERT_TRUE(styles::drawWarmingFrames(target.engine(), target, *look, cacheFrames, 1));
    styles::ProgramKeyHashes drawn = target.engine().programKeyHashes();
    ASSERT_TRUE(styles::showStandInFace(target.engine())) << "the look reads no faces";
    ASSERT_TRUE(styles_test::renderFrame(target.engine(), 0).has_value());
    const styles::ProgramKeyHashes withFace = target.engine().programKeyHashes();
    drawn.insert(drawn.end(), withFace.begin(), withFace.end());
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    EXPECT_EQ(drawn, *found);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto& expected = *found;
    EXPECT_EXIT(
        {
            const std::optional<styles::ProgramKeyHashes> again = styles::lookProgramKeys(*look, "Noise", 1);
            std::exit(again && *again == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The warm-up draws its stand-in face as the edit screen draws a face found in a photograph: placed
// in a frame of the picture's sides. The placements that reach past the features by a margin of
// frame pixels (the eyes', all the features') then reach past them by 16 of the picture's pixels;
// in the engine's first frame (1 x 1) they covered the whole picture many times over, which no
// photograph's face does.
TEST(LookWarmUp, TheStandInFaceIsPlacedInAFrameOfItsPicturesSides) {
    compileQuickly();
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
    const int width = 96, height = 72;
    ASSERT_TRUE(styles::applyWarmingLook(target.engine(), target, *look, styles::warmingPicture(width, height), 1));
    ASSERT_TRUE(styles::showStandInFace(target.engine())) << "the look reads no faces";
    EXPECT_EQ(target.engine().viewport().width, width);
    EXPECT_EQ(target.engine().viewport().height, height);
    struct Box {
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        void add(const CMatrix4& placement, int w, int h) {
            for (CVector3 corner : {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(1, 1, 0)}) {
                const CVector3 p = engine::projectToWindow(placement, 0, 0, w, h, corner);
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
        }
    };
    Box eyes;
    for (const CMatrix4& eye : target.engine().currentEyePlacements()) eyes.add(eye, width, height);
    Box features = eyes;
    for (const CMatrix4& mouth : target.engine().currentMouthPlacements()) features.add(mouth, width, height);
    Box eyesUnion, allUnion;
    eyesUnion.add(facesOf(target.engine()).eyesMatrix, width, height);
    allUnion.add(facesOf(target.engine()).allFeaturesMatrix, width, height);
    const float m = engine::kUnionMargin;
    for (const auto& [what, placed, around] : {std::tuple{"eyes", eyesUnion, eyes}, std::tuple{"all", allUnion, features}}) {
        EXPECT_NEAR(placed.minX, around.minX - m, 0.05f) << what;
        EXPECT_NEAR(placed.minY, around.minY - m, 0.05f) << what;
        EXPECT_NEAR(placed.maxX, around.maxX + m, 0.05f) << what;
        EXPECT_NEAR(placed.maxY, around.maxY + m, 0.05f) << what;
    }
}

// The warm-ups draw each look on an engine of its own, while the edit screen applies one look after
// another to one engine: a look draws with the programs and values it draws with alone after every
// other listed look. A setting the look leaves at its default went back to the default's normalised
// value, which taken back to its own units missed the default by an ulp ("Layer2 Mask xDoG Scale"
// 1.5 came back as 1.4999999); and a value the look names within the setters' change test of the
// one the look before left stayed the earlier one ("Layer2 Mask xDoG P" 36.2000120 from "Original"
// where "Hatched" says 36.2000010). Either way the look found other programs than alone (the first
// made code that no warm-up had made), and held other values.
TEST(LookWarmUp, ALookAfterAnotherDrawsWithItsOwnProgramsAlone) {
    compileQuickly();
    const styles::WarmingSizes sides{{96, 72}};
    const std::vector<std::pair<std::string, std::vector<std::string>>> catalogue =
        engine::MoxelGraphicsController::adjustmentCatalog();
    struct Drawn {
        styles::ProgramKeyHashes keys;
        std::vector<float> values;  // every parameter's as its getter reads it, in catalogue order
    };
    const auto draw = [&](styles_test::EngineTarget& target, std::string_view title) {
        const styles::StylePreset* look = styles::findLookByTitleOrClass(title);
        EXPECT_NE(look, nullptr) << title;
        std::optional<styles::ProgramKeyHashes> keys;
        if (look != nullptr) keys = styles::lookProgramKeysOn(target.engine(), target, *look, 1, sides);
        EXPECT_TRUE(keys.has_value()) << title;
        Drawn drawn{keys.value_or(styles::ProgramKeyHashes{}), {}};
        for (const auto& [key, options] : catalogue) drawn.values.push_back(target.engine().getAdjustment(key));
        return drawn;
    };
    const std::span<const styles::ListedLook> looks = styles::listedLooks();
    ASSERT_GE(looks.size(), 2u) << "a look drawn after another";
    for (const styles::ListedLook& after : looks) {
        styles_test::EngineTarget alone;
        ASSERT_TRUE(alone.start()) << "no OpenGL ES 3 context";
        styles::applyWarmingAnimation(alone, "Noise");
        const Drawn expected = draw(alone, after.title);
        for (const styles::ListedLook& before : looks) {
            if (before.title == after.title) continue;
            styles_test::EngineTarget target;
            ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
            styles::applyWarmingAnimation(target, "Noise");
            draw(target, before.title);
            const Drawn drawn = draw(target, after.title);
            EXPECT_EQ(drawn.keys, expected.keys) << after.title << " after " << before.title;
            for (std::size_t i = 0; i < catalogue.size(); ++i)
                EXPECT_EQ(drawn.values[i], expected.values[i])
                    << catalogue[i].first << " of " << after.title << " after " << before.title;
        }
    }
}

// The first start on a fresh account, whose cache folder does not exist yet: the program cache
// goes into a folder made for it, so a cold look is warmed and marked rather than skipped. EGL
// reads the cache setting once, so this runs in a process of its own.
TEST(LookWarmUp, AFreshAccountsFirstStartWarmsTheLook) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::filesystem::path cache = folder.path / "home" / ".cache";
    EXPECT_EXIT(
        {
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
            ::unsetenv("MESA_SHADER_CACHE_DIR");
            ::unsetenv("MESA_GLSL_CACHE_DIR");
            ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
            ::setenv("GALLIVM_PERF", "nopt", 0);
            styles::useWarmingSizes({{96, 72}});
            const styles::StylePreset* look = styles::findLookByTitleOrClass("Original");
            const styles::LookWarmUp cold = look ? styles::warmLook(*look, "Noise", 2) : styles::LookWarmUp{};
            const std::optional<styles::WarmLooks> known = styles::WarmLooks::forThisProcess();
            const std::optional<styles::ProgramKeyHashes> keys =
                look ? styles::lookProgramKeys(*look, "Noise") : std::nullopt;
            const char* programs = std::getenv("MESA_SHADER_CACHE_DIR");
            const bool ok = cold.ran && cold.ok && known && keys && known->isWarm(look->className(), *keys) &&
                            programs != nullptr && std::filesystem::path(programs) == cache / "quillora";
            // The child ran the test again from its start: the folder is its own, and an exit
            // removes nothing of its own.
            std::error_code error;
            std::filesystem::remove_all(folder.path, error);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Files below `folder` whose names end with `suffix`.
std::vector<std::filesystem::path> filesEndingWith(const std::filesystem::path& folder, std::string_view suffix) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->path().string().ends_with(suffix)) found.push_back(it->path());
    return found;
}

// An entry the look's frame made although its marker said its code was there.
void anEntryIsMadeByTheFrame(const std::filesystem::path& programs, int n) {
    const std::filesystem::path folder = programs / "mesa_shader_cache" / "zz";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / ("made-by-the-frame-" + std::to_string(n))) << "code";
}

// The damaged cache's case in a process of its own (EGL reads the cache setting once): 0 when all
// held, else the number of the check that failed.
int damagedEntriesChild(bool named, const std::filesystem::path& cache, const std::filesystem::path& userFolder) {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (named) ::setenv("MESA_SHADER_CACHE_DIR", userFolder.c_str(), 1);
    else ::unsetenv("MESA_SHADER_CACHE_DIR");
    ::unsetenv("MESA_GLSL_CACHE_DIR");
    ::setenv("MESA_SHADER_CACHE_DISABLE", "false", 1);
    ::setenv("GALLIVM_PERF", "nopt", 0);
    styles::useWarmingSizes({{96, 72}});
    const styles::WarmingSizes sides{{96, 72}};
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Original");
    if (look == nullptr) return 10;
    if (!styles::warmLook(*look, "Noise", 2, 1, sides).ran) return 11;
    const std::filesystem::path programs = named ? userFolder : cache / "quillora";
    const std::filesystem::path index = programs / "mesa_shader_cache" / "index";
    const std::uintmax_t indexBytes = std::filesystem::file_size(index);
    for (int time = 1; time <= 2; ++time) {
        const styles::LookWarmUp found = styles::warmLook(*look, "Noise", -1, 1, sides);
        if (found.cold || found.entriesWhenWarm < 0) return 20 + time;
        anEntryIsMadeByTheFrame(programs, time);
        if (!styles::forgetIfItsFrameMadeCode(*look, found)) return 30 + time;
        if (!styles::warmLook(*look, "Noise", -1, 1, sides).cold) return 40 + time;
        // (Entries the driver still writes for the warm-up may come after.)
        std::error_code error;
        const bool emptied =
            !std::filesystem::exists(programs / "mesa_shader_cache" / "zz" / "made-by-the-frame-1", error);
        if (emptied != (time == 2 && !named)) return 50 + time;
        if (time == 1 && !styles::warmLook(*look, "Noise", 2, 1, sides).ran) return 60;
    }
    if (!named) {
        // The index keeps its length (the driver writes through its mapping), its keys cleared.
        if (std::filesystem::file_size(index) != indexBytes) return 70;
        std::ifstream in(index, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find_first_not_of('\0') != std::string::npos) return 71;
        if (std::filesystem::exists(programs / "quillora-warm-looks")) return 72;
        // Once: the cache is not emptied again in this process.
        if (styles::rebuildProgramCache()) return 73;
    }
    return 0;
}

// A look whose entries are damaged: Mesa reads them, refuses them and makes the code again each
// time, but never replaces an entry it has. Its marker goes the first time its frame makes code;
// when the frame still makes code after the look was warmed again, the application's own cache is
// made again (its entries and markers gone, the index's keys cleared, its length kept), once, and
// said on standard error. A folder the user named is never emptied: the marker only goes again.
TEST(LookWarmUp, ALookWhoseEntriesStayDamagedHasTheAppsCacheMadeAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "a folder the user named" : "the app's own cache folder");
        TemporaryFolder folder;
        ASSERT_FALSE(folder.path.empty());
        const std::filesystem::path cache = folder.path / "home" / ".cache";
        const std::filesystem::path userFolder = folder.path / "named";
        EXPECT_EXIT(
            {
                const int status = damagedEntriesChild(named, cache, userFolder);
                // The child ran the test again from its start: the folder is its own.
                std::error_code error;
                std::filesystem::remove_all(folder.path, error);
                std::exit(status);
            },
            ::testing::ExitedWithCode(0), named ? "" : "were damaged");
    }
}

// A disk that fills while the app runs: the program cache stops taking entries (stood in for by
// the file-size limit, which fails the driver's writes and the probe as a full disk does). The
// warm-ups stop instead of drawing every look for a cache that keeps nothing, mark nothing, and a
// marker that could not be written leaves no half-written file.
TEST(LookWarmUp, WarmUpsStopWhenTheCacheStopsTakingEntriesAndLeaveNoHalfWrittenMarker) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    {
        const styles::WarmLooks markers(folder.path / "markers", "key");
        const quillora_test::FileSizeLimit full(0);
        markers.markWarm("cartoonStyle", {0x11, 0x22});
        EXPECT_FALSE(markers.isWarm("cartoonStyle", {0x11, 0x22}));
    }
    EXPECT_TRUE(filesEndingWith(folder.path, ".new").empty()) << "a half-written marker was left";

    compileQuickly();
    const auto [look, sides, markers, keys] = originalWithNoLookMarked();
    ASSERT_TRUE(look != nullptr && markers.has_value() && keys.has_value());
    const std::filesystem::path cache = std::getenv("MESA_SHADER_CACHE_DIR");
    ASSERT_TRUE(platform::GLContext::diskProgramCacheTakesEntries());
    {
        const quillora_test::FileSizeLimit full(16);
        EXPECT_FALSE(platform::GLContext::diskProgramCacheTakesEntries());
        styles::ProgramWarmer warmer(2, "Noise", sides);
        warmer.wait();
        EXPECT_EQ(warmer.warmedCount(), 0) << "looks drawn for a cache that keeps nothing";
        const styles::LookWarmUp warmed = styles::warmLook(*look, "Noise", 2, 1, sides);
        EXPECT_TRUE(warmed.cold);
        EXPECT_FALSE(warmed.ran) << "a look warmed for a cache that keeps nothing";
    }
    EXPECT_FALSE(markers->isWarm(look->className(), *keys, sides));
    EXPECT_TRUE(filesEndingWith(cache, ".new").empty()) << "a half-written marker was left";
    // With room again, the warm-up runs.
    EXPECT_TRUE(platform::GLContext::diskProgramCacheTakesEntries());
    EXPECT_TRUE(styles::warmLook(*look, "Noise", 2, 1, sides).ran);
}

// The address space in use now (VmSize), in bytes.
rlim_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// With no address space left for a thread's stack, neither warm-up can start a worker: each is
// skipped (nothing drawn, nothing marked) and the process goes on, as it must when the app runs
// under an address-space limit.
TEST(LookWarmUp, AWarmUpWithoutRoomForItsThreadsIsSkippedNotTheEndOfTheProcess) {
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Cartoon");
    ASSERT_NE(look, nullptr);
    // The tables both warm-ups read are parsed before the limit.
    for (const styles::ListedLook& listed : styles::listedLooks()) styles::findLook(listed.className);
    parameters::AdjustmentAnimationController::shared().animations();
    parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    styles::warmingPictures();
    // In a process started afresh (this program again, on this case): a process whose threads ended
    // keeps their stacks for the next ones, and those start under any limit. 3: no limit set; 4: a
    // warm-up drew; 5: one marked looks warm.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const rlim_t limit = addressSpaceInUse() + (4u << 20);  // less than one thread's stack
            rlimit cap{};
            cap.rlim_cur = cap.rlim_max = limit;
            if (::setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
            const styles::WorkerDraws draws = styles::drawLookOnWorkers(*look, "Noise", 3);
            if (draws.ok) std::_Exit(4);
            styles::ProgramWarmer warmer(2);
            warmer.wait();
            std::_Exit(warmer.warmedCount() == 0 ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
