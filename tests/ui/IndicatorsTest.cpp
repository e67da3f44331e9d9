/*
 * Checks progress rings, breathing activity indicators, overlay transitions, flying pictures and
 * view animations by stepping a fake clock and reading state or rendered pixels. Several of the
 * interfaces keep state outside the test that uses them, such as the last activity view, the
 * blocking of interaction events, the navigation bar flag and the image transition switch, so a
 * test that changes one has to put it back. Widgets are animated through an `AnimatedSnapshot`
 * helper, and whether it still exists tells if a view is back at rest. Completion callbacks are
 * checked for how often they run and with which flag.
 */
#include "ui/ActivityView.h"
#include "ui/AnimatedSnapshot.h"
#include "ui/AnimationUtility.h"
#include "ui/AppAppearance.h"
#include "ui/Backgrounds.h"
#include "ui/CircularProgressView.h"
#include "ui/ImageTransitions.h"
#include "ui/OverlayTransitions.h"

#include "foundation/AppConstants.h"

#include "tests/ui/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(CircularProgressView, ProgressChangesCompletionsAndSpin) {
    uitest::FakeClock clock;
    ui::CircularProgressView view;
    view.resize(40, 40);
    // The stored value and the drawn arc are separate: a new control reports 0.5 but draws
    // nothing.
    EXPECT_DOUBLE_EQ(view.progress(), 0.5);
    EXPECT_DOUBLE_EQ(view.ringProgress(), 0) << "a new control shows no arc";
    int completions = 0;
    view.setProgress(0.2, false, [&](bool) { ++completions; });
    EXPECT_EQ(completions, 0) << "a change without animation never completes";
    // A finished run adds 1 and an interrupted one adds 100, so a total of exactly 1 proves a
    // single, finished completion.
    view.setProgress(0.7, true, [&](bool finished) { completions += finished ? 1 : 100; });
    // 0.3 s falls inside the animation, so the value shown lies between the old and the new one.
    // By 0.6 s it has ended.
    clock.advance(0.3);
    EXPECT_GT(view.shownProgress(), 0.2);
    EXPECT_LT(view.shownProgress(), 0.7);
    clock.advance(0.3);
    EXPECT_EQ(completions, 1);
    view.setProgress(0.7, true, [&](bool) { ++completions; });
    clock.advance(1);
    EXPECT_EQ(completions, 1) << "the value already shown does nothing";
    // The ring is limited to a full circle, but the value passed in is kept as it was given.
    view.setProgress(3);
    EXPECT_DOUBLE_EQ(view.ringProgress(), 1);
    EXPECT_DOUBLE_EQ(view.progress(), 3);

    view.setIndeterminate(true);
    EXPECT_TRUE(view.isSpinning());
    // Setting a progress stops the spin without clearing the indeterminate flag. Setting the flag
    // to true again is then no change, so it does not restart the spin.
    view.setProgress(0.3);
    EXPECT_FALSE(view.isSpinning());
    EXPECT_TRUE(view.indeterminate());
    view.setIndeterminate(true);
    EXPECT_FALSE(view.isSpinning()) << "the flag did not change";
}

TEST(CircularProgressView, TheLabelTurnsWithTheRing) {
    uitest::FakeClock clock;
    ui::CircularProgressView view;
    view.resize(100, 100);
    // The spin: one turn every 2 s.
    view.setIndeterminate(true);
    // A quarter of the two-second turn, hence a quarter circle. The label has to carry exactly the
    // same angle as the ring.
    clock.advance(0.5);
    EXPECT_NEAR(view.rotation(), M_PI / 2, 0.05);
    EXPECT_DOUBLE_EQ(view.textDisplayView()->outerRotation(), view.rotation());
    // Leaving the spin puts ring and label back to zero at once, with no time passing on the
    // clock.
    view.setProgress(0.8);
    EXPECT_DOUBLE_EQ(view.rotation(), 0);
    EXPECT_DOUBLE_EQ(view.textDisplayView()->outerRotation(), 0);
    // The orientation: a quarter turn in 0.2 s, label included.
    view.setOrientation(4, true);
    // Half of the 0.2 s turn plus the starting frame, so the angle is about half of the final
    // quarter turn.
    clock.advance(0.1 + 1 / 60.0);  // an animation takes its first step a frame after it starts
    EXPECT_NEAR(view.rotation(), -M_PI / 4, 0.05);
    // About 0.27 s in all, past the end of the turn, so the final angle is compared almost
    // exactly.
    clock.advance(0.15);
    EXPECT_NEAR(view.rotation(), -M_PI / 2, 1e-9);
    EXPECT_NEAR(view.textDisplayView()->outerRotation(), -M_PI / 2, 1e-9);
}

TEST(CircularProgressView, AFrostedColourInTheVisualEffectModeFrostsOnlyTheRing) {
    ui::CircularProgressView view;
    view.resize(100, 100);
    view.circleColor = Qt::red;
    // Outside the visual effect mode the setter changes only the progress colour, so the red track
    // set above must survive.
    view.setProgressColor(ui::Background::withColor(Qt::green));
    EXPECT_EQ(view.progressColor, QColor(Qt::green));
    EXPECT_EQ(view.circleColor, QColor(Qt::red)) << "outside the mode the track stays";
    view.useVisualEffect = true;
    // In the mode a blur clears the track colour and makes the progress colour the default light
    // one at an alpha of 0.2.
    view.setProgressColor(ui::Background::withBlur());
    EXPECT_EQ(view.circleColor.alpha(), 0);
    QColor faint = ui::AppAppearance::defaultLightColor();
    faint.setAlphaF(0.2);
    EXPECT_EQ(view.progressColor, faint);
    QWidget* layer = ui::ViewBackground::backgroundLayer(&view);
    // A missing layer ends the test here, before the mask is read through the pointer.
    ASSERT_NE(layer, nullptr);
    // The ring (outer 20 points of the radius) keeps the frost; the hole inside it does not.
    EXPECT_TRUE(layer->mask().contains(QPoint(50, 5)));
    // Distances from the centre (50, 50) explain the samples: the ring spans 30 to 50. (50, 5) is
    // 45 away and inside it, (2, 2) is about 68 away and outside the circle, (50, 25) is 25 away
    // and in the hole.
    EXPECT_FALSE(layer->mask().contains(QPoint(2, 2))) << "the control is round";
    EXPECT_FALSE(layer->mask().contains(QPoint(50, 50)));
    EXPECT_FALSE(layer->mask().contains(QPoint(50, 25)));
}

TEST(CircularProgressView, OneCentreLabelAtMost) {
    ui::CircularProgressView view;
    view.resize(100, 100);
    view.setShowLabel(true);
    // The second call must reuse the label that is there instead of adding another child.
    view.setShowLabel(true);
    // The text display has no meta-object of its own, so the children are told apart by their type.
    int labels = 0;
    // The comparison yields 1 for each child that is a text display and 0 for the others.
    for (QObject* child : view.children()) labels += dynamic_cast<ui::TextDisplayView*>(child) != nullptr;
    EXPECT_EQ(labels, 1);
    // With the progress label on, the header text follows the value as a percentage: 0.5 reads as
    // 50%.
    view.setShowProgressLabel(true);
    view.setProgress(0.5);
    EXPECT_EQ(view.textDisplayView()->headerText(), QStringLiteral("50%"));
    view.setShowLabel(false);
    uitest::settle();
}

// Activity views are tracked statically, so one left up by a test would be seen by the next. The
// tear-down therefore takes down whatever is still there, also after a failed assertion. The host
// is a member and outlives the views that a test body creates in it.
struct ActivityViewTest : ::testing::Test {
    uitest::FakeClock clock;
    QWidget host;
    void SetUp() override { host.resize(300, 300); }
    void TearDown() override {
        // Each pass finishes one indicator and gives it a second to go, until none is recorded as
        // the last one.
        while (ui::MoxelActivityView::lastActivityView()) {
            ui::MoxelActivityView::finishAnimateActivityView();
            clock.advance(1);
        }
    }
};

TEST_F(ActivityViewTest, EveryBeginIsUndoneByItsOwnFinish) {
    // Two begins stack two indicators, and interaction stays blocked until both have been
    // finished.
    ui::MoxelActivityView::beginAnimateActivityViewInView(&host);
    ui::MoxelActivityView::beginAnimateActivityViewInView(&host);
    EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    ui::MoxelActivityView::finishAnimateActivityView();
    // Gives the first indicator time to leave, so what is still blocked afterwards is due to the
    // second.
    clock.advance(1);
    EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents()) << "one indicator is still up";
    EXPECT_NE(ui::MoxelActivityView::lastActivityView(), nullptr);
    bool done = false;
    ui::MoxelActivityView::finishAnimateActivityView([&](bool) { done = true; });
    clock.advance(1);
    EXPECT_TRUE(done);
    EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    EXPECT_EQ(ui::MoxelActivityView::lastActivityView(), nullptr);
    // Finishing with none up does nothing and resumes nothing.
    bool called = false;
    // With nothing to finish the callback is dropped, not called with false, so callers cannot
    // count on it to run.
    ui::MoxelActivityView::finishAnimateActivityView([&](bool) { called = true; });
    clock.advance(1);
    EXPECT_FALSE(called);
}

TEST_F(ActivityViewTest, BreathingStopsAtTheEndOfABreathAndProgressFills) {
    // Passing true starts the breathing from the constructor. No call to `beginAnimating` is
    // needed.
    ui::MoxelActivityView view(&host, true);
    view.resize(100, 100);
    // The first breath shrinks from 0.8 s to 2.2 s, so at 1.5 s the icon is on its way down.
    clock.advance(1.5);
    EXPECT_TRUE(view.isBreathing());
    EXPECT_LT(view.iconScale(), 1);
    // Only asks for the stop. The breath under way still runs to its end at 3.6 s, so the scale
    // comes back to exactly 1 without a jump.
    view.finishAnimating();
    clock.advance(3);
    EXPECT_FALSE(view.isBreathing());
    EXPECT_DOUBLE_EQ(view.iconScale(), 1);
    view.setProgress(0.5);
    // Half of the 100 points of width.
    EXPECT_DOUBLE_EQ(view.progressFillWidth(), 50);
}

TEST_F(ActivityViewTest, BreathesDownAndBackEveryBreathForAsLongAsItRuns) {
    // Times after `beginAnimating`: the first breath starts at 0.8 s; each way takes 1.4 s.
    struct Sample {
        double at;
        double scale;
    };
    // A full breath takes 2.8 s, so the low points fall at 0.8 + 1.4 = 2.2 s, then 5.0 s and 7.8
    // s, and the fifth breath ends at 0.8 + 5 * 2.8 = 14.8 s. With the alternative rest the icon
    // comes back up only to 0.965 instead of 1.
    const struct {
        bool alternative;
        std::vector<Sample> samples;
    } cases[] = {
        {false, {{0.7, 1}, {2.2, 0.95}, {3.6, 1}, {5.0, 0.95}, {6.4, 1}, {7.8, 0.95}, {9.2, 1}, {14.8, 1}, {16.2, 0.95}}},
        {true, {{2.2, 0.95}, {3.6, 0.965}, {5.0, 0.95}, {6.4, 0.965}, {7.8, 0.95}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alternative ? "alternative rest" : "full-size rest");
        ui::MoxelActivityView view(&host);
        view.resize(100, 100);
        // Chosen before the animation begins, so that the first breath already returns to this
        // scale.
        view.useAlternativeScale = c.alternative;
        const double start = clock.now();
        view.beginAnimating();
        for (const Sample& s : c.samples) {
            // Advances to an absolute time since the start, so rounding in the single steps does
            // not add up over the sixteen seconds.
            clock.advance(start + s.at - clock.now());
            EXPECT_NEAR(view.iconScale(), s.scale, 0.002) << "at " << s.at << " s";
        }
        EXPECT_TRUE(view.isBreathing());
    }
}

TEST_F(ActivityViewTest, TakenOutOfItsWindowItStopsAtTheEndOfTheBreath) {
    auto* view = new ui::MoxelActivityView(&host, true);
    view->resize(100, 100);
    clock.advance(1.5);
    ASSERT_TRUE(view->isBreathing());
    // Without a parent the view is no longer in the host's window. It also loses its owner, which
    // is why the test deletes it at the end.
    view->setParent(nullptr);
    // A short wait lets the view notice the change. It is marked to stop but is still allowed to
    // finish its breath.
    clock.advance(0.1);
    EXPECT_TRUE(view->shouldStopAnimating());
    clock.advance(3);
    EXPECT_FALSE(view->isBreathing());
    EXPECT_DOUBLE_EQ(view->iconScale(), 1);
    // Moved to another parent it goes on breathing.
    QWidget other;
    // Declared after `other` on purpose: it is a stack object that becomes a child of `other`, so
    // it has to be destroyed first, or `other` would delete it as its child.
    ui::MoxelActivityView kept(&host, true);
    kept.setParent(&other);
    clock.advance(3);
    EXPECT_FALSE(kept.shouldStopAnimating());
    EXPECT_TRUE(kept.isBreathing());
    delete view;
}

// Not only its own parent: a screen it lies in taken out of the window stops it too; a screen
// moved into another view leaves it breathing.
TEST_F(ActivityViewTest, AScreenAboveItTakenOutOfTheWindowStopsIt) {
    // The text in `move` is more than a trace label: its opening words decide below which widget
    // is cut off, so rewording it can change the case.
    const struct {
        const char* move;
        bool outOfTheWindow;
    } cases[] = {{"the screen above it cut from its parent", true},
                 {"the screen's own parent cut from the window", true},
                 {"the screen moved into another view", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        // The nesting is host, page, screen, view. The view's own parent stays the same in all
        // three cases, only something above it moves.
        auto* page = new QWidget(&host);
        auto* screen = new QWidget(page);
        auto* view = new ui::MoxelActivityView(screen, true);
        view->resize(100, 100);
        clock.advance(1.5);
        ASSERT_TRUE(view->isBreathing());
        // Lives to the end of the pass, so it is still there as the screen's parent while the
        // breathing is checked.
        QWidget other;
        if (!c.outOfTheWindow)
            screen->setParent(&other);
        else if (std::string(c.move).starts_with("the screen above"))
            screen->setParent(nullptr);
        else
            page->setParent(nullptr);
        clock.advance(0.1);
        EXPECT_EQ(view->shouldStopAnimating(), c.outOfTheWindow);
        clock.advance(3);
        // By now 4.6 s have passed, beyond the end of the first breath at 3.6 s, so a view told to
        // stop has stopped.
        EXPECT_EQ(view->isBreathing(), !c.outOfTheWindow);
        // What was cut off is gone with the case; what moved goes with its new parent.
        if (screen->parentWidget() != page) delete screen;
        // In the second case the screen is still a child of the page and goes with it. In the
        // other two it has a different parent or none, and was deleted just before.
        delete page;
    }
}

TEST_F(ActivityViewTest, TheIntroShrinksAfterItsDelayAndGrowsAtTheEnd) {
    ui::MoxelActivityView view(&host);
    view.resize(100, 100);
    const double start = clock.now();
    bool called = false;
    // The flag is set during this call, before the clock moves, so the callback does not signal
    // the end of the intro.
    view.beginAnimatingForIntro([&](bool finished) { called = finished; });
    EXPECT_TRUE(called) << "the block is called before the animation";
    clock.advance(0.7);
    EXPECT_DOUBLE_EQ(view.iconScale(), 1);
    // Measured from the start, as in the breathing samples: the icon is still at full size at 0.7
    // s and has shrunk to 0.9 by 2.25 s.
    clock.advance(start + 2.25 - clock.now());
    EXPECT_NEAR(view.iconScale(), 0.9, 0.002);
    view.finishAnimatingForIntro();
    // The closing growth goes to eight times the size, not back to 1.
    clock.advance(1.45);
    EXPECT_NEAR(view.iconScale(), 8, 0.01);
}

TEST(OverlayTransitions, ShutterFlashLeavesNothingBehind) {
    uitest::FakeClock clock;
    QWidget screen;
    screen.resize(200, 300);
    auto* preview = new QWidget(&screen);
    preview->setGeometry(0, 20, 200, 200);
    screen.show();
    QWidget* overlay = ui::TransitionFactory::blackTransitionWithAlpha(0.8);
    // The factory records a new overlay at once. The fade back out finds it through this record,
    // not through an argument.
    EXPECT_EQ(ui::TransitionFactory::lastTransition(), overlay);
    bool flashed = false;
    // The second fade starts in the completion of the first, so the overlay is fully in before it
    // goes out again.
    ui::TransitionUtility::fadeToTransition(overlay, preview, 0.1, [&](bool) {
        flashed = true;
        ui::TransitionUtility::fadeFromLastTransitionForView(preview, 0.1);
    });
    // Covers both fades of 0.1 s, after which the record has to be empty.
    clock.advance(0.5);
    EXPECT_TRUE(flashed);
    EXPECT_EQ(ui::TransitionFactory::lastTransition(), nullptr);
}

TEST(OverlayTransitions, CentredContentSitsOneBarHigherUnderAShownBar) {
    QWidget screen;
    screen.resize(200, 300);
    auto* view = new QWidget(&screen);
    view->setGeometry(0, 0, 200, 300);
    auto* overlay = ui::TransitionFactory::activityTransitionFor(new ui::ColorOverlay(Qt::black));
    // The flag is static and affects positioning from here on, so it is set explicitly before each
    // measurement and cleared again at the end.
    ui::TransitionPositioning::setRootNavigationBarShown(false);
    ui::TransitionPositioning::positionTransition(overlay, view);
    auto* spinner = overlay->findChild<ui::ActivitySpinner*>();
    ASSERT_NE(spinner, nullptr);
    const int centred = spinner->geometry().center().y();
    ui::TransitionPositioning::setRootNavigationBarShown(true);
    // The same overlay is positioned again, so the flag is the only difference between the two
    // measurements.
    ui::TransitionPositioning::positionTransition(overlay, view);
    // Screen y grows downwards, so subtracting the new centre from the old one gives a positive
    // number when the spinner has moved up.
    EXPECT_NEAR(centred - spinner->geometry().center().y(), foundation::AppConstants::defaultNavigationBarHeight(), 1);
    ui::TransitionPositioning::setRootNavigationBarShown(false);
    delete overlay;
}

TEST(OverlayTransitions, TheProgressRingIsTranslucentAndTheTextHasItsShadow) {
    uitest::FakeClock clock;
    QWidget screen;
    screen.resize(200, 300);
    auto* view = new QWidget(&screen);
    view->setGeometry(0, 0, 200, 300);
    auto* overlay = ui::TransitionFactory::progressTransitionFor(new ui::ColorOverlay(QColor(128, 128, 128)),
                                                                 QStringLiteral("Saving"));
    ui::TransitionPositioning::positionTransition(overlay, view);
    ui::CircularProgressView* ring = nullptr;
    ui::TextWrapper* wrapper = nullptr;
    // The overlay does not hand out its parts, so the first ring and the first text wrapper are
    // picked out by a cast on each descendant.
    for (QWidget* child : overlay->findChildren<QWidget*>()) {
        if (!ring) ring = dynamic_cast<ui::CircularProgressView*>(child);
        if (!wrapper) wrapper = dynamic_cast<ui::TextWrapper*>(child);
    }
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(wrapper, nullptr);
    ring->progressColor = Qt::white;
    // A full ring guarantees that the arc covers the sample point at the top.
    ring->setProgress(1);
    QImage picture(overlay->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    overlay->render(&picture);
    // The middle of the full ring's top: white at 0.8 over the grey veil.
    const QPoint top = ring->mapTo(overlay, QPoint(20, 4));
    // 0.8 * 255 + 0.2 * 128 = 204 + 25.6, about 230. An opaque ring would give 255 and fall
    // outside the tolerance.
    EXPECT_NEAR(qRed(picture.pixel(top)), 0.8 * 255 + 0.2 * 128, 3);
    // Black shadow pixels along the light text (the veil is mid grey, the text light).
    const QRect text(wrapper->label()->mapTo(overlay, QPoint(0, 0)), wrapper->label()->size());
    int dark = 0, light = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x) {
            // The veil's grey of 128 lies in neither band, so the plain background adds to neither
            // count: dark pixels come from the shadow and light ones from the text.
            const int g = qGray(picture.pixel(x, y));
            dark += g < 40;
            light += g > 220;
        }
    EXPECT_GT(light, 20);
    EXPECT_GT(dark, 10) << "no shadow under the text";
    delete overlay;
}

TEST(ImageTransitions, WithTheSwitchOffEverythingLandsAtOnce) {
    uitest::FakeClock clock;
    QWidget scene;
    scene.resize(300, 300);
    const QImage picture = uitest::filledImage(40, 20, Qt::red);
    auto* from = new ui::ImageView(picture, &scene);
    from->setGeometry(0, 0, 40, 40);
    from->setContentMode(ui::ContentMode::AspectFit);
    auto* to = new ui::ImageView(picture, &scene);
    to->setGeometry(100, 100, 200, 100);
    scene.show();
    // A static switch that outlasts the test, so it is turned on again in the last line.
    ui::AnimationUtility::animateImageTransitions(false);
    QRect startFrame;
    bool layoutChanged = false, done = false;
    ui::ImageTransitions::animateImageView(
        from, to,
        {.inView = &scene,
         .withTransition = [&] { layoutChanged = true; },
         .dissolveView = &scene,
         .start = [&](ui::ImageView* flying) { startFrame = flying->geometry(); },
         .completion =
             [&](bool) {
                 done = true;
                 EXPECT_EQ(ui::AnimatedSnapshot::opacityOf(to), 1);
             }});
    // A 40 by 20 picture fitted into a 40 by 40 view leaves 10 points free above and below, so the
    // flight starts at y 10 with a height of 20.
    EXPECT_EQ(startFrame, QRect(0, 10, 40, 20)) << "starts over the visible picture";
    EXPECT_TRUE(layoutChanged);
    // Even with the switch off the completion is not immediate: input stays blocked until the
    // clock has moved.
    EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    clock.advance(0.1);
    EXPECT_TRUE(done);
    EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    ui::AnimationUtility::animateImageTransitions(true);
}

TEST(ImageTransitions, APictureWhoseSceneIsDestroyedMidFlightStillEndsAndFreesInput) {
    uitest::FakeClock clock;
    // Allocated on the heap because the test deletes it during the flight.
    auto* scene = new QWidget;
    scene->resize(300, 300);
    const QImage picture = uitest::filledImage(40, 20, Qt::red);
    scene->show();
    // Keeps the flag of every call, so both a wrong value and a second call would show up.
    std::vector<bool> completions;
    ui::ImageTransitions::animateImage(
        {.image = picture,
         .frame = QRectF(0, 0, 40, 40),
         .mode = ui::ContentMode::AspectFit,
         .toFrame = [] { return QRectF(100, 100, 200, 100); },
         .toMode = ui::ContentMode::AspectFit},
        {.inView = scene, .completion = [&](bool finished) { completions.push_back(finished); }});
    clock.advance(0.1);
    EXPECT_TRUE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    // Destroying the scene has to end the flight with false and release the input block, or the
    // application would stay unresponsive.
    delete scene;  // the screen goes while the picture flies
    uitest::settle();
    EXPECT_EQ(completions, std::vector<bool>{false});
    EXPECT_FALSE(foundation::ApplicationUtility::isIgnoringInteractionEvents());
    // Runs past the time the flight would have needed, to show that the completion is not called a
    // second time.
    clock.advance(1.0);
    EXPECT_EQ(completions.size(), 1u);
}

TEST(AnimationUtility, StaggeredViewsAndNullView) {
    uitest::FakeClock clock;
    QWidget parent;
    parent.resize(100, 100);
    QList<QWidget*> views;
    for (int i = 0; i < 3; ++i) views.push_back(new QWidget(&parent));
    parent.show();
    std::vector<int> order;
    // Stands in for a real animation: it logs the view's index once its delay is over and then
    // reports completion, if a callback was given.
    ui::ViewAnimationBlock record = [&](QWidget* v, double delay, ui::Completion c) {
        // The view and the callback are captured by value because these parameters are gone when
        // the delayed block runs. The log and the list live in the test and are captured by
        // reference.
        ui::ViewAnimation::after(&parent, delay, [&, v, c] {
            order.push_back(static_cast<int>(views.indexOf(v)));
            if (c) c(true);
        });
    };
    int completions = 0;
    // The true flag reverses the order, so the last view starts first and the others follow 0.1 s
    // apart.
    ui::AnimationUtility::animateViews(views, record, 0.1, true, [&](bool) { ++completions; });
    clock.advance(0.12);
    EXPECT_EQ(order, std::vector<int>{2});
    clock.advance(0.2);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
    // The completion belongs to the whole group and runs once, not once for each view.
    EXPECT_EQ(completions, 1);
    // Starts out true, so false afterwards proves that the callback ran, and did so without the
    // clock moving. A null view is reported as not finished.
    bool result = true;
    ui::AnimationUtility::animateView(nullptr, ui::AnimationUtility::fadeIn(), 0, [&](bool f) { result = f; });
    EXPECT_FALSE(result);

    // Fading out ends with the view hidden, and fading in must show it again and leave no helper
    // behind.
    ui::AnimationUtility::animateView(views[0], ui::AnimationUtility::fadeOut());
    clock.advance(0.5);
    EXPECT_TRUE(views[0]->isHidden());
    ui::AnimationUtility::animateView(views[0], ui::AnimationUtility::fadeIn());
    clock.advance(0.5);
    EXPECT_FALSE(views[0]->isHidden());
    EXPECT_EQ(ui::AnimatedSnapshot::existing(views[0]), nullptr);
}

}  // namespace

namespace {

TEST(CircularProgressView, WhereTheArcStartsAndWhichWayItGrows) {
    // A quarter arc fills one quadrant of the pie. The empty sample mirrors the filled one across
    // the vertical axis, so an arc that grows the wrong way from the same start fails both checks.
    struct Case {
        bool inverted, clockwise;
        QPoint filled, empty;  // sample points in a 100 x 100 pie at a quarter
    } cases[] = {
        {true, false, {30, 70}, {70, 70}},   // from 6 o'clock, clockwise on screen: the lower left quarter
        {false, true, {70, 30}, {30, 30}},   // from 12 o'clock clockwise: the upper right quarter
        {false, false, {30, 30}, {70, 30}},  // from 12 o'clock the other way: the upper left quarter
    };
    for (const auto& c : cases) {
        ui::CircularProgressView view;
        view.resize(100, 100);
        view.setShowLabel(false);
        // A full thickness closes the hole, so the samples, about 28 points from the centre, lie
        // on the arc.
        view.relativeThickness = 1;
        view.progressColor = Qt::white;
        view.inverted = c.inverted;
        view.clockwise = c.clockwise;
        view.setProgress(0.25);
        const QImage shot = view.grab().toImage();
        SCOPED_TRACE(c.inverted);
        SCOPED_TRACE(c.clockwise);
        EXPECT_EQ(QColor(shot.pixel(c.filled)), QColor(Qt::white));
        EXPECT_NE(QColor(shot.pixel(c.empty)), QColor(Qt::white));
    }
}

}  // namespace

namespace {

TEST(AnimationUtility, RevealShowsAGrowingCircleAndEndsWithoutAMask) {
    uitest::FakeClock clock;
    QWidget parent;
    parent.resize(100, 100);
    auto* view = new QWidget(&parent);
    view->setGeometry(0, 0, 100, 100);
    view->setAutoFillBackground(true);
    QPalette p = view->palette();
    p.setColor(QPalette::Window, Qt::red);
    view->setPalette(p);
    parent.show();
    bool done = false;
    ui::AnimationUtility::animateView(
        view, ui::AnimationUtility::reveal(true, false, 0.4, 0, {0, 0}, {1, 1}, {0.5, 0.5}), 0,
        [&](bool finished) { done = finished; });
    // Early in the reveal the circle covers the middle but not the corner, which is about 68
    // points away and among the last to be uncovered.
    clock.advance(0.05);
    QImage shot = parent.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(50, 50)), QColor(Qt::red)) << "the middle shows first";
    EXPECT_NE(QColor(shot.pixel(2, 2)), QColor(Qt::red));
    clock.advance(0.5);
    EXPECT_TRUE(done);
    // The completion alone does not mean the helper is gone, so pending work is processed before
    // that is checked.
    uitest::settle();
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(ui::AnimatedSnapshot::existing(view), nullptr);

    ui::AnimationUtility::beginWiggleAnimation(view);
    // Starting twice does not stack: the single finish below ends the wiggle, unlike the activity
    // views, where every begin needs a finish.
    ui::AnimationUtility::beginWiggleAnimation(view);
    clock.advance(0.05);
    EXPECT_TRUE(ui::AnimationUtility::isWiggling(view));
    ui::AnimationUtility::finishWiggleAnimation(view);
    uitest::settle();
    EXPECT_FALSE(ui::AnimationUtility::isWiggling(view));
    EXPECT_EQ(ui::AnimatedSnapshot::existing(view), nullptr);
}

}  // namespace

#include "foundation/Easing.h"

namespace {

TEST(AnimationUtility, KeyframesHoldEachSampleAndPutTheAnchorBack) {
    uitest::FakeClock clock;
    QWidget parent;
    parent.resize(100, 100);
    auto* view = new QWidget(&parent);
    view->setGeometry(10, 10, 50, 50);
    parent.show();
    // The same function computes the expected values below, so they can be compared for exact
    // equality.
    auto bounce = [](double t) {
        return foundation::AnimationEasingUtility::bounce(0.001, 1, t, true, true, 0, 1);
    };
    bool done = false;
    ui::AnimationUtility::animateViewWithKeyframes(view, bounce, ui::AnimationUtility::KeyPath::ScaleY, {0, 1}, 0.8,
                                                   [&](bool f) { done = f; });
    // 0.8 s at 60 samples a second gives 48. Stopping half way through a sample keeps rounding
    // from tipping the time into a neighbouring one.
    clock.advance(10.5 / 60);  // within sample 10 (of 48, each held 1/60 s)
    auto* helper = ui::AnimatedSnapshot::existing(view);
    ASSERT_NE(helper, nullptr);
    // The scaling runs about the bottom left corner, so the helper carries that anchor for the
    // duration.
    EXPECT_EQ(helper->anchor(), QPointF(0, 1));
    // Held values only, and the one for this moment give or take the frame the animation began on.
    const double shown = helper->scale().y();
    // Interpolation between samples would produce a value that matches none of the three.
    EXPECT_TRUE(shown == bounce(9.0 / 48.0) || shown == bounce(10.0 / 48.0) || shown == bounce(11.0 / 48.0)) << shown;
    clock.advance(1);
    EXPECT_TRUE(done);
    // The last sample (47/48, a scale of 1.0000078) stays; it moves no pixel, so the helper comes
    // to rest and goes, and the view itself shows and takes the clicks at its centre.
    EXPECT_NE(bounce(47.0 / 48.0), 1.0);
    uitest::settle();
    EXPECT_EQ(ui::AnimatedSnapshot::existing(view), nullptr) << "the view is back at rest";
    EXPECT_FALSE(view->isHidden());
    // The view covers 10 to 60 on both axes, so (35, 35) is its centre.
    EXPECT_EQ(parent.childAt(35, 35), view);
    bool empty = false;
    // 0.01 s times 60 is 0.6 of a sample, which leaves none. The completion then runs inside the
    // call and reports true.
    ui::AnimationUtility::animateViewWithKeyframes(view, bounce, ui::AnimationUtility::KeyPath::Scale, {0.5, 0.5},
                                                   0.01, [&](bool f) { empty = f; });
    EXPECT_TRUE(empty) << "under 1/60 s there are no samples and nothing to run";
}

// After its end a keyframe animation keeps its last sample, at (N - 1) / N, not the curve's value
// at 1: a curve whose last sample is visibly short of its end shows that sample, on the property
// animated, about the anchor it ran about until that anchor is put back.
TEST(AnimationUtility, KeyframesKeepTheLastSampleAfterTheEnd) {
    using KeyPath = ui::AnimationUtility::KeyPath;
    struct Case {
        const char* what;
        KeyPath path;
        std::function<double(double)> easing;
        double duration;
        double kept;  // the value at (N - 1) / N
        std::function<double(const ui::AnimatedSnapshot&)> read;
    };
    // The sample count is the duration times 60: 0.8 s gives 48, 0.5 s gives 30, 0.1 s gives 6 and
    // 0.2 s gives 12. The fade, for example, stops at 1 - 5/6, about 0.17, and never reaches 0.
    const std::vector<Case> cases = {
        {"a scale growing to a half", KeyPath::Scale, [](double t) { return 0.5 * t; }, 0.8, 0.5 * 47.0 / 48.0,
         [](const ui::AnimatedSnapshot& h) { return h.scale().x(); }},
        {"a vertical squash", KeyPath::ScaleY, [](double t) { return 1 - 0.5 * t; }, 0.5, 1 - 0.5 * 29.0 / 30.0,
         [](const ui::AnimatedSnapshot& h) { return h.scale().y(); }},
        {"a fade", KeyPath::Opacity, [](double t) { return 1 - t; }, 0.1, 1 - 5.0 / 6.0,
         [](const ui::AnimatedSnapshot& h) { return h.opacity(); }},
        {"a turn", KeyPath::Rotation, [](double t) { return t; }, 0.2, 11.0 / 12.0,
         [](const ui::AnimatedSnapshot& h) { return h.rotation(); }},
    };
    for (const Case& c : cases) {
        // A new clock and parent for each case, so no time or helper carries over from the one
        // before.
        uitest::FakeClock clock;
        QWidget parent;
        parent.resize(100, 100);
        auto* view = new QWidget(&parent);
        view->setGeometry(10, 10, 50, 50);
        parent.show();
        bool done = false;
        ui::AnimationUtility::animateViewWithKeyframes(view, c.easing, c.path, {0, 1}, c.duration,
                                                       [&](bool f) { done = f; });
        // One second beyond the end, so a value that still drifted or jumped to the curve's end
        // would be caught.
        clock.advance(c.duration + 1);
        uitest::settle();
        EXPECT_TRUE(done) << c.what;
        const ui::AnimatedSnapshot* helper = ui::AnimatedSnapshot::existing(view);
        // Here the helper has to stay, unlike in the bounce above, because it holds a change that
        // can be seen.
        ASSERT_NE(helper, nullptr) << c.what << ": the last sample is not at rest";
        EXPECT_DOUBLE_EQ(c.read(*helper), c.kept) << c.what << ": the last sample stays, not the value at 1";
        // Guards the case itself: a curve whose last sample equals its end value could not tell
        // the two behaviours apart.
        EXPECT_NE(c.read(*helper), c.easing(1)) << c.what;
        // The run used the anchor (0, 1). The centre is back afterwards although the helper and
        // its last sample remain.
        EXPECT_EQ(helper->anchor(), QPointF(0.5, 0.5)) << c.what << ": the anchor is back";
    }
}

}  // namespace
