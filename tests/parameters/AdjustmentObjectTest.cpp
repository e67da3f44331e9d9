// The thirty line-boil adjustments: the list, lookup by name, the engine and shared-value bindings
// with their edge cases, and defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/ParameterText.h"
#include "tests/parameters/support/AdjustmentTargets.h"

namespace {

using parameters::AdjustmentAnimationController;
using parameters::AdjustmentObjectController;

// The list takes the address of the shared controller, so it is declared after it. The shared
// controller gets no queue here.
class Adjustments : public ::testing::Test {
protected:
    std::shared_ptr<parameters::AdjustmentObject> named(const char* name) {
        auto adjustment = list.adjustmentWithName(name);
        // A fatal assertion cannot be used in a function that returns a value, so a missing name
        // is reported here and the null pointer handed back.
        EXPECT_NE(adjustment, nullptr) << name;
        return adjustment;
    }

    testing_support::FakeTarget view;
    AdjustmentAnimationController shared;
    AdjustmentObjectController list{&shared};
};

TEST_F(Adjustments, TheListAndLookupByName) {
    const auto& adjustments = list.adjustments();
    ASSERT_EQ(adjustments.size(), 30u);
    const char* names[] = {"Type",          "Frequency", "Amplitude", "Frames",
                           "Framerate",     "Function",  "Oscillate", "Shift",
                           "Cos Frequency", "Cos Mix",   "Color",     "Anim Multiply Method"};
    // Pins the order as well as the names, since the checks below go by position.
    for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(adjustments[i]->name(), names[i]);
    EXPECT_EQ(adjustments[26]->name(), "Cache");
    EXPECT_EQ(adjustments[27]->name(), "Save Size");
    for (std::size_t i = 0; i < adjustments.size(); ++i) {
        const auto& adjustment = adjustments[i];
        // Positions 4 and 27 are "Framerate" and "Save Size", the two that ask for no render.
        EXPECT_EQ(adjustment->shouldRender(), i != 4 && i != 27) << adjustment->name();
        // The first 28 entries are sliders bound to a value; the last two are actions, which read
        // as 0 and have no description.
        if (i < 28) {
            EXPECT_EQ(adjustment->color(), AdjustmentObjectController::sliderColor()) << adjustment->name();
            EXPECT_TRUE(adjustment->hasValueBlock());
            EXPECT_TRUE(adjustment->hasValueDescription());
        } else {
            EXPECT_FALSE(adjustment->color().has_value());
            EXPECT_FALSE(adjustment->hasValueBlock());
            EXPECT_EQ(adjustment->value(), 0.0);
            EXPECT_EQ(adjustment->defaultValue(), 0.0);
            EXPECT_EQ(adjustment->valueDescription(0.5), std::nullopt);
            adjustment->setValue(1);  // nothing to write
        }
    }
    EXPECT_EQ(list.adjustmentWithName("Amplitude"), adjustments[2]);
    // Lookup is case-sensitive and gives null for an unknown name.
    EXPECT_EQ(list.adjustmentWithName("amplitude"), nullptr);
    EXPECT_EQ(list.adjustmentWithName("Crop"), adjustments[28]);
}

TEST_F(Adjustments, EngineBindingGoesThroughTheRenderView) {
    auto amplitude = named("Amplitude");
    view.values["Update Squiggle Amplitude"] = 0.25f;
    // 0.25 is exact in binary and so survives the step from float to double; 0.4 is not, which is
    // why the written value is compared with 0.4f.
    EXPECT_EQ(amplitude->value(), 0.25);
    amplitude->setValue(0.4);
    EXPECT_EQ(view.values["Update Squiggle Amplitude"], 0.4f);
    EXPECT_EQ(amplitude->valueDescription(0.4), parameters::describeValue("Update Squiggle Amplitude", 0.4f));

    // Without a render view a read gives 0 and a write is dropped, so the view still holds the
    // earlier 0.4.
    parameters::setAdjustmentTarget(nullptr);
    EXPECT_EQ(amplitude->value(), 0.0);
    amplitude->setValue(0.9);
    EXPECT_EQ(view.values["Update Squiggle Amplitude"], 0.4f) << "no render view: no write";
}

TEST_F(Adjustments, Frames) {
    auto frames = named("Frames");
    EXPECT_EQ(shared.squiggleFrameCount(), 4u);
    EXPECT_EQ(frames->value(), 1.0 / 29);
    // Reads give the position of the first choice not below the count, divided by 29. A count of 5
    // lies between 4 and 6 and reads as position 2; 1 falls on the first position and 61 on the
    // last.
    const std::pair<unsigned, double> reads[] = {{1, 0.0}, {2, 0.0}, {5, 2.0 / 29}, {60, 1.0}, {61, 1.0}};
    for (const auto& [count, value] : reads) {
        shared.setSquiggleFrameCount(count);
        EXPECT_EQ(frames->value(), value) << count;
    }
    // Writes take floor(value * 29) as the position, and the counts here fit 2 * (position + 1):
    // 0.5 gives 14.5, position 14, 30 frames. Values outside 0 to 1 go to the nearer end, and NaN
    // to the first choice.
    const std::pair<double, unsigned> writes[] = {
        {1.0, 60}, {0.5, 30}, {0.0, 2}, {-0.3, 2}, {NAN, 2}, {1.7, 60},
        {0.99999, 58},  // floor(28.99971): position 28
        {static_cast<float>(15.0 / 29), 30},  // narrowed to 32 bits the product is 14.999999: position 14
    };
    for (const auto& [value, count] : writes) {
        frames->setValue(value);
        EXPECT_EQ(shared.squiggleFrameCount(), count) << value;
    }
    EXPECT_EQ(frames->valueDescription(0.5), "30");
}

TEST_F(Adjustments, ChoiceValuesRestoreTheirPosition) {
    for (const char* name : {"Frames", "Save Size"}) {
        auto adjustment = named(name);
        const bool isFrames = std::string(name) == "Frames";
        const std::size_t count = isFrames ? 30 : 9;
        // Each position is tried because a write rounds down: a read that came out slightly too
        // small would restore the choice below it. Position 15, 32 frames, would come back as 30
        // if the value read were narrowed to a float.
        for (std::size_t position = 0; position < count; ++position) {
            const unsigned choice = isFrames ? AdjustmentObjectController::frameChoices()[position]
                                             : AdjustmentObjectController::saveSizeChoices()[position];
            const auto current = [&] {
                return isFrames ? shared.squiggleFrameCount() : unsigned(shared.squiggleSaveSize());
            };
            isFrames ? shared.setSquiggleFrameCount(choice) : shared.setSquiggleSaveSize(choice);
            const double read = adjustment->value();
            // Moves to the first choice, so that the check below sees the effect of the second
            // write and not the value set before.
            adjustment->setValue(0);
            adjustment->setValue(read);
            EXPECT_EQ(current(), choice) << name;
        }
    }
}

TEST_F(Adjustments, SaveSizeFramerateAndCache) {
    auto saveSize = named("Save Size");
    EXPECT_EQ(saveSize->value(), 1.0);
    saveSize->setValue(0);
    EXPECT_EQ(shared.squiggleSaveSize(), 256.0);
    // Nine sizes give eight steps, so 0.5 is position 4, which is 768.
    EXPECT_EQ(saveSize->valueDescription(0.5), "768");
    shared.setSquiggleSaveSize(700.5);  // between two choices: the next larger one's position
    EXPECT_EQ(saveSize->value(), 4.0 / 8);

    auto framerate = named("Framerate");
    EXPECT_EQ(framerate->value(), 8.0 / 30);
    framerate->setValue(0.5);
    // The slider covers 0 to 30 frames per second, so 0.5 is 15 and the initial 8 reads as 8 / 30.
    EXPECT_EQ(shared.squiggleFramerate(), 15.0);
    EXPECT_EQ(view.framerates, std::vector<double>{15.0}) << "the sequence shown is retimed";
    EXPECT_EQ(framerate->valueDescription(0.5), "15.00");

    auto cache = named("Cache");
    EXPECT_EQ(cache->value(), 1.0);
    // The flag is on only above 0.5; exactly 0.5 switches it off, and that change rebuilds the
    // cache once.
    cache->setValue(0.5);
    EXPECT_FALSE(shared.squiggleUseCache());
    EXPECT_EQ(view.cacheUpdates, 1);
    EXPECT_EQ(cache->valueDescription(0.5), "Off");
    EXPECT_EQ(cache->valueDescription(0.51), "On");
}

TEST_F(Adjustments, ResetRestoresTheValuesOfWhenTheListWasMade) {
    view.values["Update Squiggle Amplitude"] = 0.3f;
    shared.setSquiggleFramerate(12);
    AdjustmentObjectController made(&shared);
    // The list is asked for after the values above are set and before the writes below, so its
    // defaults are 0.3 and 12 frames per second.
    made.adjustments();
    made.adjustmentWithName("Amplitude")->setValue(0.9);
    made.adjustmentWithName("Framerate")->setValue(1.0);
    // The reset has to reach both kinds of binding: the amplitude in the render view and the frame
    // rate in the shared controller, which the write of 1.0 had moved to 30.
    made.resetAdjustmentsToDefault();
    EXPECT_EQ(view.values["Update Squiggle Amplitude"], 0.3f);
    EXPECT_EQ(shared.squiggleFramerate(), 12.0);
    EXPECT_EQ(made.adjustmentWithName("Crop")->defaultValue(), 0.0);
}

}  // namespace
