/*
 * Paints the button from a handful of animated numbers: a scale, and an opacity and turn for both
 * the mark and the cross. A release inside the view calls toggleShowing, which flips the state,
 * reports it to the block and then starts two springs that write those numbers and request
 * repaints. paintEvent reads them and holds no state, so an interrupted toggle continues from what
 * is on screen.
 */
#include "ui/ColorPaletteButtonView.h"

#include "ui/AppAppearance.h"
#include "ui/Artwork.h"

#include "foundation/Positioning.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace ui {

namespace {
constexpr double kOffset = 5, kInset = 30, kDot = 6;
const double kLine = static_cast<double>(3.4f);
}  // namespace

ColorPaletteButtonView::ColorPaletteButtonView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    color_ = AppAppearance::defaultTintColor();
}

QPointF ColorPaletteButtonView::dotCenter() const {
    const double w = width();
    // The button is a square of the view's width; the dots sit on its upper arc.
    const auto centres = foundation::PositioningUtility::circleCenters(5, {w / 2, w / 2}, circleRadius(), {-12, 0},
                                                                       {w + 12, 0}, 0);
    // With fewer than four centres there is no fourth to read, so the dot falls back to the middle
    // of the top edge.
    if (centres.size() < 4) return {w / 2, kOffset};
    // Shifted down by the same offset as the arc's centre in paintEvent, which keeps the dot in
    // line with the arc.
    return {centres[3].x, centres[3].y + kOffset};
}

// Reports to the block even when the state is unchanged, and does not move the cross or the mark;
// toggleShowing does that.
void ColorPaletteButtonView::setShowing(bool showing, bool animated) {
    showing_ = showing;
    if (block) block(showing, animated);
}

void ColorPaletteButtonView::toggleShowing(bool animated, std::function<void()> completion) {
    // Flips the state and notifies first, so the block runs before either spring starts. The
    // animated flag goes to the block; the springs run whatever its value.
    setShowing(!showing_, animated);
    scale_ = static_cast<double>(0.8f);
    ViewAnimation::spring(this, static_cast<double>(0.6f), 0, static_cast<double>(0.8f), 3, [this](double t) {
        scale_ = lerp(static_cast<double>(0.8f), 1, t);
        update();
    });
    const bool show = showing_;
    // Start values are copied from the present look, so a tap in the middle of a toggle does not
    // jump.
    const double fromAlpha = crossAlpha_, fromTurn = crossTurn_, fromScale = crossScale_, fromMark = markAlpha_;
    ViewAnimation::spring(this, static_cast<double>(0.3f), 0, static_cast<double>(0.8f), 3,
                          [=, this](double t) {
                              // Opacity has to stay within 0 to 1 even if the spring passes its
                              // end: t 1.1 would give 1.1 here. Turn and scale may overshoot
                              // freely.
                              crossAlpha_ = std::clamp(lerp(fromAlpha, show ? 1 : 0, t), 0.0, 1.0);
                              crossTurn_ = lerp(fromTurn, show ? std::numbers::pi / 4 : 0, t);
                              crossScale_ = lerp(fromScale, show ? static_cast<double>(0.9f) : 1, t);
                              markAlpha_ = std::clamp(lerp(fromMark, show ? 0 : 1, t), 0.0, 1.0);
                              markTurn_ = crossTurn_;
                              update();
                          },
                          [completion](bool) {
                              if (completion) completion();
                          });
}

void ColorPaletteButtonView::mouseReleaseEvent(QMouseEvent* e) {
    // Letting go outside the view cancels the tap.
    if (rect().contains(e->position().toPoint())) toggleShowing(true);
}

void ColorPaletteButtonView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const QPointF centre(w / 2, h / 2);
    p.translate(centre);
    p.scale(scale_, scale_);
    p.translate(-centre);
    // The base bar, then the button (a circle as wide as the view, clipped to the view).
    p.setPen(Qt::NoPen);
    p.setBrush(AppAppearance::defaultTintColor());
    // The bar reaches below the view: at height 60 it runs from 48 to 72, so its lower rounded
    // corners are cut off.
    p.drawRoundedRect(QRectF(0, h - 0.2 * h, w, static_cast<double>(0.4f) * h), 8, 8);
    p.save();
    p.setClipRect(QRectF(0, 0, w, h));
    p.setBrush(color_);
    p.drawEllipse(QRectF(0, 0, w, w));
    // The gauge mark: an arc with one dot on a ring, turning away as the palette shows.
    if (markAlpha_ > 0) {
        p.setOpacity(markAlpha_);
        p.translate(centre);
        p.rotate(markTurn_ * 180 / std::numbers::pi);
        p.translate(-centre);
        const double r = circleRadius();
        const QPointF c(w / 2, w / 2 + kOffset);
        // The angles point from the circle's centre at (18, 0) and (w - 18, 0), symmetric about
        // the vertical. For a width of 60 they are about -109 and -71 degrees; negated for Qt, the
        // arc starts at 109 and sweeps 38 degrees clockwise over the top.
        const double a1 = std::atan2(0 - c.y(), kInset - 12 - c.x());
        const double a2 = std::atan2(0 - c.y(), w + 12 - kInset - c.x());
        QPainterPath arc;
        arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -a1 * 180 / std::numbers::pi);
        arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -a1 * 180 / std::numbers::pi,
                  -(a2 - a1) * 180 / std::numbers::pi);
        QPen pen(AppAppearance::defaultLightColor(), kLine);
        pen.setCapStyle(Qt::RoundCap);
        p.strokePath(arc, pen);
        const QPointF dot = dotCenter();
        p.setBrush(AppAppearance::defaultDarkColor());
        // A dark disc two units wider than the light one leaves a rim one unit wide that separates
        // the dot from the arc.
        p.drawEllipse(dot, (kDot + 2) / 2, (kDot + 2) / 2);
        p.setBrush(AppAppearance::defaultLightColor());
        p.drawEllipse(dot, kDot / 2, kDot / 2);
    }
    // Drops the clip and the mark's opacity and turn, but keeps the overall scale set before the
    // save, which the cross shares.
    p.restore();
    if (crossAlpha_ > 0) {
        // Inset by 11 and moved down by 3: a 60 by 60 view gives a 38 by 38 box from (11, 14).
        const QRectF box = QRectF(0, 0, w, h).adjusted(11, 11 + 3, -11, -11 + 3);
        const QImage image = Artwork::image(QStringLiteral("styleDetailDismiss"), box.size().toSize() * 2);
        p.setOpacity(crossAlpha_);
        // The same image is drawn twice with opposite turns; at angle 0 the two coincide, and at
        // 45 degrees they stand at right angles.
        for (int sign : {1, -1}) {
            p.save();
            p.translate(box.center());
            p.rotate(sign * crossTurn_ * 180 / std::numbers::pi);
            p.scale(crossScale_, crossScale_);
            p.translate(-box.center());
            p.drawImage(box, image);
            p.restore();
        }
    }
}

}  // namespace ui
