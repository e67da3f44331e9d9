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

// A round-capped light stroke through points given as fractions of the size.
void drawStroke(QPainter& p, double w, double h, double width, std::initializer_list<QPointF> points) {
    QPen pen(AppAppearance::defaultLightColor(), std::max(1.5, w * width));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        const QPointF at(point.x() * w, point.y() * h);
        if (first)
            path.moveTo(at);
        else
            path.lineTo(at);
        first = false;
    }
    p.drawPath(path);
}

void drawCheckmark(QPainter& p, double w, double h) { drawStroke(p, w, h, 0.12, {{0.18, 0.52}, {0.42, 0.76}, {0.84, 0.26}}); }

// A brush over a palette dot: the style picker.
void drawStyle(QPainter& p, double w, double h) {
    p.setPen(Qt::NoPen);
    p.setBrush(AppAppearance::defaultStyleColor());
    p.drawEllipse(QRectF(w * 0.08, h * 0.45, w * 0.42, h * 0.42));
    drawStroke(p, w, h, 0.12, {{0.40, 0.62}, {0.88, 0.14}});
}

void drawChevron(QPainter& p, double w, double h) { drawStroke(p, w, h, 0.14, {{0.65, 0.15}, {0.30, 0.50}, {0.65, 0.85}}); }

void drawCross(QPainter& p, double w, double h) {
    drawStroke(p, w, h, 0.12, {{0.25, 0.25}, {0.75, 0.75}});
    drawStroke(p, w, h, 0.12, {{0.75, 0.25}, {0.25, 0.75}});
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
