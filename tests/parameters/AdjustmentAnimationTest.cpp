// Line-boil animations and the line-boil adjustments: the two tables against each other and the
// exclusion set, the texts each animation sends, the shared frame-sequence settings, stepping, and
// the queue's handling of animations picked beside styles.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentStyle.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterVocabulary.h"
#include "platform/dispatch/Queue.h"
#include "tests/parameters/support/AdjustmentTargets.h"

using engine::MoxelGraphicsController;

namespace {

using parameters::AdjustmentAnimation;
using parameters::AdjustmentAnimationController;
using parameters::AdjustmentController;
using parameters::AdjustmentDictionary;
using parameters::AdjustmentObjectController;

// Titles are matched exactly. The result refers into the controller's own list, which lets a test
// compare its address with animation(); an unknown title throws, so the test stops there.
const AdjustmentAnimation& byTitle(AdjustmentAnimationController& controller, const std::string& title) {
    for (const AdjustmentAnimation& animation : controller.animations()) {
        if (animation.title == title) return animation;
    }
    throw std::runtime_error("no animation " + title);
}

// The main queue is drained on both sides of a test: before, so that nothing from another test
// runs here, and after, while the members that waiting updates may refer to still exist. The queue
// is declared before the animation controller because that takes its address.
class Animations : public ::testing::Test {
protected:
    void SetUp() override { platform::dispatch::mainQueue().runPending(); }
    void TearDown() override { platform::dispatch::mainQueue().runPending(); }

    testing_support::FakeTarget view;
    AdjustmentController queue;  // off unless a test turns it on
    AdjustmentAnimationController animations{&queue};
};

TEST_F(Animations, AnimationsAdjustmentsAndExclusionSetNameTheSameParameters) {
    std::set<std::string> fed;
    // The second member of insert's result is false for a key already present, so a parameter
    // listed twice fails here.
    for (const auto& setting : AdjustmentAnimation().settings()) EXPECT_TRUE(fed.insert(setting.key).second);

    // The engine-bound adjustments: the keys their set blocks reach.
    AdjustmentObjectController adjustments(&animations);
    std::set<std::string> bound;
    int sharedBound = 0, actions = 0;
    for (const auto& adjustment : adjustments.adjustments()) {
        view.log.clear();
        // Writing to every adjustment and looking at the view's log sorts them into three groups:
        // no value block is an action, no log entry means the value went to the shared settings,
        // and one entry names the engine parameter. The expected counts add up to the whole list,
        // 24 + 4 + 2 = 30.
        adjustment->setValue(0.5);
        if (!adjustment->hasValueBlock()) {
            ++actions;
        } else if (view.log.empty()) {
            ++sharedBound;
        } else {
            // One adjustment may write one parameter only, and the insert below fails when two
            // adjustments share a parameter.
            ASSERT_EQ(view.log.size(), 1u) << adjustment->name();
            EXPECT_TRUE(bound.insert(view.log[0].first).second);
        }
    }
    EXPECT_EQ(bound.size(), 24u);
    EXPECT_EQ(sharedBound, 4);
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(fed, bound);

    // The line-boil and animated-displacement groups of the exclusion set, but for the period,
    // which follows the frame count in the render view.
    const auto& names = AdjustmentController::excludedAdjustmentNames();
    // The slice starts at a fixed position, so these groups have to stay at the end of the
    // exclusion set; a name added before them shifts the slice and breaks this test.
    std::set<std::string> lineBoil(names.begin() + 39, names.end());
    // The erase answers 1 only if the period was there, so this also checks that the set excludes
    // it.
    EXPECT_EQ(lineBoil.erase("Update Squiggle Period"), 1u);
    EXPECT_EQ(fed, lineBoil);
}

TEST_F(Animations, EveryTextIsAValidValueOfItsParameter) {
    ASSERT_EQ(animations.animations().size(), 25u);
    for (const AdjustmentAnimation& animation : animations.animations()) {
        for (const auto& setting : animation.settings()) {
            const parameters::Parameter* parameter = parameters::findParameter(setting.key);
            // Fatal, because the pointer is used right below.
            ASSERT_NE(parameter, nullptr) << setting.key;
            if (setting.isNumber) {
                // A numeric setting has no text to parse, so it is enough that its parameter is a
                // flag.
                EXPECT_EQ(parameter->kind(), parameters::Kind::Flag) << setting.key;
                continue;
            }
            EXPECT_TRUE(parameters::parseValueStrict(*parameter, setting.text).has_value())
                << animation.title << ": " << setting.key << " = " << setting.text;
        }
    }
}

TEST_F(Animations, TableRowsAndTheirTexts) {
    // Collects the texts by key. A key the animation does not send reads as an empty string and so
    // fails its comparison.
    const auto sent = [&](const std::string& title) {
        std::map<std::string, std::string> texts;
        for (const auto& setting : byTitle(animations, title).settings()) texts[setting.key] = setting.text;
        return texts;
    };
    auto noise = sent("Noise");
    // The texts are compared as strings, not numbers, which pins their seven decimals too.
    EXPECT_EQ(noise["Update Squiggle Frequency"], "29.3060490");
    EXPECT_EQ(noise["Update Squiggle Type"], "Major");
    auto offbeat = sent("Offbeat");
    EXPECT_EQ(offbeat["Squiggle Original Anim Frequency Range Min"], "-4.0000000");
    EXPECT_EQ(offbeat["Squiggle Original Anim Amplitude Mode"], "Random");
    EXPECT_EQ(offbeat["Squiggle Original Anim Amplitude Range Min"], "-1.0000000");
    EXPECT_EQ(offbeat["Squiggle Original Anim Amplitude Range Max"], "1.0000000");
    EXPECT_EQ(offbeat["Squiggle Original Anim Amplitude Smoothstep Exp"], "2.8000000");
    auto kinetic = sent("Kinetic");
    EXPECT_EQ(kinetic["Squiggle Original Anim Amplitude Mode"], "None");
    EXPECT_EQ(kinetic["Squiggle Original Anim Amplitude Range Min"], "-2.0000000");
    auto edge = sent("Edge");
    EXPECT_EQ(edge["Squiggle Original Anim Frequency Mode"], "None");
    EXPECT_EQ(edge["Squiggle Original Anim Frequency Range Max"], "0.4804270");
    EXPECT_EQ(edge["Squiggle Original Anim Amplitude Range Max"], "1.5088970");
    EXPECT_EQ(sent("Inchworm")["Global Squiggle Based On"], "FF Cos");
    EXPECT_EQ(sent("Ripple")["Squiggle Original Anim Amplitude Mode"], "Smoothstep");
    // The ends of the list matter to stepping, which wraps from one to the other.
    EXPECT_EQ(animations.animations().front().title, "Off");
    EXPECT_EQ(animations.animations().back().title, "Electric");
}

TEST_F(Animations, ApplyingSendsTheRecordAndStoresTheSharedValues) {
    const AdjustmentAnimation& paced = byTitle(animations, "Paced");
    bool completed = false;
    // The callback records the order of the steps: the frame count and rate are already stored
    // when it runs, while the redraw count is still 0 and becomes 1 only afterwards.
    animations.applyAnimation(paced, [&] {
        // After the shared values, before the redraw.
        EXPECT_EQ(animations.squiggleFrameCount(), 2u);
        EXPECT_EQ(animations.squiggleFramerate(), 4.0);
        EXPECT_EQ(view.redraws, 0);
        completed = true;
    });
    // The fixture's queue is off, so the update has run by the time applyAnimation returns,
    // without pumping the main queue.
    EXPECT_TRUE(completed);
    EXPECT_EQ(view.redraws, 1);
    // Compares addresses: the controller keeps a pointer to the list's entry, not to a copy.
    EXPECT_EQ(animations.animation(), &paced);
    EXPECT_EQ(view.values["Update Squiggle Frequency"],
              parameters::parseValue("Update Squiggle Frequency", "7.3600000"));
    EXPECT_EQ(view.values["Update Squiggle Color On/Off"], 0.0f);
    EXPECT_EQ(view.values["Global Squiggle Based On"],
              parameters::parseValue("Global Squiggle Based On", "Cos Noise"));
    EXPECT_TRUE(animations.squiggleHasAnimation());

    // "Off" goes through the same path as the others and has to undo the 2 frames at 4 per second
    // left by "Paced"; with one frame at rate 0 there is no animation.
    animations.applyAnimation(byTitle(animations, "Off"));
    EXPECT_EQ(animations.squiggleFrameCount(), 1u);
    EXPECT_EQ(animations.squiggleFramerate(), 0.0);
    EXPECT_FALSE(animations.squiggleHasAnimation());
    EXPECT_EQ(animations.squiggleSaveSize(), 1280.0) << "an animation leaves the save size alone";
}

TEST_F(Animations, TheCacheIsRebuiltOnlyWhenItsFlagChanges) {
    animations.setSquiggleUseCache(false);
    EXPECT_EQ(view.cacheUpdates, 1);
    // "Noise" switches the cache back on, which makes the second rebuild; applying it again finds
    // the flag already set and adds none.
    animations.applyAnimation(byTitle(animations, "Noise"));
    EXPECT_EQ(view.cacheUpdates, 2);
    animations.applyAnimation(byTitle(animations, "Noise"));
    EXPECT_EQ(view.cacheUpdates, 2);
}

TEST_F(Animations, SteppingFromAFreshController) {
    // A fresh controller steps as if it stood on "Off", the first entry, so next gives the second
    // entry and previous wraps to the last.
    animations.applyNextAnimation();
    EXPECT_EQ(animations.animation()->title, "Noise");
    AdjustmentAnimationController backwards(&queue);
    backwards.applyPreviousAnimation();
    EXPECT_EQ(backwards.animation()->title, "Electric");
    // From position 24 of 25, 24 steps forward reach (24 + 24) mod 25 = 23, the entry before the
    // last. Two more pass the end and land on position 0.
    for (int i = 0; i < 24; ++i) backwards.applyNextAnimation();
    EXPECT_EQ(backwards.animation()->title, "Inchworm");
    backwards.applyNextAnimation();
    backwards.applyNextAnimation();
    EXPECT_EQ(backwards.animation()->title, "Off");
}

TEST_F(Animations, AStyleLeavesTheAnimationsParametersAlone) {
    animations.applyAnimation(byTitle(animations, "Offbeat"));
    std::map<std::string, float> before;
    // A default-made animation is enough here, as only the keys are used; the values are read from
    // the view after "Offbeat" has been applied.
    for (const auto& setting : AdjustmentAnimation().settings())
        before[setting.key] = view.values[setting.key];
    // The style names one of the animation's own parameters on purpose: its 9.0 must not reach the
    // view. The empty dictionary after it is the other case that must leave these values alone.
    AdjustmentDictionary style = {{"Update Squiggle Amplitude", std::string("9.0000000")}};
    queue.setAdjustments(style);
    queue.setAdjustments({});
    for (const auto& [key, value] : before) EXPECT_EQ(view.values[key], value) << key;
}

TEST_F(Animations, PickerAndEngineAgreeWhenUpdatesMeetInOneFrame) {
    queue.setUseAdjustmentsRenderQueue(true);
    static constexpr parameters::ListedStyle kListed[] = {{"Smooth", "NewSmoothStyle"}, {"Messy", "NewMessyStyle"}};
    parameters::registerListedStyles(kListed);
    parameters::AdjustmentStyleController styles(&queue);
    // The preset sets a single colour outside the animation's parameters, so its arrival in the
    // view shows that the style ran.
    parameters::registerStylePreset("NewMessyStyle", [] {
        return parameters::AdjustmentDictionary{{"Background Color G", 0.75f}};
    });
    animations.applyAnimation(byTitle(animations, "Noise"));  // installs the hooks
    // Lets "Noise" finish, so that only the updates picked during the frame below are waiting.
    platform::dispatch::mainQueue().runPending();

    view.beginFrame();
    bool dropped = false, kept = false;
    // "Wave" and "Sharp" are updates of the same kind, so the later one replaces the earlier; the
    // style between them is of another kind and keeps its own place.
    animations.applyAnimation(byTitle(animations, "Wave"), [&] { dropped = true; });
    styles.applyStyle(*styles.styles()[1]);  // "Messy"
    animations.applyAnimation(byTitle(animations, "Sharp"), [&] { kept = true; });
    // Pumping with the frame still open shows that the updates wait for its end and not just for
    // the next turn of the main queue.
    platform::dispatch::mainQueue().runPending();
    EXPECT_FALSE(kept);
    view.endFrame();
    platform::dispatch::mainQueue().runPending();

    EXPECT_FALSE(dropped) << "a replaced animation never calls its completion";
    EXPECT_TRUE(kept);
    EXPECT_EQ(animations.animation()->title, "Sharp");
    EXPECT_EQ(animations.squiggleFramerate(), 24.0);
    EXPECT_EQ(styles.style()->title(), "Messy");
    EXPECT_EQ(view.values["Background Color G"], 0.75f)
        << "the style picked beside the animation was applied";
    EXPECT_EQ(view.values["Global Squiggle Based On"],
              parameters::parseValue("Global Squiggle Based On", "FF Sawtooth"));
}

TEST(AnimationsOnTheEngine, EveryAnimationReadsBackItsOptions) {
    auto device = HM::Graphics::createDevice(nullptr, true, false, false, false);
    ASSERT_TRUE(device) << "no OpenGL ES 3 context";
    // OpenGL calls need a current context, so this comes before the engine is built.
    ASSERT_TRUE(device->makeCurrent());
    MoxelGraphicsController engine;
    testing_support::EngineTarget view(engine);
    AdjustmentController queue;
    AdjustmentAnimationController animations(&queue);
    for (const AdjustmentAnimation& animation : animations.animations()) {
        // This queue is off too, so the values are in the engine when the loop below reads them.
        animations.applyAnimation(animation);
        for (const auto& setting : animation.settings()) {
            const float value = engine.getAdjustment(setting.key);
            if (setting.isNumber) {
                EXPECT_EQ(value, setting.number) << animation.title << ": " << setting.key;
            } else if (parameters::findParameter(setting.key)->text() == parameters::TextForm::Option) {
                // An option must come back as the very text that was sent.
                EXPECT_EQ(engine.adjustmentValueDescription(setting.key, value), setting.text)
                    << animation.title << ": " << setting.key;
            } else {
                // Other values are compared as numbers with a small tolerance, because a 32-bit
                // float cannot hold every decimal: near 29.306049 neighbouring floats lie about
                // 0.0000019 apart.
                EXPECT_NEAR(std::stod(*engine.adjustmentValueDescription(setting.key, value)),
                            std::stod(setting.text), 1e-5)
                    << animation.title << ": " << setting.key;
            }
        }
    }
}

}  // namespace
