// Applying dictionaries: the exclusion set, the reset-then-set rule in catalogue order, history
// independence on a real engine; and the style list, stepping and detail levels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentStyle.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"
#include "tests/parameters/support/AdjustmentTargets.h"

using engine::MoxelGraphicsController;

namespace {

using parameters::AdjustmentController;
using parameters::AdjustmentDictionary;
using parameters::AdjustmentStyleController;

std::map<std::string, int> catalogueIndex() {
    std::map<std::string, int> index;
    int i = 0;
    for (const parameters::Parameter& parameter : parameters::vocabulary()) index[parameter.key] = i++;
    return index;
}

TEST(ExclusionSet, Has64NamesOf35AreCatalogueNames) {
    const auto names = AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    EXPECT_EQ(names.size(), 64u) << "no name twice";
    int catalogued = 0;
    for (const std::string& name : names) {
        if (parameters::findParameter(name)) {
            ++catalogued;
        } else {
            // The colour-adjustment names are not the engine's "CA Pre"/"CA Post" keys.
            EXPECT_TRUE(name.starts_with("CA ")) << name;
            EXPECT_FALSE(name.starts_with("CA Pre ") || name.starts_with("CA Post ")) << name;
        }
    }
    EXPECT_EQ(catalogued, 35);
    for (const char* kept :
         {"Squiggle Original Frequency", "Squiggle Original Shift", "Squiggle Original Amplitude",
          "Global Squiggle Always Squiggle Color On/Off", "CA Post Exposure"}) {
        EXPECT_FALSE(names.contains(kept)) << kept;
        EXPECT_NE(parameters::findParameter(kept), nullptr) << kept;
    }
}

class Apply : public ::testing::Test {
protected:
    testing_support::FakeTarget view;
    AdjustmentController queue;  // off: updates run at once
};

TEST_F(Apply, EmptyDictionaryResetsEverythingNotExcludedInCatalogueOrder) {
    const auto excluded = AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    for (auto& [key, value] : view.values) value = 0.123f;
    queue.setAdjustments({});

    EXPECT_EQ(view.records, 1);
    EXPECT_EQ(view.redraws, 1);
    ASSERT_EQ(view.log.size(), parameters::vocabulary().size() - 35);
    std::size_t next = 0;
    for (const parameters::Parameter& parameter : parameters::vocabulary()) {
        if (excluded.contains(parameter.key)) {
            EXPECT_EQ(view.values[parameter.key], 0.123f) << parameter.key;
            continue;
        }
        ASSERT_EQ(view.log[next].first, parameter.key);
        EXPECT_EQ(view.log[next].second, parameter.defaultNormalized()) << parameter.key;
        ++next;
    }
}

TEST_F(Apply, EntriesAndResetsGoOutTogetherInCatalogueOrder) {
    const auto index = catalogueIndex();
    view.values["Squiggle Original Frequency"] = 0.9f;
    view.values["Squiggle Original Anim Amplitude Mode"] = 0.9f;
    view.values["Update Squiggle Frequency"] = 0.9f;
    const AdjustmentDictionary dictionary = {
        {"Update Squiggle Frequency", std::string("12.0000000")},  // excluded
        {"CA Exposure", 0.5f},                                     // excluded, and no engine key
        {"CA Post Exposure", std::string("1.5000000")},            // set all the same
        {"Layer0 Color On/Off", 0.0f},
        {"Gradient Map Type", std::string("1")},  // excluded
        {"Background Color R", 0.25f},
    };
    queue.setAdjustments(dictionary);

    // Catalogue keys in catalogue order.
    ASSERT_FALSE(view.log.empty());
    for (std::size_t i = 1; i < view.log.size(); ++i) {
        EXPECT_LT(index.at(view.log[i - 1].first), index.at(view.log[i].first)) << view.log[i].first;
    }
    EXPECT_EQ(view.values["CA Post Exposure"], parameters::parseValue("CA Post Exposure", "1.5000000"));
    EXPECT_NE(view.values["CA Post Exposure"],
              parameters::findParameter("CA Post Exposure")->defaultNormalized());
    EXPECT_EQ(view.values["Layer0 Color On/Off"], 0.0f);
    EXPECT_EQ(view.values["Background Color R"], 0.25f);
    EXPECT_EQ(view.values["Update Squiggle Frequency"], 0.9f) << "excluded: left as it was";
    EXPECT_EQ(view.values["Squiggle Original Anim Amplitude Mode"], 0.9f) << "excluded: not reset";
    EXPECT_EQ(view.values["Squiggle Original Frequency"],
              parameters::findParameter("Squiggle Original Frequency")->defaultNormalized())
        << "not named, not excluded: reset";
    for (const auto& [key, value] : view.log) {
        EXPECT_NE(key, "Update Squiggle Frequency");
        EXPECT_NE(key, "Gradient Map Type");
        EXPECT_NE(key, "CA Exposure");
    }
}

// A name that is neither a parameter nor excluded is a fault of the dictionary: it is said on
// standard error (a debug build stops there) and sets nothing; the rest of the look is applied.
TEST_F(Apply, ANameThatIsNoParameterIsReportedAndSetsNothing) {
    const AdjustmentDictionary dictionary = {
        {"Background Color R", 0.25f},
        {"No Such Parameter", std::string("7")},
        {"CA Exposure", 0.5f},  // excluded: no fault
    };
#ifdef NDEBUG
    testing::internal::CaptureStderr();
    queue.setAdjustments(dictionary);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("\"No Such Parameter\""), std::string::npos) << said;
    EXPECT_EQ(said.find("CA Exposure"), std::string::npos) << said;
    EXPECT_EQ(view.values["Background Color R"], 0.25f);
    for (const auto& [key, value] : view.log) EXPECT_NE(key, "No Such Parameter");
    EXPECT_EQ(view.log.size(), parameters::vocabulary().size() - 35) << "every other key set or reset once";
#else
    EXPECT_DEATH(queue.setAdjustments(dictionary), "names no parameter");
#endif
}

TEST_F(Apply, WithoutARenderViewNothingHappens) {
    parameters::setAdjustmentTarget(nullptr);
    queue.setAdjustments({{"Background Color R", 0.25f}});
    EXPECT_TRUE(view.log.empty());
    EXPECT_EQ(view.redraws, 0);
}

// Twelve synthetic looks over real catalogue names: each names most parameters (a varying subset),
// flags as numbers, the rest mostly as texts, plus an excluded name that is no parameter.
std::vector<AdjustmentDictionary> syntheticLooks() {
    std::vector<AdjustmentDictionary> looks(12);
    const auto& vocabulary = parameters::vocabulary();
    for (std::size_t look = 0; look < looks.size(); ++look) {
        AdjustmentDictionary& dictionary = looks[look];
        for (std::size_t i = 0; i < vocabulary.size(); ++i) {
            if ((i * 7 + look * 13) % 6 == 0) continue;  // left to its default
            const parameters::Parameter& parameter = vocabulary[i];
            const double h =
                std::fmod(std::sin(double(i) * 12.9898 + double(look) * 78.233) * 43758.5453, 1.0);
            const float v = static_cast<float>(std::fabs(h));
            if (parameter.kind() == parameters::Kind::Flag) {
                dictionary[parameter.key] = v > 0.5f ? 1.0f : 0.0f;
            } else if ((i + look) % 4 == 0) {
                dictionary[parameter.key] = v;
            } else if (auto text = parameters::describeValue(parameter.key, v)) {
                dictionary[parameter.key] = *text;
            } else {
                dictionary[parameter.key] = v;
            }
        }
        dictionary["CA Exposure"] = 0.75f;
    }
    return looks;
}

// Equal to the last bit, but for the reals of the engine-owned setters (the colour stages, the
// gradient colours), which test on their own terms: a value within 0.000001 of the stored one is not
// stored again there, so a reset to a default that an earlier look matched to within that margin
// keeps the earlier value.
bool sameSetting(const std::string& key, float a, float b) {
    const parameters::Parameter& parameter = *parameters::findParameter(key);
    switch (parameter.kind()) {
        case parameters::Kind::Real:
        case parameters::Kind::Unit:
            return parameters::isEngineSetter(parameter.effect()) ? std::fabs(a - b) <= 1.0e-6f : a == b;
        default:
            return a == b;
    }
}

TEST(HistoryIndependence, AThenBEqualsBOnAFreshEngine) {
    auto device = HM::Graphics::createDevice(nullptr, true, false, false, false);
    ASSERT_TRUE(device) << "no OpenGL ES 3 context";
    ASSERT_TRUE(device->makeCurrent());
    const auto looks = syntheticLooks();
    const auto excluded = AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    AdjustmentController queue;  // off: updates run at once

    // The excluded names hold values of their own before any look (an animation, a gradient map).
    std::map<std::string, float> presetExcluded;
    for (const std::string& name : excluded) {
        if (parameters::findParameter(name)) presetExcluded[name] = 0.0f;
    }
    const auto presetOn = [&](MoxelGraphicsController& engine) {
        for (auto& [name, value] : presetExcluded) {
            // A value that is not the default and that the parameter can hold exactly.
            const float wanted = engine.getAdjustment(name) > 0.5f ? 0.0f : 1.0f;
            engine.setAdjustment(name, true, wanted);
            value = engine.getAdjustment(name);
        }
    };
    const auto snapshot = [](MoxelGraphicsController& engine) {
        std::map<std::string, float> values;
        for (const parameters::Parameter& parameter : parameters::vocabulary()) {
            values[parameter.key] = engine.getAdjustment(parameter.key);
        }
        return values;
    };

    std::vector<std::map<std::string, float>> fresh;
    for (const AdjustmentDictionary& look : looks) {
        MoxelGraphicsController engine;
        testing_support::EngineTarget view(engine);
        presetOn(engine);
        queue.setAdjustments(look);
        fresh.push_back(snapshot(engine));
    }

    MoxelGraphicsController engine;
    testing_support::EngineTarget view(engine);
    presetOn(engine);
    for (std::size_t a = 0; a < looks.size(); ++a) {
        for (std::size_t b = 0; b < looks.size(); ++b) {
            queue.setAdjustments(looks[a]);
            queue.setAdjustments(looks[b]);
            const auto values = snapshot(engine);
            int differences = 0;
            for (const auto& [key, value] : values) {
                if (excluded.contains(key)) {
                    EXPECT_EQ(value, presetExcluded.at(key)) << key;
                } else if (!sameSetting(key, value, fresh[b].at(key)) && ++differences <= 3) {
                    ADD_FAILURE() << "look " << a << " then " << b << ": " << key << " " << value
                                  << " != " << fresh[b].at(key);
                }
            }
            ASSERT_EQ(differences, 0);
        }
    }
}

// A style list of our own: the model makes its list from whatever list the looks' library registers.
constexpr std::array<parameters::ListedStyle, 4> kListed = {{
    {"Ink", "InkStyle"},
    {"Wash", "WashStyle"},
    {"Chalk", "ChalkStyle"},
    {"Charcoal", "CharcoalStyle"},
}};

TEST(Styles, TheListIsTheRegisteredRowsInOrderMadeOnceTheyAreThere) {
    parameters::registerListedStyles({});
    AdjustmentStyleController controller;
    EXPECT_TRUE(controller.styles().empty());
    // An empty list is not kept: the first request that finds the rows registered makes the list.
    parameters::registerListedStyles(kListed);
    const auto& styles = controller.styles();
    ASSERT_EQ(styles.size(), kListed.size());
    for (std::size_t i = 0; i < styles.size(); ++i) {
        EXPECT_EQ(styles[i]->title(), kListed[i].title);
        EXPECT_EQ(styles[i]->className(), kListed[i].className);
    }
    EXPECT_EQ(&controller.styles(), &styles);
    EXPECT_EQ(controller.indexOfStyleClass("ChalkStyle"), 2u);
    EXPECT_EQ(controller.indexOfStyleClass("chalkstyle"), std::nullopt);
    // A list made is kept for the life of its model, whatever is registered later.
    parameters::registerListedStyles(std::span(kListed).first(2));
    EXPECT_EQ(controller.styles().size(), kListed.size());
    EXPECT_EQ(AdjustmentStyleController().styles().size(), 2u);
}

TEST(Styles, SteppingWrapsAroundAndAppliesTheRegisteredPreset) {
    parameters::registerListedStyles(kListed);
    testing_support::FakeTarget view;
    AdjustmentController queue;
    for (std::size_t i = 0; i < kListed.size(); ++i) {
        parameters::registerStylePreset(std::string(kListed[i].className), [i] {
            return AdjustmentDictionary{{"Background Color R", static_cast<float>(i) / 16}};
        });
    }
    const auto applied = [&] { return static_cast<int>(view.values["Background Color R"] * 16); };

    AdjustmentStyleController fresh(&queue);
    EXPECT_EQ(fresh.style(), nullptr);
    fresh.applyNextStyle();
    EXPECT_EQ(fresh.style()->title(), "Ink");
    EXPECT_EQ(applied(), 0);
    for (int i = 0; i < 3; ++i) fresh.applyNextStyle();
    EXPECT_EQ(fresh.style()->title(), "Charcoal");
    EXPECT_EQ(applied(), 3);
    fresh.applyNextStyle();
    EXPECT_EQ(fresh.style()->title(), "Ink");

    AdjustmentStyleController backwards(&queue);
    backwards.applyPreviousStyle();
    EXPECT_EQ(backwards.style()->title(), "Charcoal");
    backwards.applyPreviousStyle();
    EXPECT_EQ(backwards.style()->title(), "Chalk");
    EXPECT_EQ(applied(), 2);

    // Picking a style does not move the step index.
    AdjustmentStyleController picked(&queue);
    picked.applyStyle(*picked.styles()[2]);
    EXPECT_EQ(picked.style()->title(), "Chalk");
    picked.applyNextStyle();
    EXPECT_EQ(picked.style()->title(), "Ink");
}

TEST(Styles, ACategoryHasNoDictionaryAndApplyingItDoesNothing) {
    testing_support::FakeTarget view;
    AdjustmentController queue;
    auto category = parameters::AdjustmentStyleCategory::categoryWithTitle("Lines");
    EXPECT_EQ(category->title(), "Lines");
    EXPECT_FALSE(category->adjustments().has_value());
    category->apply(queue);
    EXPECT_TRUE(view.log.empty());
    EXPECT_EQ(view.redraws, 0);
    EXPECT_EQ(parameters::AdjustmentStyle().adjustments(), AdjustmentDictionary{});
}

TEST(Styles, DetailLevels) {
    AdjustmentStyleController controller;
    EXPECT_EQ(controller.detailLevel(), 0.0);
    EXPECT_EQ(AdjustmentStyleController::defaultDetailLevel(), 2u);
    const double sizes[] = {768, 1024, 1280, 1536, 1792, 1280};
    for (unsigned level = 0; level < 6; ++level)
        EXPECT_EQ(controller.sizeForDetailLevel(level), sizes[level]);
    EXPECT_EQ(controller.sizeForDetailLevel(4000000000u), 1280);
    const char* texts[] = {"Least Detail", "Less Detail", "Normal Detail", "More Detail", "Most Detail"};
    for (unsigned level = 0; level < 5; ++level)
        EXPECT_EQ(controller.detailLevelDescription(level), texts[level]);
    EXPECT_EQ(controller.detailLevelDescription(5), "");

    const std::pair<double, double> levels[] = {{2.9, 2}, {-1, 0}, {NAN, 0}, {4, 4}, {1e30, 4294967295.0}};
    for (const auto& [given, stored] : levels) {
        controller.setDetailLevel(given);
        EXPECT_EQ(controller.detailLevel(), stored) << given;
    }
}

}  // namespace
