/*
 * Drives an elastic nine-point grid widget through its geometry, drawing and physics, and reads
 * the results back from its control points. Points are numbered row by row, so 0 is the top left
 * corner, 8 the bottom right and 6 to 8 the bottom row. In the motion tests a fake clock stands in
 * for real time: nothing moves until `advance` is called, and the checks look at the state reached
 * by then. The clock is declared before the widgets, so it is destroyed after them.
 */
#include "ui/ElasticView.h"

#include "tests/ui/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Signed area of each of the four cells of the grid (positive while the grid is the right way out).
std::vector<double> cellAreas(const ui::ElasticView& view) {
    // Each row walks round one cell from its top left corner to the right, then down and back.
    // With y growing downwards this order gives a positive area, and a cell folded over gives a
    // negative one.
    static constexpr int kCells[4][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
    std::vector<double> areas;
    for (const auto& cell : kCells) {
        double twice = 0;
        for (int i = 0; i < 4; ++i) {
            const QPointF p = view.controlPoint(cell[i]), q = view.controlPoint(cell[(i + 1) % 4]);
            // Shoelace sum over the four edges, which is twice the area. A 65 by 65 cell at the
            // origin adds 0 + 4225 + 4225 + 0 = 8450, so its area is 4225.
            twice += p.x() * q.y() - q.x() * p.y();
        }
        areas.push_back(twice / 2);
    }
    return areas;
}

TEST(ElasticView, SpringsFollowTheSpacingRule) {
    ui::ElasticView square(nullptr, QSizeF(100, 100));
    // Both grids have nine points, so the different spring counts come from the spacing alone.
    EXPECT_EQ(square.springs().size(), 32u);
    ui::ElasticView wide(nullptr, QSizeF(104, 86));
    EXPECT_EQ(wide.springs().size(), 18u);
}

TEST(ElasticView, AContentViewReplacesTheFillAndIsDrawnOnTheCorners) {
    ui::ElasticView view(nullptr, QSizeF(100, 100), Qt::blue);
    view.resize(140, 140);
    auto* content = new QWidget;
    // Half the size of the grid, so the sample near the last corner can only turn red if the
    // content is stretched.
    content->resize(50, 50);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::red);
    content->setPalette(palette);
    view.setContentView(content);
    EXPECT_EQ(view.contentView(), content);
    EXPECT_EQ(view.fillColor.alpha(), 0);
    EXPECT_FALSE(content->isVisible());
    QImage picture(view.size(), QImage::Format_ARGB32_Premultiplied);
    // Black marks the pixels that nothing painted, which the last check relies on.
    picture.fill(Qt::black);
    view.render(&picture);
    // Stretched from the first to the last corner point (their centres 100 points apart).
    const QPointF first = view.controlPoint(0), last = view.controlPoint(8);
    // Four points inside each end corner, and the middle. Content drawn at its own 50 points from
    // the first corner would miss the last sample.
    for (const QPointF at : {first + QPointF(4, 4), (first + last) / 2, last - QPointF(4, 4)})
        EXPECT_EQ(picture.pixelColor(at.toPoint()), QColor(Qt::red)) << at.x() << "," << at.y();
    EXPECT_EQ(picture.pixelColor((first - QPointF(4, 4)).toPoint()), QColor(Qt::black));
}

TEST(ElasticView, AngleAndDistanceBetweenPoints) {
    struct Case {
        QPointF from, to;
        double angle, distance;
    };
    const Case cases[] = {
        {{0, 0}, {3, 4}, std::atan2(4.0, 3.0), 5},
        {{1, 1}, {1, -1}, -M_PI / 2, 2},
        {{2, 0}, {-1, 0}, M_PI, 3},
    };
    for (const Case& c : cases) {
        // The expected angle is rounded to float and widened again. The comparison allows only a
        // few units in the last place of a double, so an angle kept at full double precision would
        // not match.
        EXPECT_DOUBLE_EQ(ui::ElasticView::angleBetween(c.from, c.to), static_cast<double>(static_cast<float>(c.angle)));
        EXPECT_DOUBLE_EQ(ui::ElasticView::distanceFrom(c.from, c.to), c.distance);
    }
}

TEST(ElasticView, APushBulgesAndSettlesBackToRest) {
    uitest::FakeClock clock;
    ui::ElasticView view(nullptr, QSizeF(100, 100));
    view.resize(140, 140);
    view.show();
    // The rest position is read before the push, since the later check needs it to tell which way
    // the corner moved.
    const QPointF corner = view.controlPoint(0);
    view.beginDefaultPushAnimation(0.1);
    // Two frames are enough to see the bulge: the top left corner has moved further left, away
    // from the centre.
    clock.advance(2 / 60.0);
    EXPECT_GT(view.displacement(), 0.5) << "the corners fly out";
    EXPECT_LT(view.controlPoint(0).x(), corner.x());
    EXPECT_TRUE(view.isRedrawing());
    // Three seconds cover both the settling of the springs and the redraw window, which are
    // separate states and are checked separately.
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
    // The lowest points stop 5 above the bottom edge: 300 - 5 = 295. The top row belongs one grid
    // height higher, at 295 - 60 = 235, with a wider tolerance for sag.
    EXPECT_NEAR(view.controlPoint(8).y(), 295, 3);
    EXPECT_NEAR(view.controlPoint(0).y(), 235, 5) << "resting on the floor, not squashed flat";
}

// The launch screen's drop: a 130-point icon grid, damping 0.15, frequency 7, full bounce, falling
// about 400 points under gravity 2 onto the floor of a 694-point-high view. It lands at some 1300
// points/s; the grid must come through that the right way out and rest on the floor at its size.
TEST(ElasticView, TheLaunchScreenDropLandsAndRestsInShape) {
    uitest::FakeClock clock;
    QWidget host;
    host.resize(400, 800);
    auto* view = new ui::ElasticView(&host, QSizeF(130, 130), Qt::red, 1.2, 2, 0.15, 7.0);
    // The top edge lies at 400 + 13 - 694 = -281 in the host, which puts the floor at 413.
    view->setGeometry(0, 400 + 13 - 694, 400, 694);
    host.show();
    view->setCollidesWithBounds(true);
    view->setGravity(2);
    view->beginAnimating();
    double smallest = 1e9, lowest = 0;
    for (int frame = 0; frame < 5 * 60; ++frame) {
        // Advancing frame by frame lets every cell be measured during the impact. A single step of
        // five seconds would show only the final shape.
        clock.advance(1 / 60.0);
        for (double area : cellAreas(*view)) smallest = std::min(smallest, area);
        lowest = std::max(lowest, view->controlPoint(7).y());
    }
    EXPECT_GT(smallest, 0) << "no cell turned inside out during the landing";
    // Points rest at 694 - 5 = 689, and one more point is allowed, so the bottom middle point must
    // get below 688.
    EXPECT_GT(lowest, 694 - 5 - 1) << "it reached the floor";
    EXPECT_FALSE(view->isSimulating()) << "it has come to rest";
    // A cell at rest measures 65 by 65, or 4225, so each must keep at least 3380.
    for (double area : cellAreas(*view)) EXPECT_GT(area, 0.8 * 65 * 65);
    // The bounds start out inverted so that the first point replaces all four of them.
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (int k = 0; k < 9; ++k) {
        const QPointF p = view->controlPoint(k);
        left = std::min(left, p.x()), right = std::max(right, p.x());
        top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
    }
    EXPECT_NEAR(right - left, 130, 10);
    EXPECT_NEAR(bottom - top, 130, 10);
    for (int k : {6, 7, 8}) EXPECT_NEAR(view->controlPoint(k).y(), 694 - 5, 1) << "point " << k << " rests on the floor";
    view->finishAnimating();
}

}  // namespace
