// Undo states: capture, equality and description, the history with undo, redo and named states,
// restoring through the restore observers, and the archive form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/KeyedArchive.h"
#include "parameters/UndoState.h"
#include "tests/parameters/support/AdjustmentTargets.h"

namespace {

using parameters::State;
using parameters::StateController;

class Undo : public ::testing::Test {
protected:
    void SetUp() override {
        observer = parameters::addStateRestoreObserver([this](const State& state) {
            restored.push_back(state);
            parameters::restoreAdjustmentValues(state, adjustments);
        });
        controller.stateChanged = [this] { ++changes; };
    }
    void TearDown() override { parameters::removeStateRestoreObserver(observer); }

    double amplitude() { return view.values["Update Squiggle Amplitude"]; }
    void setAmplitude(float value) { view.values["Update Squiggle Amplitude"] = value; }

    testing_support::FakeTarget view;
    parameters::AdjustmentAnimationController shared;
    parameters::AdjustmentObjectController adjustments{&shared};
    StateController controller{&adjustments};
    std::uint64_t observer = 0;
    std::vector<State> restored;
    int changes = 0;
};

TEST_F(Undo, CapturesCompareByValue) {
    view.strengthValue = 0.5f;
    auto a = State::currentState(&adjustments);
    auto b = State::currentState(&adjustments);
    EXPECT_EQ(a->adjustmentValues.size(), 30u);
    EXPECT_EQ(a->strengthValue, 0.5);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_EQ(a->stateDescriptionFromState(*b), "");

    setAmplitude(0.75f);
    auto c = State::currentState(&adjustments);
    EXPECT_FALSE(*a == *c);
    EXPECT_EQ(c->stateDescriptionFromState(*a), "Amplitude");

    State partial;
    partial.strengthValue = 0.5;
    partial.adjustmentValues = {{"Amplitude", 0.75}};
    // Names missing from the other state compare with 0; values compare as 32-bit floats.
    EXPECT_EQ(c->stateDescriptionFromState(partial), "Anim Amplitude Mode");
    State nearby = *c;
    nearby.adjustmentValues["Amplitude"] += 1e-12;
    EXPECT_EQ(nearby.stateDescriptionFromState(*c), "");
    nearby.strengthValue = 0.25;
    EXPECT_EQ(nearby.stateDescriptionFromState(*c), "Quillora");
    EXPECT_EQ(State().stateDescriptionFromState(*c), "Quillora");

    State zero, negativeZero;
    negativeZero.strengthValue = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(zero.hash(), negativeZero.hash());
}

TEST_F(Undo, NewControllerHasNothingToUndoOrRedo) {
    EXPECT_TRUE(controller.empty());
    EXPECT_FALSE(controller.poppedStateAvailable());
    controller.popState();
    controller.restorePoppedState();
    controller.restoreNamedState("none");
    EXPECT_EQ(controller.popStateDescription(), "");
    EXPECT_EQ(controller.restorePoppedStateDescription(), "");
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(restored.empty());
}

TEST_F(Undo, PushUndoRedo) {
    setAmplitude(0.2f);
    controller.pushState();
    controller.pushState();  // nothing changed: nothing appended, no report
    EXPECT_EQ(controller.state().size(), 1u);
    EXPECT_EQ(changes, 1);

    setAmplitude(0.6f);
    controller.pushState();
    EXPECT_EQ(controller.state().size(), 2u);
    EXPECT_FALSE(controller.empty());
    setAmplitude(0.8f);
    EXPECT_EQ(controller.popStateDescription(), "Amplitude");

    controller.popState();
    EXPECT_EQ(controller.state().size(), 1u);
    EXPECT_EQ(controller.poppedState().size(), 1u);
    EXPECT_FLOAT_EQ(amplitude(), 0.2) << "the restore observer wrote the older value back";
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(controller.restorePoppedStateDescription(), "Amplitude");

    controller.restorePoppedState();
    EXPECT_EQ(controller.state().size(), 2u);
    EXPECT_FALSE(controller.poppedStateAvailable());
    EXPECT_FLOAT_EQ(amplitude(), 0.6);
    controller.restorePoppedState();
    EXPECT_EQ(changes, 4);

    // A push that appends empties the redo list; one that appends nothing keeps it.
    controller.popState();
    controller.pushState();
    EXPECT_TRUE(controller.poppedStateAvailable());
    setAmplitude(0.1f);
    controller.pushState();
    EXPECT_FALSE(controller.poppedStateAvailable());
}

TEST_F(Undo, RedoOfTheCurrentStateDoesNothing) {
    setAmplitude(0.2f);
    controller.pushState();
    setAmplitude(0.6f);
    controller.pushState();
    controller.popState();
    setAmplitude(0.6f);  // the undone state is current again
    const int before = changes;
    controller.restorePoppedState();
    EXPECT_EQ(changes, before);
    EXPECT_TRUE(controller.poppedStateAvailable());
}

TEST_F(Undo, StateBlocksFirstStateClearAndNamedStates) {
    const double initial = amplitude();
    controller.pushStateWithStateBlock([&] { setAmplitude(0.4f); });
    EXPECT_EQ(controller.state().size(), 2u);
    EXPECT_EQ(changes, 1);
    controller.pushStateWithStateBlock([&] { setAmplitude(0.5f); }, false);
    EXPECT_EQ(controller.state().size(), 2u);
    EXPECT_EQ(amplitude(), 0.5f);

    setAmplitude(0.7f);
    controller.pushState();
    controller.popState();  // something to redo
    controller.popStateToFirstState();
    EXPECT_EQ(controller.state().size(), 1u);
    EXPECT_FALSE(controller.poppedStateAvailable());
    EXPECT_FLOAT_EQ(amplitude(), initial) << "the first state, from before the block";
    const int before = changes;
    controller.popStateToFirstState();  // one state: nothing more
    EXPECT_EQ(changes, before);

    controller.storeNamedState("look");
    setAmplitude(0.9f);
    controller.storeNamedState("look");  // replaces the first
    setAmplitude(0.1f);
    restored.clear();
    controller.restoreNamedState("look");
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_FLOAT_EQ(amplitude(), 0.9);

    setAmplitude(0.3f);
    controller.pushState();
    controller.popState();
    controller.clear();
    EXPECT_TRUE(controller.empty());
    EXPECT_TRUE(controller.poppedStateAvailable()) << "clear keeps the redo list";
    EXPECT_NE(controller.namedState("look"), nullptr);
    const int beforeClear = changes;
    controller.clearAndPushState();
    EXPECT_EQ(changes, beforeClear + 2);
    EXPECT_EQ(controller.state().size(), 1u);
}

TEST_F(Undo, RestoringAFrameCountKeepsIt) {
    for (unsigned frames : {4u, 30u, 32u, 58u, 60u}) {
        shared.setSquiggleFrameCount(frames);
        auto state = State::currentState(&adjustments);
        shared.setSquiggleFrameCount(2);
        state->restore();
        EXPECT_EQ(shared.squiggleFrameCount(), frames);
    }
}

TEST_F(Undo, ArchiveRoundTripAndDamagedData) {
    view.strengthValue = 0.25f;
    setAmplitude(0.3f);
    auto state = State::currentState(&adjustments);
    const std::vector<std::uint8_t> data = state->data();
    auto decoded = State::stateFromData(&data);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(*decoded, *state);

    // One entry under "State" with the two properties, numbers as 64-bit floats.
    auto root = parameters::archive::decode(data);
    ASSERT_TRUE(root.has_value());
    const auto* fields = root->find("State");
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(root->entries.size(), 1u);
    EXPECT_EQ(fields->find("strengthValue")->type, parameters::archive::Value::Type::Double);
    EXPECT_EQ(fields->find("adjustmentValues")->entries.size(), 30u);

    EXPECT_EQ(State::stateFromData(nullptr), nullptr);
    const std::vector<std::uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(State::stateFromData(&garbage), nullptr);
    for (std::size_t cut = 0; cut < data.size(); cut += 7) {
        const std::vector<std::uint8_t> truncated(data.begin(), data.begin() + static_cast<long>(cut));
        EXPECT_EQ(State::stateFromData(&truncated), nullptr) << cut;
    }
    std::vector<std::uint8_t> huge = data;
    huge[6] = 0xff;  // a length far beyond the data
    EXPECT_EQ(State::stateFromData(&huge), nullptr);
}

}  // namespace
