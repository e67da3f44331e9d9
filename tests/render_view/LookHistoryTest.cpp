// A look never depends on the looks shown before it: drawn through the render view after any other
// look (and after itself), every listed look gives the picture it gives when drawn first on a fresh
// view, byte for byte. The looks are drawn in one walk that passes every ordered pair once (an
// Eulerian circuit of the complete directed graph with loops), cut into shards; a few variants
// chosen to cover every style mode, line method and noise reduction walk the same way. Under the
// thread sanitizer, which slows the drawing tenfold, a share of each walk is drawn: the render
// view's threads do the same work at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "parameters/AdjustmentController.h"
#include "render_view/GraphicsView.h"
#include "styles/StyleRegistry.h"
#include "tests/render_view/support/EngineView.h"
#include "tests/render_view/support/Pictures.h"
#include "tests/support/ThreadSanitizer.h"

namespace {

using render_view_test::pumpMainQueue;

using testing_support::kUnderThreadSanitizer;

// The cases each walk is cut into (so that none runs long), the steps of the listed looks' walk
// drawn under the thread sanitizer, and the variants walked.
constexpr int kListedShards = kUnderThreadSanitizer ? 1 : 8;
constexpr int kVariantShards = kUnderThreadSanitizer ? 1 : 3;
constexpr std::size_t kSanitizerSteps = 4;
constexpr std::size_t kVariants = kUnderThreadSanitizer ? 2 : 6;

// The walk through n looks that has every ordered pair (a, b), a == b included, as consecutive
// entries exactly once: n * n + 1 entries.
std::vector<int> everyPairOnce(int n) {
    std::vector<int> next(static_cast<std::size_t>(n), 0);
    std::vector<int> stack{0};
    std::vector<int> walk;
    while (!stack.empty()) {
        const int v = stack.back();
        if (next[static_cast<std::size_t>(v)] < n) {
            stack.push_back(next[static_cast<std::size_t>(v)]++);
        } else {
            walk.push_back(v);
            stack.pop_back();
        }
    }
    std::reverse(walk.begin(), walk.end());
    return walk;
}

// Shard `shard` of `shards` of the first `steps` steps of `walk`: its steps [begin, end), as the
// entries begin to end; the shards' steps together are the first `steps`, each once.
std::vector<int> shardOf(const std::vector<int>& walk, std::size_t steps, int shard, int shards) {
    const std::size_t begin = steps * static_cast<std::size_t>(shard) / static_cast<std::size_t>(shards);
    const std::size_t end = steps * static_cast<std::size_t>(shard + 1) / static_cast<std::size_t>(shards);
    return std::vector<int>(walk.begin() + static_cast<std::ptrdiff_t>(begin),
                            walk.begin() + static_cast<std::ptrdiff_t>(end + 1));
}

std::vector<const styles::StylePreset*> listedLooks() {
    std::vector<const styles::StylePreset*> looks;
    for (const styles::ListedLook& listed : styles::listedLooks())
        looks.push_back(styles::findLook(listed.className));
    return looks;
}

std::string valueText(const styles::PresetValue* value) {
    if (value == nullptr) return "-";
    if (const auto* text = std::get_if<std::string_view>(value)) return std::string(*text);
    return std::to_string(std::get<float>(*value));
}

// Variants that between them show every style mode, every distance-field line method of the
// Edge and Mask channels and every noise reduction the variants use, picked in table order.
std::vector<const styles::StylePreset*> coveringVariants() {
    std::set<std::string> seen;
    std::vector<const styles::StylePreset*> picked;
    for (std::string_view name : styles::variantClassNames()) {
        const styles::StylePreset* look = styles::findLook(name);
        if (look == nullptr) continue;
        std::vector<std::string> shows{"style " + valueText(look->find("Moxel Style")),
                                       "nr " + valueText(look->find("NR Type"))};
        for (int layer = 0; layer < 6; ++layer) {
            for (const char* channel : {"Edge", "Mask"}) {
                const std::string prefix = "Layer" + std::to_string(layer) + " " + channel;
                const std::string on = valueText(look->find(prefix + " On/Off"));
                if (on == "-" || on == "0.000000") continue;
                shows.push_back("line " + valueText(look->find(prefix + " DF Squiggle Type")));
            }
        }
        bool adds = false;
        for (const std::string& s : shows) adds = seen.insert(s).second || adds;
        if (adds) picked.push_back(look);
    }
    return picked;
}

std::string titleOf(const styles::StylePreset& look) {
    return look.title().empty() ? std::string(look.className()) : std::string(look.title());
}

class LookHistory : public ::testing::Test, protected render_view_test::EngineView {
protected:
    void TearDown() override { dropView(); }

    void freshView() {
        dropView();
        makeView();
        view->setUseRenderOutputImageView(false);
        view->setImageWithImage(picture_);
    }
    std::vector<std::uint8_t> draw(const styles::StylePreset& look) {
        view->setAdjustments(look.dictionary(), &excluded_, true);
        const media::ImageRef image = view->drawCurrentImageToImage();
        EXPECT_NE(image, nullptr) << titleOf(look);
        return image ? render_view_test::rgbaOf(*image) : std::vector<std::uint8_t>{};
    }
    // Walks `walk` (indices into `looks`) on one view and compares every picture with the look's
    // picture drawn first on a fresh view; a line per pair that differs names the pixels.
    void walkAndCompare(const std::vector<const styles::StylePreset*>& looks, const std::vector<int>& walk) {
        std::map<int, std::vector<std::uint8_t>> first;
        for (int index : std::set<int>(walk.begin(), walk.end())) {
            freshView();
            first[index] = draw(*looks[static_cast<std::size_t>(index)]);
        }
        freshView();
        int previous = -1;
        for (int index : walk) {
            const std::vector<std::uint8_t> picture = draw(*looks[static_cast<std::size_t>(index)]);
            const std::vector<std::uint8_t>& expected = first[index];
            ASSERT_EQ(picture.size(), expected.size());
            int differing = 0;
            for (std::size_t i = 0; i + 3 < picture.size(); i += 4)
                differing += std::equal(picture.begin() + static_cast<std::ptrdiff_t>(i),
                                        picture.begin() + static_cast<std::ptrdiff_t>(i + 4),
                                        expected.begin() + static_cast<std::ptrdiff_t>(i))
                                 ? 0
                                 : 1;
            const std::string after =
                previous < 0 ? std::string("(fresh)") : titleOf(*looks[static_cast<std::size_t>(previous)]);
            EXPECT_EQ(differing, 0) << titleOf(*looks[static_cast<std::size_t>(index)]) << " after " << after;
            if (differing != 0)
                std::printf("history %s after %s: %d pixels differ\n",
                            titleOf(*looks[static_cast<std::size_t>(index)]).c_str(), after.c_str(),
                            differing);
            previous = index;
        }
    }

    const parameters::AdjustmentNameSet excluded_ =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    const media::ImageRef picture_ = render_view_test::testPicture(64, 48);
};

class ListedLookHistory : public LookHistory, public ::testing::WithParamInterface<int> {};

TEST_P(ListedLookHistory, EveryLookAfterEveryLookDrawsAsDrawnFirst) {
    const std::vector<const styles::StylePreset*> looks = listedLooks();
    ASSERT_GE(looks.size(), 2u) << "a walk over pairs needs two looks";
    const std::vector<int> walk = everyPairOnce(static_cast<int>(looks.size()));
    ASSERT_EQ(walk.size(), looks.size() * looks.size() + 1);
    const std::size_t steps = kUnderThreadSanitizer ? kSanitizerSteps : walk.size() - 1;
    walkAndCompare(looks, shardOf(walk, steps, GetParam(), kListedShards));
}

INSTANTIATE_TEST_SUITE_P(Shards, ListedLookHistory, ::testing::Range(0, kListedShards));

class VariantLookHistory : public LookHistory, public ::testing::WithParamInterface<int> {};

TEST_P(VariantLookHistory, VariantsOfEveryModeAndLineMethodDrawAsDrawnFirstAfterEachOther) {
    std::vector<const styles::StylePreset*> looks = coveringVariants();
    ASSERT_GE(looks.size(), 3u);
    looks.resize(std::min(looks.size(), kVariants));
    const std::vector<int> walk = everyPairOnce(static_cast<int>(looks.size()));
    walkAndCompare(looks, shardOf(walk, walk.size() - 1, GetParam(), kVariantShards));
}

INSTANTIATE_TEST_SUITE_P(Shards, VariantLookHistory, ::testing::Range(0, kVariantShards));

// The walk itself: every ordered pair once.
TEST(EveryPairOnce, HasEveryOrderedPairExactlyOnce) {
    for (int n : {1, 2, 5, 12}) {
        const std::vector<int> walk = everyPairOnce(n);
        ASSERT_EQ(walk.size(), static_cast<std::size_t>(n * n + 1));
        std::set<std::pair<int, int>> pairs;
        for (std::size_t i = 0; i + 1 < walk.size(); ++i) pairs.insert({walk[i], walk[i + 1]});
        EXPECT_EQ(pairs.size(), static_cast<std::size_t>(n * n));
        // Cut into shards, the walk keeps every pair: each shard starts where the one before ended.
        for (int shards : {1, 3, 8}) {
            std::vector<std::pair<int, int>> cut;
            for (int shard = 0; shard < shards; ++shard) {
                const std::vector<int> part = shardOf(walk, walk.size() - 1, shard, shards);
                for (std::size_t i = 0; i + 1 < part.size(); ++i) cut.push_back({part[i], part[i + 1]});
            }
            EXPECT_EQ(cut.size(), walk.size() - 1) << shards << " shards";
            EXPECT_EQ((std::set<std::pair<int, int>>(cut.begin(), cut.end())), pairs) << shards << " shards";
        }
    }
}

}  // namespace
