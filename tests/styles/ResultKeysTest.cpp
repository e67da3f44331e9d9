// No held result is served stale: for every parameter of the catalogue set to the far end of its
// range between two frames, on engines showing listed looks that read it, the frame drawn with
// results reused is the frame drawn from nothing, byte for byte; and so is the frame after the
// parameter is set back. The parameters come from the catalogue itself, so a parameter added later
// is covered without a list, and a setting that reaches a pass but not the identity of its result
// fails here. Each parameter is tried on up to kLooksPerParameter of the looks that read it, taken
// in turn through the list, so that the sweep stays short and every look takes its share. Each look's
// sweep is cut into kParameterGroups cases, the catalogue dealt round them, so that no case runs long.
// A switch that every listed look keeps off would leave what it turns on untried: each such switch is
// also turned on in one look that reads it, and the parameters it governs (those named after it) are
// then changed one at a time the same way (to either end of its range), the switches dealt round
// kOffSwitchShards cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "styles/StyleRegistry.h"
#include "tests/engine/support/EngineRecordAccess.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/ListedLooks.h"
#include "tests/styles/support/RenderCheck.h"

using engine::MoxelGraphicsController;

namespace {

constexpr const char* kStartAnimation = "Noise";
constexpr std::size_t kLooksPerParameter = 4;
// The listed looks, as many as the style list holds.
std::size_t lookCount() {
    return styles::listedLooks().size();
}
// The catalogue's parameters dealt round this many groups (every kParameterGroups-th from the
// group's number on), so that each group holds a share of every layer and channel.
constexpr int kParameterGroups = 6;
constexpr int kOffSwitchShards = 4;
constexpr std::string_view kSwitchWord = "On/Off";

using styles_test::listedLook;
using styles_test::titleOf;

// Whether the look reads the parameter `key` at all: a layer's settings are read only while one of
// its sub-layers is on, a sub-layer's only while it is on (its switch always).
bool lookReads(const engine::ParameterState& parameters, std::string_view key) {
    constexpr std::string_view kLayer = "Layer";
    if (!key.starts_with(kLayer)) return true;
    int layer = 0;
    const auto [end, error] = std::from_chars(key.data() + kLayer.size(), key.data() + key.size(), layer);
    if (error != std::errc() || layer < 0 || layer >= engine::kEngineLayerCount) return true;
    const Layer& l = parameters.layers[layer];
    std::string_view rest(end, static_cast<std::size_t>(key.data() + key.size() - end));
    if (rest.starts_with(' ')) rest.remove_prefix(1);
    struct Channel {
        std::string_view word;
        bool on;
    };
    for (const Channel& c :
         {Channel{"Color ", l.color.on}, Channel{"Edge ", l.edge.on}, Channel{"Mask ", l.mask.on}})
        if (rest.starts_with(c.word)) return c.on || rest.ends_with("On/Off");
    return l.color.on || l.edge.on || l.mask.on;
}

// Whether the parameter at `index` of the catalogue is tried on look `look`: the looks that read it
// are taken from `index` on round the list, and the
// first kLooksPerParameter of them try it.
bool triedOn(const std::vector<std::vector<bool>>& reads, std::size_t index, std::size_t look) {
    std::size_t taken = 0;
    for (std::size_t step = 0; step < lookCount() && taken < kLooksPerParameter; ++step) {
        const std::size_t candidate = (index + step) % lookCount();
        if (!reads[candidate][index]) continue;
        if (candidate == look) return true;
        ++taken;
    }
    return false;
}

class ResultKeys : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    static void SetUpTestSuite() {
        setenv("GALLIVM_PERF", "nopt", 0);
        setenv("LP_NUM_THREADS", "0", 0);
        styles_test::useRunProgramCache();
    }
};

// Which parameters each listed look reads (its settings only; nothing drawn).
std::vector<std::vector<bool>> parametersRead(styles_test::EngineTarget& target) {
    const auto catalogue = MoxelGraphicsController::adjustmentCatalog();
    std::vector<std::vector<bool>> reads(lookCount());
    for (std::size_t l = 0; l < lookCount(); ++l) {
        styles_test::applyLook(target, listedLook(l));
        for (const auto& entry : catalogue)
            reads[l].push_back(lookReads(parametersOf(target.engine()), entry.first));
    }
    return reads;
}

// The far end of the parameter's range from `was`.
float otherEnd(float was) {
    return was < 0.5f ? 1.0f : 0.0f;
}

// Every look tries many parameters, its groups together: a sweep that tried none would pass.
TEST(ResultKeysSweep, EveryLookTriesMoreThanTwentyParameters) {
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
    MoxelGraphicsController& engine = target.engine();
    const auto catalogue = MoxelGraphicsController::adjustmentCatalog();
    styles_test::applyAnimation(target, kStartAnimation);
    const std::vector<std::vector<bool>> reads = parametersRead(target);
    for (std::size_t l = 0; l < lookCount(); ++l) {
        styles_test::applyLook(target, listedLook(l));
        int tried = 0;
        for (std::size_t i = 0; i < catalogue.size(); ++i) {
            if (!triedOn(reads, i, l)) continue;
            const float was = engine.getAdjustment(catalogue[i].first);
            engine.setAdjustment(catalogue[i].first, true, otherEnd(was));
            if (engine.getAdjustment(catalogue[i].first) != was) ++tried;
            engine.setAdjustment(catalogue[i].first, true, was);
        }
        EXPECT_GT(tried, 20) << titleOf(listedLook(l));
    }
}

// A frame of a boil sequence's first kind, drawn with results reused or from nothing: the layer
// pictures are cached, and kept when they hold.
std::optional<RenderedImage> sequenceFrame(MoxelGraphicsController& engine, bool reuse) {
    engine.setResultSharing(reuse);
    engine.setLineBoilCache(LineBoilCache::Refresh);
    std::optional<RenderedImage> image = styles_test::renderFrame(engine, 0);
    engine.setResultSharing(true);
    return image;
}

// Sets `key` to `other` (by default the far end of its range from where it is) and back, each time
// comparing the frame drawn with the results held from before with the frame drawn from nothing.
// False where the setting does not move (nothing tried).
bool expectChangeDrawsAsFromNothing(MoxelGraphicsController& engine, const std::string& key,
                                    const RenderedImage& unchanged, std::optional<float> to = std::nullopt) {
    const float was = engine.getAdjustment(key);
    const float other = to.value_or(otherEnd(was));
    engine.setAdjustment(key, true, other);
    if (engine.getAdjustment(key) == was) return false;
    // The held results are those of the look as it was.
    const std::optional<RenderedImage> reused = sequenceFrame(engine, true);
    const std::optional<RenderedImage> fresh = sequenceFrame(engine, false);
    EXPECT_TRUE(reused && fresh) << key;
    if (!reused || !fresh) {
        engine.setAdjustment(key, true, was);
        return true;
    }
    EXPECT_EQ(styles_test::differingPixels(*reused, *fresh, 0), 0)
        << key << " at " << other << ": the frame with results reused differs from the frame drawn anew";
    // Set back: the results now held are those of the changed look. (Where the change did not
    // reach the picture, what is held draws the look's own picture whatever it is taken for.)
    engine.setAdjustment(key, true, was);
    if (styles_test::differingPixels(*fresh, unchanged, 0) == 0) return true;
    const std::optional<RenderedImage> back = sequenceFrame(engine, true);
    EXPECT_TRUE(back) << key;
    if (back) {
        EXPECT_EQ(styles_test::differingPixels(*back, unchanged, 0), 0)
            << key << " set back to " << was << ": the frame with results reused differs from the look's own";
    }
    return true;
}

TEST_P(ResultKeys, EveryParameterChangeDrawsWithReuseAsFromNothing) {
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
    MoxelGraphicsController& engine = target.engine();
    const auto catalogue = MoxelGraphicsController::adjustmentCatalog();
    styles_test::applyAnimation(target, kStartAnimation);
    const std::vector<std::vector<bool>> reads = parametersRead(target);
    const auto index = static_cast<std::size_t>(std::get<0>(GetParam()));
    const auto group = static_cast<std::size_t>(std::get<1>(GetParam()));
    const styles::StylePreset& look = listedLook(index);
    SCOPED_TRACE(titleOf(look));
    styles_test::applyLook(target, look);
    ASSERT_TRUE(styles_test::setPicture(engine, styles_test::makePicture(32, 24)));
    const std::optional<RenderedImage> unchanged = sequenceFrame(engine, false);
    ASSERT_TRUE(unchanged);
    const std::uint64_t reusesBefore = engine.resultReuses();

    int tried = 0;
    for (std::size_t i = group; i < catalogue.size(); i += kParameterGroups) {
        if (!triedOn(reads, i, index)) continue;
        if (expectChangeDrawsAsFromNothing(engine, catalogue[i].first, *unchanged)) ++tried;
        if (HasFatalFailure()) return;
    }
    if (tried > 0) {
        EXPECT_GT(engine.resultReuses(), reusesBefore);  // results were reused at all
    }
}

// A switch every listed look keeps off, the look it is turned on in, and the parameters it
// governs: those whose names begin as the switch's does before its last word. A layer's switch is
// taken in the first layer that has it off in every look (the layers share their passes); a
// channel's own switch is left to the sweep above, which tries the channel's settings in the
// layers where looks have it on.
struct OffSwitch {
    std::string key;
    std::size_t look = 0;
    std::vector<std::string> dependents;
};

std::vector<OffSwitch> offSwitches(styles_test::EngineTarget& target, const std::vector<std::vector<bool>>& reads) {
    const auto catalogue = MoxelGraphicsController::adjustmentCatalog();
    MoxelGraphicsController& engine = target.engine();
    std::vector<std::vector<bool>> on(lookCount());
    for (std::size_t l = 0; l < lookCount(); ++l) {
        styles_test::applyLook(target, listedLook(l));
        for (const auto& entry : catalogue) on[l].push_back(engine.getAdjustment(entry.first) >= 0.5f);
    }
    // The switch's name past its layer's word ("Layer3 Edge Noise On/Off": "Edge Noise On/Off").
    const auto withoutLayer = [](std::string_view key) {
        constexpr std::string_view kLayer = "Layer";
        if (key.starts_with(kLayer) && key.size() > kLayer.size() + 1 &&
            std::isdigit(static_cast<unsigned char>(key[kLayer.size()])) && key[kLayer.size() + 1] == ' ')
            key.remove_prefix(kLayer.size() + 2);
        return key;
    };
    std::vector<std::string> kinds;
    std::vector<OffSwitch> switches;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const std::string& key = catalogue[i].first;
        if (!key.ends_with(kSwitchWord) || key.size() == kSwitchWord.size()) continue;
        const std::string_view kind = withoutLayer(key);
        if (kind == kSwitchWord || kind == "Color On/Off" || kind == "Edge On/Off" || kind == "Mask On/Off") continue;
        if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) continue;
        bool offEverywhere = true, read = false;
        for (std::size_t l = 0; l < lookCount(); ++l) {
            offEverywhere = offEverywhere && !on[l][i];
            read = read || reads[l][i];
        }
        if (!offEverywhere || !read) continue;
        kinds.emplace_back(kind);
        OffSwitch s;
        s.key = key;
        const std::string_view stem(key.data(), key.size() - kSwitchWord.size());
        for (const auto& entry : catalogue)
            if (entry.first != key && entry.first.starts_with(stem)) s.dependents.push_back(entry.first);
        if (s.dependents.empty()) continue;
        // The looks are dealt round the switches: the first that reads it from the switch's turn on.
        for (std::size_t step = 0; step < lookCount(); ++step) {
            const std::size_t l = (switches.size() + step) % lookCount();
            if (reads[l][i]) {
                s.look = l;
                break;
            }
        }
        switches.push_back(std::move(s));
    }
    return switches;
}

// The sweep below must find the switches and what they govern: one that found none would pass.
TEST(ResultKeysSweep, TheSwitchesEveryLookKeepsOffAreFoundWithWhatTheyGovern) {
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
    styles_test::applyAnimation(target, kStartAnimation);
    const std::vector<OffSwitch> switches = offSwitches(target, parametersRead(target));
    std::string names;
    for (const OffSwitch& s : switches) names += s.key + " (" + std::to_string(s.dependents.size()) + ") ";
    EXPECT_GE(switches.size(), 12u) << names;
    bool sketch = false;
    for (const OffSwitch& s : switches)
        if (s.key == "Sk On/Off") sketch = s.dependents.size() == 4;
    EXPECT_TRUE(sketch) << "the sketch's switch with its exposure, sigma, tone curve and strength: " << names;
}

class ResultKeysSwitchedOn : public ResultKeys {};

TEST_P(ResultKeysSwitchedOn, WhatAnOffSwitchGovernsDrawsWithReuseAsFromNothing) {
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 context";
    MoxelGraphicsController& engine = target.engine();
    styles_test::applyAnimation(target, kStartAnimation);
    const std::vector<OffSwitch> switches = offSwitches(target, parametersRead(target));
    ASSERT_FALSE(switches.empty());
    const auto shard = static_cast<std::size_t>(std::get<0>(GetParam()));
    ASSERT_TRUE(styles_test::setPicture(engine, styles_test::makePicture(32, 24)));
    const std::uint64_t reusesBefore = engine.resultReuses();
    int tried = 0;
    for (std::size_t k = shard; k < switches.size(); k += kOffSwitchShards) {
        const OffSwitch& s = switches[k];
        const styles::StylePreset& look = listedLook(s.look);
        SCOPED_TRACE(s.key + " on in " + titleOf(look));
        styles_test::applyLook(target, look);
        engine.setAdjustment(s.key, true, 1.0f);
        ASSERT_GE(engine.getAdjustment(s.key), 0.5f);
        const std::optional<RenderedImage> unchanged = sequenceFrame(engine, false);
        ASSERT_TRUE(unchanged);
        // One end of a setting can draw what its default draws (an exposure lowered under a ratio
        // cancels out): each is set to both ends of its range (a flag's near end is where it is).
        for (const std::string& key : s.dependents) {
            const float was = engine.getAdjustment(key);
            for (const float to : {otherEnd(was), 1.0f - otherEnd(was)}) {
                if (expectChangeDrawsAsFromNothing(engine, key, *unchanged, to)) ++tried;
                if (HasFatalFailure()) return;
            }
        }
        engine.setAdjustment(s.key, true, 0.0f);  // off again for the next switch's look
    }
    if (tried > 0) {
        EXPECT_GT(engine.resultReuses(), reusesBefore);  // results were reused at all
    }
}

INSTANTIATE_TEST_SUITE_P(OffSwitches, ResultKeysSwitchedOn,
                         ::testing::Combine(::testing::Range(0, kOffSwitchShards), ::testing::Values(0)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return "Shard" + std::to_string(std::get<0>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(ListedLooks, ResultKeys,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(lookCount())),
                                            ::testing::Range(0, kParameterGroups)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             std::string name = titleOf(listedLook(static_cast<std::size_t>(std::get<0>(info.param))));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name + "_Group" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
