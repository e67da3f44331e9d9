// The camera screen's motion on a simulated clock: the shutter's spring when the screen appears
// and its dimming while pressed, the still fading in over the preview, the flip button's half
// turn and the icons turning with the device, the focus indicator growing in, pulsing, dimming
// and fading out, and the exposure scale's lines fading.
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "library/camera/CameraViews.h"
#include "library/camera/PatternCameraSource.h"
#include "library/camera/PhotoCameraViewController.h"
#include "tests/library/support/LibraryFixture.h"
#include "tests/ui/support/UiTestSupport.cpp"

namespace library::test {
namespace {

// Moves a fake clock forward by hand and reads back the scales, alphas and angles the views
// report, so no check depends on real frame timing. One fixture drives a whole camera screen
// through its appearance; the other drives the focus indicators' view alone. The usual pattern is
// to start an animation, advance 0.1 s and accept a loose midpoint, then advance 0.15 s more and
// demand the exact end value. Both steps assume a 0.2 s animation, so a change of duration in the
// views needs new steps here.
constexpr double kPi = std::numbers::pi;

class CameraMotionTest : public LibraryTest {
protected:
    void TearDown() override {
        // The screen goes first, while the clock and the library fixture it was built on still
        // exist; settling and the base teardown then run without it.
        screen_.reset();
        uitest::settle();
        LibraryTest::TearDown();
    }
    // A screen on a stand-in camera with both sides, shown but not yet appeared.
    void make() {
        PatternCameraSource::Options options;
        options.frameSize = QSize(160, 120);
        options.stillSize = QSize(320, 240);
        screen_ = std::make_unique<PhotoCameraViewController>();
        screen_->resize(375, 667);
        screen_->setCameraSource(std::make_shared<PatternCameraSource>(options));
        screen_->show();
    }
    // Needs make() first, since screen_ is null until then. A test that looks at the state between
    // the two calls makes them itself instead.
    void appear() {
        screen_->viewWillAppear();
        screen_->viewDidAppear();
    }

    uitest::FakeClock clock_;
    std::unique_ptr<PhotoCameraViewController> screen_;
};

TEST_F(CameraMotionTest, ShutterStartsSmallSpringsPastItsSizeAndSettles) {
    make();
    screen_->viewWillAppear();
    EXPECT_DOUBLE_EQ(screen_->views().shutterScale(), 0.85) << "before the screen has appeared";
    screen_->viewDidAppear();
    double largest = 0;
    // Twelve steps of 1/60 s add up to 0.2 s. Advancing frame by frame lets the maximum catch an
    // overshoot between the ends, which a single 0.2 s jump would miss.
    for (int i = 0; i < 12; ++i) {
        clock_.advance(1.0 / 60);
        largest = std::max(largest, screen_->views().shutterScale());
    }
    EXPECT_NEAR(screen_->views().shutterScale(), 1.1, 0.01) << "the first spring lands on 1.1 at 0.2 s";
    EXPECT_NEAR(largest, 1.1, 0.03) << "and springs little past it";
    // Now 0.45 s after the appearance, so the exact comparison holds only if the second spring has
    // ended by then.
    clock_.advance(0.25);
    EXPECT_DOUBLE_EQ(screen_->views().shutterScale(), 1.0) << "the second spring returns it to its size";
    const int side = screen_->views().cameraButton()->width();
    EXPECT_EQ(side, screen_->views().cameraButton()->height());
}

TEST_F(CameraMotionTest, PressedShutterDimsShutterAndDisc) {
    make();
    appear();
    // Outlasts both appearance springs, which are over by 0.45 s.
    clock_.advance(0.5);
    QPushButton* shutter = screen_->views().cameraButton();
    ASSERT_TRUE(shutter->isEnabled());
    // The clock stands still from here on, so both alpha changes must take effect at once rather
    // than be animated.
    QTest::mousePress(shutter, Qt::LeftButton, {}, shutter->rect().center());
    EXPECT_DOUBLE_EQ(screen_->views().shutterAlpha(), 0.6);
    // A release outside a button is no click, so the dimming has to end without a still being
    // taken.
    QTest::mouseRelease(shutter, Qt::LeftButton, {}, QPoint(-50, -50));  // released off the button
    EXPECT_DOUBLE_EQ(screen_->views().shutterAlpha(), 1.0);
}

TEST_F(CameraMotionTest, StillFadesInOverThePreviewWhenAnimated) {
    make();
    appear();
    clock_.advance(0.5);
    const struct {
        bool animated;
        double atStart, atHalf, atEnd;
    } cases[] = {{true, 0, 0.5, 1}, {false, 1, 1, 1}};
    for (const auto& c : cases) {
        bool done = false, finished = false;
        screen_->setOverlayImage(uitest::filledImage(40, 30), c.animated, [&](bool f) {
            done = true;
            finished = f;
        });
        uitest::settle();
        EXPECT_NEAR(screen_->views().overlayAlpha(), c.atStart, 0.02) << "animated " << c.animated;
        clock_.advance(0.1);
        EXPECT_NEAR(screen_->views().overlayAlpha(), c.atHalf, 0.05) << "animated " << c.animated;
        clock_.advance(0.15);
        EXPECT_DOUBLE_EQ(screen_->views().overlayAlpha(), c.atEnd) << "animated " << c.animated;
        EXPECT_FALSE(screen_->cameraShowing());
        EXPECT_FALSE(done) << "the completion waits a second after the fade";
        // Nothing advances the fake clock during this wait, so the completion has to arrive
        // through Qt's event loop in real time, within 3 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
        EXPECT_TRUE(finished);
    }
}

TEST_F(CameraMotionTest, FlipButtonHalfTurnsAndIconsTurnWithTheDevice) {
    make();
    appear();
    // Orientation 1 is the one with angle 0, which gives the flip below a known start.
    screen_->setOrientation(1);
    clock_.advance(0.5);
    ASSERT_DOUBLE_EQ(screen_->views().flipIconAngle(), 0);
    screen_->cameraFlipTouched();
    // Half of a 0.2 s turn is pi/2. Starting one 1/60 s frame late costs about 0.26 rad at this
    // speed, which the 0.3 tolerance covers.
    clock_.advance(0.1);
    // (within a frame: the animation starts on the clock's next frame)
    EXPECT_NEAR(screen_->views().flipIconAngle(), kPi / 2, 0.3) << "a linear half turn, half done";
    EXPECT_DOUBLE_EQ(screen_->views().flashIconAngle(), 0) << "the flash icon does not turn with it";
    clock_.advance(0.15);
    EXPECT_DOUBLE_EQ(screen_->views().flipIconAngle(), 0) << "back at its angle when the turn ends";

    const struct {
        int orientation;
        double angle;
    } turns[] = {{3, kPi / 2}, {4, -kPi / 2}, {2, kPi}, {5, kPi}, {1, 0}};
    // The rows build on one another: each turn starts at the angle the row before left, so their
    // order matters.
    for (const auto& t : turns) {
        const double from = screen_->views().flashIconAngle();
        screen_->setOrientation(t.orientation);
        clock_.advance(0.1);
        // Going from orientation 2 to 5 keeps the angle at pi, so there is no movement to catch
        // half way. For the other rows the 0.05 rad margins prove movement, but not its direction
        // or curve.
        if (from != t.angle) {
            EXPECT_GT(std::abs(screen_->views().flashIconAngle() - from), 0.05) << t.orientation << ": on its way";
            EXPECT_GT(std::abs(screen_->views().flashIconAngle() - t.angle), 0.05) << t.orientation << ": not there yet";
        }
        clock_.advance(0.15);
        EXPECT_DOUBLE_EQ(screen_->views().flashIconAngle(), t.angle) << t.orientation;
        EXPECT_DOUBLE_EQ(screen_->views().flipIconAngle(), t.angle) << t.orientation;
    }
}

// The view is a plain member, so every test starts with a new one. It is declared after the clock
// and therefore destroyed before it, and it is still alive when TearDown settles.
class FocusIndicatorMotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_.resize(375, 500);
        view_.show();
    }
    void TearDown() override { uitest::settle(); }
    uitest::FakeClock clock_;
    FocusViewController view_;
};

TEST_F(FocusIndicatorMotionTest, TapIndicatorShrinksInThenPulses) {
    view_.presentPointFocusView(QPointF(100, 200));
    // Settling without advancing the clock gives the start values, before any of the 0.2 s has
    // passed.
    uitest::settle();
    EXPECT_NEAR(view_.pointFocusScale(), 1.6, 1e-9);
    EXPECT_NEAR(view_.pointFocusAlpha(), 0, 1e-9);
    // The scale runs from 1.6 to 1.0, so its midpoint is 1.3.
    clock_.advance(0.1);
    EXPECT_NEAR(view_.pointFocusScale(), 1.3, 0.05) << "half way through the 0.2 s present";
    EXPECT_NEAR(view_.pointFocusAlpha(), 0.5, 0.05);
    clock_.advance(0.1);
    EXPECT_DOUBLE_EQ(view_.pointFocusScale(), 1.0);
    EXPECT_DOUBLE_EQ(view_.pointFocusAlpha(), 1.0);
    // The pulse: to 0.9 over 0.3 s and back, again and again.
    const struct {
        double after, scale;
    } pulse[] = {{0.15, 0.95}, {0.15, 0.9}, {0.3, 1.0}, {0.3, 0.9}, {0.6, 0.9}};
    // The waits are relative, putting the samples at 0.15, 0.3, 0.6, 0.9 and 1.5 s into the pulse.
    // A full cycle takes 0.6 s, so the last row skips one whole cycle and must find 0.9 again,
    // which shows that the pulse repeats.
    for (const auto& p : pulse) {
        clock_.advance(p.after);
        EXPECT_NEAR(view_.pointFocusScale(), p.scale, 0.012) << "at " << clock_.now();
    }
}

TEST_F(FocusIndicatorMotionTest, DimmedAndUndimmedIndicatorFadesWithItsValueLines) {
    view_.presentPointFocusView(QPointF(100, 200));
    // The 0.2 s present plus 0.3 s of pulse leaves the indicator near 0.9, its smallest, when the
    // drag begins. A pulse still running 0.25 s later would be short of 1.0, so the exact scale
    // check below can tell that it stopped.
    clock_.advance(0.5);
    ExposureView* scale = view_.exposureView();
    EXPECT_DOUBLE_EQ(scale->valueLinesAlpha(), 0);

    view_.setExposureViewValue(0.7);  // a drag undims it and shows the lines
    clock_.advance(0.1);
    EXPECT_NEAR(scale->valueLinesAlpha(), 0.5, 0.15);
    clock_.advance(0.15);
    EXPECT_DOUBLE_EQ(scale->valueLinesAlpha(), 1);
    EXPECT_DOUBLE_EQ(view_.pointFocusAlpha(), 1);
    EXPECT_DOUBLE_EQ(view_.pointFocusScale(), 1) << "the pulse stops once the indicator was touched";

    view_.dimPointFocusView();
    // Half way from 1 to 0.2 is 0.6, while the lines go from 1 to 0 and pass 0.5.
    clock_.advance(0.1);
    EXPECT_NEAR(view_.pointFocusAlpha(), 0.6, 0.15) << "on its way to 0.2";
    EXPECT_NEAR(scale->valueLinesAlpha(), 0.5, 0.15);
    clock_.advance(0.15);
    EXPECT_DOUBLE_EQ(view_.pointFocusAlpha(), 0.2);
    EXPECT_DOUBLE_EQ(scale->valueLinesAlpha(), 0);
    EXPECT_TRUE(view_.isPointFocusViewActive()) << "a dimmed indicator still shows";
}

TEST_F(FocusIndicatorMotionTest, DismissedIndicatorFadesOutUnlessAtOnce) {
    const struct {
        bool animated;
        bool drawnAtHalf;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        view_.presentAutoFocusView(QPointF(187, 250));
        clock_.advance(0.5);
        ASSERT_TRUE(view_.isAutoFocusViewActive());
        view_.dismissFocusView(c.animated);
        // The indicator stops counting as active as soon as it is dismissed, even while its fade
        // is still being drawn; the two states are checked separately.
        EXPECT_FALSE(view_.isAutoFocusViewActive()) << "animated " << c.animated;
        clock_.advance(0.1);
        EXPECT_EQ(view_.autoFocusDrawn(), c.drawnAtHalf) << "animated " << c.animated;
        if (c.animated) {
            EXPECT_NEAR(view_.autoFocusAlpha(), 0.5, 0.15);
        }
        clock_.advance(0.15);
        EXPECT_FALSE(view_.autoFocusDrawn()) << "animated " << c.animated;
        EXPECT_DOUBLE_EQ(view_.autoFocusAlpha(), 0) << "animated " << c.animated;
    }
    // A tap's indicator shown while the previous one fades out is drawn in full.
    view_.presentPointFocusView(QPointF(100, 200));
    clock_.advance(0.3);
    view_.dismissFocusView(true);
    // A quarter of the 0.2 s fade, so the new indicator arrives while the old fade is running.
    clock_.advance(0.05);
    view_.presentPointFocusView(QPointF(120, 220));
    // Long enough for the old fade's end to pass as well, so the checks would fail if that end hid
    // the new indicator or its exposure scale.
    clock_.advance(0.3);
    EXPECT_TRUE(view_.pointFocusDrawn());
    EXPECT_DOUBLE_EQ(view_.pointFocusAlpha(), 1);
    EXPECT_TRUE(view_.exposureView()->isVisible());
}

}  // namespace
}  // namespace library::test
