/*
 * Paints a play button whose opacity can fade and calls a block when it is clicked. The animation
 * writes alpha_ and asks for a repaint at each step, and paintEvent() reads it. Mouse handling
 * does not look at alpha_.
 */
#include "render_view/widgets/VideoButtonView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace render_view {

VideoButtonView::VideoButtonView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    fade_.setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        alpha_ = value.toDouble();
        update();
    });
}

double VideoButtonView::diameterFor(QSize area) {
    // A 300 by 200 area gives 40, raised to 44; 1000 by 600 gives 120, cut to 96.
    return std::clamp(std::min(area.width(), area.height()) / 5.0, 44.0, 96.0);
}

void VideoButtonView::setAlpha(double alpha, double seconds) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    // Stopping first keeps a running fade from overwriting alpha_; a new fade then starts at the
    // opacity now on screen, without a jump.
    fade_.stop();
    if (seconds <= 0) {
        alpha_ = alpha;
        update();
        return;
    }
    fade_.setStartValue(alpha_);
    fade_.setEndValue(alpha);
    fade_.setDuration(static_cast<int>(seconds * 1000));
    fade_.start();
}

void VideoButtonView::paintEvent(QPaintEvent*) {
    if (alpha_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha_);
    const double d = diameterFor(size());
    const QPointF centre(width() / 2.0, height() / 2.0);
    painter.setPen(QPen(QColor(255, 255, 255, 220), std::max(1.5, d / 32)));
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawEllipse(centre, d / 2, d / 2);
    // The triangle, its centre of mass a little right of the disc's centre so it looks centred.
    const double s = d * 0.36;
    QPainterPath triangle;
    triangle.moveTo(centre.x() - s * 0.38, centre.y() - s * 0.5);
    triangle.lineTo(centre.x() + s * 0.55, centre.y());
    triangle.lineTo(centre.x() - s * 0.38, centre.y() + s * 0.5);
    triangle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawPath(triangle);
}

// QWidget ignores presses by default, which would pass them to the parent; accepting keeps the
// matching release coming here.
void VideoButtonView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VideoButtonView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Letting go outside the widget cancels the click, and an unset block is skipped.
    if (rect().contains(event->position().toPoint()) && block_) block_();
}

}  // namespace render_view
