/*
 * Checks how a zoomable content view picks its zoom limits, places its content and keeps or drops
 * the zoom when the content changes. The fixture gives every test a 400 by 400 view, so the
 * expected numbers follow from the picture's size: the smaller of the two side ratios is the
 * fitting scale, and the largest zoom is twice the smallest. Double taps go in as real mouse
 * events, and the fake clock carries the zoom animation to its end before the result is read.
 */
#include "ui/ContentView.h"

#include "tests/ui/support/UiTestSupport.h"

#include <QSlider>

#include <cmath>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage image(int w, int h) { return uitest::filledImage(w, h); }

// Members are destroyed in reverse order, so the clock outlives the view. The size is set before
// any picture arrives, because the limits depend on it.
struct ContentViewTest : ::testing::Test {
    uitest::FakeClock clock;
    ui::ImageContentView view;
    void SetUp() override {
        view.resize(400, 400);
        view.setZoomEnabled(true);
    }
    QRectF contentFrameInView() const { return QRectF(view.contentView()->geometry()); }
};

TEST_F(ContentViewTest, FitsAndCentresByTheLimits) {
    // 4000 x 3000 fits at min(0.1, 0.133) = 0.1, so it is 400 x 300 and sits (400 - 300) / 2 = 50
    // down. 200 x 100 stays at 1 unless it may grow, and then min(2, 4) = 2 makes it 400 x 200.
    struct Case {
        QSize content;
        bool scaleToFit;
        double minimum;
        QRectF frame;
    } cases[] = {
        {{4000, 3000}, true, 0.1, {0, 50, 400, 300}},
        {{200, 100}, false, 1, {100, 150, 200, 100}},
        {{200, 100}, true, 2, {0, 100, 400, 200}},
    };
    for (const auto& c : cases) {
        view.setScaleContentToFit(c.scaleToFit);
        view.setImage(image(c.content.width(), c.content.height()));
        SCOPED_TRACE(c.minimum);
        EXPECT_DOUBLE_EQ(view.scrollView()->minimumZoomScale(), c.minimum);
        EXPECT_DOUBLE_EQ(view.scrollView()->maximumZoomScale(), 2 * c.minimum);
        EXPECT_DOUBLE_EQ(view.scrollView()->zoomScale(), c.minimum);
        EXPECT_EQ(contentFrameInView(), c.frame);
        EXPECT_FALSE(view.zoomed());
        // The last two cases use the same size, and a picture of unchanged size keeps its zoom.
        // Clearing the view between them makes each one fit afresh.
        view.setImage(QImage());
    }
}

// The content view has the zoomed picture's size to the nearest pixel at every zoom, so the
// picture it draws fills it: at fractional places a view that took every pixel it touched was up
// to two pixels larger, and a landscape picture showed a band of background above and below.
TEST_F(ContentViewTest, TheContentHasTheZoomedSizeAtEveryZoom) {
    view.setScaleContentToFit(true);
    view.setImage(image(1000, 563));
    ui::ZoomScrollView* scroll = view.scrollView();
    // The limits for 1000 x 563 are 0.4 and 0.8, so the list runs from one to the other. At 0.5029
    // the content is 502.9 x 283.1 and the view should be 503 x 283.
    for (const double zoom : {0.4, 0.4137, 0.4551, 0.5029, 0.6173, 0.7777, 0.8}) {
        scroll->setZoomScale(zoom);
        for (const QPointF offset : {QPointF(0, 0), QPointF(13.3, 7.7), QPointF(40.6, 0.45)}) {
            scroll->setContentOffset(offset);
            const QSizeF expected = scroll->contentSize();
            const QSize shown = view.contentView()->size();
            SCOPED_TRACE(::testing::Message() << "zoom " << zoom << " offset " << offset.x() << "," << offset.y());
            EXPECT_LE(std::abs(shown.width() - expected.width()), 0.5) << shown.width() << " for " << expected.width();
            EXPECT_LE(std::abs(shown.height() - expected.height()), 0.5) << shown.height() << " for " << expected.height();
        }
    }
}

TEST_F(ContentViewTest, ContentOfNoSizeGivesFiniteLimits) {
    // Fitting divides the view's size by the content's, which has no finite result here; the
    // limits must fall back to 1.
    auto* empty = new QWidget;
    empty->resize(0, 0);
    view.setContentView(empty);
    EXPECT_DOUBLE_EQ(view.scrollView()->minimumZoomScale(), 1);
    EXPECT_DOUBLE_EQ(view.scrollView()->zoomScale(), 1);
    EXPECT_DOUBLE_EQ(view.relativeZoomScale(), 0);
}

TEST_F(ContentViewTest, DoubleTapZoomsInAroundThePointAndBackOut) {
    view.setImage(image(800, 800));  // min 0.5, max 1
    view.show();
    // At zoom 0.5 the point (100, 100) shows the content point (200, 200). At zoom 1 that point is
    // centred in a 400 view with an offset of 200 - 200 = 0.
    QTest::mouseDClick(view.scrollView(), Qt::LeftButton, {}, QPoint(100, 100));
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(view.scrollView()->zoomScale(), 1);
    EXPECT_TRUE(view.zoomed());
    // The tapped content point (200, 200) is now in the middle of the view.
    EXPECT_EQ(view.scrollView()->contentOffset(), QPointF(0, 0));
    QTest::mouseDClick(view.scrollView(), Qt::LeftButton, {}, QPoint(200, 200));
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(view.scrollView()->zoomScale(), 0.5);
    EXPECT_FALSE(view.zoomed());
}

TEST_F(ContentViewTest, SameSizeImageKeepsZoomOtherSizeRefits) {
    view.setImage(image(800, 800));
    int changes = 0;
    // Attached after the first picture, so only the later changes are counted.
    view.contentChanged = [&](ui::ContentView*) { ++changes; };
    // A relative zoom of 1 is the maximum, which is 1 for an 800 pixel picture. The content is
    // then 800 wide in a 400 view, which leaves room for the offset set below.
    view.setRelativeZoomScale(1, false);
    uitest::settle();
    view.scrollView()->setContentOffset({100, 150});
    view.setImage(image(800, 800));
    EXPECT_DOUBLE_EQ(view.scrollView()->zoomScale(), 1);
    EXPECT_EQ(view.scrollView()->contentOffset(), QPointF(100, 150));
    EXPECT_EQ(changes, 0);
    view.setImage(image(400, 200));
    EXPECT_DOUBLE_EQ(view.scrollView()->zoomScale(), 1);
    // The zoom is 1 before and after, so the scale alone proves nothing. For 400 x 200 it is now
    // the minimum, and that is what zoomed() shows.
    EXPECT_FALSE(view.zoomed());
    EXPECT_EQ(changes, 1);
}

TEST_F(ContentViewTest, KeepsTheVisibleQuarterAcrossAContentChange) {
    view.setImage(image(1000, 1000));  // min 0.4, max 0.8
    // 500 content pixels across 400 points need 400 / 500 = 0.8, which is exactly the maximum.
    view.scrollView()->zoomToRect(QRectF(0, 0, 500, 500), false);
    ASSERT_DOUBLE_EQ(view.scrollView()->zoomScale(), 0.8);
    // Twice the pixels need half the zoom for the same part of the picture: a quarter is now 1000
    // wide, and 400 / 1000 = 0.4.
    view.maintainContentViewZoomAndPositionWithBlock([&] {
        view.setImage(image(2000, 2000));
        view.scrollView()->setMaximumZoomScale(0.4);
    });
    // The top-left quarter of the new content fills the view.
    EXPECT_DOUBLE_EQ(view.scrollView()->zoomScale(), 0.4);
    EXPECT_EQ(view.scrollView()->contentOffset(), QPointF(0, 0));
    EXPECT_FALSE(view.maintainingContentViewZoomAndPosition());
}

TEST_F(ContentViewTest, ResetCompletesWhenNotZoomedAndSliderTouchesStayWithTheSlider) {
    view.setImage(image(800, 800));
    bool done = false;
    // There is nothing to animate, yet the completion must still come, and without the clock
    // moving. done takes the flag itself, so it also shows that the reset finished.
    view.resetZoomScale(0.2, [&](bool finished) { done = finished; });
    uitest::settle();
    EXPECT_TRUE(done);

    auto* slider = new QSlider(Qt::Horizontal);
    slider->resize(200, 40);
    view.setContentView(slider);
    view.show();
    // Read after the content was replaced, since new content brings its own fit.
    const double zoom = view.scrollView()->zoomScale();
    QTest::mouseDClick(slider, Qt::LeftButton, {}, QPoint(10, 10));
    // Long enough for a zoom animation to show, had the double click on the slider started one.
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(view.scrollView()->zoomScale(), zoom);

    // Enabling twice does nothing more.
    auto* scroll = view.scrollView();
    view.setZoomEnabled(true);
    EXPECT_EQ(view.scrollView(), scroll);
}

}  // namespace
