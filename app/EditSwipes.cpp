/*
 * A filter on the whole application sees mouse presses and releases and keeps one pending press
 * between them: the press decides whether a swipe may start, the release measures it and calls
 * back. The filter only watches and returns false throughout, so widgets still get their events.
 */
#include "app/EditSwipes.h"

#include "ui/ContentView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace app {

EditSwipes::EditSwipes(QWidget& screen, ui::ContentView& picture,
                       std::function<bool(const QWidget*)> ownDrags,
                       std::function<void(Qt::ArrowType)> overPicture,
                       std::function<void(Qt::ArrowType)> overScreen)
    : screen_(screen),
      picture_(picture),
      ownDrags_(std::move(ownDrags)),
      overPicture_(std::move(overPicture)),
      overScreen_(std::move(overScreen)) {
    qApp->installEventFilter(this);
}

EditSwipes::~EditSwipes() {
    qApp->removeEventFilter(this);
}

std::optional<Qt::ArrowType> EditSwipes::swipeDirection(QPointF from, QPointF to) {
    const QPointF d = to - from;
    if (std::hypot(d.x(), d.y()) < 40) return std::nullopt;
    // The factor of two leaves a gap around the diagonals: (60, 20) is a swipe to the right as 60
    // > 40, while (60, 40) is none, neither side being more than twice the other. Y grows
    // downwards, so a negative one means up.
    if (std::abs(d.x()) > 2 * std::abs(d.y())) return d.x() < 0 ? Qt::LeftArrow : Qt::RightArrow;
    if (std::abs(d.y()) > 2 * std::abs(d.x())) return d.y() < 0 ? Qt::UpArrow : Qt::DownArrow;
    return std::nullopt;
}

bool EditSwipes::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != &screen_ && !screen_.isAncestorOf(widget))) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        // An event a child ignores comes again to its parent: the first delivery of a press counts.
        if (tracking_ && from_ == mouse->globalPosition()) return false;
        // Cleared before the checks below, so that a refused press also drops an earlier one whose
        // release never came.
        tracking_ = false;
        startedOverPicture_ = false;
        from_ = QPointF();
        // Drags inside a child screen are its own (the wave, the carousels, the sliders); a zoomed
        // picture pans under the finger.
        if (ownDrags_(widget)) return false;
        const bool overPicture = widget == &picture_ || picture_.isAncestorOf(widget);
        if (overPicture && picture_.zoomed()) return false;
        tracking_ = true;
        startedOverPicture_ = overPicture;
        from_ = mouse->globalPosition();
    } else if (tracking_) {
        // The first release uses the press up: the same release passed on to a parent finds
        // nothing to measure, and no callback runs twice.
        tracking_ = false;
        if (const auto direction = swipeDirection(from_, mouse->globalPosition())) {
            if (*direction == Qt::LeftArrow || *direction == Qt::RightArrow) {
                if (startedOverPicture_) overPicture_(*direction);
            } else {
                overScreen_(*direction);
            }
        }
    }
    return false;
}

}  // namespace app
