/*
 * Paints the latest camera frame with QPainter, and turns mouse, touch and trackpad input over it
 * into tap, drag and pinch signals. The view's public fields and the stored frame are read afresh
 * in paintEvent, so a field changed by itself shows only after an update(). The gesture object is
 * a child of the view and filters its events before the view gets them. Between press and release
 * it keeps the state that tells a tap from a drag.
 */
#include "library/camera/CameraPreviewView.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QVariantAnimation>

#include <cmath>

#include "foundation/AppConstants.h"
#include "ui/AppAppearance.h"
#include "ui/ImageView.h"

namespace library {

CameraPreviewView::CameraPreviewView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background first, so paintEvent must cover the whole rectangle
    // itself; its first fill does so even when there is no frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraPreviewView::setFrame(const QImage& frame) {
    frame_ = frame;
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::AppAppearance::defaultCameraBackgroundColor());
    if (!frame_.isNull()) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The clip is set before the translate and scale and so stays in view coordinates: at zoom
        // 2 the picture grows but is still cut at the square.
        p.setClipRect(squareRect.isEmpty() ? QRectF(rect()) : squareRect);
        const QPointF centre(width() / 2.0, height() / 2.0);
        p.translate(centre);
        // A negative x scale about the centre mirrors the picture: in a view 400 wide at zoom 1, x
        // = 100 is drawn at 300.
        p.scale(mirrored ? -zoom : zoom, zoom);
        p.translate(-centre);
        const ui::ContentMode mode = gravity == PreviewGravity::Aspect      ? ui::ContentMode::AspectFit
                                     : gravity == PreviewGravity::Resize    ? ui::ContentMode::ScaleToFill
                                                                            : ui::ContentMode::AspectFill;
        if (!squareRect.isEmpty()) {
            p.drawImage(ui::imageRectForContentMode(QSizeF(frame_.size()), squareRect, ui::ContentMode::AspectFill),
                        frame_);
        } else {
            p.drawImage(ui::imageRectForContentMode(QSizeF(frame_.size()), QRectF(rect()), mode), frame_);
        }
        p.restore();
    }
    // Drawn after restore(), so the flash and the cover fill the whole view, neither clipped to
    // the square nor zoomed.
    if (flashAlpha > 0) p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(flashAlpha)));
    if (coverAlpha > 0) {
        QColor cover = ui::AppAppearance::defaultCameraBackgroundColor();
        cover.setAlphaF(static_cast<float>(coverAlpha));
        p.fillRect(rect(), cover);
    }
}

void CameraPreviewView::flash() {
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(200);
    animation->setKeyValueAt(0, 0.0);
    animation->setKeyValueAt(0.5, 0.8);
    animation->setKeyValueAt(1, 0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        flashAlpha = value.toDouble();
        update();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

CameraPreviewGestures::CameraPreviewGestures(CameraPreviewView* preview) : QObject(preview) {
    preview->installEventFilter(this);
    preview->grabGesture(Qt::PinchGesture);
}

bool CameraPreviewGestures::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            pressedAt_ = mouse->position();
            dragging_ = false;
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) return false;
            const double dy = mouse->position().y() - pressedAt_.y();
            // A move of 3 points is swallowed and may still end as a tap. If the next one stands
            // at 5, the first report carries 5, not the excess over 4. Once dragging, smaller
            // distances are reported too.
            if (!dragging_ && std::abs(dy) < 4) return true;
            const bool began = !dragging_;
            dragging_ = true;
            emit dragged(dy, began);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const bool tap = !dragging_ && !foundation::ApplicationUtility::isIgnoringInteractionEvents();
            dragging_ = false;
            if (tap) emit tapped(mouse->position());
            return true;
        }
        case QEvent::Gesture: {
            auto* gesture = static_cast<QGestureEvent*>(event);
            if (auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture))) {
                emit pinched(pinch->totalScaleFactor(), pinch->state() == Qt::GestureStarted);
                return true;
            }
            return false;
        }
        case QEvent::NativeGesture: {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::BeginNativeGesture) {
                pinchTotal_ = 1;
                emit pinched(1, true);
            } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                // Trackpad zoom events carry increments, so they are multiplied up: two of 0.1
                // give 1.1 and then 1.21, a scale since the start like the touch pinch's.
                pinchTotal_ *= 1 + gesture->value();
                emit pinched(pinchTotal_, false);
            }
            return true;
        }
        default: return QObject::eventFilter(watched, event);
    }
}

}  // namespace library
