/*
 * Turns a value into a place on a large circle's upper arc, and horizontal drags back into a
 * value. The painted indicator, the text above it and the press test share valueLocation, so they
 * agree on where the value sits. Three numbers are kept apart: value_ as it was set, layerValue_
 * the clamped target, and shownValue_ the fill on screen, which may still be animating. Mouse
 * events feed pan, which calls setValue and then the callbacks.
 */
#include "ui/SlideView.h"

#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/TextDisplay.h"

#include "foundation/AppConstants.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

namespace {
const double kMaxFill = static_cast<double>(1.0f - 1.0f / 8388608.0f);  // 1 - 2^-23
// The reveal from the left edge and the shrink to the right edge.
constexpr double kWipeDuration = 0.2;
}  // namespace

SlideView::SlideView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    color = AppAppearance::defaultLightColor();
    color.setAlphaF(static_cast<double>(0.6f));
    valueColor = AppAppearance::defaultLightColor();
    gradientColors = {Qt::red, QColor(255, 128, 0), Qt::yellow, Qt::green, Qt::blue, QColor(128, 0, 128), Qt::red};
    setValue(0.5);
}

double SlideView::topInset() const {
    // Half the indicator (at the top of the arc its centre is half the band below the arc's top)
    // and, when shown, the value text above it.
    const double radius = indicatorWidth / 2;
    // With the default indicator width 20 and thickness 5 this is ceil(10 - 2.5) + 1 = 9, and with
    // the text shown ceil(30 - 2.5) + 1 = 29.
    return std::max(0.0, std::ceil(radius * (showValueIndicator_ ? 3 : 1) - thickness * 0.5)) + 1;
}

// Growing with the square of the width keeps the arc's drop from its top to the view's sides near
// 20 at curvature 1: a width of 320 gives radius 640 and a drop of about 20.3.
double SlideView::circleRadius() const { return curvature * width() * (width() / 160.0); }

QPointF SlideView::circleCenter() const {
    const double r = circleRadius();
    return {width() / 2.0, topInset() + r};
}

// Treats p1 and p2 as an unbounded line: projects the centre onto it, then steps half a chord each
// way. Crossings come in order from p1 towards p2; a tangent gives one, a miss or two equal points
// none. Radius 5 and distance 3 make s = 4.
std::vector<QPointF> SlideView::intersectionPointsOfCircle(QPointF centre, float radius, QPointF p1, QPointF p2) {
    const float dx0 = static_cast<float>(p2.x() - p1.x()), dy0 = static_cast<float>(p2.y() - p1.y());
    const float length = std::sqrt(dx0 * dx0 + dy0 * dy0);
    if (!(length > 0)) return {};
    const float dx = dx0 / length, dy = dy0 / length;
    const float t = dx * static_cast<float>(centre.x() - p1.x()) + dy * static_cast<float>(centre.y() - p1.y());
    const float ex = static_cast<float>(p1.x()) + t * dx, ey = static_cast<float>(p1.y()) + t * dy;
    const float ddx = ex - static_cast<float>(centre.x()), ddy = ey - static_cast<float>(centre.y());
    const float delta = std::sqrt(ddx * ddx + ddy * ddy);
    if (radius > delta) {
        const float s = std::sqrt(radius * radius - delta * delta);
        return {QPointF(p1.x() + (t - s) * dx, p1.y() + (t - s) * dy), QPointF(p1.x() + (t + s) * dx, p1.y() + (t + s) * dy)};
    }
    if (radius == delta) return {QPointF(ex, ey)};
    return {};
}

// The angle at the centre between the arc's top and its crossing with the vertical line at x =
// padding, by the law of cosines. That line runs downwards, so the first crossing is the upper
// one. Width 320, padding 24 and curvature 1 give asin(136 / 640), about 0.214 radians.
double SlideView::angleOfIntersection() const {
    const QPointF c = circleCenter();
    const auto points = intersectionPointsOfCircle(c, static_cast<float>(circleRadius()), QPointF(padding, 0),
                                                   QPointF(padding, height()));
    const QPointF f = points.empty() ? QPointF(0, 0) : points.front();
    const QPointF top(c.x(), c.y() - circleRadius());
    auto dist = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    const double h = dist(c, top), l = dist(top, f), m = dist(c, f);
    if (!(m > 0) || !(h > 0)) return 0;
    return std::acos(std::clamp((m * m + h * h - l * l) / (2 * m * h), -1.0, 1.0));
}

// Maps 0..1 to a fraction of the upper half turn, centred on the top. For the angle 0.214, a is
// 0.068, so 0, 0.5 and 1 become 0.432, 0.5 and 0.568.
double SlideView::circleAdjustedValue(double v) const {
    const double a = angleOfIntersection() / std::numbers::pi;
    return v * 2 * a + (0.5 - a);
}

// The angle grows from pi at the circle's left to 3 pi / 2, which is the top because y points
// down; rho reaches the middle of the band. v is not clamped, so 1.1 lies further along the arc
// than 1.
QPointF SlideView::valueLocation(double v) const {
    const float theta = static_cast<float>(std::numbers::pi * circleAdjustedValue(v) + std::numbers::pi);
    const float rho = static_cast<float>(circleRadius() - thickness * 0.5);
    const QPointF c = circleCenter();
    return {static_cast<float>(c.x()) + rho * std::cos(theta), static_cast<float>(c.y()) + rho * std::sin(theta)};
}

void SlideView::setShowValueIndicator(bool show) {
    showValueIndicator_ = show;
    delete textDisplay_.data();
    if (!show) {
        indicatorText_.clear();
        update();
        return;
    }
    const bool pad = foundation::DeviceUtility::isIPad();
    textDisplay_ = TextDisplayView::withHeaderOfSize(pad ? 13 : 12, pad ? 9 : 8, this);
    textDisplay_->setUseBoldHeader(pad);
    textDisplay_->setShowsDetailText(false);
    textDisplay_->setHeaderText(indicatorText_);
    textDisplay_->show();
    placeValueText();
    update();
}

void SlideView::placeValueText() {
    if (!textDisplay_) return;
    // Over the indicator, one indicator height up and 4 points wider each side; it scales about
    // the indicator's centre and fades with it.
    const QPointF at = valueLocation(value_);
    const double r = indicatorWidth / 2, k = std::max(0.0, indicatorScale_);
    // For r = 10 at full scale the box is 28 wide and reaches from 30 to 10 above the indicator's
    // centre, so it ends at the indicator's top edge.
    const QRectF box(at.x() - (r + 4) * k, at.y() - 3 * r * k, (2 * r + 8) * k, 2 * r * k);
    textDisplay_->setGeometry(box.toAlignedRect());
    QColor header = AppAppearance::defaultLightColor();
    header.setAlphaF(std::clamp(indicatorAlpha_, 0.0, 1.0));
    textDisplay_->setHeaderColor(header);
    // The text is a child widget that the clip in paintEvent does not cut, so it stays hidden
    // until the reveal is complete.
    textDisplay_->setVisible(indicatorAlpha_ > 0 && k > 0 && revealScale_ >= 1);
}

void SlideView::resizeEvent(QResizeEvent*) { placeValueText(); }

// Stores v as given but compares and draws its clamped form. An animated change lasts as long as
// its distance, so 0.2 to 0.7 takes 0.5; it moves the fill, while the indicator and text are
// placed by the new value at once.
void SlideView::setValue(double v, bool animated) {
    value_ = v;
    const double old = layerValue_;
    const double clamped = std::clamp(v, 0.0, 1.0);
    if (clamped == old) return;
    if (showValueIndicator_) {
        indicatorText_ = QString::number(clamped * 100, 'f', 0);
        if (textDisplay_) textDisplay_->setHeaderText(indicatorText_);
    }
    placeValueText();
    if (valueAnimation_) valueAnimation_->cancel();
    if (animated && old >= 0) {
        const double from = static_cast<float>(old), to = static_cast<float>(clamped);
        valueAnimation_ = ViewAnimation::run(this, std::fabs(old - clamped), 0, TimingCurves::defaultCurve(),
                                             [this, from, to](double t) {
                                                 shownValue_ = lerp(from, to, t);
                                                 update();
                                             });
    } else {
        shownValue_ = clamped;
        update();
    }
    layerValue_ = clamped;
}

void SlideView::paintGradient(QPainter& p) const {
    // Spans the whole view whatever the clip, so a given x has the same colour in the track and in
    // the value part. Seven colours get stops a sixth apart.
    QLinearGradient gradient(QPointF(width() / 2.0 - width() * 0.5, circleCenter().y()),
                             QPointF(width() / 2.0 + width() * 0.5, circleCenter().y()));
    const auto n = gradientColors.size();
    for (qsizetype i = 0; i < n; ++i) gradient.setColorAt(n > 1 ? static_cast<double>(i) / (n - 1) : 0, gradientColors[i]);
    gradient.setSpread(QGradient::PadSpread);
    p.fillRect(rect(), gradient);
}

void SlideView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (revealScale_ < 1) {
        const double w = width() * std::max(0.0, revealScale_);
        // Anchor 0 pins the visible strip to the left edge, anchor 1 to the right: at width 200
        // and scale 0.25 the strip starts at 0 or at 150.
        p.setClipRect(QRectF(revealAnchor_ * (width() - w), -20, w, height() + 40));
    }
    const QPointF c = circleCenter();
    const double r = circleRadius();
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(c, r, r);
    const double inner = std::max(0.0, r - thickness);
    ring.addEllipse(c, inner, inner);
    p.save();
    p.setClipPath(ring, Qt::IntersectClip);
    if (useGradient)
        paintGradient(p);
    else
        p.fillRect(rect(), color);
    const double adj = std::min(circleAdjustedValue(shownValue_), kMaxFill);
    if (showValue && adj > 0) {
        QPainterPath sector;
        sector.moveTo(c);
        // Qt measures angles counter-clockwise from three o'clock, so this starts at nine o'clock
        // and sweeps clockwise; adj 0.5 ends at the top.
        sector.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -180, -180 * static_cast<float>(adj));
        sector.closeSubpath();
        p.setClipPath(sector, Qt::IntersectClip);
        if (useValueGradient)
            paintGradient(p);
        else
            p.fillRect(rect(), valueColor);
    }
    // Drops the ring and sector clips, which would cut the indicator, but keeps the reveal clip
    // set before save().
    p.restore();
    // The indicator, placed by the unclamped value.
    if (indicatorAlpha_ > 0 && indicatorScale_ > 0) {
        const QPointF at = valueLocation(value_);
        const double radius = indicatorWidth / 2 * indicatorScale_;
        p.setOpacity(indicatorAlpha_);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawEllipse(at + QPointF(0, 2), radius, radius);
        p.setBrush(valueColor);
        p.drawEllipse(at, radius, radius);
        p.setOpacity(1);
    }
}

// Works from the value at the start of the drag, so rounding does not build up over the steps. At
// width 248 and padding 24, a translation of 50 adds 50 / 200 = 0.25. setValue runs before the
// callbacks, so valueWillBeginChange already gets the moved value.
void SlideView::pan(PanState state, double translationX) {
    if (state == PanState::Began) startValue_ = value_;
    const double width = this->width() - 2 * padding;
    double v = width > 0 ? startValue_ + translationX / width : startValue_;
    v = std::clamp(v, 0.0, 1.0);
    setValue(v);
    if (state == PanState::Began && valueWillBeginChange) valueWillBeginChange(value_);
    if (state == PanState::Ended && valueWillFinishChange) valueWillFinishChange(value_);
    if (valueChanged) valueChanged(value_);
}

void SlideView::mousePressEvent(QMouseEvent* e) {
    pressed_ = true;
    dragging_ = false;
    pressX_ = e->position().x();
    const QPointF at = valueLocation(value_);
    onIndicator_ = std::hypot(e->position().x() - at.x(), e->position().y() - at.y()) <= indicatorWidth / 2;
}

// With panning off dragging_ stays false, and the release still counts as a tap. Movement under 3
// points starts no drag, but the first step then passes the full distance from the press.
void SlideView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_ || !panning_) return;
    const double dx = e->position().x() - pressX_;
    if (!dragging_ && std::fabs(dx) < 3) return;
    pan(dragging_ ? PanState::Changed : PanState::Began, dx);
    dragging_ = true;
}

void SlideView::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_) return;
    pressed_ = false;
    if (dragging_) {
        pan(PanState::Ended, e->position().x() - pressX_);
        return;
    }
    if (onIndicator_ && indicatorBlock) indicatorBlock();
}

// Showing runs in two stages: the wipe reveals the band, then the indicator springs up and its end
// reports completion. Hiding runs both together, and completion follows the wipe, whose 0.2 is
// shorter than the indicator's 0.4.
void SlideView::animateSlideView(bool show, std::function<void(bool)> completion) {
    auto indicator = [this](bool appear, std::function<void(bool)> done) {
        const double fromScale = indicatorScale_, fromAlpha = indicatorAlpha_;
        const double toScale = appear ? 1 : 0.5, toAlpha = appear ? 1 : 0;
        ViewAnimation::spring(this, appear ? 0.6 : 0.4, 0, appear ? static_cast<double>(0.6f) : 1, 1,
                              [=, this](double t) {
                                  indicatorScale_ = lerp(fromScale, toScale, t);
                                  indicatorAlpha_ = lerp(fromAlpha, toAlpha, t);
                                  placeValueText();
                                  update();
                              },
                              std::move(done));
    };
    if (show) {
        indicatorScale_ = 0;
        indicatorAlpha_ = 1;
        revealAnchor_ = 0;
        revealScale_ = 0;
        placeValueText();
        ViewAnimation::run(this, kWipeDuration, 0, TimingCurves::curve(TimingCurves::easeOut()),
                           [this](double t) {
                               revealScale_ = t;
                               placeValueText();
                               update();
                           },
                           [self = QPointer<SlideView>(this), indicator, completion](bool finished) {
                               if (self)
                                   indicator(true, completion);
                               else if (completion)
                                   completion(finished);
                           });
        return;
    }
    indicator(false, {});
    revealAnchor_ = 1;
    ViewAnimation::run(this, kWipeDuration, 0, TimingCurves::curve(TimingCurves::easeOut()),
                       [this](double t) {
                           revealScale_ = 1 - t;
                           placeValueText();
                           update();
                       },
                       [this, self = QPointer<SlideView>(this), completion](bool finished) {
                           // The view may be gone when the wipe ends, so its members are touched
                           // only behind this test; completion is called either way.
                           if (self) {
                               revealScale_ = 0;
                               update();
                           }
                           if (completion) completion(finished);
                       });
}

}  // namespace ui
