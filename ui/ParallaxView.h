// Subviews that shift by different amounts when the content offset changes, so they seem to lie
// at different depths: a background container moves least, each further subview more, a front
// view the other way. The offset comes from a pan (drag), from a rotation-rate source, or is set.
#pragma once

#include "ui/Clock.h"
#include "ui/ImageView.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

class ParallaxView : public QWidget {
public:
    explicit ParallaxView(QWidget* parent = nullptr);

    double parallaxDistanceFactor() const { return distance_; }
    void setParallaxDistanceFactor(double f) { distance_ = f < 0 ? 0 : f; }
    double parallaxFrontFactor() const { return front_; }
    void setParallaxFrontFactor(double f) { front_ = f < 0 ? 0 : f; }

    // The background, wrapped in a clear container `scale` times the view's size, centred. The
    // container grows and shrinks with the view and stays centred in it.
    void setBackgroundView(QWidget* view, double scale = 1);
    QWidget* backgroundView() const { return background_; }
    // An image view of `size` showing the image in `mode` becomes the background (at scale 1);
    // without a size, the image's own size, centred.
    void setBackgroundImage(const QImage& image, QSize size, ContentMode mode);
    void setBackgroundImage(const QImage& image);
    QWidget* frontView() const { return front_view_; }
    void setFrontView(QWidget* view);
    // Kept for callers; the movement does not consult it.
    bool boundContentsToScreen = false;
    // Adds a layer: above the others, below the front view.
    void addLayer(QWidget* view);

    QPointF contentOffset() const { return offset_; }
    void setContentOffset(QPointF offset);
    // The offset a rotation rate (radians per second) moves to; rates within 0.1 are ignored.
    QPointF contentOffsetWithRotationRate(double x, double y, int orientation = 1) const;

    bool motionControl() const { return motion_; }
    // With a rotation-rate source (none on these machines unless one is given), each frame moves
    // the offset by the device's rotation.
    void setMotionControl(bool on);
    std::function<QPointF()> rotationRateSource;
    bool panningEnabled() const { return panning_; }
    void setPanningEnabled(bool on) { panning_ = on; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    QList<QWidget*> layers() const;
    // Moves a layer by a fraction of a point: its exact position is kept so that small steps add up.
    static void shiftLayer(QWidget* view, QPointF shift);
    static QPointF exactPosition(const QWidget* view);

    double distance_ = 2, front_ = 20;
    QPointer<QWidget> background_, front_view_;
    QPointF offset_;
    bool motion_ = false, panning_ = false;
    QPointF lastDrag_;
    QSize fittedSize_;
    DisplayLink* link_;
};

}  // namespace ui
