#include "ui/ElasticView.h"

#include "tests/ui/support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ElasticView, SpringsFollowTheSpacingRule) {
    ui::ElasticView square(nullptr, QSizeF(100, 100));
    EXPECT_EQ(square.springs().size(), 32u);
    ui::ElasticView wide(nullptr, QSizeF(104, 86));
    EXPECT_EQ(wide.springs().size(), 18u);
}

TEST(ElasticView, APushBulgesAndSettlesBackToRest) {
    uitest::FakeClock clock;
    ui::ElasticView view(nullptr, QSizeF(100, 100));
    view.resize(140, 140);
    view.show();
    const QPointF corner = view.controlPoint(0);
    view.beginDefaultPushAnimation(0.1);
    clock.advance(2 / 60.0);
    EXPECT_GT(view.displacement(), 0.5) << "the corners fly out";
    EXPECT_LT(view.controlPoint(0).x(), corner.x());
    EXPECT_TRUE(view.isRedrawing());
    clock.advance(3);
    EXPECT_FALSE(view.isSimulating());
    EXPECT_LT(view.displacement(), 0.1);
    EXPECT_FALSE(view.isRedrawing()) << "the redraw window of one second has closed";
}

TEST(ElasticView, GravityDropsItOntoTheFloorOfItsBounds) {
    uitest::FakeClock clock;
    ui::ElasticView view(nullptr, QSizeF(60, 60), Qt::red, 0.3);
    view.resize(100, 300);
    view.setCollidesWithBounds(true);
    view.setGravity(2);
    clock.advance(4);
    EXPECT_NEAR(view.controlPoint(8).y(), 295, 3);
    EXPECT_NEAR(view.controlPoint(0).y(), 235, 5) << "resting on the floor, not squashed flat";
}

}  // namespace
