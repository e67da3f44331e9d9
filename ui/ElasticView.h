// A jelly-like shape: a 3 x 3 grid of control points joined by springs in our own spring-mass
// simulation (stepped per display frame), outlined by four quadratic curves through the corners,
// filled with a colour or warping an image onto the quadrilateral of the four corners. A push
// throws the corners outwards and the springs pull them back.
#pragma once

#include "ui/Animation.h"
#include "ui/Clock.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace ui {

class ElasticView : public QWidget {
public:
    explicit ElasticView(QWidget* parent = nullptr, QSizeF size = QSizeF(100, 100), QColor color = Qt::red,
                         double elasticity = 1.2, double density = 2, double damping = 0.4, double frequency = 15);

    QSizeF viewSize() const { return viewSize_; }
    QColor fillColor;
    double elasticity, density, damping, frequency;

    struct Spring {
        int a, b;
        double rest;
    };
    const std::vector<Spring>& springs() const { return springs_; }
    QPointF controlPoint(int k) const { return position_[k]; }
    QPointF restPoint(int k) const { return rest_[k]; }
    // How far the points are from rest (largest distance, points) and how fast they move.
    double displacement() const;
    double speed() const;
    bool isSimulating() const { return simulating_; }
    bool isRedrawing() const { return redrawing_; }

    void beginAnimating(double seconds = 0);
    void finishAnimating();
    void beginDefaultPushAnimation(double magnitude = 0.1);
    // Gravity (magnitude 1 = 1000 points/s^2 downwards) and collision with the view's bounds.
    void setGravity(double magnitude);
    void setCollidesWithBounds(bool on) { collides_ = on; }

    void setImage(const QImage& image, const QColor& tint = QColor());
    // A view warped onto the quadrilateral of the four corners instead of the fill (which is
    // cleared). It is drawn through the outline, never shown by itself.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }
    // The direction (radians, single precision) and the distance from one point to another.
    static double angleBetween(QPointF from, QPointF to);
    static double distanceFrom(QPointF from, QPointF to);
    QPainterPath viewPath() const;
    // Advances the simulation (also called every display frame).
    void step(double seconds);

protected:
    void paintEvent(QPaintEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void attach();

    QSizeF viewSize_;
    QSize attachedSize_;
    std::vector<QPointF> rest_, position_, velocity_;
    std::vector<double> mass_;
    std::vector<Spring> springs_;
    double gravity_ = 0;
    bool collides_ = false;
    bool simulating_ = false, redrawing_ = false;
    double lastTick_ = -1;
    QImage image_;
    QPointer<QWidget> content_;
    DisplayLink* link_;
    QPointer<ViewAnimation> stopLater_;
};

}  // namespace ui
