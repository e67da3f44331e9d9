/*
 * Strokes one open smooth curve through a list of points. setPoints and animateToPoints both work
 * by replacing shown_, the list on screen, and asking for a repaint; paintEvent rebuilds the path
 * from that list. A direct set cancels a running spring first, or the spring's next step would
 * overwrite the new points.
 */
#include "ui/ShapeView.h"

#include "ui/AppAppearance.h"

#include "foundation/Curves.h"

#include <QPainter>

namespace ui {

ShapeView::ShapeView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    strokeColor = AppAppearance::defaultStyleColor();
}

QPainterPath ShapeView::pathForPoints(const QList<QPointF>& points) {
    QPainterPath path;
    if (points.isEmpty()) return path;
    std::vector<foundation::Point> list;
    for (const auto& p : points) list.push_back({p.x(), p.y()});
    const auto segments = foundation::CurveUtility::controlPointsFromPoints(list);
    path.moveTo(points[0]);
    // Piece i - 1 joins point i - 1 to point i, so four points take three pieces; a single point
    // leaves a path with just its start.
    for (qsizetype i = 1; i < points.size() && static_cast<std::size_t>(i - 1) < segments.size(); ++i) {
        const auto& s = segments[static_cast<std::size_t>(i - 1)];
        path.cubicTo(QPointF(s.controlPoint1.x, s.controlPoint1.y), QPointF(s.controlPoint2.x, s.controlPoint2.y),
                     points[i]);
    }
    return path;
}

void ShapeView::setPoints(const QList<QPointF>& points) {
    if (animation_) animation_->cancel();
    points_ = points;
    shown_ = points;
    update();
}

void ShapeView::animateToPoints(const QList<QPointF>& points) {
    if (animation_) animation_->cancel();
    const QList<QPointF> from = shown_;
    // Points are paired by index, so lists of different length jump instead of springing.
    if (from.size() != points.size()) {
        shown_ = points;
        update();
        return;
    }
    // Lasts 6.9078 / (0.05 * 10), about 13.8 seconds; a later call cancels it and starts from the
    // points then shown.
    animation_ = ViewAnimation::spring(this, kSpringSettlingDuration, 0, kSpringDampingRatio, 0,
                                       [this, from, points](double t) {
        QList<QPointF> now;
        for (qsizetype i = 0; i < points.size(); ++i)
            now.push_back(QPointF(lerp(from[i].x(), points[i].x(), t), lerp(from[i].y(), points[i].y(), t)));
        shown_ = now;
        update();
    });
}

void ShapeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(strokeColor, lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(pathForPoints(shown_));
}

}  // namespace ui
