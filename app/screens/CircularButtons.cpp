/*
 * Flips a state on a tap and shows it by a small change of size. toggleShowing stores the new
 * state and tells the callback through setShowing, then starts a spring that moves the scale and
 * opacity which paintEvent reads. The base class paints the round background; subclasses choose
 * its colour and may paint content over it.
 */
#include "app/screens/CircularButtons.h"

#include "ui/AppAppearance.h"

#include <QMouseEvent>
#include <QPainter>

namespace screens {

CircularToggleView::CircularToggleView(QWidget* parent) : QWidget(parent) {}

// The callback runs on each call, even when the state is already the one given.
void CircularToggleView::setShowing(bool showing, bool animated) {
    showing_ = showing;
    if (block) block(showing, animated);
}

void CircularToggleView::toggleShowing(bool animated, std::function<void(bool, bool)> completion) {
    setShowing(!showing_, animated);
    // The state is read back after the callback, so a callback that sets it again decides the
    // target scale. Starting from the current scale and opacity lets a tap in mid-animation carry
    // on without a jump.
    const double fromScale = scale_, toScale = showing_ ? 1.1 : 1.0;
    const double fromAlpha = alpha_;
    const bool showing = showing_;
    // The old spring has to stop first, or two would write the same scale and opacity.
    if (animation_) animation_->cancel();
    animation_ = ui::ViewAnimation::spring(
        this, animated ? 0.3 : 0, 0, 0.8, 1,
        [this, fromScale, toScale, fromAlpha](double t) {
            scale_ = ui::lerp(fromScale, toScale, t);
            alpha_ = ui::lerp(fromAlpha, 1, t);
            update();
        },
        [completion, showing, animated](bool) {
            if (completion) completion(showing, animated);
        });
    if (!animated) {  // the end state at once
        scale_ = toScale;
        alpha_ = 1;
        update();
    }
}

void CircularToggleView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha_);
    const QRectF bounds(rect());
    p.translate(bounds.center());
    p.scale(scale_, scale_);
    p.translate(-bounds.center());
    // The button fills the view and is centred in it; its radius is half its width.
    const double side = std::min(bounds.width(), bounds.height());
    QRectF button(0, 0, bounds.width(), bounds.height());
    p.setPen(Qt::NoPen);
    p.setBrush(buttonColor_);
    p.drawRoundedRect(button, bounds.width() / 2, bounds.width() / 2);
    QRectF content(0, 0, side, side);
    content.moveCenter(bounds.center());
    // The content is painted under the same scale and opacity, with no pen and the button's brush
    // still set.
    paintContent(p, content);
}

void CircularToggleView::mouseReleaseEvent(QMouseEvent* e) {
    if (rect().contains(e->position().toPoint())) toggleShowing(true);
}

ColorButtonView::ColorButtonView(QWidget* parent) : CircularToggleView(parent) {
    buttonColor_ = ui::AppAppearance::defaultTintColor();
}

AdjustmentButtonView::AdjustmentButtonView(QWidget* parent) : CircularToggleView(parent) {
    buttonColor_ = ui::AppAppearance::defaultDarkColor();
}

// The crop picture: two interlocking corner brackets, aspect fit in the bounds inset by 10.
void AdjustmentButtonView::paintContent(QPainter& p, const QRectF& bounds) {
    const QRectF r = bounds.adjusted(10, 10, -10, -10);
    if (r.width() <= 0 || r.height() <= 0) return;
    const double s = std::min(r.width(), r.height());
    QRectF box(0, 0, s, s);
    box.moveCenter(r.center());
    const double k = s * 0.22, w = std::max(1.5, s * 0.09);
    p.setPen(QPen(ui::AppAppearance::defaultLightColor(), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // This bracket runs down the left and along the bottom, the next along the top and down the
    // right. They cross at the top left and bottom right.
    p.drawPolyline(QPolygonF({QPointF(box.left() + k, box.top()), QPointF(box.left() + k, box.bottom() - k),
                              QPointF(box.right(), box.bottom() - k)}));
    p.drawPolyline(QPolygonF({QPointF(box.left(), box.top() + k), QPointF(box.right() - k, box.top() + k),
                              QPointF(box.right() - k, box.bottom())}));
}

}  // namespace screens
