/*
 * Draws a breathing icon, with a progress fill over it or a check mark in its place, and shows
 * such indicators above other views while input is ignored. The animations change scale and alpha
 * members and ask for a repaint; paintEvent() combines them. Breathing is a chain of timers, each
 * starting the next breath unless shouldStop_ is set by then. Indicators shown through the class
 * operations are kept in one list, from which finishAnimateActivityView() takes the last, fades it
 * out and deletes it.
 */
#include "ui/ActivityView.h"

#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"

#include "foundation/AppConstants.h"
#include "foundation/AppSounds.h"
#include "foundation/Color.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace ui {

namespace {
// Each way of a breath, in seconds.
constexpr double kBreath = 1.4;
// The indicators shown by the class operations, the last one at the back.
QList<QPointer<MoxelActivityView>>& shown() {
    // The entries turn null when an indicator is deleted along with its parent view;
    // lastActivityView() clears such entries off the end.
    static QList<QPointer<MoxelActivityView>> list;
    return list;
}
}  // namespace

MoxelActivityView::MoxelActivityView(QWidget* parent, bool animate) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    watchAncestors();
    if (animate) beginAnimating();
}

MoxelActivityView::~MoxelActivityView() {
    // Pairs with the begin call in beginAnimateActivityViewInView(). Doing it here ends the block
    // however the indicator goes, even when its parent view deletes it.
    if (blocksInput_) foundation::ApplicationUtility::endIgnoringInteractionEvents();
}

void MoxelActivityView::animateIcon(double to, double duration, double delay, double damping, double velocity,
                                    std::function<void(bool)> completion) {
    // One motion of the icon at a time: a new one takes over from where the icon is.
    if (iconAnimation_) iconAnimation_->cancel();
    const double from = iconScale_;
    iconAnimation_ = ViewAnimation::spring(this, duration, delay, damping, velocity,
                                           [this, from, to](double t) {
                                               iconScale_ = lerp(from, to, t);
                                               update();
                                           },
                                           std::move(completion));
}

void MoxelActivityView::beginAnimating() {
    // Cleared so that an earlier stop does not end the new breathing after its first breath.
    shouldStop_ = false;
    ViewAnimation::after(this, 0.8, [this] { breathe(true); });
}

void MoxelActivityView::breathe(bool forward) {
    direction_ = forward;
    breathing_ = true;
    // A breath: down to `scaleAmount` in 1.4 s, then back to rest in another 1.4 s; the next breath
    // (or the stop) follows the return.
    QPointer<MoxelActivityView> self(this);
    // The way back starts once the way down has finished. The pointer is checked because the
    // indicator may be gone by then.
    animateIcon(scaleAmount, kBreath, 0, 0.6, 1, [self](bool finished) {
        if (finished && self) self->animateIcon(self->useAlternativeScale ? 0.965 : 1.0, kBreath, 0, 0.6, 1);
    });
    // Without this a second call would leave two chains of breaths running side by side.
    if (timer_) timer_->cancel();
    // Fires after 2 * 1.4 = 2.8 s, when both ways are done. A stop requested 1 s into a breath
    // therefore takes effect 1.8 s later, with the icon set to rest.
    timer_ = ViewAnimation::after(this, 2 * kBreath, [this] {
        if (shouldStop_) {
            breathing_ = false;
            if (iconAnimation_) iconAnimation_->cancel();
            iconScale_ = 1;
            update();
            return;
        }
        breathe(!direction_);
    });
}

void MoxelActivityView::beginAnimatingForIntro(const std::function<void(bool)>& block) {
    shouldStop_ = false;
    animateIcon(0.9, 1.4, 0.8, 0.5, 1);
    // Called straight away with true; it does not wait for the motion, which itself starts after
    // 0.8 s.
    if (block) block(true);
}

void MoxelActivityView::finishAnimatingForIntro() { animateIcon(8, 1.4, 0, 0.5, 1); }

// Qt sends ParentChange to the widget that was moved. The indicator's own moves arrive here, those
// of the views around it in eventFilter().
bool MoxelActivityView::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) parentChanged(this);
    return QWidget::event(e);
}

bool MoxelActivityView::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ParentChange && watched->isWidgetType()) parentChanged(static_cast<QWidget*>(watched));
    return QWidget::eventFilter(watched, e);
}

// Rebuilds the whole chain up to the top view, because a move at any level changes everything
// above it. Ancestors may have been deleted since the last call, hence the null check.
void MoxelActivityView::watchAncestors() {
    for (const QPointer<QWidget>& ancestor : std::as_const(ancestors_))
        if (ancestor) ancestor->removeEventFilter(this);
    ancestors_.clear();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        ancestors_.push_back(ancestor);
    }
}

void MoxelActivityView::parentChanged(QWidget* moved) {
    watchAncestors();
    // Taken out of its window (itself, or a screen it lies in, left without a parent): the
    // breathing ends with the current breath. Moved into another view it goes on.
    QPointer<QWidget> guard(moved);
    // Looked at on the next turn of the event loop, so a view that is taken out and put into
    // another one straight away does not count as removed. By then the indicator may also have
    // left the moved view, which the ancestor test covers.
    QTimer::singleShot(0, this, [this, guard] {
        if (!guard || guard->parentWidget()) return;
        if (guard == this || guard->isAncestorOf(this)) finishAnimating();
    });
}

void MoxelActivityView::finishAnimatingImmediately() {
    finishAnimating();
    // The pending timer would otherwise start another breath or reset the icon later.
    if (timer_) timer_->cancel();
    if (iconAnimation_) iconAnimation_->cancel();
    breathing_ = false;
    iconScale_ = 1;
    update();
}

void MoxelActivityView::setProgress(double p) {
    // A p of 0.25 on a width of 100 gives 25. The width is read now, so a later resize does not
    // change the fill until the next call.
    fillWidth_ = width() * p;
    update();
}

void MoxelActivityView::showCheckmark() {
    checkmark_ = true;
    checkAlpha_ = 0;
    checkScale_ = 0.8;
    ViewAnimation::run(this, 0.2, [this](double t) {
        // The maximum lets the alpha rise but not fall back.
        checkAlpha_ = std::max(checkAlpha_, t);
        update();
    });
    ViewAnimation::spring(this, 2, 0, 0.5, 12, [this](double t) {
        checkScale_ = lerp(0.8, 1, t);
        update();
    });
}

void MoxelActivityView::animateActivityView(bool appear, std::function<void(bool)> completion) {
    if (appear) {
        outerScale_ = 0.1;
        alpha_ = 0;
    }
    // Appearing was just reset to 0.1 and 0, while disappearing starts from whatever is on screen,
    // so it does not jump.
    const double fromScale = outerScale_, toScale = appear ? 1 : 0.1;
    const double fromAlpha = alpha_, toAlpha = appear ? 1 : 0;
    ViewAnimation::spring(this, 0.4, 0, 0.8, 1,
                          [=, this](double t) {
                              outerScale_ = lerp(fromScale, toScale, t);
                              // The scale may run past its goal, but the alpha is held to 0 to 1,
                              // the range of a painter's opacity.
                              alpha_ = std::clamp(lerp(fromAlpha, toAlpha, t), 0.0, 1.0);
                              update();
                          },
                          std::move(completion));
}

MoxelActivityView* MoxelActivityView::lastActivityView() {
    auto& list = shown();
    while (!list.isEmpty() && !list.back()) list.removeLast();
    return list.isEmpty() ? nullptr : list.back().data();
}

MoxelActivityView* MoxelActivityView::beginAnimateActivityViewInView(QWidget* view, bool animate,
                                                                     std::function<void(bool)> completion) {
    foundation::ApplicationUtility::beginIgnoringInteractionEvents();
    auto* indicator = new MoxelActivityView(view, animate);
    indicator->blocksInput_ = true;
    indicator->resize(100, 100);
    // Centred in the view: at 375 by 667 this gives 137, 283. Without a view the indicator is a
    // window of its own and is not moved.
    if (view) indicator->move((view->width() - 100) / 2, (view->height() - 100) / 2);
    indicator->show();
    indicator->raise();
    shown().push_back(indicator);
    indicator->animateActivityView(true, std::move(completion));
    return indicator;
}

MoxelActivityView* MoxelActivityView::beginAnimateActivityViewCheckmarkInView(QWidget* view,
                                                                              std::function<void(bool)> completion) {
    // Made without breathing, since the check mark is drawn instead of the icon.
    auto* indicator = beginAnimateActivityViewInView(view, false, std::move(completion));
    indicator->showCheckmark();
    return indicator;
}

void MoxelActivityView::finishAnimateActivityView(std::function<void(bool)> completion) {
    // The indicator is picked on the next turn of the event loop, so one begun in the meantime
    // would be the one to go. If none is left, the completion is not called.
    QTimer::singleShot(0, qApp, [completion] {
        MoxelActivityView* last = lastActivityView();
        if (!last) return;
        // Taken off the list before the fade, so a second finish reaches the next indicator and
        // not this one again.
        shown().removeLast();
        QPointer<MoxelActivityView> guard(last);
        last->animateActivityView(false, [guard, completion](bool finished) {
            // Deleting the indicator gives back its own input block.
            if (guard) guard->deleteLater();
            if (completion) completion(finished);
        });
    });
}

void MoxelActivityView::mouseReleaseEvent(QMouseEvent* e) {
    if (!tap_ || !rect().contains(e->position().toPoint())) return;
    foundation::AppSounds::playSound(foundation::Sound::ActivityTap);
    // The order matters: the second motion starts from the scale the first one leaves behind.
    animateIcon(0.8, 0, 0, 1, 0);
    animateIcon(1, 2.0, 0, 0.2, 6.0);
}

void MoxelActivityView::paintEvent(QPaintEvent*) {
    if (alpha_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(alpha_);
    const QPointF c = QRectF(rect()).center();
    // Moving to the centre and back makes the scaling work about the middle instead of the top
    // left corner.
    p.translate(c);
    p.scale(outerScale_, outerScale_);
    p.translate(-c);
    if (checkmark_) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppAppearance::defaultDarkColor());
        p.drawEllipse(QRectF(rect()));
        p.save();
        // setOpacity() replaces the earlier value, so the product is needed: 0.5 and 0.4 give 0.2.
        p.setOpacity(alpha_ * checkAlpha_);
        p.translate(c);
        p.scale(checkScale_, checkScale_);
        p.translate(-c);
        const QRectF mark(c.x() - 22.5, c.y() - 22.5, 45, 45);
        p.drawImage(mark, Artwork::image("checkmark", QSize(90, 90)));
        p.restore();
        return;
    }
    p.translate(c);
    p.scale(iconScale_, iconScale_);
    p.translate(-c);
    // Rendered at twice the widget's size, 200 pixels for 100, and kept until that size changes.
    if (icon_.size() != size() * 2) icon_ = Artwork::image("iconForeground", size() * 2);
    p.drawImage(QRectF(rect()), icon_);
    // A negative width means no progress to show. The fill is drawn under the icon's scaling, so
    // it breathes along with it.
    if (fillWidth_ >= 0) {
        QColor fill = toQColor(fromQColor(AppAppearance::defaultAppTintColor()).adjust(0, 0, -0.1));
        fill.setAlphaF(0.75);
        p.fillRect(QRectF(0, 0, fillWidth_, height()), fill);
    }
}

}  // namespace ui
