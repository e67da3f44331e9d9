/*
 * Checks which frame an animated view shows as time passes, with a clock the tests advance by
 * hand, so no test waits. Each case starts from the fixture's four frames over one second, changes
 * the pass length, repeat count or images, and compares the frame number or the shown pixels.
 */
#include "ui/AnimatedImageView.h"

#include "tests/ui/support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each frame has its own shade of red (0, 20, 40, 60), so pixels tell frames apart.
QList<QImage> frames(int n) {
    QList<QImage> list;
    for (int i = 0; i < n; ++i) list.push_back(uitest::filledImage(4, 4, QColor(i * 20, 0, 0)));
    return list;
}

struct AnimatedImageViewTest : ::testing::Test {
    // Declared before the view, so it exists first and outlives it.
    uitest::FakeClock clock;
    ui::AnimatedImageView view;
    void SetUp() override {
        view.resize(8, 8);
        view.setAnimationImages(frames(4));
        view.setAnimationDuration(1.0);  // 0.25 s a frame
    }
};

TEST_F(AnimatedImageViewTest, StartsAtTheAskedFrameIncludingTheLast) {
    for (std::size_t k : {0u, 1u, 2u, 3u}) {
        view.startAnimatingAtFrame(k);
        EXPECT_EQ(view.animationFrameNumber(), k);
        // 0.2 s stays inside the 0.25 s share; the next 0.1 s passes its end, and frame 3 wraps to
        // 0.
        clock.advance(0.2);
        EXPECT_EQ(view.animationFrameNumber(), k) << "held for its share of the pass";
        clock.advance(0.1);
        EXPECT_EQ(view.animationFrameNumber(), (k + 1) % 4);
    }
    view.startAnimatingAtFrame(6);  // taken modulo the count
    EXPECT_EQ(view.animationFrameNumber(), 2u);
}

TEST_F(AnimatedImageViewTest, ChangingThePassLengthKeepsTheFrameAndChangesTheRate) {
    view.startAnimatingAtFrame(1);
    clock.advance(0.1);
    view.setAnimationDuration(0.5);  // twice as fast: 0.35 into the pass, now 0.2 of it per 0.1 s
    EXPECT_EQ(view.animationFrameNumber(), 1u);
    // The position goes from 0.35 to 0.45, still in frame 1 (0.25 to 0.5); the next step reaches
    // 0.55, in frame 2.
    clock.advance(0.05);
    EXPECT_EQ(view.animationFrameNumber(), 1u);
    clock.advance(0.05);
    EXPECT_EQ(view.animationFrameNumber(), 2u);
    view.setAnimationDuration(1.0);  // back to the first rate (speed D0 / D, not cumulative): at 0.55
    // From 0.55 to 0.70, short of frame 3 at 0.75; at the doubled rate it would be 0.85 already.
    clock.advance(0.15);
    EXPECT_EQ(view.animationFrameNumber(), 2u);
    clock.advance(0.1);
    EXPECT_EQ(view.animationFrameNumber(), 3u);

    view.setAnimationDuration(0);  // frozen
    clock.advance(3);
    EXPECT_EQ(view.animationFrameNumber(), 3u);
    EXPECT_TRUE(view.isAnimating());
    view.setAnimationDuration(1.0);
    // Goes on from the frozen 0.80 to 1.10, which is 0.10 into the next pass.
    clock.advance(0.3);
    EXPECT_EQ(view.animationFrameNumber(), 0u);
}

TEST_F(AnimatedImageViewTest, FinitePassesHoldTheLastFrameAndStopShowsTheStill) {
    view.setAnimationRepeatCount(2);
    view.startAnimating();
    // Two passes end at 2.0 s, so this is past the end, yet the view counts as animating until it
    // is stopped.
    clock.advance(2.5);
    EXPECT_EQ(view.animationFrameNumber(), 3u);
    EXPECT_TRUE(view.isAnimating());

    const QImage still = uitest::filledImage(4, 4, Qt::blue);
    view.setImage(still);
    EXPECT_NE(view.shownImage().pixel(0, 0), still.pixel(0, 0)) << "the sequence covers the still";
    view.stopAnimating();
    EXPECT_EQ(view.animationFrameNumber(), 0u);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.shownImage().pixel(0, 0), still.pixel(0, 0));
}

TEST_F(AnimatedImageViewTest, OneFrameOrNoneStaysOnScreen) {
    view.setAnimationImages(frames(1));
    view.startAnimatingAtFrame(5);
    clock.advance(0.7);
    EXPECT_EQ(view.animationFrameNumber(), 0u);
    EXPECT_EQ(view.shownImage(), frames(1)[0]);

    const QImage still = uitest::filledImage(4, 4, Qt::green);
    view.setImage(still);
    view.setAnimationImages({});
    // With no frames there is no count to take 3 modulo of; the still has to stay.
    view.startAnimatingAtFrame(3);
    view.setAnimationDuration(2);
    EXPECT_EQ(view.shownImage(), still);
}

}  // namespace
