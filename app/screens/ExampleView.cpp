/*
 * Draws a card of three centred text lines over a rounded panel that is warped to four movable
 * corners. The text setters measure a line and then lay the lines out again, while the animations
 * change only the corner positions in quad_. Each animation step and each layout asks for a
 * repaint, and painting reads the label frames and quad_ as they stand. A real change of size
 * stops a running animation and puts the panel in its resting shape, so the card should have its
 * size before an entrance begins.
 */
#include "app/screens/ExampleView.h"

#include "ui/Animation.h"
#include "ui/AppAppearance.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace screens {

namespace {
constexpr double kCornerRadius = 24;
// Where each line's centre sits, measured up from the bottom as a fraction of the height.
constexpr float kExampleY = 0.775f;
// Because the fraction counts from the bottom, a card 200 high has its title centred at (1 -
// 0.525) * 200 = 95 from the top.
constexpr double kTitleY = 0.525;
constexpr double kDescriptionY = 0.25;
}  // namespace

ExampleView::ExampleView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    example_ = {QString(), ui::AppAppearance::defaultAppNameFontOfSize(16), ui::AppAppearance::defaultNeutralColor(), {}};
    title_ = {QString(), ui::AppAppearance::defaultAppNameFontOfSize(22), ui::AppAppearance::defaultNeutralColor(), {}};
    description_ = {QString(), ui::AppAppearance::defaultAppNameFontOfSize(17), ui::AppAppearance::defaultLightColor(), {}};
    // Fonts are assigned above because setText measures with the label's font. The placeholder
    // words give widthForLabels a usable result before real text arrives.
    setText(example_, QStringLiteral("Example"));
    setText(title_, QStringLiteral("Title"));
    setText(description_, QStringLiteral("Description"));
    quad_ = restingQuad(width(), height());
}

void ExampleView::setText(Label& label, const QString& text) {
    label.text = text;
    const QSizeF size = QFontMetricsF(label.font).size(Qt::TextSingleLine, text);
    // Only the size changes here and the top left corner stays, so a caller must run layoutLabels
    // afterwards to centre the line again.
    label.frame.setSize(size);
}

void ExampleView::setExampleTitle(const QString& text) {
    setText(title_, text);
    layoutLabels();
}

void ExampleView::setExampleDescription(const QString& text) {
    setText(description_, text);
    layoutLabels();
}

void ExampleView::setExampleColor(const QColor& color) {
    title_.color = color;
    update();
}

double ExampleView::widthForLabels() const {
    return std::max({example_.frame.width(), title_.frame.width(), description_.frame.width()});
}

void ExampleView::layoutLabels() {
    const double w = width(), h = height();
    auto place = [&](Label& label, double r) { label.frame.moveCenter(QPointF(w / 2, (1 - r) * h)); };
    place(example_, static_cast<double>(kExampleY));
    place(title_, kTitleY);
    place(description_, kDescriptionY);
    update();
}

ExampleView::Quad ExampleView::restingQuad(double w, double h) {
    // Even at rest the panel is not a true rectangle: at 200 by 100 its top edge runs from -2 to
    // 210 and its bottom edge from 0 to 200.
    return {QPointF(-2, 0), QPointF(w + 10, 0), QPointF(0, h), QPointF(w, h)};
}

ExampleView::Quad ExampleView::entranceQuad(double w, double h) {
    return {QPointF(10, -4), QPointF(w - 20, 0), QPointF(5, h), QPointF(w - 6, h + 2)};
}

ExampleView::Quad ExampleView::exitQuad(double w, double h) {
    return {QPointF(4, -2), QPointF(w - 4, 0), QPointF(2, h), QPointF(w - 5, h + 2)};
}

void ExampleView::animateTo(const Quad& target, double duration) {
    if (animation_) animation_->cancel();
    // Starting from the corners as they are now lets an exit take over from a half-finished
    // entrance without a jump.
    const Quad from = quad_;
    animation_ = ui::ViewAnimation::spring(this, duration, 0, 0.2, 6, [this, from, target](double t) {
        for (int i = 0; i < 4; ++i)
            quad_[i] = QPointF(ui::lerp(from[i].x(), target[i].x(), t), ui::lerp(from[i].y(), target[i].y(), t));
        update();
    });
}

void ExampleView::beginAppearAnimation() {
    if (animation_) animation_->cancel();
    quad_ = entranceQuad(width(), height());
    animateTo(restingQuad(width(), height()), 2.0);
}

void ExampleView::beginDisappearAnimation() { animateTo(exitQuad(width(), height()), 1.0); }

void ExampleView::resizeEvent(QResizeEvent*) {
    // An event with an unchanged size must not reach the cancel below, or it would cut off a
    // running entrance.
    if (size() == laidOut_) return;
    laidOut_ = size();
    layoutLabels();
    if (animation_) animation_->cancel();
    quad_ = restingQuad(width(), height());
    ++panelLayouts_;
    update();
}

void ExampleView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, width(), height());
    QTransform warp;
    const QPolygonF from({card.topLeft(), card.topRight(), card.bottomRight(), card.bottomLeft()});
    // quad_ keeps bottom-left before bottom-right, but the polygon goes round the card, so 3 comes
    // before 2. In stored order the outline would cross itself.
    const QPolygonF to({quad_[0], quad_[1], quad_[3], quad_[2]});
    if (QTransform::quadToQuad(from, to, warp)) {
        p.save();
        p.setTransform(warp);
        QPainterPath panel;
        panel.addRoundedRect(card, kCornerRadius, kCornerRadius);
        p.fillPath(panel, ui::AppAppearance::defaultBackgroundColor());
        p.restore();
    }
    // The labels are drawn after the warp is restored, so the text stays upright while the panel
    // bends.
    for (const Label* label : {&example_, &title_, &description_}) {
        p.setFont(label->font);
        p.setPen(label->color);
        p.drawText(label->frame, Qt::AlignCenter | Qt::TextSingleLine, label->text);
    }
}

}  // namespace screens
