// Every settable parameter changes what some look draws. A parameter is taken as a row of the
// parameter table (in one channel for a channel row): it is set to a value other than its current
// one on a look that names it (else on the first listed looks), and a tiny frame drawn through the
// whole engine must differ from the one drawn before. A parameter whose field the engine no longer
// reads fails here. Those that show nothing on a still frame of this picture are listed in the
// inert table below, each with its reason; one listed there that does change the picture fails too,
// so the table keeps up with the engine.
//
// The rows are split into shards (each its own test, so they run in parallel); a shard keeps one
// engine, and draws with the optimiser's passes off and the run's program cache, as the looks'
// sweeps do (VariantsRenderTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parameters/ParameterVocabulary.h"
#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/ListedLooks.h"
#include "tests/styles/support/RenderCheck.h"

namespace {

constexpr std::size_t kShards = 12;
// The looks a row is tried on, at most (those that name it first).
constexpr std::size_t kLooksTried = 3;

// The rows no still frame of the test picture shows, by the row's name (a channel row after its
// channel's word), with the reason.
const std::map<std::string_view, std::string_view> kInert = {
};

// A row of the table in one channel, and every parameter it gives (one in each layer, or the one
// global).
struct Row {
    std::string name;
    std::vector<const parameters::Parameter*> parameters;
};

std::vector<Row> tableRows() {
    std::vector<Row> rows;
    std::map<std::pair<const parameters::Definition*, int>, std::size_t> found;
    for (const parameters::Parameter& p : parameters::vocabulary()) {
        const auto key = std::make_pair(p.definition, p.channel);
        auto [at, added] = found.emplace(key, rows.size());
        if (added) {
            std::string name(p.definition->name);
            if (p.channel >= 0) name = std::string(parameters::kChannelWords[p.channel]) + " " + name;
            rows.push_back({std::move(name), {}});
        }
        rows[at->second].parameters.push_back(&p);
    }
    return rows;
}

// The looks to try a row on, with the parameter of the row each one is tried with: the listed
// looks that name one of the row's parameters (the lowest layer first), then the first listed
// looks with the row's first parameter.
std::vector<std::pair<const styles::StylePreset*, const parameters::Parameter*>> candidates(const Row& row) {
    std::vector<std::pair<const styles::StylePreset*, const parameters::Parameter*>> tried;
    std::set<const styles::StylePreset*> taken;
    for (const parameters::Parameter* p : row.parameters) {
        for (const styles::ListedLook& listed : styles::listedLooks()) {
            const styles::StylePreset* look = styles::findLook(listed.className);
            if (look == nullptr || taken.count(look) != 0 || look->find(p->key) == nullptr) continue;
            taken.insert(look);
            tried.emplace_back(look, p);
            if (tried.size() == kLooksTried) return tried;
        }
    }
    for (const styles::ListedLook& listed : styles::listedLooks()) {
        const styles::StylePreset* look = styles::findLook(listed.className);
        if (look == nullptr || taken.count(look) != 0) continue;
        taken.insert(look);
        tried.emplace_back(look, row.parameters.front());
        if (tried.size() == kLooksTried) break;
    }
    return tried;
}

// Other values than the current normalised one: the far end of the range, then the middle.
std::vector<float> otherValues(const parameters::Parameter& p, float current) {
    if (p.kind() == parameters::Kind::Flag) return {current < 0.5f ? 1.0f : 0.0f};
    std::vector<float> values{current < 0.5f ? 1.0f : 0.0f};
    if (current < 0.4f || current > 0.6f) values.push_back(0.5f);
    return values;
}

class SettableParameters : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SettableParameters, EveryRowOfTheShardChangesWhatALookDraws) {
    const std::vector<Row> rows = tableRows();
    ASSERT_FALSE(rows.empty());
    for (const auto& [name, reason] : kInert)
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return row.name == name; }))
            << "the inert table names no row of the parameter table: " << name;

    setenv("GALLIVM_PERF", "nopt", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    styles_test::useRunProgramCache();
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    styles_test::applyAnimation(target, "Noise");
    const styles_test::Picture picture = styles_test::makePicture(48, 48);
    ASSERT_TRUE(styles_test::setPicture(target.engine(), picture));
    // The line boil's second frame, drawn afresh: the look's layers and the boil's displacement.
    const auto draw = [&]() -> std::optional<RenderedImage> {
        target.engine().setLineBoilCache(LineBoilCache::Refresh);
        return styles_test::renderFrame(target.engine(), 1);
    };

    for (std::size_t r = GetParam(); r < rows.size(); r += kShards) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.name);
        std::string seen;
        for (const auto& [look, parameter] : candidates(row)) {
            styles_test::applyLook(target, *look);
            const std::optional<RenderedImage> before = draw();
            ASSERT_TRUE(before.has_value());
            const float current = target.getAdjustment(parameter->key);
            for (const float value : otherValues(*parameter, current)) {
                target.setAdjustment(parameter->key, value);
                const std::optional<RenderedImage> after = draw();
                ASSERT_TRUE(after.has_value());
                if (styles_test::differingPixels(*before, *after, 0) > 0) {
                    seen = std::string(styles_test::titleOf(*look)) + ", " + parameter->key;
                    break;
                }
            }
            // The looks leave some parameters alone (the animation's, the colour adjustments).
            target.setAdjustment(parameter->key, current);
            if (!seen.empty()) break;
        }
        const auto inert = kInert.find(row.name);
        if (inert == kInert.end())
            EXPECT_FALSE(seen.empty()) << "changes nothing any look tried draws";
        else
            EXPECT_TRUE(seen.empty()) << "listed as inert (" << inert->second << ") but changes " << seen;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, SettableParameters, ::testing::Range<std::size_t>(0, kShards));

}  // namespace
