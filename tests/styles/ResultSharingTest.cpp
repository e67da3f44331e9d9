// Results found by what produced them change no picture: every listed look, drawn after the look
// before it in the list (the look change), then boiled (a cached frame and a frame drawn again at
// another phase), gives the same pictures byte for byte with results shared as without. The store
// is seen to reuse (the prepared picture of an unchanged input, a line input two sub-layers of
// "Retro" compute alike) and not to serve a result after what produced it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/ResultCache.h"
#include "engine/ResultIdentities.h"
#include "styles/StyleRegistry.h"
#include "tests/engine/support/EngineRecordAccess.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/ListedLooks.h"
#include "tests/styles/support/RenderCheck.h"

using engine::MoxelGraphicsController;

namespace {

constexpr const char* kStartAnimation = "Noise";
constexpr int kShards = 4;

using styles_test::listedLook;
using styles_test::titleOf;

// The frames a test compares, each with what it is.
struct Frames {
    std::vector<std::string> names;
    std::vector<RenderedImage> images;
};

class ResultSharing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("GALLIVM_PERF", "nopt", 0);
        setenv("LP_NUM_THREADS", "0", 0);
        styles_test::useRunProgramCache();
    }

    // A fresh engine with sharing on or off, the start animation applied.
    std::unique_ptr<styles_test::EngineTarget> start(bool sharing) {
        auto target = std::make_unique<styles_test::EngineTarget>();
        if (!target->start()) return nullptr;
        target->engine().setResultSharing(sharing);
        styles_test::applyAnimation(*target, kStartAnimation);
        return target;
    }

    // Frame `frame` of the line boil: drawn whole (Refresh) or from the layer caches (Reuse).
    void draw(styles_test::EngineTarget& target, Frames& out, const std::string& name, int frame,
              LineBoilCache cache) {
        target.engine().setLineBoilCache(cache);
        std::optional<RenderedImage> image = styles_test::renderFrame(target.engine(), frame);
        ASSERT_TRUE(image) << name;
        out.names.push_back(name);
        out.images.push_back(std::move(*image));
    }

    // The look after the one before it in the list: its first frame, a cached boil frame, and a
    // frame drawn whole again at another phase.
    Frames lookChange(bool sharing, std::size_t index) {
        Frames frames;
        std::unique_ptr<styles_test::EngineTarget> target = start(sharing);
        EXPECT_NE(target, nullptr) << "no OpenGL ES 3 device";
        if (target == nullptr) return frames;
        const styles::StylePreset& before = listedLook(index + 11);
        const styles::StylePreset& look = listedLook(index);
        styles_test::applyLook(*target, before);
        EXPECT_TRUE(styles_test::setPicture(target->engine(), picture_));
        draw(*target, frames, titleOf(before), 0, LineBoilCache::Refresh);
        styles_test::applyLook(*target, look);
        const std::string title = titleOf(look) + " after " + titleOf(before);
        draw(*target, frames, title + ", frame 0", 0, LineBoilCache::Refresh);
        draw(*target, frames, title + ", cached frame 1", 1, LineBoilCache::Reuse);
        draw(*target, frames, title + ", frame 2 drawn whole", 2, LineBoilCache::Refresh);
        return frames;
    }

    static void expectSame(const Frames& shared, const Frames& drawn) {
        ASSERT_EQ(shared.images.size(), drawn.images.size());
        for (std::size_t i = 0; i < shared.images.size(); ++i) {
            const RenderedImage& a = shared.images[i];
            const RenderedImage& b = drawn.images[i];
            ASSERT_EQ(a.width, b.width) << shared.names[i];
            ASSERT_EQ(a.height, b.height) << shared.names[i];
            EXPECT_EQ(styles_test::differingPixels(a, b, 0), 0) << shared.names[i];
        }
    }

    const styles_test::Picture picture_ = styles_test::makePicture(64, 48);
};

class ListedLooksShared : public ResultSharing, public ::testing::WithParamInterface<int> {};

TEST_P(ListedLooksShared, DrawAsWithoutSharingAfterALookChangeAndWhileBoiling) {
    const std::size_t count = styles::listedLooks().size();
    ASSERT_GE(count, static_cast<std::size_t>(kShards)) << "every shard draws a look";
    const std::size_t begin = count * static_cast<std::size_t>(GetParam()) / kShards;
    const std::size_t end = count * static_cast<std::size_t>(GetParam() + 1) / kShards;
    for (std::size_t index = begin; index < end; ++index) {
        SCOPED_TRACE(titleOf(listedLook(index)));
        expectSame(lookChange(true, index), lookChange(false, index));
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, ListedLooksShared, ::testing::Range(0, kShards));

const styles::StylePreset* lookTitled(const std::string& title) {
    for (std::size_t i = 0; i < styles::listedLooks().size(); ++i)
        if (titleOf(listedLook(i)) == title) return &listedLook(i);
    return nullptr;
}

// Sets a setting to another normalised value than it has (0.25 or 0.75).
void changeSetting(styles_test::EngineTarget& target, const char* key) {
    MoxelGraphicsController& engine = target.engine();
    const float before = engine.getAdjustment(key);
    engine.setAdjustment(key, true, before < 0.5f ? 0.75f : 0.25f);
    EXPECT_NE(engine.getAdjustment(key), before) << key;
}

// The same steps on an engine with sharing on and one with it off: the pictures must match, and the
// engine with sharing on reuses at each step what still holds and nothing else.
struct Step {
    std::string name;
    // Changes the engine before the frame (none for a frame of the unchanged engine).
    void (*change)(styles_test::EngineTarget&, const styles_test::Picture&) = nullptr;
    // The results the sharing engine reuses in the frame.
    std::uint64_t reuses = 0;
};

TEST_F(ResultSharing, ReusesWhatHoldsAndDrawsAgainWhatChanged) {
    const styles::StylePreset* retro = lookTitled("Retro");
    ASSERT_NE(retro, nullptr);
    const std::vector<Step> steps = {
        // Two Edge sub-layers of "Retro" draw the same shock chain from the same picture: one draws
        // it, the other reads it.
        {"first frame", nullptr, 1},
        // A frame of the same picture also finds the prepared picture.
        {"second frame", nullptr, 2},
        // One of the two sub-layers now draws its chain with another directional shock: both draw.
        {"one chain changed",
         [](styles_test::EngineTarget& t, const styles_test::Picture&) {
             changeSetting(t, "Layer5 Edge GPU4 Shock SigmaG");
         },
         1},
        // A setting of the preparation: the prepared picture is drawn again.
        {"noise reduction changed",
         [](styles_test::EngineTarget& t, const styles_test::Picture&) { changeSetting(t, "NR Type"); }, 0},
        // A new picture in the input slot: nothing drawn from the old one holds.
        {"new input picture",
         [](styles_test::EngineTarget& t, const styles_test::Picture& p) {
             styles_test::Picture changed = p;
             for (std::size_t i = 0; i < changed.rgba.size(); i += 4)
                 changed.rgba[i] = static_cast<std::uint8_t>(255 - changed.rgba[i]);
             EXPECT_TRUE(styles_test::setPicture(t.engine(), changed));
         },
         0},
    };
    std::vector<std::vector<RenderedImage>> pictures(2);
    for (const bool sharing : {true, false}) {
        std::unique_ptr<styles_test::EngineTarget> target = start(sharing);
        ASSERT_NE(target, nullptr) << "no OpenGL ES 3 device";
        styles_test::applyLook(*target, *retro);
        ASSERT_TRUE(styles_test::setPicture(target->engine(), picture_));
        for (const Step& step : steps) {
            if (step.change != nullptr) step.change(*target, picture_);
            const std::uint64_t before = target->engine().resultReuses();
            target->engine().setLineBoilCache(LineBoilCache::Refresh);
            std::optional<RenderedImage> image = styles_test::renderFrame(target->engine(), 0);
            ASSERT_TRUE(image) << step.name;
            pictures[sharing ? 0 : 1].push_back(std::move(*image));
            const std::uint64_t reused = target->engine().resultReuses() - before;
            EXPECT_EQ(reused, sharing ? step.reuses : 0u) << step.name << (sharing ? "" : ", sharing off");
        }
    }
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(styles_test::differingPixels(pictures[0][i], pictures[1][i], 0), 0) << steps[i].name;
}

// The prepared picture's identity follows what reaches its pixels: the picture in the input slot
// (a new one of the same size included) and the settings of the preparation, and nothing else.
TEST_F(ResultSharing, PreparedPictureIdentityFollowsWhatReachesIt) {
    const styles::StylePreset* retro = lookTitled("Retro");
    ASSERT_NE(retro, nullptr);
    std::unique_ptr<styles_test::EngineTarget> target = start(true);
    ASSERT_NE(target, nullptr) << "no OpenGL ES 3 device";
    MoxelGraphicsController& engine = target->engine();
    styles_test::applyLook(*target, *retro);
    ASSERT_TRUE(styles_test::setPicture(engine, picture_));
    ASSERT_TRUE(styles_test::renderFrame(engine, 0));
    auto identity = [&] {
        return engine::preparedPictureIdentity(
            parametersOf(engine), programsOf(engine), inputOf(engine), geometryOf(engine), modesOf(engine),
            static_cast<int>(StyleMode::Layers), false, workOf(engine).sized.preparedPrograms);
    };
    struct Case {
        const char* name;
        void (*change)(styles_test::EngineTarget&, const styles_test::Picture&);
        bool changes;
    };
    const Case cases[] = {
        {"the same picture written again",
         [](styles_test::EngineTarget& t, const styles_test::Picture& p) {
             EXPECT_TRUE(styles_test::setPicture(t.engine(), p));
         },
         true},
        {"another picture of the same size",
         [](styles_test::EngineTarget& t, const styles_test::Picture& p) {
             styles_test::Picture changed = p;
             changed.rgba[0] = static_cast<std::uint8_t>(255 - changed.rgba[0]);
             EXPECT_TRUE(styles_test::setPicture(t.engine(), changed));
         },
         true},
        {"NR Type",
         [](styles_test::EngineTarget& t, const styles_test::Picture&) { changeSetting(t, "NR Type"); },
         true},
        {"CA Pre Shadows Strength",
         [](styles_test::EngineTarget& t, const styles_test::Picture&) {
             changeSetting(t, "CA Pre Shadows Strength");
         },
         true},
        {"ST Jacobi Steps",
         [](styles_test::EngineTarget& t, const styles_test::Picture&) {
             changeSetting(t, "ST Jacobi Steps");
         },
         true},
        {"a line setting",
         [](styles_test::EngineTarget& t, const styles_test::Picture&) {
             changeSetting(t, "Layer5 Edge GPU4 Shock SigmaG");
         },
         false},
        {"the boil phase",
         [](styles_test::EngineTarget& t, const styles_test::Picture&) {
             t.engine().setSquiggleFrameNumber(3);
         },
         false},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = identity();
        c.change(*target, picture_);
        // The programs a setting asks for are found by the next frame.
        ASSERT_TRUE(styles_test::renderFrame(engine, 0));
        EXPECT_EQ(identity() != before, c.changes) << c.name;
    }
}

}  // namespace
