#include "ui/Artwork.h"

#include "ui/AppAppearance.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

// A quill: a feather's vane along a curved shaft, on the app's style colour.
void drawIcon(QPainter& p, double w, double h) {
    QRectF box(0, 0, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(AppAppearance::defaultStyleColor());
    p.drawRoundedRect(box.adjusted(w * 0.04, h * 0.04, -w * 0.04, -h * 0.04), w * 0.22, h * 0.22);
    QPainterPath vane;
    vane.moveTo(w * 0.25, h * 0.80);
    vane.cubicTo(w * 0.30, h * 0.45, w * 0.55, h * 0.20, w * 0.80, h * 0.16);
    vane.cubicTo(w * 0.74, h * 0.42, w * 0.55, h * 0.66, w * 0.25, h * 0.80);
    p.setBrush(AppAppearance::defaultLightColor());
    p.drawPath(vane);
    QPen shaft(AppAppearance::defaultStyleColor(), std::max(1.0, w * 0.025));
    shaft.setCapStyle(Qt::RoundCap);
    p.setPen(shaft);
    p.setBrush(Qt::NoBrush);
    QPainterPath line;
    line.moveTo(w * 0.20, h * 0.86);
    line.cubicTo(w * 0.40, h * 0.60, w * 0.60, h * 0.35, w * 0.78, h * 0.19);
    p.drawPath(line);
}

void drawCheckmark(QPainter& p, double w, double h) {
    QPen pen(AppAppearance::defaultLightColor(), std::max(1.5, w * 0.12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath path;
    path.moveTo(w * 0.18, h * 0.52);
    path.lineTo(w * 0.42, h * 0.76);
    path.lineTo(w * 0.84, h * 0.26);
    p.drawPath(path);
}

// A brush over a palette dot: the style picker.
void drawStyle(QPainter& p, double w, double h) {
    p.setPen(Qt::NoPen);
    p.setBrush(AppAppearance::defaultStyleColor());
    p.drawEllipse(QRectF(w * 0.08, h * 0.45, w * 0.42, h * 0.42));
    QPen pen(AppAppearance::defaultLightColor(), std::max(1.5, w * 0.12));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(w * 0.40, h * 0.62), QPointF(w * 0.88, h * 0.14));
}

void drawChevron(QPainter& p, double w, double h) {
    QPen pen(AppAppearance::defaultLightColor(), std::max(1.5, w * 0.14));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath path;
    path.moveTo(w * 0.65, h * 0.15);
    path.lineTo(w * 0.30, h * 0.50);
    path.lineTo(w * 0.65, h * 0.85);
    p.drawPath(path);
}

void drawCross(QPainter& p, double w, double h) {
    QPen pen(AppAppearance::defaultLightColor(), std::max(1.5, w * 0.12));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(w * 0.25, h * 0.25), QPointF(w * 0.75, h * 0.75));
    p.drawLine(QPointF(w * 0.75, h * 0.25), QPointF(w * 0.25, h * 0.75));
}

}  // namespace

QImage Artwork::tinted(const QImage& image, const QColor& color) {
    if (image.isNull() || !color.isValid()) return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

QImage Artwork::image(const QString& name, QSize size) {
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    if (name == QLatin1String("iconForeground"))
        drawIcon(p, w, h);
    else if (name == QLatin1String("checkmark"))
        drawCheckmark(p, w, h);
    else if (name == QLatin1String("style"))
        drawStyle(p, w, h);
    else if (name == QLatin1String("backButton"))
        drawChevron(p, w, h);
    else if (name == QLatin1String("styleDetailDismiss"))
        drawCross(p, w, h);
    else
        return {};
    return image;
}

}  // namespace ui
