/*
 * Keeps hue, saturation and lightness as the picker's state and derives the colour and the
 * sliders' looks from them. Both setColor and the three single setters end in setColorWithHSL, but
 * only the single setters report the change. The sliders get no mouse events; this view picks one
 * on a press and feeds it the drag as pan states. Presses count only while the sliders are shown.
 */
#include "app/screens/ColorView.h"

#include "foundation/Color.h"
#include "ui/AppAppearance.h"

#include <QMouseEvent>
#include <QRegion>

#include <cmath>

namespace screens {

ColorView::ColorView(QWidget* parent, bool hideHue, bool hideSaturation)
    : QWidget(parent), hideHue_(hideHue), hideSaturation_(hideSaturation) {
    container_ = new QWidget(this);
    // In Qt this attribute covers the children too, so the sliders inside let the mouse through to
    // this view.
    container_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Added lightness first, so the hue slider starts on top.
    lightness_view_ = makeSlider([this](double v) { setLightness(v); });
    saturation_view_ = makeSlider([this](double v) { setSaturation(v); });
    hue_view_ = makeSlider([this](double v) { setHue(v); });
    // Red stands at both ends because hue wraps round. This gradient is set once; setColorWithHSL
    // rebuilds only the other two.
    hue_view_->gradientColors = {QColor::fromRgbF(1, 0, 0), QColor::fromRgbF(1, 1, 0), QColor::fromRgbF(0, 1, 0),
                                 QColor::fromRgbF(0, 1, 1), QColor::fromRgbF(0, 0, 1), QColor::fromRgbF(1, 0, 1),
                                 QColor::fromRgbF(1, 0, 0)};
    layoutSliders();
    setColorWithHSL();
}

ui::SlideView* ColorView::makeSlider(std::function<void(double)> changed) {
    auto* slider = new ui::SlideView(container_);
    slider->useGradient = true;
    slider->setPanningEnabled(true);
    slider->curvature = 0.4;
    slider->valueChanged = std::move(changed);
    slider->hide();  // the picker starts hidden
    return slider;
}

QColor ColorView::colorWithHSL(double h, double s, double l) {
    return ui::toQColor(foundation::Color::withHSL(h, s, l, 1));
}

double ColorView::distanceBetween(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// The colour's alpha is read but not kept, so color() is rebuilt at alpha 1.
void ColorView::setColor(const QColor& color) {
    double h = 0, s = 0, l = 0, a = 1;
    ui::fromQColor(color).getHSLA(&h, &s, &l, a);
    hue_ = h;
    saturation_ = s;
    lightness_ = l;
    setColorWithHSL();
}

void ColorView::setHue(double hue) {
    hue_ = hue;
    setColorWithHSL();
    if (colorChanged) colorChanged(color_);
}

void ColorView::setSaturation(double saturation) {
    saturation_ = saturation;
    setColorWithHSL();
    if (colorChanged) colorChanged(color_);
}

// Hue and saturation are kept as numbers, not read back from the colour, so going down to black
// and up again returns the same tint.
void ColorView::setLightness(double lightness) {
    lightness_ = lightness;
    setColorWithHSL();
    if (colorChanged) colorChanged(color_);
}

void ColorView::setColorWithHSL() {
    color_ = colorWithHSL(hue_, saturation_, lightness_);
    const double steps[5] = {0, 0.25, 0.5, 0.75, 1};
    lightness_view_->valueColor = color_;
    lightness_view_->setValue(lightness_);
    // Without the clear, five more stops would be added at each change.
    lightness_view_->gradientColors.clear();
    for (double L : steps) lightness_view_->gradientColors.push_back(colorWithHSL(hue_, saturation_, L));
    saturation_view_->valueColor = color_;
    saturation_view_->setValue(saturation_);
    saturation_view_->gradientColors.clear();
    for (double S : steps) saturation_view_->gradientColors.push_back(colorWithHSL(hue_, S, lightness_));
    // Lightness is held at 0.5 here, as at 0 or 1 each hue would show as plain black or white.
    hue_view_->valueColor = colorWithHSL(hue_, saturation_, 0.5);
    hue_view_->setValue(hue_);
    for (auto* s : {lightness_view_, saturation_view_, hue_view_}) s->update();
}

void ColorView::layoutSliders() {
    const double W = width(), H = height();
    // In a height of 200 the arcs' tops are at 138 for hue, 114 for saturation and 90 for
    // lightness. A hidden slider returns before the step up, so with hue hidden saturation takes
    // 138 and no gap is left.
    double top = H - kBottomOffset;
    const auto place = [&](ui::SlideView* slider, bool hidden) {
        if (hidden) {
            slider->setGeometry(0, 0, 0, 0);
            return;
        }
        // The arc's top at `top`; above it the room the slider keeps for its indicator.
        const double inset = slider->topInset();
        slider->setGeometry(QRectF(0, top - inset, W, kSliderHeight + inset).toRect());
        top -= kSliderSpacing;
    };
    place(hue_view_, hideHue_);
    place(saturation_view_, hideSaturation_);
    place(lightness_view_, false);
}

void ColorView::resizeEvent(QResizeEvent*) {
    if (size() == laidOut_) return;
    laidOut_ = size();
    container_->setGeometry(rect());
    // The container shows its bounds less 2 points on the left and right.
    container_->setMask(QRegion(rect().adjusted(2, 0, -2, 0)));
    layoutSliders();
}

void ColorView::animateColorView(bool show, std::function<void(bool)> completion) {
    // Set before the animation runs, so touches are accepted or refused from the start of it.
    shown_ = show;
    for (ui::SlideView* slider : {lightness_view_, saturation_view_, hue_view_}) {
        const bool skip = (slider == hue_view_ && hideHue_) || (slider == saturation_view_ && hideSaturation_);
        if (show && !skip) slider->show();
        std::function<void(bool)> done;
        // Only the hue slider carries the completion, so it is not called three times. That slider
        // is animated even when left out, so the completion does not depend on hideHue.
        if (slider == hue_view_) done = completion;
        QPointer<ui::SlideView> guard(slider);
        slider->animateSlideView(show, [guard, show, done](bool finished) {
            // Hiding waits for the end of the animation so that the slider is seen leaving; the
            // guard covers a slider deleted before then.
            if (guard && !show) guard->hide();
            if (done) done(finished);
        });
    }
}

ui::SlideView* ColorView::routeTouch(QPointF point) {
    const auto indicator = [this](ui::SlideView* s) { return s->mapTo(this, s->valueLocation().toPoint()); };
    const double dH = distanceBetween(point, indicator(hue_view_));
    const double dS = distanceBetween(point, indicator(saturation_view_));
    const double dL = distanceBetween(point, indicator(lightness_view_));
    ui::SlideView* chosen = lightness_view_;
    // Hue or saturation must be strictly nearer than both others; otherwise lightness is chosen.
    // The raise lasts, so the slider stays in front after the touch.
    if (dH < dS && dH < dL) chosen = hue_view_;
    else if (dS < dH && dS < dL) chosen = saturation_view_;
    chosen->raise();
    return chosen;
}

// The sliders take no touches themselves: this view routes each drag to the nearest one.
void ColorView::mousePressEvent(QMouseEvent* e) {
    if (!shown_) {
        e->ignore();
        return;
    }
    touched_ = routeTouch(e->position());
    pressX_ = e->position().x();
    dragging_ = false;
}

void ColorView::mouseMoveEvent(QMouseEvent* e) {
    if (!touched_) return;
    const double dx = e->position().x() - pressX_;
    // Sideways movement under 3 points does not start a drag, so a plain tap changes nothing. Once
    // dragging, smaller distances count too.
    if (!dragging_ && std::fabs(dx) < 3) return;
    // The distance is measured from the press, not the last move: pressed at 100, a move to 102
    // does nothing, 105 sends Began with 5, and 110 sends Changed with 10.
    touched_->pan(dragging_ ? ui::SlideView::PanState::Changed : ui::SlideView::PanState::Began, dx);
    dragging_ = true;
}

void ColorView::mouseReleaseEvent(QMouseEvent* e) {
    // Ended is sent only if Began was, so a tap sends neither.
    if (touched_ && dragging_) touched_->pan(ui::SlideView::PanState::Ended, e->position().x() - pressX_);
    touched_ = nullptr;
    dragging_ = false;
}

}  // namespace screens
