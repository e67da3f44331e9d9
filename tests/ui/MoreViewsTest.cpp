/*
 * Drives the custom-painted views through their public calls and synthetic mouse events, then
 * compares the state they report, or the pixels they render, with values worked out by hand. Where
 * something animates, a fake clock is made before the view and the test moves time on itself, so a
 * half-finished movement can be sampled at an exact moment. A check placed straight after a call,
 * with no clock step between, states what must happen at once. Sizes are set first because the
 * expected positions follow from them. Some loops build a fresh view for each case, while the
 * banner's drag loop carries its page from one case to the next.
 */
#include "ui/GradientView.h"
#include "ui/ImageView.h"
#include "ui/ParallaxView.h"
#include "ui/PhotoSliderView.h"

#include "tests/ui/support/UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A non-null picture matters here: the slider leaves out thumbnails whose block returns a null
// image, as the test with fewer thumbnails shows.
QImage thumb() { return uitest::filledImage(8, 8); }
// Thumbnails 40 points on a side, with the room the view keeps around its strip.
constexpr int kSliderHeight = 40 + static_cast<int>(ui::PhotoSliderView::kTopRoom + ui::PhotoSliderView::kRingRoom);

// With seven thumbnails, index i stands for the value i / 6, so index 3 is the middle, 0.5, and
// index 5 is 5 / 6. Each step is given 0.5 s to finish before its value is read.
TEST(PhotoSliderView, StripSelectorAndSteps) {
    uitest::FakeClock clock;
    ui::PhotoSliderView slider;
    slider.resize(400, kSliderHeight);
    slider.refreshWithPhotoBlock([](double) { return thumb(); });
    ASSERT_EQ(slider.images().size(), 7);
    EXPECT_DOUBLE_EQ(slider.value(), 0.5);
    EXPECT_DOUBLE_EQ(slider.markAlpha(), 0);
    slider.selectPhotoView(5);
    // The sound is chosen when the selection is made, before the clock moves. It depends on the
    // target: 3 gives the middle's own sound even though the selector comes back from 5.
    EXPECT_EQ(slider.lastSound(), foundation::Sound::StepForward);
    clock.advance(0.5);
    EXPECT_NEAR(slider.value(), 5 / 6.0, 1e-9);
    slider.selectPhotoView(3);
    EXPECT_EQ(slider.lastSound(), foundation::Sound::StepToMiddle);
    clock.advance(0.5);
    slider.selectPhotoView(0);
    EXPECT_EQ(slider.lastSound(), foundation::Sound::StepBack);
    clock.advance(0.5);
    // Already on the first thumbnail, so stepping back must leave the value at 0 instead of going
    // below it.
    slider.previous();
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(slider.value(), 0);
    // Six steps lead from index 0 to index 6; the other three push against the end.
    for (int i = 0; i < 9; ++i) {
        slider.next();
        clock.advance(0.5);
    }
    EXPECT_NEAR(slider.value(), 1, 1e-9) << "next from the last stays on it";
}

TEST(PhotoSliderView, FewerThumbnailsNeverStepPastTheStrip) {
    uitest::FakeClock clock;
    ui::PhotoSliderView slider;
    slider.resize(400, kSliderHeight);
    int calls = 0;
    // Calls 1, 3, 5 and 7 return a picture and calls 2, 4 and 6 a null image, so four of the seven
    // thumbnails remain.
    slider.refreshWithPhotoBlock([&](double t) { return ++calls % 2 ? thumb() : QImage(); });
    ASSERT_EQ(slider.images().size(), 4);
    // Four thumbnails allow three steps from the first to the last, so six steps run past the end
    // from whichever one the selector starts on.
    for (int i = 0; i < 6; ++i) {
        slider.next();
        clock.advance(0.5);
    }
    // The selector's frame is measured from the strip's left edge, which is why its right side is
    // compared with the strip's width and not with a position in the view.
    EXPECT_NEAR(slider.selectorFrame().right(), slider.stripRect().width(), 1e-9);
}

TEST(PhotoSliderView, ReleaseNearTheMiddleSnapsBack) {
    uitest::FakeClock clock;
    ui::PhotoSliderView slider;
    slider.resize(400, kSliderHeight);  // strip 280 wide, middle 140
    slider.refreshWithPhotoBlock([](double) { return thumb(); });
    std::vector<double> values;
    slider.valueBlock = [&](double v) { values.push_back(v); };
    // The position given to pan counts from the strip's left edge, not the view's: 140 is the
    // middle of the 280-point strip, and the 146 used below lies 6 points past it.
    slider.pan(ui::PhotoSliderView::PanState::Began, 60, -1);
    EXPECT_FALSE(values.empty()) << "reports on every movement";
    slider.pan(ui::PhotoSliderView::PanState::Changed, 146, 1);
    // Taken before the release, as the yardstick for the glide: halfway through, the selector must
    // be nearer the middle than this but not there yet.
    const double released = slider.value();
    const std::size_t before = values.size();
    slider.pan(ui::PhotoSliderView::PanState::Ended, 146, 1);
    // The middle is reported once, at once, while the selector glides back over 0.2 s.
    EXPECT_EQ(std::vector<double>(values.begin() + static_cast<std::ptrdiff_t>(before), values.end()),
              std::vector<double>{0.5});
    clock.advance(0.1);
    EXPECT_GT(std::abs(slider.value() - 0.5), 1e-6);
    EXPECT_LT(std::abs(slider.value() - 0.5), std::abs(released - 0.5));
    // Well past the end of the 0.2 s glide. The count checked below shows that the frames of the
    // glide add no reports to the single 0.5 sent at the release.
    clock.advance(0.4);
    EXPECT_DOUBLE_EQ(slider.value(), 0.5);
    EXPECT_EQ(values.size(), before + 1);
    EXPECT_EQ(slider.lastSound(), foundation::Sound::SliderSnap);
    slider.pan(ui::PhotoSliderView::PanState::Began, 100, -1);
    slider.pan(ui::PhotoSliderView::PanState::Changed, 100, -1);
    slider.pan(ui::PhotoSliderView::PanState::Ended, 100, -1);
    // The selector is centred on the pointer: 100 less half a thumbnail is 80 points, which is 2
    // thumbnails of 40, and 2 of 6 steps give 1 / 3. The same sum for the middle, 140, gives 120 /
    // 40 / 6 = 0.5.
    EXPECT_NEAR(slider.value(), 80 / 40.0 / 6, 1e-9) << "stays where released";
}

// However a drag near the middle ends (released, or cancelled: the slider hidden or its window
// losing the pointer before the release), the selector snaps back to the middle.
TEST(PhotoSliderView, ADragEndedOrCancelledNearTheMiddleSnapsBack) {
    using Pan = ui::PhotoSliderView::PanState;
    // Each ending is a function on the slider, so the same drag can be finished by a pan call, by
    // hiding the widget or by a window event.
    const struct {
        const char* ending;
        std::function<void(ui::PhotoSliderView&)> end;
    } cases[] = {
        {"released", [](ui::PhotoSliderView& s) { s.pan(Pan::Ended, 146, 1); }},
        {"cancelled", [](ui::PhotoSliderView& s) { s.pan(Pan::Cancelled, 146, 0); }},
        {"hidden while dragged", [](ui::PhotoSliderView& s) { s.hide(); }},
        {"its window deactivated while dragged",
         [](ui::PhotoSliderView& s) {
             // Sent straight to the slider, so the case does not depend on a window manager really
             // moving the activation elsewhere.
             QEvent deactivated(QEvent::ActivationChange);
             QApplication::sendEvent(&s, &deactivated);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        uitest::FakeClock clock;
        ui::PhotoSliderView slider;
        slider.resize(400, kSliderHeight);  // strip 280 wide, middle 140
        slider.refreshWithPhotoBlock([](double) { return thumb(); });
        slider.show();
        // A real drag with the mouse, from the second thumbnail to 6 points past the middle.
        const int y = static_cast<int>(slider.stripRect().center().y());
        // Mouse events use the view's coordinates while the drag is thought of along the strip, so
        // the strip's left edge is added: (400 - 280) / 2 = 60 puts the point 146 at x 206.
        const int left = static_cast<int>(slider.stripRect().x());
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(left + 60, y));
        QTest::mouseMove(&slider, QPoint(left + 100, y));
        QTest::mouseMove(&slider, QPoint(left + 146, y));
        // Without this check a drag that never took hold would pass, since the slider already
        // starts at 0.5.
        ASSERT_GT(std::abs(slider.value() - 0.5), 1e-6) << "the drag moved the selector";
        c.end(slider);
        clock.advance(0.5);
        EXPECT_DOUBLE_EQ(slider.value(), 0.5);
        EXPECT_EQ(slider.lastSound(), foundation::Sound::SliderSnap);
        // The button is let go after the checks, so in the cancelled and deactivated cases the
        // release cannot be what brought the selector back. The hidden slider is skipped.
        if (slider.isVisible()) QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(left + 146, y));
    }
}

TEST(PhotoSliderView, TheRingAndTheMarkAreDrawnInsideTheView) {
    uitest::FakeClock clock;
    ui::PhotoSliderView slider;
    slider.resize(300, kSliderHeight);  // 10 points either side of the strip
    slider.refreshWithPhotoBlock([](double) { return thumb(); });
    const QRectF inside(slider.rect());
    // Indexes 0 and 6 push the ring out towards the two 10-point margins, where it would be cut
    // off first; 2 is a place inside the strip and off the middle.
    for (int index : {0, 2, 6}) {
        slider.selectPhotoView(index);
        clock.advance(0.5);
        EXPECT_TRUE(inside.contains(slider.ringFrame())) << index;
        EXPECT_TRUE(inside.contains(slider.markFrame())) << index;
    }
}

TEST(GradientView, DefaultsDarknessAndStop) {
    uitest::FakeClock clock;
    ui::GradientView view;
    view.resize(40, 40);
    EXPECT_EQ(view.startPoint(), QPointF(1, 1));
    EXPECT_EQ(view.endPoint(), QPointF(0, 0));
    // A duration of zero is not taken over: the view goes on reporting 12 seconds.
    view.setAnimationDuration(0);
    EXPECT_DOUBLE_EQ(view.animationDuration(), 12);
    view.setDarkness(0.3);
    view.setDarkness(0.3);
    view.setDarkness(0);
    EXPECT_DOUBLE_EQ(view.darkness(), 0) << "one veil at most, gone at 0";
    int stops = 0;
    view.animationStopBlock = [&] { ++stops; };
    // Nothing is running yet, so stopping must not call the stop block.
    view.stopAnimatingImmediately();
    EXPECT_EQ(stops, 0);
    const QColor first = view.shownColors().front();
    // A short duration lets the 1.5 s below carry the colours visibly away from the first one.
    view.setAnimationDuration(1);
    view.startAnimating();
    clock.advance(1.5);
    EXPECT_NE(view.shownColors().front(), first) << "the hues moved on";
    // This stop may take time to complete, so the block is counted after 3 more seconds, and it
    // must have run exactly once.
    view.stopAnimating();
    clock.advance(3);
    EXPECT_EQ(stops, 1);
    // Three colours give four stops: the first colour is repeated at the end so that the circle
    // closes without a seam.
    const auto conic = ui::ConicGradients::conicGradient({Qt::red, Qt::green, Qt::blue}, {0, 0});
    ASSERT_EQ(conic.stops().size(), 4);
    EXPECT_EQ(conic.stops().front().second, conic.stops().back().second);
}

TEST(ParallaxView, DepthsBackgroundLockAndZeroFactor) {
    ui::ParallaxView view;
    view.resize(200, 100);
    auto* background = new QWidget;
    background->resize(200, 100);
    // At 1.2 times the view's width the background is 240 wide and hangs over by 20 on either
    // side, so it starts at x -20. That overhang is the room it has to move in.
    view.setBackgroundView(background, 1.2);
    auto* layer = new QWidget;
    layer->setGeometry(50, 40, 20, 20);
    view.addLayer(layer);
    auto* front = new QWidget;
    front->setGeometry(100, 40, 20, 20);
    view.setFrontView(front);
    view.setContentOffset({60, 0});
    // Three layers: the background moves 60 / (2 x 3), the layer 60 / (2 x 2), the front 60 / -20.
    EXPECT_EQ(view.backgroundView()->x(), -20 + 10);
    // 50 + 60 / 4 = 65 for the layer. The front's divisor is negative, so it goes the other way:
    // 100 - 3 = 97.
    EXPECT_EQ(layer->x(), 65);
    EXPECT_EQ(front->x(), 97);
    // 200 / 6 is about 33 points, more than the 20 the background hangs over. The layer has no
    // such limit of its own, yet it must stay at 65 so that the depths keep together.
    view.setContentOffset({200, 0});  // would open a gap at the left: locked for everything
    EXPECT_EQ(layer->x(), 65);
    // Rotation rates as small as 0.05 leave the offset unchanged.
    EXPECT_EQ(view.contentOffsetWithRotationRate(0.05, -0.05), view.contentOffset());
    view.setParallaxDistanceFactor(0);
    view.setParallaxFrontFactor(0);
    // With usable factors, going back to 0 would move the layer away from 65.
    view.setContentOffset({0, 0});  // no division by zero: nothing moves
    EXPECT_EQ(layer->x(), 65);
}

TEST(ParallaxView, BackgroundAddsUpSmallMovesAndFollowsTheViewsSize) {
    ui::ParallaxView view;
    view.resize(200, 100);
    view.setBackgroundImage(uitest::filledImage(30, 20));
    // The image is wrapped in a view of its own inside the background container; it keeps its 30 x
    // 20 size and is centred, not stretched.
    auto* image = view.backgroundView()->findChild<ui::ImageView*>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(30, 20));
    EXPECT_EQ(image->contentMode(), ui::ContentMode::Center);
    auto* background = new QWidget;
    background->resize(240, 120);
    view.setBackgroundView(background, 1.2);  // 240 x 120 around a 200 x 100 view
    EXPECT_EQ(view.backgroundView()->geometry(), QRect(-20, -10, 240, 120));
    // Only the background: each half-point step of the offset moves it a quarter point.
    for (int step = 1; step <= 8; ++step) view.setContentOffset({0.5 * step, -0.5 * step});
    // Eight quarter points make 2 whole ones: -20 + 2 = -18 across, and -10 + 2 = -8 down, where
    // the offset's sign is turned round. Widgets sit on whole pixels, so if the fractions were
    // dropped at each step the background would never move.
    EXPECT_EQ(view.backgroundView()->pos(), QPoint(-18, -8));
    view.show();
    view.resize(300, 150);
    // Runs any layout work the resize has posted before the geometry is read.
    QCoreApplication::sendPostedEvents();
    // The overhang stays 20 and 10 points, giving 300 + 40 by 150 + 20; applying the factor 1.2
    // again would give 360 x 180. The earlier drift to -18, -8 is gone as well.
    EXPECT_EQ(view.backgroundView()->geometry(), QRect(-20, -10, 340, 170));
    EXPECT_EQ(background->geometry(), QRect(0, 0, 340, 170)) << "the background grows with its container";
    auto* front = new QWidget;
    view.setFrontView(front);
    EXPECT_EQ(view.frontView(), front);
}

}  // namespace

#include "ui/ButtonView.h"
#include "ui/Labels.h"

namespace {

// The block hears the new state and whether the change was animated. The tint depends on two
// things, the state and a colour having been set, so the test brings them in one after the other.
TEST(ButtonView, TintFollowsShowingOnceColouredAndEveryChangeIsHeard) {
    uitest::FakeClock clock;
    ui::ButtonView button;
    button.resize(50, 50);
    const QColor neutral = button.tintColor();
    std::vector<std::pair<bool, bool>> heard;
    button.block = [&](bool s, bool a) { heard.push_back({s, a}); };
    button.setShowing(true);
    EXPECT_EQ(button.tintColor(), neutral) << "no colour yet";
    button.setColor(Qt::red);
    EXPECT_EQ(button.tintColor(), QColor(Qt::red));
    button.setShowing(true);
    // The two reports come from the two setShowing calls; setting the colour in between changes
    // the tint but is not reported.
    EXPECT_EQ(heard.size(), 2u) << "the same state is still heard";
    // Starts as the opposite of the expected pair, so a completion that never runs fails the
    // check.
    std::pair<bool, bool> completed{true, true};
    button.toggleShowing(false, [&](bool s, bool a) { completed = {s, a}; });
    uitest::settle();
    EXPECT_EQ(completed, std::make_pair(false, false));
    EXPECT_EQ(button.tintColor(), neutral);
    EXPECT_EQ(heard.back(), std::make_pair(false, false));
}

TEST(ButtonView, ATapShowsTheNewColourAtOnceAndTheTitleAndCaptionAreDrawn) {
    uitest::FakeClock clock;
    QWidget parent;
    parent.resize(200, 200);
    auto* button = new ui::ButtonView(&parent);
    button->setGeometry(20, 30, 50, 50);
    // White, so that the tint comes out of the picture as exactly its own colour and can be
    // compared without a tolerance.
    button->setImage(uitest::filledImage(50, 50, Qt::white));
    button->setColor(Qt::red);
    parent.show();
    // Paints the button on black and reads its middle pixel. It checks what is really drawn, which
    // could lag behind the value tintColor returns.
    auto centre = [&] {
        QImage picture(50, 50, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
        button->render(&picture);
        return picture.pixelColor(25, 25);
    };
    const QColor neutral = button->tintColor();
    EXPECT_EQ(centre(), neutral);
    // A tap: the first picture after it already has the button's colour, both ways.
    QTest::mouseClick(button, Qt::LeftButton);
    // The clock is not moved between the tap and this picture, so a colour that waited for an
    // animation step would fail here.
    EXPECT_EQ(centre(), QColor(Qt::red));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(centre(), neutral);

    // The title is drawn under the image: seen where the image leaves room.
    ui::ButtonView titled;
    // This button is given no image, so nothing covers the title.
    titled.resize(50, 50);
    titled.setTitle(QStringLiteral("W"));
    QImage picture(50, 50, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    titled.render(&picture);
    // Counts clearly bright pixels on the black ground. A low threshold of more than 10 keeps the
    // check independent of the font in use.
    int lit = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) lit += qGray(picture.pixel(x, y)) > 128;
    EXPECT_GT(lit, 10);

    // The caption is one label of the parent, directly under the view, following it.
    button->setText(QStringLiteral("Style"));
    QLabel* caption = button->caption();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->parentWidget(), &parent);
    // The top is the button's bottom edge, 30 + 50 = 80; the caption takes the button's width and
    // is 30 high. After the move below it is 100 + 50 = 150.
    EXPECT_EQ(caption->geometry(), QRect(20, 80, 50, 30));
    EXPECT_TRUE(caption->isVisible());
    button->setText(QStringLiteral("Look"));
    // A second text must reuse the label; a new one each time would leave old captions behind in
    // the parent.
    EXPECT_EQ(button->caption(), caption);
    EXPECT_EQ(caption->text(), QStringLiteral("Look"));
    button->move(40, 100);
    EXPECT_EQ(caption->geometry(), QRect(40, 150, 50, 30));
    button->hide();
    EXPECT_FALSE(caption->isVisible());
    // The caption is a child of the parent and not of the button, so Qt does not delete it along
    // with the button; the button has to remove it itself.
    delete button;
    EXPECT_TRUE(parent.findChildren<QLabel*>().isEmpty());
}

TEST(AnimatedPathLabel, WritingAgainStartsFromTheBeginning) {
    uitest::FakeClock clock;
    ui::AnimatedPathLabel label;
    label.resize(200, 50);
    label.text = QStringLiteral("Ink");
    label.duration = 1;
    label.beginAnimating();
    clock.advance(1.5);
    EXPECT_DOUBLE_EQ(label.strokeEnd(), 1);
    EXPECT_FALSE(label.textPath().isEmpty());
    // The first run has ended at 1. The new one must go back to 0 at once, before any clock step,
    // or the whole text would still show at its start.
    label.beginAnimating();
    EXPECT_DOUBLE_EQ(label.strokeEnd(), 0);
}

TEST(AnimatedPathLabel, ReverseAndDisappearRunTwoSecondsEvenlyThenShowTheWholeText) {
    struct Case {
        const char* name;
        void (ui::AnimatedPathLabel::*run)();
        double startAtHalf, endAtHalf, startAtQuarter, endAtQuarter;
    };
    // The end value is a float widened to double. The reverse drawing moves the stroke's start
    // from 1 down to it: about 0.847 after a quarter of the run and 0.694 after half.
    const double back = static_cast<double>(0.3888f);
    const Case cases[] = {
        {"draw reverse", &ui::AnimatedPathLabel::drawAnimationReverseDirection, 1 + (back - 1) / 2, 1,
         1 + (back - 1) / 4, 1},
        {"disappear positive", &ui::AnimatedPathLabel::disappearAnimationPositiveDirection, 0, 0.5, 0, 0.75},
        {"disappear reverse", &ui::AnimatedPathLabel::disappearAnimationReverseDirection, 0.5, 1, 0.25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::FakeClock clock;
        ui::AnimatedPathLabel label;
        label.resize(200, 50);
        label.text = QStringLiteral("Ink");
        // Sets the length of the writing. The animations under test take two seconds regardless,
        // so 0.5 s is a quarter of their run and 1 s is half.
        label.duration = 1;
        label.beginAnimating();
        clock.advance(0.5);  // the writing is cut short by the next animation
        (label.*c.run)();
        clock.advance(0.5);
        EXPECT_NEAR(label.strokeStart(), c.startAtQuarter, 0.01);
        EXPECT_NEAR(label.strokeEnd(), c.endAtQuarter, 0.01);
        clock.advance(0.5);
        EXPECT_NEAR(label.strokeStart(), c.startAtHalf, 0.01);
        EXPECT_NEAR(label.strokeEnd(), c.endAtHalf, 0.01);
        // Brings the total to 2.2 s, past the end. Even after a disappearing animation the stroke
        // must then span 0 to 1 again.
        clock.advance(1.2);
        uitest::settle();
        EXPECT_DOUBLE_EQ(label.strokeStart(), 0);
        EXPECT_DOUBLE_EQ(label.strokeEnd(), 1);
    }
}

}  // namespace

#include "ui/PageDisplayView.h"
#include "ui/ShapeView.h"

namespace {

TEST(ShapeView, CurveThroughThePointsAndSpringKeepsTheList) {
    uitest::FakeClock clock;
    const QList<QPointF> line = {{0, 0}, {1, 1}, {2, 2}};
    const QPainterPath path = ui::ShapeView::pathForPoints(line);
    ASSERT_EQ(path.elementCount(), 7);  // a move and two cubic pieces
    // A cubic piece adds three elements: two control points and an end point. On this straight
    // line the control points of the first piece lie at its thirds.
    EXPECT_NEAR(path.elementAt(1).x, 1 / 3.0, 1e-6);
    EXPECT_NEAR(path.elementAt(2).x, 2 / 3.0, 1e-6);
    EXPECT_EQ(QPointF(path.elementAt(6)), QPointF(2, 2));
    EXPECT_TRUE(ui::ShapeView::pathForPoints({}).isEmpty());
    ui::ShapeView view;
    view.setPoints(line);
    view.animateToPoints({{0, 5}, {1, 5}, {2, 5}});
    clock.advance(14);
    // The animation changes what is shown, not the stored list, so callers reading the points
    // still get the ones they set.
    EXPECT_EQ(view.points(), line);
    EXPECT_NEAR(view.shownPoints()[0].y(), 5, 1e-6);
}

TEST(ShapeView, TheSpringWobblesALongWhileAboutTheNewCurve) {
    // From y 0 to y 5: a lightly damped spring (unit mass, stiffness 100, damping 1) overshoots far
    // and is still moving seconds later; it has settled after about 13.8 s. The samples are its
    // turning points.
    uitest::FakeClock clock;
    ui::ShapeView view;
    view.setPoints({{0, 0}, {1, 0}});
    const double start = clock.now();
    // Turning points are half a period apart, pi / 9.987 = 0.3146 s, and the swing shrinks by
    // exp(-0.5 t): the first overshoot is 5 x 0.854 = 4.27, giving 9.27, and the next swings back
    // to 5 - 3.65 = 1.35.
    view.animateToPoints({{0, 5}, {1, 5}});
    const struct {
        double at, y;
    } samples[] = {{0.3146, 9.272}, {0.6291, 1.349}, {0.9437, 8.119}, {5.0328, 4.596}, {9.7511, 5.038}, {13.9, 5}};
    for (const auto& sample : samples) {
        // Advances by the distance to an absolute time, because the sample times count from the
        // start and not from the sample before.
        clock.advance(start + sample.at - clock.now());
        EXPECT_NEAR(view.shownPoints()[1].y(), sample.y, 0.08) << "at " << sample.at << " s";
    }
}

TEST(PageDisplayView, PagesClampAndTheBannerFadesAfterTwoSeconds) {
    uitest::FakeClock clock;
    ui::PageDisplayView view;
    view.resize(320, 100);
    std::vector<int> pages;
    view.pageBlock = [&](int p) { pages.push_back(p); };
    view.animateToNextPage();  // no pages: only the fade
    EXPECT_TRUE(pages.empty());
    view.setPageText({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    // Pages lie side by side, one view width each: 3 x 320. The offset of page 2 is therefore 640,
    // which is where the request for page 7 must end.
    EXPECT_DOUBLE_EQ(view.contentWidth(), 960);
    view.animateToPage(7);
    clock.advance(0.5);
    EXPECT_EQ(pages.back(), 2);
    EXPECT_EQ(view.currentPage(), 2);
    EXPECT_DOUBLE_EQ(view.contentOffset(), 640);
    view.animateToPreviousPage();
    clock.advance(0.5);
    EXPECT_EQ(view.currentPage(), 1);
    EXPECT_DOUBLE_EQ(view.alpha(), 1);
    // Three seconds after the last page change: the two seconds of waiting are over and the fade
    // has had time to finish.
    clock.advance(2.5);
    EXPECT_DOUBLE_EQ(view.alpha(), 0);
    view.animateToPage(-3);
    // Checked without moving the clock: the clamped page is reported when the movement is asked
    // for, not when it ends.
    EXPECT_EQ(pages.back(), 0);
}

// A shown banner of three pages, 320 x 100.
struct ShownBanner : ::testing::Test {
    // Declared before the host, so it is made first and destroyed last, after the banner that is
    // the host's child.
    uitest::FakeClock clock;
    QWidget host;
    ui::PageDisplayView* view = nullptr;
    void SetUp() override {
        host.resize(320, 100);
        view = new ui::PageDisplayView(&host);
        view->setGeometry(host.rect());
        view->setPageText({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
        host.show();
    }
};

TEST_F(ShownBanner, TheDotsSitTwentyPointsBelowTheMiddleInAHalo) {
    QImage picture(host.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(128, 128, 128));
    // Draws the children alone. The host's own background would otherwise cover the grey that the
    // halo is measured against.
    host.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    // The first dot (the current page, full colour) in the middle of three 16 points apart.
    const QPoint dot(160 - 16, 70);
    EXPECT_GT(qGray(picture.pixel(dot)), 200);
    EXPECT_EQ(view->indicatorCenterY(), 70);
    // 12 points lower there is only the grey (or its halo), no dot.
    EXPECT_LT(qGray(picture.pixel(dot + QPoint(0, 12))), 140);
    // Beside the dot the halo darkens the grey.
    EXPECT_LT(qGray(picture.pixel(dot + QPoint(0, 5))), 126);
}

TEST_F(ShownBanner, ADragPagesTheBannerAndSettlesOnAPage) {
    // The cases run in order on one banner, each starting on the page where the last one ended: 0
    // to 1, stay on 1, 1 to 2, stay on 2, back to 1. Reordering them changes the expected pages.
    struct Case {
        const char* what;
        int from, to;
        int page;
    } cases[] = {
        {"a long drag to the left: the next page", 250, 90, 1},
        {"a short drag: back to the same page", 200, 160, 1},
        {"a third of a page to the left: the next page", 200, 80, 2},
        {"past the last page: the last page", 250, 20, 2},
        {"to the right: the page before", 60, 250, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(c.from, 50));
        // Goes by way of the halfway point, so the banner sees a movement under way and not a
        // single jump.
        QTest::mouseMove(view, QPoint((c.from + c.to) / 2, 50));
        QTest::mouseMove(view, QPoint(c.to, 50));
        // Even while the finger is past the last page the offset stays between 0 and 2 x 320, so
        // no empty space is pulled into view.
        EXPECT_GE(view->contentOffset(), 0);
        EXPECT_LE(view->contentOffset(), 640);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(c.to, 50));
        clock.advance(0.5);
        EXPECT_EQ(view->currentPage(), c.page);
        EXPECT_DOUBLE_EQ(view->contentOffset(), 320.0 * c.page);
        EXPECT_EQ(view->indicatorPage(), c.page);
    }
    // Faded out, the banner takes no drags.
    clock.advance(3);
    ASSERT_DOUBLE_EQ(view->alpha(), 0);
    // A drag of 200 points would turn the page if it were taken, since 120 was enough above. The
    // page must stay 1.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(250, 50));
    QTest::mouseMove(view, QPoint(50, 50));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 50));
    clock.advance(0.5);
    EXPECT_EQ(view->currentPage(), 1);
}

}  // namespace

#include "ui/ColorPaletteButtonView.h"

namespace {

TEST(ColorPaletteButtonView, TapsToggleAndSetShowingDoesNotAnimate) {
    uitest::FakeClock clock;
    ui::ColorPaletteButtonView button;
    button.resize(72, 34);
    EXPECT_DOUBLE_EQ(button.circleRadius(), 24);
    std::vector<bool> heard;
    button.block = [&](bool s, bool) { heard.push_back(s); };
    button.toggleShowing();
    clock.advance(1);
    EXPECT_NEAR(button.crossAlpha(), 1, 1e-6);
    button.toggleShowing();
    clock.advance(1);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_NEAR(button.crossAlpha(), 0, 1e-6);
    // Records the state without running the cross animation, so the cross stays invisible although
    // the button counts as showing. The toggle that follows proves the state was kept: it turns it
    // to false.
    button.setShowing(true);
    clock.advance(1);
    EXPECT_NEAR(button.crossAlpha(), 0, 1e-6);
    button.toggleShowing();
    EXPECT_FALSE(button.showing());
    EXPECT_LT(button.dotCenter().y(), 34);
}

}  // namespace

#include "ui/FluidView.h"

namespace {

TEST(FluidView, FillsToALevelOnceWithoutRepeat) {
    uitest::FakeClock clock;
    ui::FluidView fluid(nullptr, 0);
    fluid.resize(100, 200);
    fluid.updateStartElevation(0);
    EXPECT_EQ(fluid.amplitudeArray(), (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40}));
    fluid.fillAutoReverse = false;
    fluid.fillRepeatCount = 0;
    fluid.fillDuration = 1;
    fluid.beginAnimating();
    // The fill duration is for the full height, so half of it takes 0.5 s: the surface rises from
    // y 200 to y 100, and after 0.25 s it must be somewhere between.
    fluid.fillTo(0.5);
    clock.advance(0.25);
    EXPECT_GT(fluid.surfaceY(), 100);
    EXPECT_LT(fluid.surfaceY(), 200);
    clock.advance(0.5);
    EXPECT_NEAR(fluid.surfaceY(), 100, 1e-6);
    fluid.fillTo(0.5);  // the same level: nothing
    clock.advance(0.5);
    EXPECT_NEAR(fluid.surfaceY(), 100, 1e-6);
    fluid.fillTo(1);  // full: the surface rises above the top by two wave heights
    clock.advance(1);
    // 80 is twice 40, the largest amplitude in the list above. At y 0 the troughs of the waves
    // would still uncover the top of the view.
    EXPECT_NEAR(fluid.surfaceY(), -80, 1e-6);
    EXPECT_TRUE(fluid.liquidPath().contains(QPointF(50, 10)));
    fluid.finishAnimating();
}

// A 100 x 200 liquid, empty and waving, whose level changes once (no return, no repeat) at
// 200 points a second.
void fillOnceInASecond(ui::FluidView& fluid) {
    fluid.resize(100, 200);
    fluid.updateStartElevation(0);
    fluid.fillAutoReverse = false;
    fluid.fillRepeatCount = 0;
    // The time for the whole height: a change of half the level takes half of it.
    fluid.fillDuration = 1;
    fluid.beginAnimating();
}

TEST(FluidView, TheLevelMovesAtAnEvenPaceAndStandsStillWhilePaused) {
    uitest::FakeClock clock;
    ui::FluidView fluid(nullptr, 0);
    fillOnceInASecond(fluid);
    fluid.fillTo(0.5);  // 100 points in 0.5 s, the same distance in each eighth of a second
    // Lets the movement get under way first, so that the two distances compared are taken between
    // running frames.
    clock.advance(0.1);
    const double first = fluid.surfaceY();
    clock.advance(0.125);
    const double second = fluid.surfaceY();
    EXPECT_NEAR(first - second, 25, 0.5);
    clock.advance(0.125);
    EXPECT_NEAR(second - fluid.surfaceY(), 25, 0.5);
    fluid.pauseAnimations();
    const double held = fluid.surfaceY();
    const QPainterPath surface = fluid.liquidPath();
    // Long enough to finish the fill if it were still running; about 30 points remain at this
    // moment.
    clock.advance(1);
    EXPECT_TRUE(fluid.animationsPaused());
    EXPECT_DOUBLE_EQ(fluid.surfaceY(), held);
    EXPECT_EQ(fluid.liquidPath(), surface) << "the waves stop travelling too";
    fluid.resumeAnimations();
    clock.advance(0.125);
    // The wide tolerance leaves room for a first step that comes one frame late: 200 / 60 is about
    // 3.3 points.
    EXPECT_NEAR(held - fluid.surfaceY(), 25, 3.5) << "on from where it stood";
    clock.advance(0.2);
    EXPECT_NEAR(fluid.surfaceY(), 100, 1e-6);
    fluid.finishAnimating();
}

TEST(FluidView, StartsInAWindowAndStopsWhenItLeaves) {
    uitest::FakeClock clock;
    QWidget host;
    host.resize(100, 200);
    auto* fluid = new ui::FluidView(&host, 0);
    fluid->resize(100, 200);
    fluid->updateStartElevation(0.25);
    // Unlike the fluids without a parent, this one is never told to begin: being shown starts it
    // and being hidden stops it.
    EXPECT_FALSE(fluid->isAnimating());
    host.show();
    EXPECT_TRUE(fluid->isAnimating());
    fluid->fillTo(0.75);
    clock.advance(1);
    EXPECT_LT(fluid->surfaceY(), 150);
    fluid->hide();
    EXPECT_FALSE(fluid->isAnimating());
    // 150 is the start elevation, 200 x (1 - 0.25). Hiding drops the fill as well, so the level
    // does not stay partway.
    EXPECT_DOUBLE_EQ(fluid->surfaceY(), 150) << "the level's movement goes with the waves";
}

TEST(FluidView, TiltTurnsTheLiquidAgainstTheRollAndSetsTheWavesWay) {
    struct Case {
        double angle;  // the device's roll
        int orientation;
        double roll, turn;
        int direction;
    };
    // The roll is held to at most 1, so 2.0 becomes 1, and the liquid turns by -0.7 times it. In
    // the landscape case 0.5 plus a quarter turn is also cut to 1, and the quarter turn is then
    // added back before the factor. A positive roll gives wave direction 1, a negative one 0.
    const Case cases[] = {
        {0.5, 1, 0.5, -0.35, 1},
        {-0.5, 1, -0.5, 0.35, 0},
        {2.0, 1, 1, -0.7, 1},
        {0.5, 4, 1, -0.7 * (1 + M_PI / 2), 1},  // landscape: the roll is counted from the side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        uitest::FakeClock clock;
        ui::FluidView fluid(nullptr, 0);
        fluid.resize(100, 200);
        fluid.setDeviceOrientation(c.orientation);
        fluid.roll = 0.01;
        fluid.beginAnimating();
        // The four numbers are a unit quaternion in the order x, y, z, w: a rotation by the angle
        // about the y axis, hence the half angles.
        fluid.addTiltAnimations(0, std::sin(c.angle / 2), 0, std::cos(c.angle / 2));
        EXPECT_NEAR(fluid.roll, c.roll, 1e-9);
        EXPECT_EQ(fluid.waveDirection(), c.direction);
        clock.advance(0.2 + 1 / 60.0);  // halfway through 0.4 s (the first step comes a frame late)
        EXPECT_NEAR(fluid.tiltAngle(), c.turn / 2, 0.02);
        clock.advance(0.3);
        EXPECT_NEAR(fluid.tiltAngle(), c.turn, 1e-9);
        fluid.finishAnimating();
        EXPECT_DOUBLE_EQ(fluid.tiltAngle(), 0);
    }
}

TEST(FluidView, ARotationLaysTheLiquidOutAgainAndRefillsIt) {
    uitest::FakeClock clock;
    ui::FluidView fluid(nullptr, 0);
    fillOnceInASecond(fluid);
    fluid.fillTo(0.5);
    clock.advance(1);
    // The size changes before the orientation is announced, so the new layout is measured on the
    // turned view: the wave length becomes the new width, 200, and the bottom edge is at y 100.
    fluid.resize(200, 100);
    fluid.setDeviceOrientation(3);
    EXPECT_DOUBLE_EQ(fluid.rollOrientationAdjustment, -M_PI / 2);
    EXPECT_TRUE(fluid.isAnimating());
    EXPECT_EQ(fluid.waveLength(), 200);
    EXPECT_NEAR(fluid.surfaceY(), 100, 1) << "back below the bottom edge";
    // The kept level of 0.5 is filled again from empty; half the height takes 0.5 s, so a second
    // is enough to reach y 50.
    clock.advance(1);
    EXPECT_NEAR(fluid.surfaceY(), 50, 1e-6);
    EXPECT_DOUBLE_EQ(fluid.fillLevel(), 0.5);
    fluid.finishAnimating();
}

}  // namespace
