/*
 * Stands in for a widget with a picture of it, painted on an overlay the size of the parent. A
 * dynamic property on the target leads to its helper, so repeated calls share one. The value
 * setters store what they get and call changed, which either hides the target and shows the
 * overlay or, at rest, does the reverse and queues the helper's removal. Painting and the rest
 * test use the same transform.
 */
#include "ui/AnimatedSnapshot.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
const char* const kHelperProperty = "quilloraAnimatedSnapshot";
// How far a transform may move the widget's corners and still be the widget at rest: what an
// animation's arithmetic leaves on its way back (a scale of 1.0000078 after a sampled bounce)
// moves no pixel, and must not keep the widget hidden under its picture.
constexpr double kRestDistance = 0.01;
}

AnimatedSnapshot::AnimatedSnapshot(QWidget* target) : QWidget(target->parentWidget()), target_(target) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(parentWidget()->rect());
    parentWidget()->installEventFilter(this);
    target->setProperty(kHelperProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // isHidden rather than isVisible: a target whose parent is not on screen yet still counts as
    // shown.
    targetWasVisible_ = !target->isHidden();
    refresh();
    show();
    // Directly above the widget: what lies above it stays above its picture.
    raise();
    // children() lists widgets in stacking order, bottom first, so the next widget after the
    // target is the one the overlay must go under. With none there, the overlay stays on top from
    // raise().
    const auto siblings = parentWidget()->children();
    for (auto i = siblings.indexOf(target) + 1; i > 0 && i < siblings.size(); ++i) {
        auto* sibling = qobject_cast<QWidget*>(siblings[i]);
        if (sibling && sibling != this) {
            stackUnder(sibling);
            break;
        }
    }
}

AnimatedSnapshot* AnimatedSnapshot::existing(const QWidget* target) {
    if (!target) return nullptr;
    return dynamic_cast<AnimatedSnapshot*>(target->property(kHelperProperty).value<QObject*>());
}

AnimatedSnapshot* AnimatedSnapshot::of(QWidget* target) {
    if (!target || !target->parentWidget()) return nullptr;
    if (auto* helper = existing(target)) return helper;
    return new AnimatedSnapshot(target);
}

double AnimatedSnapshot::opacityOf(const QWidget* target) {
    auto* helper = existing(target);
    return helper ? helper->opacity() : 1;
}

void AnimatedSnapshot::setOpacity(QWidget* target, double opacity) {
    if (auto* helper = existing(target)) return helper->setOpacity(opacity);
    // Opacity 1 without a helper is already the widget's state, so no overlay and no grab are
    // spent on it.
    if (opacity >= 1) return;
    if (auto* helper = of(target)) helper->setOpacity(opacity);
}

void AnimatedSnapshot::setScale(QWidget* target, double sx, double sy) {
    if (auto* helper = existing(target)) return helper->setScale(sx, sy);
    if (sx == 1 && sy == 1) return;
    if (auto* helper = of(target)) helper->setScale(sx, sy);
}

void AnimatedSnapshot::setOpacity(double opacity) {
    opacity_ = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1;
    changed();
}
void AnimatedSnapshot::setScale(double sx, double sy) {
    scale_ = {sx, sy};
    changed();
}
void AnimatedSnapshot::setRotation(double radians) {
    rotation_ = radians;
    changed();
}
void AnimatedSnapshot::setTranslation(double dx, double dy) {
    translation_ = {dx, dy};
    changed();
}
void AnimatedSnapshot::setAnchor(QPointF unitPoint) {
    anchor_ = unitPoint;
    changed();
}

void AnimatedSnapshot::setExtraTransform(const QTransform& transform) {
    extra_ = transform;
    changed();
}

void AnimatedSnapshot::setMask(const QPainterPath& shape, bool invert) {
    mask_ = shape;
    invertMask_ = invert;
    changed();
}

void AnimatedSnapshot::release(QWidget* target, bool visible) {
    if (auto* helper = existing(target)) {
        // The property goes first, as deleteLater leaves the helper alive until the event loop
        // turns; of() would otherwise hand out the one being removed.
        target->setProperty(kHelperProperty, QVariant());
        helper->hide();
        helper->deleteLater();
    }
    if (target) target->setVisible(visible);
}

void AnimatedSnapshot::refresh() {
    if (!target_) return;
    picture_ = target_->grab();
    update();
}

QTransform AnimatedSnapshot::transform() const {
    if (!target_) return {};
    const QRectF r = target_->geometry();
    // The anchor in the parent's coordinates. For a 100 x 50 widget at (10, 20) with anchor (0.5,
    // 0.5) it is (60, 45); at scale 0.5 the top left corner then lands on (35, 32.5).
    const QPointF a(r.x() + anchor_.x() * r.width(), r.y() + anchor_.y() * r.height());
    QTransform rotation;
    rotation.rotateRadians(rotation_);
    // Applied left to right: to the anchor, scale, turn, the extra transform, back and moved.
    QTransform t = QTransform::fromTranslate(-a.x(), -a.y()) * QTransform::fromScale(scale_.x(), scale_.y()) *
                   rotation * extra_ * QTransform::fromTranslate(a.x() + translation_.x(), a.y() + translation_.y());
    return t;
}

bool AnimatedSnapshot::atRest() const {
    if (opacity_ < 1 || !mask_.isEmpty()) return false;
    if (!target_) return true;
    const QTransform moved = transform();
    const QRectF r = target_->geometry();
    for (const QPointF corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
        const QPointF shift = moved.map(corner) - corner;
        // Written as a negated less-than so that a NaN shift counts as not at rest. On a widget
        // 400 pixels wide, scale 1.0000078 about the centre moves a corner about 0.0016 sideways,
        // which passes.
        if (!(std::fabs(shift.x()) < kRestDistance && std::fabs(shift.y()) < kRestDistance)) return false;
    }
    return true;
}

void AnimatedSnapshot::changed() {
    if (!target_) return;
    if (atRest()) {
        // Back at rest: the widget shows itself again. The helper stays until the event loop
        // turns, so that a change made right after (an animation passing through rest) keeps it.
        if (targetWasVisible_) target_->show();
        hide();
        if (!releasePending_) {
            releasePending_ = true;
            QTimer::singleShot(0, this, [this] {
                releasePending_ = false;
                // A setter called since the timer was queued may have taken the widget off rest
                // again, and then the helper stays.
                if (!atRest()) return;
                if (target_) target_->setProperty(kHelperProperty, QVariant());
                deleteLater();
            });
        }
        return;
    }
    show();
    // The picture is taken as the target leaves rest; while it is hidden, later steps reuse it, so
    // new content needs a call to refresh.
    if (!target_->isHidden()) {
        refresh();
        target_->hide();
    }
    update();
}

void AnimatedSnapshot::paintEvent(QPaintEvent*) {
    if (!target_ || opacity_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    painter.setTransform(transform());
    if (!mask_.isEmpty()) {
        // The mask moves from the widget's coordinates to the parent's. As the painter's transform
        // is already set, the clip scales and turns with the picture.
        QPainterPath clip = mask_.translated(target_->geometry().topLeft());
        if (invertMask_) {
            QPainterPath all;
            all.addRect(QRectF(target_->geometry()));
            clip = all.subtracted(clip);
        }
        painter.setClipPath(clip);
    }
    painter.drawPixmap(target_->geometry(), picture_);
}

bool AnimatedSnapshot::eventFilter(QObject* object, QEvent* event) {
    if (object == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(object, event);
}

}  // namespace ui
