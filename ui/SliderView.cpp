/*
 * Keeps the thumb's centre, thumbX_, as its main state and derives the value from it.
 * setSliderPositionWithValue moves the thumb silently, while setValue also raises valueBlock;
 * drags and animations stay silent on the way and report at their end. Moves from code and from
 * the pointer meet in positionChanged, which fades the default mark and refreshes the label.
 */
#include "ui/SliderView.h"

#include "ui/Animation.h"
#include "ui/AppAppearance.h"

#include "foundation/AppSounds.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ui {

namespace {
const double kDeadBand = static_cast<double>(0.025f);
}

SliderView::SliderView(QWidget* parent) : QWidget(parent) {
    color_ = AppAppearance::defaultTintColor();
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumHeight(40);
    setDefaultValue(0.5);
    setSliderPositionWithValue(0.5);
}

void SliderView::setDefaultValue(double value) {
    defaultValue_ = value;
    // The mark is drawn for a default of exactly 0.5, but markX_ is kept for other defaults too,
    // as snapping and feedback use it.
    markVisible_ = value == 0.5;
    markX_ = value * (trackWidth() - kThumbSize) + kThumbSize * 0.5;
    update();
}

// The inverse of setSliderPositionWithValue. Half a thumb is kept free at both ends: were the
// thumb 20 wide on a track of 220, a centre at 60 would give (60 - 10) / 200 = 0.25.
double SliderView::value() const {
    const double span = trackWidth() - kThumbSize;
    return span > 0 ? (thumbX_ - kThumbSize * 0.5) / span : 0;
}

void SliderView::setSliderPositionWithValue(double value) {
    thumbX_ = value * (trackWidth() - kThumbSize) + kThumbSize * 0.5;
    positionChanged(false);
    update();
}

void SliderView::setValue(double value) {
    setSliderPositionWithValue(value);
    raiseValueBlock();
}

// The steps move the thumb without reporting; the final setValue puts it exactly on the value and
// raises valueBlock.
void SliderView::setValue(double value, bool animated) {
    if (!animated) return setValue(value);
    if (thumbAnimation_) thumbAnimation_->cancel();
    const double from = this->value();
    thumbAnimation_ = ViewAnimation::spring(this, 0.3, 0, 0.8, 1, [this, from, value](double t) {
        setSliderPositionWithValue(lerp(from, value, t));
    }, [this, self = QPointer<SliderView>(this), value](bool) {
        if (self) setValue(value);
    });
}

void SliderView::setSliderColor(const QColor& color) {
    color_ = color;
    update();
}

void SliderView::raiseValueBlock() {
    if (valueBlock) valueBlock(value());
}

// Exact equality holds for a thumb set from the default value, since markX_ and thumbX_ then come
// from the same expression.
bool SliderView::onMark(double x) const { return x == markX_; }

void SliderView::animateMark(double to) {
    if (markAnimation_) markAnimation_->cancel();
    const double from = markAlpha_;
    markTarget_ = to;
    markAnimation_ = ViewAnimation::run(this, 0.2, [this, from, to](double t) {
        markAlpha_ = lerp(from, to, t);
        update();
    });
}

// Runs again and again during a move, so markTarget_ keeps a fade already under way from being
// restarted.
void SliderView::positionChanged(bool fromUser) {
    const bool on = onMark(thumbX_);
    if (on && markAlpha_ > 0 && markTarget_ != 0)
        animateMark(0);
    else if (!on && markAlpha_ == 0 && markTarget_ != 0.25)
        animateMark(0.25);
    const double v = value();
    if (fromUser && (v == 0 || v == 1)) feedback_.selectionChanged();
    updateValueLabel(v);
}

// Gives the distance from the default as a signed percentage of the way to that end, and an empty
// text inside the dead band. For a default of 0.5 the band is 0.475 to 0.525: 0.25 gives (0.25 /
// 0.475 - 1) * 100, shown as -47, and 0.75 gives 47.
QString SliderView::valueTextFor(double v) const {
    if (valueDescriptionBlock) return valueDescriptionBlock(v);
    const double d = defaultValue_;
    double n;
    const double lo = d - kDeadBand;
    if (v <= lo) {
        n = lo != 0 ? (v / lo - 1) * 100 : 0;
    } else {
        const double hi = d + kDeadBand;
        if (v < hi) return QString();
        n = hi != 1 ? (v - hi) / (1 - hi) * 100 : 0;
    }
    if (!std::isfinite(n)) return QString();
    // Truncating towards zero turns -0.6 into an empty text; the clamp keeps the cast within even
    // a 32-bit long.
    const auto whole = static_cast<long>(std::clamp(std::trunc(n), -1e9, 1e9));
    return whole == 0 ? QString() : QString::number(whole);
}

void SliderView::updateValueLabel(double value) {
    label_ = valueTextFor(value);
    update();
}

// The thumb's centre goes to x itself, held half a thumb inside the view. valueBlock stays silent
// until the drag ends.
void SliderView::pan(PanState state, double x, double velocity) {
    if (x - kThumbSize * 0.5 < 0)
        x = kThumbSize * 0.5;
    else if (x + kThumbSize * 0.5 > width())
        x = width() - kThumbSize * 0.5;
    const double m = markX_, t = thumbX_;
    // Ticks when this step reaches or passes the mark. The old position must lie strictly before
    // it, so moving off the mark does not tick again.
    if ((velocity > 0 && t < m && m <= x) || (velocity <= 0 && t > m && m >= x)) feedback_.selectionChanged();
    bool report = false;
    if (state == PanState::Ended || state == PanState::Cancelled) {
        // A release on the mark reports through the animation's final setValue, so this branch
        // returns before the direct report below.
        if (onMark(x)) {
            foundation::AppSounds::playSound(foundation::Sound::SliderSnap);
            const double from = value();
            thumbX_ = x;
            if (thumbAnimation_) thumbAnimation_->cancel();
            thumbAnimation_ = ViewAnimation::run(this, 0.2, [this, from](double p) {
                setSliderPositionWithValue(lerp(from, defaultValue_, p));
            }, [this, self = QPointer<SliderView>(this)](bool) {
                if (self) setValue(defaultValue_);
            });
            return;
        }
        report = true;
    }
    if (x != thumbX_) {
        thumbX_ = x;
        positionChanged(true);
        updateValueLabel(value());
        update();
    }
    if (report) raiseValueBlock();
}

void SliderView::tap(double x) {
    if (!onMark(x)) return;
    foundation::AppSounds::playSound(foundation::Sound::SliderSnap);
    setValue(defaultValue_, true);
}

void SliderView::resizeEvent(QResizeEvent*) {
    const double v = std::clamp(value(), 0.0, 1.0);
    setDefaultValue(defaultValue_);
    thumbX_ = v * (trackWidth() - kThumbSize) + kThumbSize * 0.5;
}

void SliderView::mousePressEvent(QMouseEvent* e) {
    pressed_ = true;
    dragged_ = false;
    pressX_ = lastX_ = e->position().x();
}

void SliderView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const double x = e->position().x();
    if (!dragged_ && std::fabs(x - pressX_) < 3) return;
    // The distance since the last event stands in for velocity; pan looks at its sign.
    pan(dragged_ ? PanState::Changed : PanState::Began, x, x - lastX_);
    dragged_ = true;
    lastX_ = x;
}

void SliderView::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_) return;
    pressed_ = false;
    const double x = e->position().x();
    if (dragged_)
        pan(PanState::Ended, x, x - lastX_);
    else
        tap(x);
}

void SliderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    const QRectF track(0, cy - kTrackHeight / 2, width(), kTrackHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(track, 2, 2);
    if (markVisible_ && markAlpha_ > 0) {
        QColor mark = AppAppearance::defaultNeutralColor();
        mark.setAlphaF(markAlpha_);
        p.setBrush(mark);
        p.drawEllipse(QRectF(markX_ - 2, track.y() - 9, 4, 4));
    }
    const QPointF c(thumbX_, cy);
    const QColor background = AppAppearance::defaultBackgroundColor();
    p.setBrush(background);
    p.drawRect(QRectF(c.x() - 15, cy - kTrackHeight / 2, 30, kTrackHeight));  // the gap around the thumb
    p.drawEllipse(c, kThumbSize / 2, kThumbSize / 2);
    QPen ring(AppAppearance::defaultNeutralColor(), 3);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // A 3 point pen centred 1.5 outside the thumb puts the ring's inner edge on the thumb's rim.
    p.drawEllipse(c, kThumbSize / 2 + 1.5, kThumbSize / 2 + 1.5);
    if (!label_.isEmpty()) {
        p.setPen(AppAppearance::defaultNeutralColor());
        p.setFont(AppAppearance::defaultFontOfSize(12, QFont::Bold));
        // Centred over the thumb and as wide as the text needs: engine value texts run longer than
        // the thumb.
        p.drawText(QRectF(c.x() - kThumbSize, cy - kThumbSize / 2 - 26, 2 * kThumbSize, kThumbSize),
                   Qt::AlignCenter | Qt::TextDontClip, label_);
    }
}

}  // namespace ui
