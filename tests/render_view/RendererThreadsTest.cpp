// The render view's threads: the engine is handed out on the renderer queue only, and the main
// thread reads parameter values from its mirror, which reads what the engine reads (after settings
// set one by one, a look applied, the line-boil sequence's own period) without waiting for a
// renderer that is busy.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/MoxelGraphicsController.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/ParameterId.h"
#include "render_view/GraphicsView.h"
#include "render_view/SquiggleSequence.h"
#include "styles/StyleRegistry.h"
#include "tests/render_view/support/EngineView.h"
#include "tests/render_view/support/Pictures.h"

using engine::MoxelGraphicsController;

namespace render_view {

// Reaches the core's hand-out of the engine directly, to check the thread it is asked on.
struct RendererCoreProbe {
    static MoxelGraphicsController* handOut(const RendererCore& core) { return core.handOut(); }
};

}  // namespace render_view

namespace {

using parameters::ParameterId;
using render_view::RendererCoreProbe;
using render_view_test::pumpMainQueue;
using render_view_test::testPicture;

// Holds the renderer queue from construction until release(). A main thread that wrongly waits
// for the renderer would hang on it: after a generous limit the latch lets go by itself and says
// so, and the test fails instead of hanging.
class RendererLatch {
public:
    explicit RendererLatch(render_view::RendererCore& core) : state_(std::make_shared<State>()) {
        core.executeBlock([state = state_] {
            std::unique_lock lock(state->mutex);
            state->holding = true;
            state->changed.notify_all();
            if (!state->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state->released; }))
                state->gaveUp = true;
            state->holding = false;
        });
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::seconds(60), [&] { return state_->holding; });
    }
    ~RendererLatch() { release(); }
    RendererLatch(const RendererLatch&) = delete;
    RendererLatch& operator=(const RendererLatch&) = delete;

    // The renderer is inside the latch now (it did not give up waiting).
    bool holding() const {
        std::lock_guard lock(state_->mutex);
        return state_->holding && !state_->gaveUp;
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false, released = false, gaveUp = false;
    };
    std::shared_ptr<State> state_;
};

class RendererThreads : public ::testing::Test, protected render_view_test::EngineView {
protected:
    void SetUp() override { makeView(); }
    void TearDown() override { dropView(); }

    render_view::RendererCore& core() { return view->renderer(); }

    // Every parameter's value as the engine reads it, after what was queued before.
    std::vector<float> engineValues() {
        return core().ask([](MoxelGraphicsController& engine) {
            std::vector<float> values;
            for (const parameters::Parameter& p : parameters::vocabulary()) values.push_back(engine.getAdjustment(p.key));
            return values;
        });
    }
    std::vector<float> mirrorValues() {
        std::vector<float> values;
        for (std::size_t i = 0; i < parameters::kParameterCount; ++i)
            values.push_back(core().getAdjustment(static_cast<ParameterId>(i)));
        return values;
    }
    // The mirror and the engine agree on every parameter (bit for bit); the first few that do not
    // are named.
    void expectMirrorMatchesEngine() {
        const std::vector<float> mirror = mirrorValues(), engine = engineValues();
        ASSERT_EQ(mirror.size(), engine.size());
        int reported = 0;
        for (std::size_t i = 0; i < mirror.size() && reported < 8; ++i) {
            if (mirror[i] == engine[i]) continue;
            ADD_FAILURE() << parameters::vocabulary()[i].key << ": mirror " << mirror[i] << ", engine " << engine[i];
            ++reported;
        }
    }
};

TEST_F(RendererThreads, TheEngineIsHandedOutOnTheRendererQueueOnly) {
    const MoxelGraphicsController* onRenderer = nullptr;
    core().executeBlockAndWaitForCompletion([&] { onRenderer = RendererCoreProbe::handOut(core()); });
    EXPECT_NE(onRenderer, nullptr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(RendererCoreProbe::handOut(core()), "the engine was asked for off the renderer queue");
}

TEST_F(RendererThreads, AParameterReadOnTheMainThreadReturnsWhileTheRendererIsBusy) {
    struct Setting {
        const char* key;
        float value;
    };
    // A unit value, a choice between two options (stored as the option), a step-2 integer, a real
    // beyond its range, a flag, a channel value.
    const Setting settings[] = {{"Layer2 Strength", 0.25f},
                                {"Moxel Style", 0.4f},
                                {"Update Squiggle Period", 0.37f},
                                {"Update Squiggle Frequency", 1.3f},
                                {"Update Squiggle Oscillate On/Off", 0.0f},
                                {"Layer1 Edge On/Off", 1.0f}};
    const auto strength = parameters::AdjustmentObject::adjustmentWithName("Strength", "Layer2 Strength", true, {});
    std::vector<float> read;
    std::string text;
    double objectValue = -1.0;
    {
        RendererLatch latch(core());
        ASSERT_TRUE(latch.holding());
        for (const Setting& s : settings) view->setAdjustment(s.key, s.value);
        for (const Setting& s : settings) read.push_back(view->getAdjustment(s.key));
        objectValue = strength->value();
        text = core().getAdjustmentString("Moxel Style");
        EXPECT_TRUE(latch.holding()) << "a read waited for the renderer";
    }
    // What was read is what the engine reads once it has taken the settings.
    ASSERT_EQ(read.size(), std::size(settings));
    for (std::size_t i = 0; i < read.size(); ++i) {
        const std::string key = settings[i].key;
        EXPECT_EQ(read[i], core().ask([&](MoxelGraphicsController& engine) { return engine.getAdjustment(key); }))
            << key;
    }
    EXPECT_FLOAT_EQ(objectValue, 0.25);
    EXPECT_EQ(text, core().adjustmentValueDescription("Moxel Style", read[1]).value_or(""));
    EXPECT_EQ(view->getAdjustment("No Such Parameter"), 0.0f);
}

TEST_F(RendererThreads, TheMirrorReadsWhatTheEngineReadsAfterAnySettings) {
    // Random settings over every parameter, in and beyond 0..1, with repeats and changes too small
    // for the change tests; then the vignette and the effect colours, which write several keys.
    std::mt19937 random(47);
    std::uniform_int_distribution<std::size_t> pick(0, parameters::kParameterCount - 1);
    std::uniform_real_distribution<float> value(-0.2f, 1.2f);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int i = 0; i < 600; ++i) {
            const std::string& key = parameters::vocabulary()[pick(random)].key;
            const float x = value(random);
            core().setAdjustment(key, x, false);
            if (i % 5 == 0) core().setAdjustment(key, x + 1e-7f, false);
        }
        core().setVignette(round == 1 ? 0.2f : 0.9f);
        core().enableEffectColors(round != 2);
        expectMirrorMatchesEngine();
        EXPECT_FLOAT_EQ(core().vignette(), core().ask([](MoxelGraphicsController& engine) { return engine.vignette(); }));
    }
    // The defaults put back.
    core().setAdjustmentDefaults();
    expectMirrorMatchesEngine();
}

TEST_F(RendererThreads, TheMirrorFollowsALookApplied) {
    const parameters::AdjustmentNameSet excluded =
        parameters::AdjustmentController::adjustmentsToExcludeFromAdjustmentSets();
    for (const char* title : {"Cartoon", "3-Tone", "Marker"}) {
        SCOPED_TRACE(title);
        const styles::StylePreset* look = styles::findLookByTitleOrClass(title);
        ASSERT_NE(look, nullptr);
        std::vector<float> read;
        {
            RendererLatch latch(core());
            view->setAdjustments(look->dictionary(), &excluded, true);
            read = mirrorValues();
            EXPECT_TRUE(latch.holding()) << "applying or reading a look waited for the renderer";
        }
        const std::vector<float> engine = engineValues();
        ASSERT_EQ(read.size(), engine.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(read[i], engine[i]) << parameters::vocabulary()[i].key;
    }
}

TEST_F(RendererThreads, TheMirrorFollowsThePeriodTheSequenceWrites) {
    const std::string periodKey = "Update Squiggle Period";
    view->setAdjustmentWithDescription(periodKey, "20");
    const float before = view->getAdjustment(periodKey);
    settings->setSquiggleFrameCount(4);
    view->setUseRenderOutputImageView(true);
    view->setImageWithImage(testPicture(257, 10));  // returns once the sequence is built
    // The main queue takes what the renderer handed over; the renderer is not asked.
    pumpMainQueue();
    ASSERT_FALSE(view->lineBoil().squiggleImages().empty());
    float read = 0.0f;
    {
        RendererLatch latch(core());
        read = view->getAdjustment(periodKey);
        EXPECT_TRUE(latch.holding());
    }
    EXPECT_NE(read, before);
    EXPECT_EQ(read, core().ask([&](MoxelGraphicsController& engine) { return engine.getAdjustment(periodKey); }));
    EXPECT_EQ(core().getAdjustmentString(periodKey),
              std::to_string(render_view::squigglePeriodForFrameCount(4)));

    // A period the main thread sets after the sequence wrote its own, before the main queue took
    // the sequence's: the engine ends with the main thread's, and so does the mirror.
    settings->setSquiggleFrameCount(6);
    view->reconstructAndDrawView(false);
    view->setAdjustmentWithDescription(periodKey, "20");
    core().executeBlockAndWaitForCompletion([] {});  // the sequence's write is on the main queue now
    pumpMainQueue();
    EXPECT_EQ(view->getAdjustment(periodKey), before);
    EXPECT_EQ(core().ask([&](MoxelGraphicsController& engine) { return engine.getAdjustment(periodKey); }), before);
}

TEST(ParameterIds, TheTableRowsNameTheParametersOfTheirKeys) {
    using parameters::Channel;
    using parameters::ChannelKey;
    using parameters::GlobalKey;
    using parameters::LayerKey;
    using parameters::parameterId;
    struct Case {
        std::optional<ParameterId> id;
        const char* key;  // null: no such parameter
    };
    const Case cases[] = {
        {parameterId(GlobalKey::moxelStyle), "Moxel Style"},
        {parameterId(GlobalKey::updateSquigglePeriod), "Update Squiggle Period"},
        {parameterId(GlobalKey::caPost_vignetteBegin), "CA Post Vignette Begin"},
        {parameterId(GlobalKey::caPre_shadowsStrength), "CA Pre Shadows Strength"},
        {parameterId(LayerKey::strength, 0), "Layer0 Strength"},
        {parameterId(LayerKey::strength, 5), "Layer5 Strength"},
        {parameterId(LayerKey::strength, 6), nullptr},
        {parameterId(ChannelKey::on, 1, Channel::Edge), "Layer1 Edge On/Off"},
        {parameterId(ChannelKey::on, 3, Channel::Mask), "Layer3 Mask On/Off"},
        {parameterId(ChannelKey::mipmap, 2, Channel::Edge), "Layer2 Edge Mipmap"},
        {parameterId(ChannelKey::mipmap, 2, Channel::Color), nullptr},  // the Color channel has none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "none");
        if (c.key == nullptr) {
            EXPECT_FALSE(c.id.has_value());
            continue;
        }
        ASSERT_TRUE(c.id.has_value());
        EXPECT_EQ(parameters::parameter(*c.id).key, c.key);
        EXPECT_EQ(parameterId(c.key), c.id);
    }
    // Every key of the vocabulary has the identifier of its place, and back.
    const auto& all = parameters::vocabulary();
    ASSERT_EQ(all.size(), parameters::kParameterCount);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::optional<ParameterId> id = parameterId(all[i].key);
        ASSERT_TRUE(id.has_value()) << all[i].key;
        EXPECT_EQ(parameters::index(*id), i);
    }
    EXPECT_FALSE(parameterId("Moxel style").has_value());
}

}  // namespace
