// A value control drawn as a band along the upper arc of a large circle whose top lies
// topInset() below the view's top edge (room for the round indicator riding on the arc at the
// value, which would otherwise be cut off there); a horizontal drag anywhere on the view moves the
// value. A caller that places the arc's top at y places the view at y - topInset().
#pragma once

#include "ui/Animation.h"
#include "ui/TextDisplay.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace ui {

class SlideView : public QWidget {
public:
    explicit SlideView(QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value) { setValue(value, false); }
    void setValue(double value, bool animated);
    // The value drawn (clamped to 0..1).
    double layerValue() const { return layerValue_; }

    QColor color;
    QColor valueColor;
    double thickness = 5;
    double curvature = 1;
    double indicatorWidth = 20;
    double padding = 24;
    bool showValue = false;
    bool useGradient = false;
    bool useValueGradient = false;
    QList<QColor> gradientColors;
    bool showValueIndicator() const { return showValueIndicator_; }
    void setShowValueIndicator(bool show);
    bool panningEnabled() const { return panning_; }
    void setPanningEnabled(bool on) { panning_ = on; }

    std::function<void(double)> valueChanged;
    std::function<void(double)> valueWillBeginChange;
    std::function<void(double)> valueWillFinishChange;
    std::function<void()> indicatorBlock;

    // Geometry (view coordinates, y down).
    double topInset() const;
    double circleRadius() const;
    QPointF circleCenter() const;
    double angleOfIntersection() const;
    double circleAdjustedValue(double v) const;
    QPointF valueLocation(double v) const;
    QPointF valueLocation() const { return valueLocation(value_); }
    static std::vector<QPointF> intersectionPointsOfCircle(QPointF centre, float radius, QPointF p1, QPointF p2);
    // The text over the indicator ("%.f" of the value in percent) when shown, in a text display
    // that rides with the indicator.
    QString indicatorText() const { return indicatorText_; }
    TextDisplayView* textDisplayView() const { return textDisplay_; }

    // Shows (reveal from the left edge) or hides (shrink to the right edge) the control.
    void animateSlideView(bool show, std::function<void(bool)> completion);

    enum class PanState { Began, Changed, Ended };
    // A drag step: translation since the drag began, in points.
    void pan(PanState state, double translationX);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void paintGradient(class QPainter& p) const;
    // Keeps the value text over the indicator, scaled and faded with it.
    void placeValueText();

    double value_ = 0.5;
    double layerValue_ = -1;  // the drawn value; nothing drawn yet
    double shownValue_ = 0.5; // the value on screen while animating
    bool showValueIndicator_ = false;
    bool panning_ = false;
    QString indicatorText_;
    double startValue_ = 0;
    bool pressed_ = false, onIndicator_ = false, dragging_ = false;
    double pressX_ = 0;
    double revealScale_ = 1;      // horizontal reveal of the whole control
    double revealAnchor_ = 0;     // 0: from the left edge, 1: towards the right edge
    double indicatorScale_ = 1, indicatorAlpha_ = 1;
    QPointer<ViewAnimation> valueAnimation_;
    QPointer<TextDisplayView> textDisplay_;
};

}  // namespace ui
