/*
 * Checks the animation layer from its arithmetic up to what a user sees: timing curves as plain
 * functions from 0 to 1, then animations that feed such progress to a step callback, then the
 * picture that stands in for a transformed widget. Time comes from a fake clock that the tests
 * advance by hand, and settle() lets work queued on the event loop run, so the order of advance,
 * settle and expectation is part of each check. Completion callbacks write into locals of the
 * test, which must outlive the animation. The snapshot tests watch the real widget: hidden while
 * its picture is transformed, shown again at rest.
 */
#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"

#include "tests/ui/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using ui::SpringCurve;

// The spring's displacement from its end, written out from the equation of motion
// e'' + 2 zeta w e' + w^2 e = 0 with e(0) = -1, e'(0) = v, by numeric integration: the closed form
// must agree with it.
double integrated(const SpringCurve& s, double t) {
    // The step is tiny (t = 0.9 gives h = 4.5e-6), so the integration error stays far below the
    // 1e-4 the caller allows.
    const int steps = 200000;
    const double h = t / steps;
    // All three parameters are read back from the curve, in its own 0 to 1 time. For the case
    // {2.0, 0.2, 6} the start velocity has to be about 12, the slope checked further down.
    double e = -1, de = s.velocity();
    const double w = s.naturalFrequency(), z = s.dampingRatio();
    for (int i = 0; i < steps; ++i) {
        // velocity Verlet on the damped oscillator
        const double a = -2 * z * w * de - w * w * e;
        const double eh = e + h * de + 0.5 * h * h * a;
        const double dePredict = de + h * a;
        // Damping depends on the velocity at the end of the step, which is not known yet, so a
        // first-order prediction stands in for it. The position is already exact enough to use
        // directly.
        const double a2 = -2 * z * w * dePredict - w * w * eh;
        de += 0.5 * h * (a + a2);
        e = eh;
    }
    // e is the distance from the end, so progress is 1 + e: 0 at the start, where e = -1.
    return 1 + e;
}

TEST(SpringCurve, MatchesTheEquationOfMotionAndLandsOnTheEnd) {
    // The dampings lie below, at and above critical (1.0), so each form of the solution is
    // compared with the integration.
    struct Case {
        double duration, damping, velocity;
    } cases[] = {{0.4, 0.7, 1}, {2.0, 0.2, 6}, {0.3, 0.8, 1}, {0.5, 1.0, 0}, {0.5, 2.0, 1}};
    for (const auto& c : cases) {
        SpringCurve spring(c.duration, c.damping, c.velocity);
        SCOPED_TRACE(c.damping);
        EXPECT_DOUBLE_EQ(spring(0), 0);
        // A decaying motion only approaches its end, so reaching exactly 1 is a demand of its own;
        // the last expectation allows 2e-3 just before it.
        EXPECT_DOUBLE_EQ(spring(1), 1);
        for (double t : {0.05, 0.2, 0.5, 0.9}) EXPECT_NEAR(spring(t), integrated(spring, t), 1e-4) << t;
        // The initial slope is the velocity (distance per second times the duration).
        const double h = 1e-6;
        EXPECT_NEAR((spring(h) - spring(0)) / h, c.velocity * c.duration, 1e-2);
        // Settled at the end: within 1/1000 of the distance just before it.
        EXPECT_NEAR(spring(0.999), 1, 2e-3);
    }
}

TEST(SpringCurve, OvershootsOnlyBelowCriticalDamping) {
    // The highest of 1001 samples over the whole curve. The start velocity is 0, so any overshoot
    // comes from weak damping and not from a push.
    auto peak = [](double damping) {
        SpringCurve s(1, damping, 0);
        double m = 0;
        for (int i = 0; i <= 1000; ++i) m = std::max(m, s(i / 1000.0));
        return m;
    };
    // From rest, damping 0.5 overshoots by exp(-pi * 0.5 / sqrt(0.75)), about 0.16, so 1.05 leaves
    // ample room.
    EXPECT_GT(peak(0.5), 1.05);
    EXPECT_LE(peak(1.0), 1.0 + 1e-9);
    EXPECT_LE(peak(3.0), 1.0 + 1e-9);
    // Nonsense input still gives a curve from 0 to 1.
    SpringCurve odd(std::nan(""), std::nan(""), std::nan(""));
    // A NaN compares unequal to everything, so this also fails if the bad parameters leak through
    // to the result.
    EXPECT_DOUBLE_EQ(odd(1), 1);
    EXPECT_TRUE(std::isfinite(odd(0.5)));
}

TEST(TimingCurves, BezierEaseInEaseOutIsSymmetric) {
    const auto curve = ui::TimingCurves::curve(ui::TimingCurves::easeInEaseOut());
    EXPECT_NEAR(curve(0.5), 0.5, 1e-3);
    EXPECT_NEAR(curve(0.25) + curve(0.75), 1, 1e-3);
    // A straight line would pass the two symmetry checks; the slow start rules it out.
    EXPECT_LT(curve(0.1), 0.1);
}

TEST(ViewAnimation, CompletesExactlyOnceAtTheEndOrWhenCancelled) {
    uitest::FakeClock clock;
    QWidget owner;
    int completions = 0;
    bool finished = false;
    // -1 means that no step has arrived: even a step reporting 0 during the delay would show.
    double last = -1;
    ui::ViewAnimation::run(&owner, 0.3, 0.1, ui::TimingCurves::curve(ui::TimingCurves::linear()),
                           [&](double p) { last = p; },
                           [&](bool f) {
                               ++completions;
                               finished = f;
                           });
    clock.advance(0.05);
    EXPECT_EQ(last, -1) << "nothing moves during the delay";
    // Now at 0.25 s, which is 0.15 s into the motion after the 0.1 s delay. The whole ends at 0.4
    // s, so the next advance passes the end.
    clock.advance(0.2);
    EXPECT_GT(last, 0);
    EXPECT_EQ(completions, 0);
    clock.advance(0.5);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finished);
    EXPECT_DOUBLE_EQ(last, 1);

    // The counters carry on from the first animation: completions stands at 1 and finished at
    // true, so the callback itself must write the false expected below.
    auto* cancelled = ui::ViewAnimation::run(&owner, 1, [](double) {}, [&](bool f) {
        ++completions;
        finished = f;
    });
    clock.advance(0.1);
    cancelled->cancel();
    // The second cancel must not report again: the count ends at 2, one for each animation, even
    // after time runs past the planned end.
    cancelled->cancel();
    clock.advance(2);
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(finished);

    // No time at all: the end state at once, the completion on the next pass of the loop.
    double zero = 0;
    // The weights tell the outcomes apart: from 2, one finished completion gives 12, a cancelled
    // one 102 and two finished ones 22.
    ui::ViewAnimation::run(&owner, 0, [&](double p) { zero = p; }, [&](bool f) { completions += f ? 10 : 100; });
    EXPECT_DOUBLE_EQ(zero, 1);
    EXPECT_EQ(completions, 2);
    uitest::settle();
    EXPECT_EQ(completions, 12);
}

TEST(ViewAnimation, CompletesOnceAlsoWhenItsOwnerIsDestroyedFirst) {
    // The expected list is compared whole, so it fixes both the number of completions and the flag
    // each one carries.
    struct Case {
        const char* name;
        double runFor;  // seconds on the animation clock before the owner goes
        bool cancel;    // cancelled before the owner goes
        std::vector<bool> expected;
    };
    // The run is a 0.1 s delay plus 0.3 s of motion, so 0.05 falls in the delay, 0.2 in the motion
    // and 1.0 after the end.
    const Case cases[] = {
        {"during the delay", 0.05, false, {false}},
        {"while moving", 0.2, false, {false}},
        {"after a cancel", 0.2, true, {false}},
        {"after the end", 1.0, false, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::FakeClock clock;
        auto* owner = new QWidget;
        std::vector<bool> completions;
        bool ownerAliveInCompletion = false;
        // The guarded pointer becomes null when the widget is destroyed, so the callback can ask
        // about the owner without touching freed memory.
        QPointer<QWidget> watch(owner);
        auto* animation = ui::ViewAnimation::run(owner, 0.3, 0.1, ui::TimingCurves::defaultCurve(), [](double) {},
                                                 [&](bool finished) {
                                                     completions.push_back(finished);
                                                     ownerAliveInCompletion = watch != nullptr;
                                                 });
        clock.advance(c.runFor);
        if (c.cancel) animation->cancel();
        // Must be read before the delete. In the cancelled case the check on the owner applies
        // only if cancel() left the completion for later.
        const bool endedBefore = !completions.empty();
        delete owner;
        // First the queued completions run, then another second passes, so a late second
        // completion would show up in the list.
        uitest::settle();
        clock.advance(1.0);
        EXPECT_EQ(completions, c.expected);
        // One that ends with its owner runs once the owner has gone.
        if (!endedBefore) {
            EXPECT_FALSE(ownerAliveInCompletion);
        }
    }
}

TEST(AnimatedSnapshot, PaintsTheWidgetTransformedAndRestoresItAtRest) {
    QWidget parent;
    parent.resize(100, 100);
    auto* child = new QWidget(&parent);
    child->setGeometry(25, 25, 50, 50);
    // Makes the child paint its palette colour, which gives the picture a solid red to look for.
    child->setAutoFillBackground(true);
    QPalette p = child->palette();
    p.setColor(QPalette::Window, Qt::red);
    child->setPalette(p);
    parent.show();

    auto* helper = ui::AnimatedSnapshot::of(child);
    ASSERT_NE(helper, nullptr);
    helper->setScale(0.5, 0.5);
    EXPECT_TRUE(child->isHidden());
    QImage shot = parent.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(50, 50)), QColor(Qt::red));
    // The child covers 25 to 75; at half size about its centre the picture covers 37.5 to 62.5. So
    // (30, 30) lies in the child's frame but outside the picture.
    EXPECT_NE(QColor(shot.pixel(30, 30)), QColor(Qt::red)) << "the half-size picture leaves the corner";
    helper->setScale(1, 1);
    EXPECT_FALSE(child->isHidden());
    uitest::settle();
    // The widget is shown at once, but the helper is only required to be gone after the event loop
    // has run.
    EXPECT_EQ(ui::AnimatedSnapshot::existing(child), nullptr);

    // No helper exists at this point, so the static call has to work without one.
    ui::AnimatedSnapshot::setOpacity(child, 0);
    EXPECT_TRUE(child->isHidden());
    EXPECT_EQ(ui::AnimatedSnapshot::opacityOf(child), 0);
    ui::AnimatedSnapshot::setOpacity(child, 1);
    EXPECT_FALSE(child->isHidden());
}

}  // namespace

namespace {

// What an animation's arithmetic leaves on its way back is rest: the widget shows itself again
// and takes its clicks; a change a pixel can show is not.
TEST(AnimatedSnapshot, ComesToRestWithinAHundredthOfAPixel) {
    // The child is 50 wide, so its edges lie 25 from the centre: a scale of 1.0000078 moves them
    // 0.0002 pixels, which is rest, while 1.004 moves them 0.1, which is not.
    struct Case {
        const char* what;
        std::function<void(ui::AnimatedSnapshot&)> set;
        bool rest;
    };
    const std::vector<Case> cases = {
        {"a sampled bounce's last scale", [](ui::AnimatedSnapshot& h) { h.setScale(1, 1.0000077752167911); }, true},
        {"a spring's rounding", [](ui::AnimatedSnapshot& h) { h.setScale(0.9999999999999999, 0.9999999999999999); }, true},
        {"a translation of a thousandth", [](ui::AnimatedSnapshot& h) { h.setTranslation(0.001, -0.001); }, true},
        {"a scale moving the corners by a tenth", [](ui::AnimatedSnapshot& h) { h.setScale(1.004, 1.004); }, false},
        {"a translation of a twentieth", [](ui::AnimatedSnapshot& h) { h.setTranslation(0.05, 0); }, false},
        {"a slight turn", [](ui::AnimatedSnapshot& h) { h.setRotation(0.001); }, false},
        {"nearly opaque", [](ui::AnimatedSnapshot& h) { h.setOpacity(0.999); }, false},
    };
    for (const Case& c : cases) {
        QWidget parent;
        parent.resize(100, 100);
        auto* child = new QWidget(&parent);
        child->setGeometry(25, 25, 50, 50);
        parent.show();
        ui::AnimatedSnapshot* helper = ui::AnimatedSnapshot::of(child);
        ASSERT_NE(helper, nullptr);
        helper->setScale(0.5, 0.5);
        ASSERT_TRUE(child->isHidden());
        // At rest the helper goes once the loop runs, so the pointer is used again before any
        // settle(); one added between these two calls would leave it dangling.
        helper->setScale(1, 1);
        c.set(*helper);
        uitest::settle();
        EXPECT_EQ(!child->isHidden(), c.rest) << c.what;
        EXPECT_EQ(ui::AnimatedSnapshot::existing(child) == nullptr, c.rest) << c.what;
        // childAt() passes over hidden widgets, so it finds the child only when it is shown and
        // nothing lies on top.
        EXPECT_EQ(parent.childAt(50, 50) == child, c.rest) << c.what << ": what a click at its centre reaches";
    }
}

}  // namespace
