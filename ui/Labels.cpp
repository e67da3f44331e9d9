#include "ui/Labels.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyle>

#include <cmath>

namespace ui {

void Glow::addGlow(QWidget* view, const QColor& color, double strength, double radius) {
    auto* effect = dynamic_cast<QGraphicsDropShadowEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(view);
        view->setGraphicsEffect(effect);
    }
    QColor c = color;
    c.setAlphaF(std::clamp(static_cast<double>(static_cast<float>(strength)), 0.0, 1.0));
    effect->setColor(c);
    effect->setBlurRadius(radius * 2);
    effect->setOffset(0, 0);
    effect->setEnabled(true);
}

void Glow::removeGlow(QWidget* view) {
    if (auto* effect = dynamic_cast<QGraphicsDropShadowEffect*>(view->graphicsEffect())) effect->setEnabled(false);
}

namespace {
QRect textRect(const QLabel& label) { return label.contentsRect(); }
}  // namespace

void GlowLabel::paintEvent(QPaintEvent* e) {
    if (glowColor.alpha() == 0 || glowAmount <= 0) return QLabel::paintEvent(e);
    // The halo: the text drawn in the glow colour, blurred, under the text itself.
    QImage halo(size(), QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    {
        QPainter p(&halo);
        p.setFont(font());
        p.setPen(glowColor);
        p.drawText(textRect(*this).translated(glowOffset.toPoint()), static_cast<int>(alignment()), text());
    }
    QPainter p(this);
    const int passes = std::max(1, static_cast<int>(std::lround(glowAmount)));
    for (int i = -passes; i <= passes; i += std::max(1, passes / 3))
        for (int j = -passes; j <= passes; j += std::max(1, passes / 3)) {
            p.setOpacity(0.15);
            p.drawImage(QPoint(i, j), halo);
        }
    p.setOpacity(1);
    p.end();
    QLabel::paintEvent(e);
}

void BoldLabel::paintEvent(QPaintEvent* e) {
    if (strokeWidth <= 0) return QLabel::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRect r = textRect(*this);
    const QFontMetricsF metrics(font());
    const double w = metrics.horizontalAdvance(text());
    double x = r.x();
    if (alignment() & Qt::AlignHCenter) x = r.x() + (r.width() - w) / 2;
    if (alignment() & Qt::AlignRight) x = r.right() - w;
    const double y = r.y() + (r.height() - metrics.height()) / 2 + metrics.ascent();
    path.addText(QPointF(x, y), font(), text());
    const QColor fill = palette().color(QPalette::WindowText);
    QPen pen(strokeColor.isValid() ? strokeColor : fill, strokeWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
}

AnimatedPathLabel::AnimatedPathLabel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

void AnimatedPathLabel::beginAnimating() {
    QPainterPath path;
    path.moveTo(0, 0);
    QPainterPath glyphs;
    glyphs.addText(QPointF(0, 0), font, text);
    path.addPath(glyphs);
    path_ = glyphs;
    shown_ = true;
    if (animation_) animation_->cancel();
    start_ = 0;
    end_ = 0;
    animation_ = ViewAnimation::run(this, duration > 0 ? duration : 0.25, [this](double t) {
        end_ = t;
        update();
    });
}

void AnimatedPathLabel::finishAnimating() {
    shown_ = false;
    update();
}

void AnimatedPathLabel::animateStroke(bool startEnd, double from, double to) {
    if (animation_) animation_->cancel();
    start_ = startEnd ? from : 0;
    end_ = startEnd ? 1 : from;
    update();
    animation_ = ViewAnimation::run(
        this, 2, 0, TimingCurves::curve(TimingCurves::linear()),
        [this, startEnd, from, to](double t) {
            (startEnd ? start_ : end_) = lerp(from, to, t);
            update();
        },
        [self = QPointer<AnimatedPathLabel>(this)](bool finished) {
            if (!self || !finished) return;
            // Not kept once done: the whole outline shows again.
            self->start_ = 0;
            self->end_ = 1;
            self->update();
        });
}

void AnimatedPathLabel::drawAnimationReverseDirection() { animateStroke(true, 1, static_cast<double>(0.3888f)); }
void AnimatedPathLabel::disappearAnimationPositiveDirection() { animateStroke(false, 1, 0); }
void AnimatedPathLabel::disappearAnimationReverseDirection() { animateStroke(true, 0, 1); }

void AnimatedPathLabel::paintEvent(QPaintEvent*) {
    if (!shown_ || path_.isEmpty() || end_ <= start_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = path_.boundingRect();
    p.translate(width() / 2.0 - box.center().x(), height() / 2.0 - box.center().y());
    QPen pen(color, strokeWidth > 0 ? strokeWidth : 1);
    pen.setJoinStyle(Qt::BevelJoin);
    p.setPen(pen);
    // The part of the stroke between `start_` and `end_` of its length, subpath by subpath.
    const QList<QPolygonF> polygons = path_.toSubpathPolygons();
    double total = 0;
    for (const QPolygonF& polygon : polygons)
        for (int i = 1; i < polygon.size(); ++i) total += QLineF(polygon[i - 1], polygon[i]).length();
    const double from = total * start_, to = total * end_;
    double walked = 0;
    for (const QPolygonF& polygon : polygons) {
        if (walked >= to) break;
        QPolygonF piece;
        for (int i = 1; i < polygon.size(); ++i) {
            const QLineF line(polygon[i - 1], polygon[i]);
            const double a = walked, b = walked + line.length();
            walked = b;
            if (b <= from || a >= to || b <= a) continue;
            const QPointF head = a >= from ? line.p1() : line.pointAt((from - a) / (b - a));
            const QPointF tail = b <= to ? line.p2() : line.pointAt((to - a) / (b - a));
            if (piece.isEmpty() || piece.back() != head) {
                if (piece.size() > 1) p.drawPolyline(piece);
                piece.clear();
                piece << head;
            }
            piece << tail;
        }
        if (piece.size() > 1) p.drawPolyline(piece);
    }
}

}  // namespace ui
