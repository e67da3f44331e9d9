#include "ui/ImageView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ui {

QSizeF aspectFitSize(QSizeF imageSize, QSizeF into) {
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0)) return {0, 0};
    const double s = std::min(into.width() / imageSize.width(), into.height() / imageSize.height());
    return {imageSize.width() * s, imageSize.height() * s};
}

QRectF imageRectForContentMode(QSizeF imageSize, const QRectF& bounds, ContentMode mode) {
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0)) return bounds;
    QSizeF size = imageSize;
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return bounds;
        case ContentMode::AspectFit:
            size = aspectFitSize(imageSize, bounds.size());
            break;
        case ContentMode::AspectFill: {
            const double s = std::max(bounds.width() / imageSize.width(), bounds.height() / imageSize.height());
            size = imageSize * s;
            break;
        }
        case ContentMode::Center:
            break;
    }
    return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void drawImage(QPainter& painter, const QImage& image, const QRectF& bounds, ContentMode mode,
               const QRectF& contentsRect) {
    if (image.isNull() || bounds.isEmpty()) return;
    const QRectF unit = contentsRect.isEmpty() ? QRectF(0, 0, 1, 1) : contentsRect;
    const QRectF source(unit.x() * image.width(), unit.y() * image.height(), unit.width() * image.width(),
                        unit.height() * image.height());
    const QRectF target = imageRectForContentMode(source.size(), bounds, mode);
    painter.save();
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image, source);
    painter.restore();
}

ImageView::ImageView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

ImageView::ImageView(const QImage& image, QWidget* parent) : ImageView(parent) {
    image_ = image;
    resize(image.size());
}

void ImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}
void ImageView::setContentMode(ContentMode mode) {
    mode_ = mode;
    update();
}
void ImageView::setContentsRect(const QRectF& rect) {
    contentsRect_ = rect;
    update();
}
void ImageView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}
void ImageView::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (cornerRadius_ > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.setClipPath(path);
    }
    if (background_.alpha() > 0) painter.fillRect(rect(), background_);
    drawImage(painter, image_, QRectF(rect()), mode_, contentsRect_);
}

}  // namespace ui
