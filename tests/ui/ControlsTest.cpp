/*
 * Checks the input controls and text displays by their geometry, their reports and their rendered
 * pixels. Drags and taps are mostly fed in as plain coordinates, and callbacks append to locals or
 * counters, so a test can tell how often a value was reported as well as what it was. Animated
 * parts are read at chosen moments on the fake clock, often just before and just after the
 * expected end. Text layout is measured from the picture itself, by finding the rows that hold
 * light pixels.
 */
#include "ui/AppAppearance.h"
#include "ui/ButtonSelectView.h"
#include "ui/SlideView.h"
#include "ui/SliderView.h"
#include "ui/TextDisplay.h"

#include "tests/ui/support/UiTestSupport.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Pan = ui::SliderView::PanState;

// The default and the value both start at 0.5, and the report block is attached last, so setting
// up leaves the list of reports empty.
struct SliderViewTest : ::testing::Test {
    uitest::FakeClock clock;
    ui::SliderView slider;
    std::vector<double> reported;
    void SetUp() override {
        slider.resize(220, 40);  // T - W = 200: value = (x - 10) / 200
        slider.setDefaultValue(0.5);
        slider.setSliderPositionWithValue(0.5);
        slider.valueBlock = [this](double v) { reported.push_back(v); };
    }
};

TEST_F(SliderViewTest, LabelTextAroundTheDefault) {
    // Close to the default the label stays empty. The figures fit (distance - 0.025) / 0.475 cut
    // to a whole percent: 0.9 is 0.4 away, 0.375 / 0.475 = 0.789, and the text is 78.
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0.49, ""}, {0.47, "-1"}, {0.2, "-57"}, {0.9, "78"}, {0.0, "-100"}, {1.0, "100"}, {0.5, ""}};
    for (const auto& c : cases) EXPECT_EQ(slider.valueTextFor(c.value), QString::fromLatin1(c.text)) << c.value;
    // A description block replaces the percentage entirely, also at the default, where the label
    // would otherwise be empty: 0.5 * 10 gives 5.
    slider.valueDescriptionBlock = [](double v) { return QString::number(v * 10); };
    EXPECT_EQ(slider.valueTextFor(0.5), QStringLiteral("5"));
}

TEST_F(SliderViewTest, DragReportsOnceAtTheEndAndClampsInside) {
    slider.pan(Pan::Began, 60, 1);
    slider.pan(Pan::Changed, 300, 1);  // past the right end
    // A drag stays silent until it ends, however far it has moved.
    EXPECT_TRUE(reported.empty());
    // The thumb's centre stops at 210, half a thumb inside the 220 wide view.
    EXPECT_DOUBLE_EQ(slider.thumbCenterX(), 210);
    EXPECT_DOUBLE_EQ(slider.value(), 1);
    // Taken after the end was first reached, so a further drag beyond it must leave the count
    // alone.
    const int ticks = slider.feedback().count();
    slider.pan(Pan::Changed, 400, 1);
    EXPECT_EQ(slider.feedback().count(), ticks) << "the end-stop tick comes once";
    slider.pan(Pan::Ended, 50, -1);
    ASSERT_EQ(reported.size(), 1u);
    // (50 - 10) / 200 = 0.2: the report carries the place of release, not the last place dragged
    // to.
    EXPECT_DOUBLE_EQ(reported[0], 0.2);
}

TEST_F(SliderViewTest, OnlyAReleaseOrTapExactlyOnTheMarkSpringsBackToTheDefault) {
    // The mark sits at x = 110 (value 0.5); a point off it is a value of its own.
    struct Case {
        const char* what;
        bool tap;
        double x;
        double reportedLast;  // NaN: nothing reported
    } cases[] = {
        {"release on the mark", false, 110, 0.5},
        {"release 4 points right", false, 114, 0.52},
        {"release 4 points left", false, 106, 0.48},
        {"release half a point off", false, 110.5, 0.5025},
        {"tap on the mark", true, 110, 0.5},
        {"tap 2 points off", true, 108, std::nan("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at 0.15, away from every expected result, shows that the value came from the
        // gesture. Clearing the list then drops earlier cases' reports.
        slider.setSliderPositionWithValue(0.15);
        reported.clear();
        if (c.tap) {
            slider.tap(c.x);
        } else {
            slider.pan(Pan::Began, 40, 1);
            slider.pan(Pan::Ended, c.x, 1);
        }
        clock.advance(0.5);
        // NaN never equals itself, so the marker for "nothing reported" has to be tested with
        // isnan().
        if (std::isnan(c.reportedLast)) {
            EXPECT_TRUE(reported.empty());
            EXPECT_DOUBLE_EQ(slider.value(), 0.15);
        } else {
            ASSERT_FALSE(reported.empty());
            // Only the last report is fixed; the number of reports on the way to the default is
            // left open.
            EXPECT_DOUBLE_EQ(reported.back(), c.reportedLast);
            EXPECT_DOUBLE_EQ(slider.value(), c.reportedLast);
        }
    }
}

TEST_F(SliderViewTest, PositionWithoutReportAndMarkVisibility) {
    slider.setSliderPositionWithValue(0.8);
    // Placing the thumb from code is silent in both ways, with no report and no feedback tick,
    // while setValue() below does report.
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(slider.feedback().count(), 0);
    slider.setValue(0.3);
    EXPECT_EQ(reported.size(), 1u);
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(slider.markAlpha(), 0.25);
    slider.setDefaultValue(0.3);
    // The value is 0.3 too, so the mark would lie under the thumb and is hidden.
    EXPECT_FALSE(slider.markVisible());
}

TEST(SlideView, GeometryOfTheArc) {
    ui::SlideView view;
    view.resize(320, 60);
    // The arc's top lies topInset() below the view's top.
    const double top = view.topInset();
    EXPECT_DOUBLE_EQ(view.circleRadius(), 640);
    EXPECT_EQ(view.circleCenter(), QPointF(160, 640 + top));
    EXPECT_NEAR(view.angleOfIntersection(), 0.2141, 1e-3);
    // The points fit an arc of radius 637.5 about the centre: 2.5 below the top in the middle, and
    // at the ends 637.5 * sin(0.2141), about 135.5, to each side of 160.
    struct Case {
        double value, x, y;
    } cases[] = {{0, 24.53, 17.06}, {0.5, 160, 2.5}, {1, 295.47, 17.06}};
    for (const auto& c : cases) {
        const QPointF at = view.valueLocation(c.value);
        EXPECT_NEAR(at.x(), c.x, 0.02) << c.value;
        EXPECT_NEAR(at.y(), c.y + top, 0.02) << c.value;
    }
    // The line x = 1 only touches the unit circle, so the two solutions fall together and must be
    // returned as one. The line x = 2 misses it and gives none.
    const auto tangent = ui::SlideView::intersectionPointsOfCircle({0, 0}, 1, {1, -1}, {1, 1});
    ASSERT_EQ(tangent.size(), 1u);
    EXPECT_TRUE(ui::SlideView::intersectionPointsOfCircle({0, 0}, 1, {2, -1}, {2, 1}).empty());
}

TEST(SlideView, TheIndicatorIsDrawnWhollyInsideTheView) {
    struct Case {
        int width, height;
        double curvature;
        bool valueText;
    };
    for (const Case& c : {Case{320, 60, 1, false}, Case{375, 57, 0.4, false}, Case{375, 57, 0.4, true}}) {
        ui::SlideView view;
        view.curvature = c.curvature;
        view.setShowValueIndicator(c.valueText);
        // The inset is asked for after the curvature and the value text are set, so that any room
        // they need is counted in the height.
        view.resize(c.width, c.height + static_cast<int>(view.topInset()));
        for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const QPointF at = view.valueLocation(v);
            const double r = view.indicatorWidth / 2;
            // The indicator, and the value text above it when shown.
            const double above = c.valueText ? 3 * r : r;
            EXPECT_GE(at.y() - above, 0) << c.width << " " << v;
            EXPECT_GE(at.x() - r, 0) << c.width << " " << v;
            EXPECT_LE(at.x() + r, c.width) << c.width << " " << v;
        }
    }
}

TEST(SlideView, DragOfTheUsableWidthSweepsTheRange) {
    ui::SlideView view;
    view.resize(320, 60);
    view.setValue(0);
    // Counted from here on, as the callbacks are attached after the starting value was set.
    int changed = 0, began = 0, finished = 0;
    view.valueChanged = [&](double) { ++changed; };
    view.valueWillBeginChange = [&](double) { ++began; };
    view.valueWillFinishChange = [&](double) { ++finished; };
    view.pan(ui::SlideView::PanState::Began, 0);
    // A drag of 272 of the 320 points covers the whole range. The release at 400 goes beyond it
    // and must stay at 1.
    view.pan(ui::SlideView::PanState::Changed, 272);
    EXPECT_DOUBLE_EQ(view.value(), 1);
    view.pan(ui::SlideView::PanState::Ended, 400);
    EXPECT_DOUBLE_EQ(view.value(), 1);
    // One change for each of the three pan calls, the first and the last included.
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(began, 1);
    EXPECT_EQ(finished, 1);
    view.setValue(1.5);  // drawn clamped, placed unclamped
    EXPECT_DOUBLE_EQ(view.layerValue(), 1);
    EXPECT_DOUBLE_EQ(view.value(), 1.5);
}

TEST(SlideView, TheWipeTakesAFifthOfASecondAndTheValueTextRidesOverTheIndicator) {
    uitest::FakeClock clock;
    QWidget host;
    auto* view = new ui::SlideView(&host);
    view->resize(320, 60 + static_cast<int>(view->topInset()));
    view->setShowValueIndicator(true);
    host.show();
    // Show: the wipe (0.2 s), then the indicator's spring (0.6 s), then the completion.
    bool shown = false;
    // The moments below are reckoned from this start and not from the previous advance, so they
    // stay right if the clock has moved in between. The show ends at 0.2 + 0.6 = 0.8 s, and 0.75
    // and 0.85 lie on either side.
    const double start = clock.now();
    view->animateSlideView(true, [&](bool) { shown = true; });
    clock.advance(start + 0.75 - clock.now());
    EXPECT_FALSE(shown);
    clock.advance(start + 0.85 - clock.now());
    EXPECT_TRUE(shown);
    // The value text is a text display one indicator height over the indicator, 4 points wider
    // each side.
    view->setValue(0.3);
    ui::TextDisplayView* text = view->textDisplayView();
    ASSERT_NE(text, nullptr);
    // The text is the value in hundredths: 0.3 reads 30.
    EXPECT_EQ(text->headerText(), QStringLiteral("30"));
    EXPECT_FALSE(text->showsDetailText());
    EXPECT_TRUE(text->isVisible());
    const QPointF at = view->valueLocation();
    const double r = view->indicatorWidth / 2;
    EXPECT_NEAR(text->geometry().center().x(), at.x(), 1);
    // QRect's bottom() is the last row inside, hence the + 1 to get the edge that rests on the
    // indicator.
    EXPECT_NEAR(text->geometry().bottom() + 1, at.y() - r, 1);
    EXPECT_NEAR(text->width(), 2 * r + 8, 1);
    // Hide: done after the 0.2 s shrink, the text gone with the indicator.
    bool hidden = false;
    const double hideStart = clock.now();
    view->animateSlideView(false, [&](bool) { hidden = true; });
    clock.advance(hideStart + 0.15 - clock.now());
    EXPECT_FALSE(hidden);
    // The text is already gone at 0.15 s, while the hide itself has not yet completed.
    EXPECT_FALSE(text->isVisible());
    clock.advance(hideStart + 0.25 - clock.now());
    EXPECT_TRUE(hidden);
    // Switched off, the text display goes.
    view->setShowValueIndicator(false);
    // The text display may be deleted through the event loop, so the pointer held above must not
    // be used from here on; the view is asked again instead.
    uitest::settle();
    EXPECT_EQ(view->textDisplayView(), nullptr);
}

// The runs of rows holding lit (light) pixels.
std::vector<std::pair<int, int>> litRuns(const QImage& picture) {
    // Each pair is the first and last row of an unbroken run, top to bottom: lit rows 5, 6 and 9
    // give {5, 6} and {9, 9}.
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < picture.height(); ++y) {
        bool lit = false;
        // One light pixel is enough for the row, so the scan stops there. The threshold of 100 out
        // of 255 leaves out the faint edges of the letters.
        for (int x = 0; x < picture.width() && !lit; ++x) lit = qGray(picture.pixel(x, y)) > 100;
        if (!lit) continue;
        // A run goes on only when it ended on the row directly above; any dark row between starts
        // a new one.
        if (runs.empty() || runs.back().second != y - 1) runs.push_back({y, y});
        else runs.back().second = y;
    }
    return runs;
}

TEST(TextDisplayView, TheLinesStandTheirBoxesAndTheSpacingApart) {
    // Two lines of the same font: their ink centres are one line box (the text's height and 20)
    // and the spacing apart, for any spacing (negative ones overlap the boxes).
    const QFont font = ui::AppAppearance::defaultFontOfSize(24);
    const double lineHeight = QFontMetricsF(font).height();
    for (double spacing : {12.0, 0.0, -18.0}) {
        SCOPED_TRACE(spacing);
        ui::TextDisplayView view;
        view.resize(200, 240);
        view.setShowsDetailText(true);
        // With the effect off, only the text can light rows on the black picture.
        view.setUseVisualEffect(false);
        view.setHeaderFont(font);
        view.setDetailFont(font);
        view.textSpacing = spacing;
        // The same letter in the same font sits equally in both boxes, so the distance between the
        // ink centres is the distance between the boxes. An H has ink in every row of its height
        // and so forms one run.
        view.setHeaderText(QStringLiteral("H"));
        view.setDetailText(QStringLiteral("H"));
        QImage picture(view.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
        view.render(&picture);
        // The lit rows, in two runs.
        const auto runs = litRuns(picture);
        // Both runs are indexed next, so a missing or merged line has to stop the test here.
        ASSERT_EQ(runs.size(), 2u);
        const double first = (runs[0].first + runs[0].second) / 2.0, second = (runs[1].first + runs[1].second) / 2.0;
        // The tolerance covers rounding to whole pixel rows. At a spacing of -18 the boxes overlap
        // by 18 but the ink stays apart.
        EXPECT_NEAR(second - first, lineHeight + 20 + spacing, 2);
        // The block stays centred in the view.
        EXPECT_NEAR((first + second) / 2, view.height() / 2.0, 3);
    }
}

TEST(TextDisplayView, AMultilineHeaderKeepsItsLinesAndASingleLineOneDoesNot) {
    const QFont font = ui::AppAppearance::defaultFontOfSize(24);
    const double lineHeight = QFontMetricsF(font).height();
    struct Case {
        bool multiline;
        size_t lines;
    };
    for (const Case c : {Case{false, 1}, Case{true, 2}, Case{false, 1}}) {
        SCOPED_TRACE(c.multiline);
        ui::TextDisplayView view;
        view.resize(200, 200);
        view.setUseVisualEffect(false);
        view.setHeaderFont(font);
        // Switched on first and then to the case's value, so the single-line cases also show that
        // multiline can be switched off again.
        view.setHeaderIsMultiline(true);
        view.setHeaderIsMultiline(c.multiline);
        view.setHeaderText(QStringLiteral("HH\nHH"));
        EXPECT_EQ(view.headerIsMultiline(), c.multiline);
        // The box is the height of the lines shown plus 20, the same allowance as in the spacing
        // test.
        EXPECT_NEAR(view.headerRect().height(), c.lines * lineHeight + 20, 3);
        QImage picture(view.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
        view.render(&picture);
        // In single-line mode the line break must not produce a second row of text, so all the ink
        // lies in one run.
        EXPECT_EQ(litRuns(picture).size(), c.lines);
    }
}

TEST(TextDisplayView, TurnsForTheOrientationInAFifthOfASecond) {
    uitest::FakeClock clock;
    ui::TextDisplayView view;
    view.resize(100, 100);
    view.setOrientation(3, true);
    // An animated change does not move anything in the call itself.
    EXPECT_DOUBLE_EQ(view.groupRotation(), 0);
    clock.advance(0.1 + 1 / 60.0);  // an animation takes its first step a frame after it starts
    // Halfway through the 0.2 s turn, so about half of the quarter turn that orientation 3 stands
    // for.
    EXPECT_NEAR(view.groupRotation(), M_PI / 4, 0.05);
    clock.advance(0.15);
    EXPECT_NEAR(view.groupRotation(), M_PI / 2, 1e-9);
    // Without animation the angle is right immediately, with no advance of the clock.
    view.setOrientation(2, false);
    EXPECT_NEAR(view.groupRotation(), M_PI, 1e-9);
    view.setOrientation(1, false);
    EXPECT_NEAR(view.groupRotation(), 0, 1e-9);
}

TEST(DisplayView, TheBannerIsSizedWithItsFontAndDrawnInItsColours) {
    uitest::FakeClock clock;
    QWidget host;
    host.resize(400, 200);
    auto* banner = new ui::DisplayView(&host);
    QFont font = ui::AppAppearance::defaultFontOfSize(40);
    banner->setFont(font);
    banner->setTextColor(QColor(0, 255, 0));
    banner->setColor(QColor(0, 0, 255));
    banner->setText(QStringLiteral("Ink"));
    const QFontMetricsF metrics(font);
    // The size follows from the font and the text: the advance plus 40 by the font's height plus
    // 10, both cut down to whole pixels as the cast does here.
    EXPECT_EQ(banner->width(), static_cast<int>(metrics.horizontalAdvance(QStringLiteral("Ink")) + 40));
    EXPECT_EQ(banner->height(), static_cast<int>(metrics.height() + 10));
    clock.advance(0.3);
    QImage picture(banner->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    banner->render(&picture);
    // Three rows from the top lies in the extra height around the text, so the pixel shows the
    // plain background.
    EXPECT_EQ(picture.pixelColor(banner->width() / 2, 3), QColor(0, 0, 255));
    bool green = false;
    for (int y = 0; y < picture.height() && !green; ++y)
        for (int x = 0; x < picture.width() && !green; ++x) green = picture.pixelColor(x, y) == QColor(0, 255, 0);
    EXPECT_TRUE(green);
}

TEST(ButtonSelectView, ReportsIndexOfTouchedButtonAndMinusOneForNone) {
    uitest::FakeClock clock;
    ui::ButtonSelectView row;
    row.resize(300, 60);
    std::vector<int> indices;
    row.setButtonTitles({"Amplitude", "Frequency", "Tempo"});
    EXPECT_TRUE(indices.empty()) << "the block was not set yet";
    row.block = [&](int i) { indices.push_back(i); };
    row.show();
    QTest::mouseClick(row.buttonViews()[2], Qt::LeftButton);
    // Touching the button that is already chosen reports it again, hence the two equal entries
    // below.
    QTest::mouseClick(row.buttonViews()[2], Qt::LeftButton);
    clock.advance(0.5);
    EXPECT_EQ(indices, (std::vector<int>{2, 2}));
    EXPECT_NEAR(row.markerFrame().center().x(), QRectF(row.buttonViews()[2]->geometry()).center().x(), 1);
    const double height = row.markerFrame().height();
    row.setButtonTitles({"A much longer title"});
    // Only the width may follow the titles; the marker's height stays as it was.
    EXPECT_DOUBLE_EQ(row.markerFrame().height(), height);
    row.setButtonTitles({});
    // With no buttons left there is no index to give. Only the last entry is checked, so reports
    // from the change of titles before it do not matter.
    EXPECT_EQ(indices.back(), -1);
}

// The marker slides to the button chosen, also when the row is laid out again while it slides (a row
// given its titles before its size, a window resized during the slide): it ends on the button.
TEST(ButtonSelectView, MarkerEndsOnTheButtonWhenTheRowIsResizedWhileItSlides) {
    // In the first case nothing is clicked: the marker must find button 0 by itself once the row
    // gets its size. In the second it is on its way to button 2 when the row doubles in width.
    struct Case {
        const char* name;
        bool titlesBeforeSize;
        int chosen;
    } cases[] = {{"titles before the size", true, 0}, {"resized while sliding", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::FakeClock clock;
        ui::ButtonSelectView row;
        if (!c.titlesBeforeSize) row.resize(300, 60);
        row.setButtonTitles({"Amplitude", "Frequency", "Tempo"});
        row.show();
        if (c.titlesBeforeSize) {
            row.resize(600, 60);
        } else {
            // Lets the marker come to rest before the click, so the 0.1 s after the click falls
            // within the slide and nothing else.
            clock.advance(0.5);
            QTest::mouseClick(row.buttonViews()[c.chosen], Qt::LeftButton);
            clock.advance(0.1);
            row.resize(600, 60);
        }
        // Delivers pending layout events before time moves on, so the slide ends at the new
        // places.
        QCoreApplication::processEvents();
        clock.advance(1.0);
        // Read only now, because the resize has moved the buttons; a frame taken earlier would be
        // the old target.
        const QRectF button(row.buttonViews()[c.chosen]->geometry());
        EXPECT_NEAR(row.markerFrame().center().x(), button.center().x(), 1);
        // The marker reaches 8 points beyond the button on each side.
        EXPECT_NEAR(row.markerFrame().width(), button.width() + 16, 1);
    }
}

TEST(StyleButtonView, ToggleWithoutAnimationChangesAtOnce) {
    uitest::FakeClock clock;
    ui::StyleButtonView button;
    button.resize(60, 60);
    std::vector<std::pair<bool, bool>> calls;
    // The pair keeps both arguments, first the state and then whether the change is animated, so
    // the expected call is true and false.
    button.block = [&](bool s, bool a) { calls.push_back({s, a}); };
    button.toggleShowing(false);
    EXPECT_TRUE(button.showing());
    // The clock is never advanced here, so the larger size has to be in place as soon as the
    // toggle returns.
    EXPECT_DOUBLE_EQ(button.buttonScale(), 1.1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(true, false));
    button.setShowing(false);
    EXPECT_DOUBLE_EQ(button.buttonScale(), 1.1) << "setShowing alone does not change the look";
}

}  // namespace
