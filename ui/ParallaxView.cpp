/*
 * Moves child widgets by differing fractions of each change in a content offset, which gives the
 * impression of depth. Drags and rotation rates are both turned into a new offset and passed to
 * setContentOffset, which shares the change out by stacking order. Each moved widget carries its
 * unrounded position as a property, so fractions survive the whole-pixel moves. Resizing refits
 * the background and centres it again.
 */
#include "ui/ParallaxView.h"

#include <QMouseEvent>

#include <cmath>

namespace ui {

ParallaxView::ParallaxView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    // Runs per frame while motion control is on; without a rotation source a frame changes
    // nothing.
    link_ = new DisplayLink([this] {
        if (!rotationRateSource) return;
        const QPointF rate = rotationRateSource();
        setContentOffset(contentOffsetWithRotationRate(rate.x(), rate.y()));
    }, this);
}

// Qt keeps child widgets in stacking order, lowest first, and raise() and lower() reorder the
// list. setContentOffset relies on this: the index decides how far a layer moves.
QList<QWidget*> ParallaxView::layers() const {
    QList<QWidget*> list;
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child)) list.push_back(w);
    return list;
}

// Deletes the former container together with the view inside it. The scale sets the room for
// travel: a 500 x 400 view at scale 1.2 gets a 600 x 480 container at (-50, -40), so 50 points
// each way across. At scale 1 there is no room, and setContentOffset holds every axis that would
// move.
void ParallaxView::setBackgroundView(QWidget* view, double scale) {
    delete background_.data();
    auto* container = new QWidget(this);
    container->resize(static_cast<int>(width() * scale), static_cast<int>(height() * scale));
    view->setParent(container);
    view->move((container->width() - view->width()) / 2, (container->height() - view->height()) / 2);
    view->show();
    background_ = container;
    fittedSize_ = size();
    container->move((width() - container->width()) / 2, (height() - container->height()) / 2);
    container->show();
    // Puts the container first in the child list, where setContentOffset expects it.
    container->lower();
}

void ParallaxView::setBackgroundImage(const QImage& image, QSize size, ContentMode mode) {
    auto* view = new ImageView(image);
    view->setContentMode(mode);
    // The size must be set before the hand-over, which centres the view by it.
    view->resize(size);
    setBackgroundView(view);
}

void ParallaxView::setBackgroundImage(const QImage& image) {
    setBackgroundImage(image, image.deviceIndependentSize().toSize(), ContentMode::Center);
}

void ParallaxView::setFrontView(QWidget* view) {
    front_view_ = view;
    view->setParent(this);
    view->show();
    view->raise();
}

void ParallaxView::addLayer(QWidget* view) {
    view->setParent(this);
    view->show();
    view->raise();
    // The new layer was just raised above everything, so the front view has to be raised again.
    if (front_view_) front_view_->raise();
}

QPointF ParallaxView::contentOffsetWithRotationRate(double x, double y, int orientation) const {
    const double limit = static_cast<double>(0.1f);
    const double rx = std::fabs(x) > limit ? 2.5 * x : 0, ry = std::fabs(y) > limit ? 2.5 * y : 0;
    switch (orientation) {
        case 4: return offset_ + QPointF(-rx, ry);
        case 3: return offset_ + QPointF(rx, -ry);
        case 2: return offset_ + QPointF(-ry, -rx);
        default: return offset_ + QPointF(ry, rx);
    }
}

// With a distance factor of 2, a front factor of 20 and four children (background, A, B, front),
// the divisors are 8, 6, 4 and -20. A change of 24 across thus moves them by 3, 4, 6 and -1.2.
// Vertical changes are applied with the sign reversed.
void ParallaxView::setContentOffset(QPointF p) {
    const QList<QWidget*> all = layers();
    const auto n = static_cast<float>(all.size());
    const QPointF delta = p - offset_;
    bool lockX = false, lockY = false;
    if (background_) {
        const float divisor = static_cast<float>(distance_) * n;
        // A divisor of 0 (a depth factor of 0) moves nothing rather than dividing by it.
        if (divisor != 0) {
            QRectF frame(exactPosition(background_), QSizeF(background_->size()));
            QPointF centre = frame.center() + QPointF(delta.x() / divisor, -delta.y() / divisor);
            QRectF moved = frame;
            moved.moveCenter(centre);
            // An axis on which the background would uncover an edge is held, for the background
            // here and for the other layers below; the other axis still moves.
            if (moved.left() > 0 || moved.right() < width()) {
                lockX = true;
                centre.setX(frame.center().x());
            }
            if (moved.top() > 0 || moved.bottom() < height()) {
                lockY = true;
                centre.setY(frame.center().y());
            }
            shiftLayer(background_, centre - frame.center());
        }
    }
    for (qsizetype index = 1; index < all.size(); ++index) {
        QWidget* view = all[index];
        if (view == background_) continue;
        const float divisor = view == front_view_ ? -static_cast<float>(front_)
                                                  : static_cast<float>(distance_) * static_cast<float>(n - index);
        if (divisor == 0) continue;
        shiftLayer(view, QPointF(lockX ? 0 : delta.x() / divisor, lockY ? 0 : -delta.y() / divisor));
    }
    // The offset takes the new value even when an axis was held, so it is not limited by the
    // background's edges.
    offset_ = p;
}

QPointF ParallaxView::exactPosition(const QWidget* view) {
    // A position moved by someone else since our last shift starts afresh from where it is.
    const QVariant kept = view->property("quilloraParallaxPosition");
    return kept.isValid() && kept.toPointF().toPoint() == view->pos() ? kept.toPointF() : QPointF(view->pos());
}

// Four shifts of 0.3 are kept as 0.3, 0.6, 0.9 and 1.2 and end one pixel on; rounding each shift
// alone would never move the widget.
void ParallaxView::shiftLayer(QWidget* view, QPointF shift) {
    const QPointF at = exactPosition(view) + shift;
    view->setProperty("quilloraParallaxPosition", at);
    view->move(at.toPoint());
}

void ParallaxView::setMotionControl(bool on) {
    if (on == motion_) return;
    motion_ = on;
    if (on)
        link_->start();
    else
        link_->stop();
}

void ParallaxView::resizeEvent(QResizeEvent*) {
    if (!background_) return;
    // The container keeps its margin around the view: it grows and shrinks by the view's change
    // (counted from the size it was last fitted to, since a hidden view hears of a resize late).
    const QSize change = size() - fittedSize_;
    // A 500 x 400 view with a 600 x 480 container, resized to 700 x 500, gives 800 x 580: the
    // margins stay 50 and 40. Sizes stop at 0.
    background_->resize((background_->size() + change).expandedTo(QSize(0, 0)));
    fittedSize_ = size();
    // The background itself grows with its container, so that no gap opens at the new edges.
    for (auto* view : background_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        view->resize((view->size() + change).expandedTo(QSize(0, 0)));
        view->move((background_->width() - view->width()) / 2, (background_->height() - view->height()) / 2);
    }
    // Drops any parallax shift of the background, though offset_ stays. The exact centre, perhaps
    // a half point, is stored so that later shifts start from it.
    const QPointF centred((width() - background_->width()) / 2.0, (height() - background_->height()) / 2.0);
    background_->setProperty("quilloraParallaxPosition", centred);
    background_->move(centred.toPoint());
}

void ParallaxView::mousePressEvent(QMouseEvent* e) { lastDrag_ = e->position(); }

void ParallaxView::mouseMoveEvent(QMouseEvent* e) {
    if (!panning_) return;
    const QPointF t = e->position() - lastDrag_;
    lastDrag_ = e->position();
    // The vertical step is negated here and again in setContentOffset, so the background follows
    // the pointer both ways.
    setContentOffset(offset_ + QPointF(t.x(), -t.y()));
}

}  // namespace ui
