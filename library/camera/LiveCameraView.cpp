#include "library/camera/LiveCameraView.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

#include "library/camera/CameraGeometry.h"
#include "library/camera/CameraViews.h"

namespace library {

// What the camera shows over the picture, on top of the widget's frames; clicks go through it.
class LiveCameraView::Overlay : public QWidget {
public:
    explicit Overlay(LiveCameraView& owner) : QWidget(&owner.widget()), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(owner.widget().rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintCameraOverlays(painter, owner_.camera(), QRectF(rect()), owner_.maskInner_);
    }

private:
    LiveCameraView& owner_;
};

LiveCameraView::LiveCameraView(render_view::GraphicsViewWidget& widget)
    : widget_(widget), camera_(std::make_unique<LiveCamera>(widget.view())) {
    overlay_ = new Overlay(*this);
    overlay_->show();
    overlay_->raise();
    // The camera screen's focus indicators, over the mask and the grid.
    indicators_ = new FocusViewController(&widget_);
    indicators_->setGeometry(widget_.rect());
    indicators_->show();
    indicators_->raise();
    camera_->setFocusIndicator(std::make_shared<FocusViewIndicator>(indicators_));
    camera_->setSquareMaskHandler([this](bool square, bool animated) { animateSquareMask(square, animated); });
    widget_.installEventFilter(this);
}

LiveCameraView::~LiveCameraView() {
    widget_.removeEventFilter(this);
    if (maskAnimation_) maskAnimation_->cancel();
    camera_.reset();  // the camera stops before its view goes
    delete indicators_.data();
    delete overlay_.data();
}

QRectF LiveCameraView::squareMaskTarget() const {
    const QRectF bounds(widget_.rect());
    if (!maskSquare_) return bounds;
    const double side = std::min(bounds.width(), bounds.height());
    return {bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side};
}

void LiveCameraView::animateSquareMask(bool square, bool animated) {
    if (maskAnimation_) maskAnimation_->cancel();
    // Square on: a new mask over the whole view whose window closes to the square. Off: the
    // window opens to the whole view, then the mask goes.
    if (square) maskInner_ = QRectF(widget_.rect());
    if (!maskInner_) return;
    maskSquare_ = square;
    const QRectF from = *maskInner_;
    QPointer<Overlay> overlay = overlay_;
    maskAnimation_ = ui::ViewAnimation::spring(
        overlay_, animated ? kSquareMaskDuration : 0.0, 0, kSquareMaskDamping, kSquareMaskVelocity,
        [this, from, overlay](double t) {
            if (!overlay) return;
            maskInner_ = ui::lerpRect(from, squareMaskTarget(), t);
            overlay->update();
        },
        [this, overlay, square](bool finished) {
            if (!overlay || !finished || square) return;
            maskInner_.reset();
            overlay->update();
        });
    if (overlay_) overlay_->update();
}

bool LiveCameraView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &widget_) return false;
    switch (event->type()) {
    case QEvent::Resize:
        if (overlay_) overlay_->setGeometry(widget_.rect());
        if (indicators_) indicators_->setGeometry(widget_.rect());
        // A mask at rest follows the view's new bounds; a moving one lands on them.
        if (maskInner_ && !maskAnimation_) maskInner_ = squareMaskTarget();
        return false;
    case QEvent::NativeGesture: {
        // Pinches zoom the camera only while it shows; otherwise they go to the container.
        if (!camera_->zoomEnabled()) return false;
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture) {
            pinchScale_ = 1.0;
            camera_->handlePinch(1.0, true);
        } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            pinchScale_ *= 1.0 + gesture->value();
            camera_->handlePinch(pinchScale_, false);
        }
        return true;
    }
    case QEvent::MouseButtonPress:
        pressAt_ = static_cast<QMouseEvent*>(event)->position();
        dragging_ = false;
        return false;
    case QEvent::MouseMove: {
        if (!camera_->focus().focusEnabled()) return false;  // the container pans
        const QPointF moved = static_cast<QMouseEvent*>(event)->position() - pressAt_;
        if (!dragging_ && moved.manhattanLength() < 4) return true;
        dragging_ = true;
        camera_->handleFocusPan({moved.x(), moved.y()},
                                {static_cast<double>(widget_.width()), static_cast<double>(widget_.height())});
        if (overlay_) overlay_->update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!dragging_ && camera_->focus().focusEnabled()) {
            const QPointF at = static_cast<QMouseEvent*>(event)->position();
            camera_->focus().handleFocusTap({at.x(), at.y()});
            if (overlay_) overlay_->update();
        }
        dragging_ = false;
        return false;
    }
    default: return false;
    }
}

void paintCameraOverlays(QPainter& painter, LiveCamera& view, const QRectF& bounds) {
    std::optional<QRectF> inner;
    if (view.squareMaskShown()) {
        const double side = std::min(bounds.width(), bounds.height());
        inner = QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    }
    paintCameraOverlays(painter, view, bounds, inner);
}

void paintCameraOverlays(QPainter& painter, LiveCamera& view, const QRectF& bounds,
                         const std::optional<QRectF>& maskInner) {
    // The square mask covers what lies outside its window; the camera screen's grid lines lie over
    // the picture (the mask's window when there is a mask) at alpha 0.4.
    QRectF picture = bounds;
    if (maskInner) {
        picture = *maskInner;
        QPainterPath outside;
        outside.addRect(bounds);
        outside.addRect(picture);
        painter.fillPath(outside, Qt::black);
    }
    if (!view.gridShown()) return;
    const GridLines lines = gridLines(picture.size());
    painter.setPen(QPen(QColor(255, 255, 255, 102), 1.0));
    for (const double x : {lines.x1, lines.x2})
        painter.drawLine(QPointF(picture.left() + x, picture.top()), QPointF(picture.left() + x, picture.bottom()));
    for (const double y : {lines.y1, lines.y2})
        painter.drawLine(QPointF(picture.left(), picture.top() + y), QPointF(picture.right(), picture.top() + y));
}

}  // namespace library
