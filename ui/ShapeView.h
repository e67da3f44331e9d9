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
    // Springs (critically damped) from the curve on screen to the curve of `points`; the kept
    // list does not change.
    void animateToPoints(const QList<QPointF>& points);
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
