// The render view's live camera on the render view's widget: the camera over the widget's render
// view, with what it shows over the picture (the square mask, springing to the centred square and
// back; the grid; the camera screen's focus indicators) and the widget's gestures (a click focuses and exposes
// there, a drag after it moves the exposure, a pinch, a touchpad's zoom gesture, zooms). The
// camera's view must go before the widget. Everything here runs on the main thread.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <optional>

#include "library/camera/CameraViews.h"
#include "library/camera/LiveCamera.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "ui/Animation.h"

class QPainter;

namespace library {

// Draws the live camera's square mask and grid over a picture of its view. The
// mask shows the picture inside `maskInner` only (none: no mask); without it given, the mask is
// the centred square while the camera's square framing is on.
void paintCameraOverlays(QPainter& painter, LiveCamera& camera, const QRectF& bounds);
void paintCameraOverlays(QPainter& painter, LiveCamera& camera, const QRectF& bounds,
                         const std::optional<QRectF>& maskInner);

class LiveCameraView : public QObject {
public:
    explicit LiveCameraView(render_view::GraphicsViewWidget& widget);
    ~LiveCameraView() override;
    LiveCameraView(const LiveCameraView&) = delete;
    LiveCameraView& operator=(const LiveCameraView&) = delete;

    LiveCamera& camera() { return *camera_; }
    render_view::GraphicsViewWidget& widget() { return widget_; }
    FocusViewController* focusIndicators() const { return indicators_; }
    // The square mask's window onto the picture (none without a mask): the whole view when the
    // mask is put on, springing to the centred square (0.4 s, damping 0.6, velocity 1) and back
    // to the whole view before the mask goes; without animation at once.
    std::optional<QRectF> squareMaskRect() const { return maskInner_; }
    static constexpr double kSquareMaskDuration = 0.4, kSquareMaskDamping = 0.6, kSquareMaskVelocity = 1.0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;

    void animateSquareMask(bool square, bool animated);
    QRectF squareMaskTarget() const;

    render_view::GraphicsViewWidget& widget_;
    std::unique_ptr<LiveCamera> camera_;
    QPointer<Overlay> overlay_;
    QPointer<FocusViewController> indicators_;
    QPointF pressAt_;
    bool dragging_ = false;
    double pinchScale_ = 1.0;
    std::optional<QRectF> maskInner_;
    bool maskSquare_ = false;  // where the mask is going: the centred square, or the whole view
    QPointer<ui::ViewAnimation> maskAnimation_;
};

}  // namespace library
