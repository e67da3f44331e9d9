// The line-boil frame sequence's arithmetic and the line-boil step clock, as tables.
#include <gtest/gtest.h>

#include <vector>

#include "render_view/LineBoilClock.h"
#include "render_view/SquiggleSequence.h"

namespace {

using render_view::LineBoilClock;
using Order = std::vector<std::size_t>;

struct SequenceCase {
    unsigned frameCount;
    bool oscillating;
    unsigned period;     // "Update Squiggle Period"
    unsigned rendered;   // frame numbers 0 .. rendered-1
    Order order;         // the shown sequence when every frame renders
};

TEST(SquiggleSequence, FrameNumbersPeriodAndMirroredTail) {
    const SequenceCase cases[] = {
        {0, false, 2, 0, {}},
        {0, true, 2, 1, {0}},
        {1, false, 2, 1, {0}},
        {1, true, 2, 1, {0}},
        {2, false, 2, 2, {0, 1}},
        {2, true, 2, 2, {0, 1}},
        {3, false, 3, 3, {0, 1, 2}},
        {3, true, 3, 2, {0, 1, 0}},
        {4, false, 4, 4, {0, 1, 2, 3}},
        {4, true, 4, 3, {0, 1, 2, 1}},
        {5, true, 5, 3, {0, 1, 2, 1, 0}},
        {8, true, 8, 5, {0, 1, 2, 3, 4, 3, 2, 1}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "frames " << c.frameCount << (c.oscillating ? " oscillating" : ""));
        EXPECT_EQ(render_view::squigglePeriodForFrameCount(c.frameCount), c.period);
        const unsigned rendered = render_view::renderedSquiggleFrameCount(c.frameCount, c.oscillating);
        EXPECT_EQ(rendered, c.rendered);
        EXPECT_EQ(render_view::squiggleSequenceOrder(rendered, c.frameCount, c.oscillating), c.order);
    }
}

TEST(SquiggleSequence, ShortListKeepsTheTailInsideWhatRendered) {
    // Frames the engine could not render are missing from the list: the tail only names frames
    // that exist, however few.
    struct Short {
        std::size_t renderedCount;
        unsigned frameCount;
        Order order;
    };
    const Short cases[] = {
        {2, 8, {0, 1, 0}},
        {1, 8, {0}},
        {0, 8, {}},
        {3, 8, {0, 1, 2, 1, 0}},
        {4, 5, {0, 1, 2, 3, 2}},
    };
    for (const Short& c : cases) {
        SCOPED_TRACE(testing::Message() << c.renderedCount << " of " << c.frameCount);
        const Order order = render_view::squiggleSequenceOrder(c.renderedCount, c.frameCount, true);
        EXPECT_EQ(order, c.order);
        for (std::size_t index : order) EXPECT_LT(index, c.renderedCount);
    }
}

TEST(SquiggleSequence, OnlyPicturesWithASideAbove256PixelsBoil) {
    EXPECT_FALSE(render_view::pictureTakesSquiggleSequence(256, 256));
    EXPECT_FALSE(render_view::pictureTakesSquiggleSequence(0, 0));
    EXPECT_TRUE(render_view::pictureTakesSquiggleSequence(257, 10));
    EXPECT_TRUE(render_view::pictureTakesSquiggleSequence(10, 257));
}

TEST(LineBoilClock, StepsAtMostOncePerPeriod) {
    LineBoilClock clock;
    struct Tick {
        double seconds;
        bool steps;
    };
    // 8 frames a second: a step every 0.125 s of stream time.
    const Tick ticks[] = {{0.0, true}, {0.05, false}, {0.124, false}, {0.125, true}, {0.2, false}, {0.3, true}};
    for (const Tick& t : ticks) EXPECT_EQ(clock.step(t.seconds, 8.0), t.steps) << t.seconds;
    // Without animation the step is every 0.1 s.
    EXPECT_FALSE(clock.step(0.35, 0.0));
    EXPECT_TRUE(clock.step(0.4, 0.0));
}

TEST(LineBoilClock, ANewPictureOrAStreamGoingBackStepsAtOnce) {
    LineBoilClock clock;
    EXPECT_TRUE(clock.step(4.0, 8.0));
    // The next picture's stream starts near 0: its first frame must step, not wait until 4.125 s.
    EXPECT_TRUE(clock.step(0.033, 8.0));
    EXPECT_FALSE(clock.step(0.066, 8.0));
    clock.reset();
    EXPECT_TRUE(clock.step(0.07, 8.0));
}

// The steps of streamed frames (video playback and the re-render share them): one step per period
// of the stream's time, due at once whenever the stream is at time 0 or a new picture comes.
TEST(StreamedLineBoil, StepsOncePerPeriodAndAtTimeZero) {
    render_view::StreamedLineBoil boil;
    struct Frame {
        double seconds;
        bool step;
    };
    // 8 frames a second.
    const Frame frames[] = {{0.0, true},   {0.1, false}, {0.125, true},  {0.25, true},  {0.3, false},
                            {0.375, true}, {0.5, true},  {0.0, true},    {0.1, false},  {0.125, true}};
    for (const Frame& f : frames) EXPECT_EQ(boil.step(f.seconds, 8.0), f.step) << f.seconds;
    boil.restart();
    EXPECT_TRUE(boil.step(0.13, 8.0));
    EXPECT_FALSE(boil.step(0.2, 8.0));
}

}  // namespace
