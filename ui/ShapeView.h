// A smooth curve through a list of points (cubic pieces with continuous first and second
// derivatives) drawn as a thick round-capped stroke, which can spring to a new list of points.
#pragma once

#include "ui/Animation.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace ui {

class ShapeView : public QWidget {
public:
    explicit ShapeView(QWidget* parent = nullptr);

    static QPainterPath pathForPoints(const QList<QPointF>& points);
    const QList<QPointF>& points() const { return points_; }
    // Keeps the list and shows its curve at once.
    void setPoints(const QList<QPointF>& points);
    // Springs from the curve on screen to the curve of `points`, wobbling a long while about it
    // (a unit mass on a spring of stiffness 100 with damping 1); the kept list does not change.
    void animateToPoints(const QList<QPointF>& points);
    // That spring as a damping ratio, and the time until it has settled to a thousandth of the way.
    static constexpr double kSpringDampingRatio = 1.0 / (2.0 * 10.0);   // damping / (2 sqrt(stiffness mass))
    static constexpr double kSpringSettlingDuration = 6.907755278982137 / (kSpringDampingRatio * 10.0);  // ln 1000 / (zeta omega)
    QList<QPointF> shownPoints() const { return shown_; }
    QColor strokeColor;
    double lineWidth = 12;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<QPointF> points_, shown_;
    QPointer<ViewAnimation> animation_;
};

}  // namespace ui
