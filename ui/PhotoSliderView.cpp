/*
 * Shows a strip of up to seven thumbnails with a ring that selects a value. The ring's place,
 * selectorX_, is the one source of truth: value() is derived from it, and taps, drags, stepping
 * and setValue all work by moving it. raiseValueBlock reports the value and fades the middle mark,
 * while setSliderPositionWithValue moves the ring silently. Mouse events are turned into strip
 * coordinates and then become either a tap on a thumbnail or a pan, which snaps to the middle when
 * it ends close by.
 */
#include "ui/PhotoSliderView.h"

#include "ui/AppAppearance.h"
#include "ui/ImageView.h"

#include "foundation/AppSounds.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ui {

namespace {
// One thumbnail's width is worth a sixth, so seven thumbnails stand for 0, 1/6 and so on up to 1,
// with index 3 at 0.5.
constexpr double kStep = 1.0 / 6.0;
}

PhotoSliderView::PhotoSliderView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

void PhotoSliderView::clear() {
    images_.clear();
    selectorX_ = 0;
    update();
}

// Asks for seven images, one after another, before returning. A null image leaves no gap: the
// strip is just shorter. The value block is not called for the starting position.
void PhotoSliderView::refreshWithPhotoBlock(const std::function<QImage(double)>& block) {
    clear();
    if (!block) return;
    // Built up by repeated addition, so the last request may differ from 1 by a rounding error.
    double t = 0;
    for (int i = 0; i < 7; ++i, t += kStep) {
        QImage image = block(t);
        if (!image.isNull()) images_.push_back(image);
    }
    if (images_.isEmpty()) return;
    // The selector starts at the middle of the strip.
    selectorX_ = stripRect().width() * 0.5 - side() * 0.5;
    markAlpha_ = onMiddle() ? 0 : 0.25;
    update();
}

QRectF PhotoSliderView::stripRect() const {
    const double w = side() * static_cast<double>(images_.size());
    return QRectF((width() - w) / 2, kTopRoom, w, side());
}

// In widget coordinates, with the strip's left edge added to selectorX_; selectorFrame() stays
// relative to the strip.
QRectF PhotoSliderView::ringFrame() const {
    const QRectF strip = stripRect();
    const double h = side();
    return QRectF(strip.x() + selectorX_ - kRingRoom, strip.y() - kRingRoom, h + 2 * kRingRoom, h + 2 * kRingRoom);
}

QRectF PhotoSliderView::markFrame() const {
    const QRectF strip = stripRect();
    return QRectF(strip.x() + strip.width() * 0.5 - 2, strip.y() - 11, 4, 4);
}

QRectF PhotoSliderView::selectorFrame() const { return QRectF(selectorX_, 0, side(), side()); }

// With a side of 60, a ring at 180 gives 180 / 60 / 6 = 0.5. The scale does not depend on the
// number of images, so a strip of four ends at 0.5.
double PhotoSliderView::value() const { return side() > 0 ? selectorX_ / side() * kStep : 0; }

// The inverse of value(). It neither limits v nor calls the value block.
void PhotoSliderView::setSliderPositionWithValue(double v) {
    selectorX_ = v / kStep * side();
    update();
}

void PhotoSliderView::setValue(double v) {
    setSliderPositionWithValue(v);
    raiseValueBlock();
}

void PhotoSliderView::setValue(double v, bool animated) {
    if (!animated) return setValue(v);
    // The value block is called when the move ends, not on the way; setValue then also puts the
    // ring exactly on v.
    moveSelectorTo(v / kStep * side(), true, [this, v] { setValue(v); });
}

// Compares the ring's centre, not its left edge, with the strip's middle; both limits count as
// inside.
bool PhotoSliderView::onMiddle() const {
    const double m = stripRect().width() * 0.5;
    const double c = selectorX_ + side() * 0.5;
    return c >= m - kSnapDistance && c <= m + kSnapDistance;
}

void PhotoSliderView::play(foundation::Sound sound) {
    lastSound_ = sound;
    foundation::AppSounds::playSound(sound);
}

void PhotoSliderView::raiseValueBlock(bool fromUser) {
    const double v = value();
    if (valueBlock) valueBlock(v);
    const bool middle = onMiddle();
    double target = markTarget_;
    if (middle && markAlpha_ > 0) target = 0;
    if (!middle && markAlpha_ == 0) target = 0.25;
    // A drag reports at every step, so the fade starts only when its target changes; otherwise
    // each step would restart it.
    if (target != markTarget_) {
        markTarget_ = target;
        if (mark_) mark_->cancel();
        const double from = markAlpha_;
        mark_ = ViewAnimation::run(this, 0.2, [this, from, target](double t) {
            markAlpha_ = lerp(from, target, t);
            update();
        });
    }
    // Only the exact ends count. pan() makes them reachable by limiting the ring to the strip:
    // with seven images its last place is six sides along, which is 1.
    if (fromUser && (v == 0 || v == 1)) feedback_.selectionChanged();
}

// Takes over from a move in progress at the ring's present place. The follow-up ignores the
// finished flag, and an unanimated move takes the same path with a duration of 0.
void PhotoSliderView::moveSelectorTo(double x, bool animated, std::function<void()> then) {
    if (move_) move_->cancel();
    const double from = selectorX_;
    move_ = ViewAnimation::spring(this, animated ? 0.3 : 0, 0, static_cast<double>(0.8f), 1,
                                  [this, from, x](double t) {
                                      selectorX_ = lerp(from, x, t);
                                      update();
                                  },
                                  [then](bool) {
                                      if (then) then();
                                  });
}

void PhotoSliderView::selectPhotoView(int index) {
    if (index < 0 || index >= images_.size()) return;
    const double x = index * side();
    // Choosing the thumbnail already under the ring makes no sound and reports nothing.
    if (selectorX_ == x) return;
    if (index == 3)
        play(foundation::Sound::StepToMiddle);
    else
        play(selectorX_ < x ? foundation::Sound::StepForward : foundation::Sound::StepBack);
    moveSelectorTo(x, true, [this] { raiseValueBlock(); });
}

void PhotoSliderView::next() {
    if (images_.isEmpty()) return;
    // Between thumbnails the lower one counts: with a side of 60, a ring at 90 gives k = 1 and
    // moves on to index 2.
    const int k = static_cast<int>(std::floor(6 * value()));
    // Never past the last thumbnail there is (the strip may hold fewer than seven).
    selectPhotoView(std::min(k + 1, static_cast<int>(images_.size()) - 1));
}

void PhotoSliderView::previous() {
    if (images_.isEmpty()) return;
    const int k = static_cast<int>(std::floor(6 * value()));
    // From index 0 or 1, or anywhere between them and 2, the target is the first thumbnail. The
    // upper limit covers a ring set beyond a short strip.
    selectPhotoView(k < 2 ? 0 : std::min(k - 1, static_cast<int>(images_.size()) - 1));
}

// x is where the ring's centre should go, in strip coordinates. It is first kept half a side from
// both ends: with seven images of side 60, x = 10 becomes 30. Of the velocity only the sign is
// used.
void PhotoSliderView::pan(PanState state, double x, double velocity) {
    if (images_.isEmpty()) return;
    const double h = side(), w = stripRect().width();
    if (x - h * 0.5 < 0)
        x = h * 0.5;
    else if (x + h * 0.5 > w)
        x = w - h * 0.5;
    const double m = w * 0.5, g = selectorX_ + h * 0.5;
    // Gives feedback once on entering the snap zone: the old centre g lies before the near edge
    // and x on or past it, in the direction of travel.
    if ((velocity > 0 && g < m - kSnapDistance && m - kSnapDistance <= x) ||
        (velocity <= 0 && g > m + kSnapDistance && m + kSnapDistance >= x))
        feedback_.selectionChanged();
    // However the drag ends, released or cancelled, near the middle it snaps there.
    if ((state == PanState::Ended || state == PanState::Cancelled) && onMiddle()) {
        play(foundation::Sound::SliderSnap);
        // The middle is reported once, at once; the selector then glides there in 0.2 s.
        const double from = value();
        if (move_) move_->cancel();
        // The order matters: this reports 0.5 while the ring is there, the next line puts the ring
        // back unreported, and the glide then moves it without further reports.
        setValue(0.5);
        setSliderPositionWithValue(from);
        move_ = ViewAnimation::run(this, 0.2, [this, from](double t) { setSliderPositionWithValue(lerp(from, 0.5, t)); });
        return;
    }
    // Also reached when a drag ends away from the middle; the ring stays where it was let go,
    // between thumbnails if need be.
    if (x != g) {
        selectorX_ = x - h * 0.5;
        update();
        raiseValueBlock(true);
    }
}

void PhotoSliderView::mousePressEvent(QMouseEvent* e) {
    pressed_ = true;
    dragged_ = false;
    pressX_ = lastX_ = e->position().x() - stripRect().x();
}

void PhotoSliderView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const double x = e->position().x() - stripRect().x();
    // Movement under 3 points still counts as a tap. Once passed, the limit no longer applies, so
    // a drag may return to its start.
    if (!dragged_ && std::fabs(x - pressX_) < 3) return;
    pan(dragged_ ? PanState::Changed : PanState::Began, x, x - lastX_);
    dragged_ = true;
    lastX_ = x;
}

void PhotoSliderView::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_) return;
    pressed_ = false;
    // A tap's index is the whole number of sides: 130 / 60 gives 2. Points left of the strip are
    // excluded first, since -10 / 60 would truncate to 0 and pick the first thumbnail; points past
    // the end are turned away by selectPhotoView.
    const double x = e->position().x() - stripRect().x();
    if (dragged_)
        pan(PanState::Ended, x, x - lastX_);
    else if (x >= 0 && side() > 0)
        selectPhotoView(static_cast<int>(x / side()));
}

void PhotoSliderView::hideEvent(QHideEvent* e) {
    cancelDrag();
    QWidget::hideEvent(e);
}

void PhotoSliderView::changeEvent(QEvent* e) {
    // Losing the window's activation can mean that the release never arrives here.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) cancelDrag();
    QWidget::changeEvent(e);
}

void PhotoSliderView::cancelDrag() {
    // No release follows: the drag ends where the pointer last was.
    if (!pressed_) return;
    // Cleared first, so a late move or release is ignored. A press that had not become a drag
    // selects nothing.
    pressed_ = false;
    if (dragged_) pan(PanState::Cancelled, lastX_, 0);
}

void PhotoSliderView::paintEvent(QPaintEvent*) {
    if (images_.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF strip = stripRect();
    const double h = side();
    // The rounded clip is for the thumbnails only; the mark above the strip and the ring reaching
    // past its edges are drawn after it is lifted.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(strip, 8, 8);
    p.setClipPath(clip);
    for (qsizetype i = 0; i < images_.size(); ++i)
        drawImage(p, images_[i], QRectF(strip.x() + i * h, strip.y(), h, h), ContentMode::AspectFill);
    p.restore();
    if (markAlpha_ > 0) {
        QColor mark = AppAppearance::defaultNeutralColor();
        mark.setAlphaF(markAlpha_);
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(markFrame());
    }
    QPen ring(AppAppearance::defaultTintColor(), 5);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    // The pen's middle line: half the pen inside the ring's frame.
    const double halfPen = ring.widthF() / 2;
    p.drawRoundedRect(ringFrame().adjusted(halfPen, halfPen, -halfPen, -halfPen), 13, 13);
}

}  // namespace ui
