/*
 * Paints a linear gradient that fades from one list of colours to the next, and builds conic
 * gradients. A block supplies the colours: called with true for the starting list, with false for
 * the next one. A cycle fades the shown colours to the next list and, from the fade's completion,
 * starts another after the delay while animating_ is set. Painting reads only the current colours,
 * points, scale and veil.
 */
#include "ui/GradientView.h"

#include "ui/AppAppearance.h"

#include "foundation/Color.h"

#include <QPainter>

#include <cmath>

namespace ui {

namespace {
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(lerp(a.redF(), b.redF(), t), lerp(a.greenF(), b.greenF(), t), lerp(a.blueF(), b.blueF(), t),
                            lerp(a.alphaF(), b.alphaF(), t));
}
}  // namespace

GradientView::GradientView(QWidget* parent, int orientation, QList<QColor> colors)
    : QWidget(parent), orientation_(orientation), blockColors_(std::move(colors)) {
    // Later calls step the stored colours, so each cycle goes on from the last. The block must be
    // set before reset(), which calls it.
    colorsBlock_ = [this](bool initial) {
        if (!initial)
            for (auto& c : blockColors_) c = toQColor(fromQColor(c).equidistantColor());
        return blockColors_;
    };
    setAttribute(Qt::WA_NoSystemBackground);
    reset();
}

GradientView::GradientView(QWidget* parent, int orientation, std::function<QList<QColor>(bool)> colorsBlock)
    : QWidget(parent), orientation_(orientation), colorsBlock_(std::move(colorsBlock)) {
    setAttribute(Qt::WA_NoSystemBackground);
    reset();
}

QList<QColor> GradientView::colors(bool initial) { return colorsBlock_ ? colorsBlock_(initial) : QList<QColor>(); }

void GradientView::reset() {
    // Orientation 0 runs from top to bottom, 1 from left to right and 2 from bottom right to top
    // left; other values keep the points already set.
    switch (orientation_) {
        case 0: start_ = {0.5, 0}; end_ = {0.5, 1}; break;
        case 1: start_ = {0, 0.5}; end_ = {1, 0.5}; break;
        case 2: start_ = {1, 1}; end_ = {0, 0}; break;
        default: break;
    }
    shown_ = colors(true);
    update();
}

void GradientView::setOrientation(int orientation) {
    orientation_ = orientation;
    reset();
}

void GradientView::setColorsBlock(std::function<QList<QColor>(bool)> block) {
    colorsBlock_ = std::move(block);
    reset();
}

double GradientView::animationDuration() {
    // A duration of 0 means unset and is replaced by 12.
    if (duration_ == 0) duration_ = 12;
    return duration_;
}

void GradientView::setDarkness(double darkness) {
    // Only the lower limit is applied here; painting caps the alpha at 1.
    darkness_ = darkness > 0 ? darkness : 0;
    update();
}

void GradientView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    performAnimation();
}

void GradientView::startAnimatingAfterDelay() {
    if (animating_) return;
    // Set before the wait, so a second start during the delay does nothing.
    animating_ = true;
    ViewAnimation::after(this, animationDelay, [this] { performAnimation(); });
}

void GradientView::stopAnimatingImmediately() {
    if (!animating_) return;
    // Cleared first, so a completion run by the cancel does not schedule another cycle.
    animating_ = false;
    if (pulse_) pulse_->cancel();
    if (transition_) transition_->cancel();
}

void GradientView::performAnimation() {
    if (animateScale) {
        if (pulse_) pulse_->cancel();
        const double half = animationDuration() * 0.5;
        // Out and back twice: a triangle wave over two pulses.
        pulse_ = ViewAnimation::run(this, half * 4, 0, TimingCurves::curve(TimingCurves::linear()), [this](double t) {
            // t = 0.125 gives phase 0.5 and scale 1.1, and t = 0.25 the peak of 1.2. With no delay
            // the next cycle replaces the pulse around t = 0.5, where the scale is back at 1.
            const double phase = std::fmod(t * 4, 2.0);
            scale_ = 1 + (static_cast<double>(1.2f) - 1) * (phase < 1 ? phase : 2 - phase);
            update();
        });
    }
    transitionToColors(colors(false));
}

void GradientView::transitionToColors(const QList<QColor>& target) {
    // A copy, because every step overwrites shown_. Starting from what is shown lets an
    // interrupted fade go on without a jump.
    const QList<QColor> from = shown_;
    if (transition_) transition_->cancel();
    transition_ = ViewAnimation::run(this, animationDuration(), 0, TimingCurves::curve(TimingCurves::linear()),
                                     [this, from, target](double t) {
                                         QList<QColor> now;
                                         // Colours beyond the old list appear at once; surplus old
                                         // ones are dropped at the first step.
                                         for (qsizetype i = 0; i < target.size(); ++i)
                                             now.push_back(i < from.size() ? mix(from[i], target[i], t) : target[i]);
                                         shown_ = now;
                                         update();
                                     },
                                     [this, self = QPointer<GradientView>(this)](bool) {
                                         if (!self) return;
                                         // stopAnimating only clears the flag, so the running fade
                                         // ends first and the stop block is called from here.
                                         if (animating_)
                                             ViewAnimation::after(this, animationDelay, [this] {
                                                 if (animating_) performAnimation();
                                             });
                                         else if (animationStopBlock)
                                             animationStopBlock();
                                     });
}

void GradientView::transitionToColorsWithHueShift(double shift) {
    QList<QColor> shifted;
    // The stored block colours stay as they are, so the next cycle does not build on this shift.
    for (const auto& c : shown_) shifted.push_back(toQColor(fromQColor(c).adjust(shift, 0, 0)));
    transitionToColors(shifted);
}

void GradientView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(scale_, scale_);
    p.translate(-c);
    QLinearGradient gradient(QPointF(start_.x() * width(), start_.y() * height()),
                             QPointF(end_.x() * width(), end_.y() * height()));
    // Spreads the colours evenly, three of them at 0, 0.5 and 1; a single one would divide by
    // zero.
    for (qsizetype i = 0; i < shown_.size(); ++i)
        gradient.setColorAt(shown_.size() > 1 ? static_cast<double>(i) / (shown_.size() - 1) : 0, shown_[i]);
    p.fillRect(rect(), gradient);
    p.resetTransform();
    if (darkness_ > 0) p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, std::min(1.0, darkness_)));
}

QConicalGradient ConicGradients::conicGradient(const QList<QColor>& colors, QPointF centre) {
    QConicalGradient g(centre, 90);
    QList<QColor> list = colors;
    // Colours A and B become A, B, A at 1, 0.5 and 0, which puts B at the bottom and closes the
    // circle without a seam.
    if (!list.isEmpty()) list.push_back(list.front());
    // Qt's conic gradients run counter-clockwise from the start angle; ours go clockwise from the top.
    for (qsizetype i = 0; i < list.size(); ++i)
        g.setColorAt(list.size() > 1 ? 1.0 - static_cast<double>(i) / (list.size() - 1) : 0, list[i]);
    return g;
}

QConicalGradient ConicGradients::spectrumGradient(QPointF centre) {
    QConicalGradient g(centre, 90);
    const QList<QColor> list = {QColor::fromRgbF(1, 0, 0), QColor::fromRgbF(1, 0.5, 0), QColor::fromRgbF(1, 1, 0),
                                QColor::fromRgbF(0, 1, 0), QColor::fromRgbF(0, 0, 1), QColor::fromRgbF(0.5, 0, 0.5),
                                QColor::fromRgbF(1, 0, 0)};
    for (qsizetype i = 0; i < list.size(); ++i) g.setColorAt(1.0 - static_cast<double>(i) / (list.size() - 1), list[i]);
    return g;
}

QConicalGradient ConicGradients::flatSpectrumGradient(QPointF centre) {
    QConicalGradient g(centre, 90);
    const QColor bands[] = {QColor::fromRgbF(1, 0, 0), QColor::fromRgbF(1, 0.5, 0), QColor::fromRgbF(1, 1, 0),
                            QColor::fromRgbF(0, 1, 0), QColor::fromRgbF(0, 0, 1), QColor::fromRgbF(0.5, 0, 0.5)};
    const float locations[] = {0, 0.158f, 0.16f, 0.328f, 0.33f, 0.498f, 0.5f, 0.658f, 0.66f, 0.838f, 0.84f, 1};
    // Two stops share each colour, which keeps a band flat: red from 0 to 0.158, orange from 0.16.
    // The gaps of 0.002, about 0.7 degrees, soften the edges.
    for (int i = 0; i < 12; ++i) g.setColorAt(1.0 - static_cast<double>(locations[i]), bands[i / 2]);
    return g;
}

QImage ConicGradients::drawToImage(const QConicalGradient& gradient, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and translucent colours would blend with them.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(image.rect(), gradient);
    return image;
}

}  // namespace ui
