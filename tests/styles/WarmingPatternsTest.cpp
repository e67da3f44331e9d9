// What the warm-ups draw: pictures of one shape are those whose size chains generate the same code,
// the background warm-up meets the shape (and where it counts the width) of every frame a user
// meets, and a frame's pattern pictures are small and meet every program of the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "styles/LookWarmUp.h"
#include "styles/StyleRegistry.h"
#include "styles/WarmingPatterns.h"
#include "tests/styles/support/WarmUps.h"

namespace {

using styles_test::compileQuickly;

TEST(WarmingPatterns, PicturesOfOneShapeAreThoseWhoseChainsGenerateTheSameCode) {
    const struct {
        int width, height, otherWidth, otherHeight;
        bool same;
    } cases[] = {
        {1280, 960, 1280, 958, true},   // every level alike
        {1280, 960, 768, 480, true},    // other sides and one level fewer, the same pairs of levels
        {1280, 960, 160, 120, true},    // a part of the same chain
        {40, 30, 39, 29, true},
        {1280, 960, 1280, 1024, false},  // a power of two at level 0
        {1280, 960, 1024, 768, false},
        {1280, 960, 1600, 1000, true},  // small levels of other sides, powers of two alike
        {1280, 960, 1280, 853, true},   // 3:2
        {1280, 960, 1280, 800, true},   // 16:10: 10x7 where 4:3 has 10x8, then 5x4 in both
        {1280, 960, 1280, 720, false},  // 16:9: a level of 5x3 pairs with 10x6
        {40, 30, 32, 24, false},
        {1280, 800, 17, 5, false},    // the pairs alike, but level 2 of 17x5 (5x2) has a side a power of two
        {1280, 1024, 5, 1, false},    // the same at level 2 (2x1 against 320x256)
        {1280, 800, 80, 50, true},    // the first four levels of neither kind, as 1280x800's
        {1280, 800, 40, 25, false},   // level 3 (5x4) has a side a power of two, 1280x800's (160x100) none
        {1280, 960, 33, 9, false},    // the same at level 3 (5x2 against 160x120), where a shock chain
                                      // draws with its flow
    };
    for (const auto& c : cases)
        EXPECT_EQ(styles::warmingShape(c.width, c.height) == styles::warmingShape(c.otherWidth, c.otherHeight), c.same)
            << c.width << "x" << c.height << " against " << c.otherWidth << "x" << c.otherHeight;
}

// The background warm-up draws a picture of the shape of every frame a user meets: photographs
// of the usual shapes as the edit screen shows them (at the display side and at the levels of
// detail), either way up, and a video's frames. The frames at the display side and a video's are
// met at their width too (the sketch's programs follow it); no two of its pictures have one shape
// and width.
TEST(WarmingPatterns, TheBackgroundWarmUpMeetsTheShapesOfTheFramesAUserMeets) {
    const styles::WarmingSizes& drawn = styles::userPatternSizes();
    std::vector<std::pair<std::uint64_t, int>> patterns;
    for (const auto& [width, height] : drawn) patterns.emplace_back(styles::warmingShape(width, height), width);
    std::vector<std::pair<std::uint64_t, int>> distinct = patterns;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "two pictures of one shape and width";
    const struct {
        const char* what;
        int width, height;
        bool atItsWidth;
    } met[] = {
        {"1600x1000 shown", 1280, 800, true},       {"1000x1500 shown", 853, 1280, true},
        {"1600x1200 shown", 1280, 960, true},       {"1200x1600 shown", 960, 1280, true},
        {"1920x1080 shown", 1280, 720, true},       {"1280x1024 shown", 1280, 1024, true},
        {"4032x3024 shown", 1280, 960, true},       {"3024x4032 shown", 960, 1280, true},
        {"1200x1920 shown", 800, 1280, true},       {"1080x1350 shown", 1024, 1280, true},
        {"1080x1920 shown", 720, 1280, true},       {"4:3 at detail 1024", 1024, 768, false},
        {"3:2 at detail 768", 768, 512, false},     {"16:10 at detail 1536", 1536, 960, false},
        {"5:4 at detail 1792", 1792, 1434, false},  {"a video's frame", 1920, 1080, true},
        {"a portrait video's frame", 1080, 1920, true}, {"a 720p movie's frame", 1280, 720, true},
    };
    for (const auto& m : met) {
        const std::uint64_t shape = styles::warmingShape(m.width, m.height);
        const bool found = std::any_of(patterns.begin(), patterns.end(), [&](const auto& pattern) {
            return pattern.first == shape && (!m.atItsWidth || pattern.second == m.width);
        });
        EXPECT_TRUE(found) << m.what << " (" << m.width << "x" << m.height << ") is not warmed"
                           << (m.atItsWidth ? " at its width" : "");
    }
}

// A warm-up sharing its draws draws a frame's pattern pictures rather than its sides: they are
// small, the first of them has the frame's shape, and between them they meet every program of the
// frame, the second drawing none the frame does not (it is drawn only for the programs the first
// did not meet, whose keys follow the width). A frame of a side a power of two, a portrait and a
// large still are among them.
TEST(WarmingPatterns, APatternsPicturesAreSmallAndMeetEveryProgramOfTheFrame) {
    compileQuickly();
    const std::pair<int, int> frames[] = {{1600, 1000}, {1000, 1500}, {1280, 1024}, {2048, 1536}, {4500, 2813}};
    for (const auto& [width, height] : frames) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const styles::WarmingSizes pictures = styles::patternPictures(width, height);
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_EQ(styles::warmingShape(pictures[0].first, pictures[0].second), styles::warmingShape(width, height));
        EXPECT_EQ(pictures[1].first, width);
        long long pixels = 0;
        for (const auto& [w, h] : pictures) pixels += static_cast<long long>(w) * h;
        EXPECT_LE(pixels * 100, static_cast<long long>(width) * height) << "not a hundredth of the frame";
    }
    for (const styles::ListedLook& listed : styles::listedLooks()) {
        const styles::StylePreset* look = styles::findLook(listed.className);
        ASSERT_NE(look, nullptr) << listed.title;
        for (const auto& [width, height] : {std::pair{1600, 1000}, std::pair{1280, 1024}}) {
            SCOPED_TRACE(std::string(listed.title) + " at " + std::to_string(width) + "x" + std::to_string(height));
            const styles::WarmingSizes pictures = styles::patternPictures(width, height);
            const std::optional<styles::ProgramKeyHashes> frame =
                styles::lookProgramKeys(*look, "Noise", 1, {{width, height}});
            const std::optional<styles::ProgramKeyHashes> first = styles::lookProgramKeys(*look, "Noise", 1, {pictures[0]});
            const std::optional<styles::ProgramKeyHashes> second =
                styles::lookProgramKeys(*look, "Noise", 1, {pictures[1]});
            ASSERT_TRUE(frame && first && second);
            styles::ProgramKeyHashes missed, extra;
            for (const std::uint64_t key : *frame)
                if (!std::binary_search(first->begin(), first->end(), key) &&
                    !std::binary_search(second->begin(), second->end(), key))
                    missed.push_back(key);
            for (const std::uint64_t key : *second)
                if (!std::binary_search(first->begin(), first->end(), key) &&
                    !std::binary_search(frame->begin(), frame->end(), key))
                    extra.push_back(key);
            EXPECT_TRUE(missed.empty()) << missed.size() << " of the frame's programs met on neither picture";
            EXPECT_TRUE(extra.empty()) << extra.size() << " programs drawn on the second picture the frame has not";
        }
    }
}

}  // namespace
