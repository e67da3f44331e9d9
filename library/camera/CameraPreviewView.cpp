#include "library/camera/CameraPreviewView.h"

#include <QPainter>
#include <QVariantAnimation>

#include "ui/AppAppearance.h"
#include "ui/ImageView.h"

namespace library {

CameraPreviewView::CameraPreviewView(QWidget* parent) : QWidget(parent) {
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
        p.setClipRect(squareRect.isEmpty() ? QRectF(rect()) : squareRect);
        const QPointF centre(width() / 2.0, height() / 2.0);
        p.translate(centre);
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

}  // namespace library
