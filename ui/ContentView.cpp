/*
 * Hosts a content widget either directly or inside a scroll view that zooms and pans it.
 * ZoomScrollView turns mouse, wheel and pinch input into a scale, a content centre and an offset,
 * and relayout() converts these into the child's geometry. After a scale change it calls didZoom,
 * through which ContentView centres content smaller than the view, and didEndZooming, which
 * switches panning on or off. ContentView also derives the scale limits from the content's natural
 * size, and ImageContentView swaps image views in as that content.
 */
#include "ui/ContentView.h"

#include "ui/Animation.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Shared by all content views: when off, setRelativeZoomScale jumps to its target without an
// animation.
bool gAnimateResetZoomScale = true;
constexpr double kZoomedTolerance = 0.001;
}  // namespace

// ---- ZoomScrollView

ZoomScrollView::ZoomScrollView(QWidget* parent) : QWidget(parent) {
    longPressTimer_.setSingleShot(true);
    longPressTimer_.setInterval(250);
    QObject::connect(&longPressTimer_, &QTimer::timeout, this, [this] {
        // A press that has ended or moved too far within the 250 ms is no long press. Once the
        // flag is set, the release reports the end and sends no tap.
        if (!pressed_ || moved_) return;
        longPressing_ = true;
        if (longPress) longPress(true);
    });
}

void ZoomScrollView::setContent(QWidget* content, QSizeF naturalSize) {
    content_ = content;
    natural_ = naturalSize;
    if (content_) {
        content_->setParent(this);
        // Changing the parent hides a widget in Qt, so it has to be shown again.
        content_->show();
    }
    relayout();
}

// Besides pinching, the flag gates presses, double clicks and the wheel, which are passed on to
// the parent while it is off.
void ZoomScrollView::setGesturesEnabled(bool on) {
    gestures_ = on;
    if (on)
        grabGesture(Qt::PinchGesture);
    else
        ungrabGesture(Qt::PinchGesture);
}

// The frame before scrolling; relayout subtracts the offset to get the position in the view.
QRectF ZoomScrollView::contentFrame() const {
    const QSizeF size = contentSize();
    return QRectF(centre_.x() - size.width() / 2, centre_.y() - size.height() / 2, size.width(), size.height());
}

void ZoomScrollView::setContentCenter(QPointF centre) {
    centre_ = centre;
    relayout();
}

void ZoomScrollView::clampOffset() {
    const QSizeF size = contentSize();
    // Content 300 wide in a view 100 wide may scroll from 0 to 200; content that fits is held at
    // 0.
    const double maxX = std::max(0.0, size.width() - width());
    const double maxY = std::max(0.0, size.height() - height());
    offset_.setX(std::clamp(offset_.x(), 0.0, maxX));
    offset_.setY(std::clamp(offset_.y(), 0.0, maxY));
}

void ZoomScrollView::setContentOffset(QPointF offset) {
    offset_ = offset;
    clampOffset();
    relayout();
}

void ZoomScrollView::relayout() {
    if (!content_) return;
    // The content takes the zoomed size rounded, not every pixel the frame touches: a content view
    // up to two pixels larger than its picture drew the picture with a band of the background
    // along two of its edges.
    const QRectF frame = contentFrame().translated(-offset_);
    content_->setGeometry(QRect(QPoint(qRound(frame.x()), qRound(frame.y())),
                                QSize(qRound(frame.width()), qRound(frame.height()))));
}

QPointF ZoomScrollView::toContent(QPointF viewPoint) const {
    const QRectF frame = contentFrame();
    // Undoes scrolling, frame position and zoom in turn: with the frame at 20, no offset and zoom
    // 2, view x 60 is content x 20.
    return {(viewPoint.x() + offset_.x() - frame.x()) / zoom_, (viewPoint.y() + offset_.y() - frame.y()) / zoom_};
}

void ZoomScrollView::setZoomScale(double scale) {
    zoomAbout(scale, QPointF(width() / 2.0, height() / 2.0));
}

// Keeps the content under viewPoint in place while the scale changes. Going from 1 to 2 about x
// 150, with content and view both 200 wide, gives an offset of 300 - 150 = 150. The final clamp
// wins near an edge, where the point may shift.
void ZoomScrollView::zoomAbout(double scale, QPointF viewPoint) {
    if (!std::isfinite(scale)) return;
    // std::clamp needs its lower limit first, so limits that are crossed, as they can be while
    // being set one after the other, are put in order.
    scale = std::clamp(scale, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    // Has to be taken before zoom_ changes, because toContent works with the current scale.
    const QPointF anchor = toContent(viewPoint);
    const QPointF oldCentreRatio(natural_.width() > 0 ? centre_.x() / (natural_.width() * zoom_) : 0.5,
                                 natural_.height() > 0 ? centre_.y() / (natural_.height() * zoom_) : 0.5);
    zoom_ = scale;
    // The centre keeps its place relative to the content until the owner centres it again.
    centre_ = QPointF(oldCentreRatio.x() * natural_.width() * zoom_, oldCentreRatio.y() * natural_.height() * zoom_);
    // The owner may move the centre here, so the frame is read afterwards; an offset from the
    // older frame would miss the anchor.
    if (didZoom) didZoom();
    const QRectF frame = contentFrame();
    offset_ = QPointF(frame.x() + anchor.x() * zoom_ - viewPoint.x(), frame.y() + anchor.y() * zoom_ - viewPoint.y());
    clampOffset();
    relayout();
}

void ZoomScrollView::zoomToRect(const QRectF& rect, bool animated) {
    // The rectangle is in unscaled content units. Written as negations, the tests also turn away
    // NaN.
    if (!(rect.width() > 0) || !(rect.height() > 0)) return;
    // The smaller ratio fits the whole rectangle: 50 by 100 in a view of 200 by 200 gives 2, not
    // 4.
    double target = std::min(width() / rect.width(), height() / rect.height());
    target = std::clamp(target, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    // Sets the scale, centres the content at its own size, lets the owner adjust that, and then
    // scrolls the rectangle's middle to the view's middle. The animated path repeats all of this
    // at each step.
    auto apply = [this, rect](double scale) {
        zoom_ = scale;
        const QSizeF size = contentSize();
        centre_ = QPointF(size.width() / 2, size.height() / 2);
        if (didZoom) didZoom();
        const QRectF frame = contentFrame();
        offset_ = QPointF(frame.x() + rect.center().x() * zoom_ - width() / 2.0,
                          frame.y() + rect.center().y() * zoom_ - height() / 2.0);
        clampOffset();
        relayout();
    };
    // An earlier zoom still running would go on overwriting the scale, so it is stopped in both
    // paths.
    if (zoomAnimation_) zoomAnimation_->cancel();
    if (!animated) {
        apply(target);
        if (didEndZooming) didEndZooming();
        return;
    }
    const double from = zoom_;
    zoomAnimation_ = ViewAnimation::run(
        this, 0.3, 0, TimingCurves::defaultCurve(), [apply, from, target](double t) { apply(lerp(from, target, t)); },
        [this, self = QPointer<ZoomScrollView>(this)](bool) {
            // The guard is tested before any member is touched, in case the view is gone when the
            // animation finishes.
            if (self && didEndZooming) didEndZooming();
        });
}

void ZoomScrollView::resizeEvent(QResizeEvent*) {
    clampOffset();
    relayout();
}

bool ZoomScrollView::event(QEvent* e) {
    if (e->type() == QEvent::Gesture) {
        gestureEvent(static_cast<QGestureEvent*>(e));
        // Gestures are consumed here, whether or not they hold a pinch.
        return true;
    }
    return QWidget::event(e);
}

void ZoomScrollView::gestureEvent(QGestureEvent* e) {
    auto* pinch = static_cast<QPinchGesture*>(e->gesture(Qt::PinchGesture));
    if (!pinch) return;
    // scaleFactor is the change since the previous step, not since the pinch began, hence the
    // multiplication by the current zoom.
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
        zoomAbout(zoom_ * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
    if (pinch->state() == Qt::GestureFinished && didEndZooming) didEndZooming();
}

void ZoomScrollView::mousePressEvent(QMouseEvent* e) {
    if (!gestures_) return e->ignore();
    pressed_ = true;
    moved_ = false;
    longPressing_ = false;
    pressAt_ = lastAt_ = e->position();
    longPressTimer_.start();
}

void ZoomScrollView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return e->ignore();
    const QPointF delta = e->position() - lastAt_;
    lastAt_ = e->position();
    // Stays set until the next press, so a drag that returns to its start is still not a tap.
    // lastAt_ follows the pointer before this limit is passed, so panning begins without a jump.
    if ((e->position() - pressAt_).manhattanLength() > 3) moved_ = true;
    if (panEnabled_ && moved_) setContentOffset(offset_ - delta);
}

void ZoomScrollView::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_) return e->ignore();
    pressed_ = false;
    longPressTimer_.stop();
    if (longPressing_) {
        longPressing_ = false;
        if (longPress) longPress(false);
        return;
    }
    if (!moved_ && tap) tap(toContent(e->position()));
}

void ZoomScrollView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!gestures_) return e->ignore();
    longPressTimer_.stop();
    // Qt sends a press and release before the double click and another release after it. Clearing
    // the flag makes that last release do nothing, so it adds no second tap.
    pressed_ = false;
    if (doubleTap) doubleTap(toContent(e->position()));
}

void ZoomScrollView::wheelEvent(QWheelEvent* e) {
    if (!gestures_) return e->ignore();
    if (e->modifiers() & Qt::ControlModifier) {
        // A wheel notch is 120 units and zooms by 1.1, so two notches give 1.21.
        const double steps = e->angleDelta().y() / 120.0;
        zoomAbout(zoom_ * std::pow(1.1, steps), e->position());
        // The wheel has no closing event, so each step counts as the end of a zoom and refreshes
        // panning.
        if (didEndZooming) didEndZooming();
        return;
    }
    if (!panEnabled_) return e->ignore();
    // Devices without pixel deltas scroll 30 pixels per notch.
    const QPoint delta = e->pixelDelta().isNull() ? e->angleDelta() / 4 : e->pixelDelta();
    setContentOffset(offset_ - QPointF(delta));
}

// ---- ContentView

ContentView::ContentView(QWidget* parent) : QWidget(parent) {}

ContentView::~ContentView() {
    delete scrollView_;
    scrollView_ = nullptr;
}

// The tolerance absorbs rounding: 1.0005 over a minimum of 1 does not count as zoomed.
bool ContentView::zoomed() const {
    return scrollView_ && std::fabs(scrollView_->zoomScale() - scrollView_->minimumZoomScale()) > kZoomedTolerance;
}

void ContentView::setZoomEnabled(bool enabled) {
    if (enabled == zoomEnabled()) return;
    if (enabled) {
        scrollView_ = new ZoomScrollView(this);
        scrollView_->setGeometry(rect());
        scrollView_->didZoom = [this] { centerContentView(); };
        scrollView_->didEndZooming = [this] {
            // Panning is allowed while zoomed in; at the minimum scale plain wheel events go to
            // the parent.
            if (scrollView_) scrollView_->setPanEnabled(zoomed());
        };
        scrollView_->doubleTap = [this](QPointF p) { zoomRectWithCenter(p); };
        scrollView_->longPress = [this](bool began) {
            if (longPressBlock) longPressBlock(began);
        };
        scrollView_->show();
    } else {
        // A QWidget deletes its children with it, so the content is moved out before the scroll
        // view goes.
        if (content_ && content_->parentWidget() == scrollView_) content_->setParent(this);
        delete scrollView_;
        scrollView_ = nullptr;
    }
    if (scrollView_) scrollView_->setGesturesEnabled(enabled);
    layoutContentView();
}

// Takes the content back from the scroll view, hidden and at its natural size, but neither deletes
// it nor clears content_. It remains a child of this view until someone deletes it.
void ContentView::removeContentView() {
    if (!content_) return;
    content_->hide();
    if (content_->parentWidget() != this) content_->setParent(this);
    content_->hide();
    content_->setGeometry(QRect(QPoint(0, 0), contentViewSize_.toSize()));
}

void ContentView::setContentView(QWidget* view) {
    // Runs while contentViewSize_ still describes the old content, whose size it restores.
    removeContentView();
    content_ = view;
    // The size at this moment becomes the natural size that all scales refer to; the layout below
    // may resize the widget, so it is read first.
    contentViewSize_ = view ? QSizeF(view->size()) : QSizeF();
    layoutContentView();
    if (contentChanged) contentChanged(this);
}

void ContentView::layoutContentView() {
    if (!content_) return;
    layoutBounds_ = rect();
    removeContentView();
    if (!scrollView_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
        return;
    }
    // Returns to scale 1 and offset 0 before the content is handed over, so the zoom of the
    // previous layout does not carry into the new one. The limits come first because setZoomScale
    // clamps to them.
    scrollView_->setMinimumZoomScale(1);
    scrollView_->setMaximumZoomScale(1);
    scrollView_->setZoomScale(1);
    scrollView_->setContentOffset({0, 0});
    scrollView_->setContent(content_, contentViewSize_);
    setZoomScalesForContentView();
    centerContentView();
}

void ContentView::setZoomScalesForContentView() {
    if (!scrollView_) return;
    const double w = contentViewSize_.width(), h = contentViewSize_.height();
    const double W = scrollView_->width(), H = scrollView_->height();
    // Content of no size (or an empty container) has nothing to fit: it stays at scale 1.
    double s = 1;
    if (w > 0 && h > 0 && W > 0 && H > 0) s = std::min(W / w, H / h);
    if (!std::isfinite(s) || s <= 0) s = 1;
    // For 400 by 200 content in a 200 by 200 view s is 0.5, and the range is 0.5 to 1. For 100 by
    // 100 content s is 2: fitting gives 2 to 4, otherwise it stays at natural size with 1 to 2.
    const double minimum = scaleContentToFit_ ? s : std::min(s, 1.0);
    scrollView_->setMinimumZoomScale(minimum);
    scrollView_->setMaximumZoomScale(2 * minimum);
    scrollView_->setZoomScale(minimum);
}

void ContentView::centerContentView() {
    if (maintaining_ || !scrollView_) return;
    const QSizeF content = scrollView_->contentSize();
    const double W = scrollView_->width(), H = scrollView_->height();
    // Content 100 wide in a view of 200 gets a margin of 50 and its centre at 100. Content wider
    // than the view gets no margin, so its frame starts at 0, where clampOffset expects it.
    const double dx = W > content.width() ? (W - content.width()) * 0.5 : 0;
    const double dy = H > content.height() ? (H - content.height()) * 0.5 : 0;
    scrollView_->setContentCenter(QPointF(content.width() * 0.5 + dx, content.height() * 0.5 + dy));
}

void ContentView::resizeEvent(QResizeEvent*) {
    // Resized before the layout, which computes the fitting scale from the scroll view's size.
    if (scrollView_) scrollView_->setGeometry(rect());
    // A new layout resets zoom and offset, so it is skipped when the bounds are those of the last
    // one.
    if (layoutBounds_ != rect()) layoutContentView();
}

// Runs a block that may replace or resize the content, then shows the same relative part again. If
// 200 units from x 100 were visible of 400, the fractions are 0.25 and 0.5, and content now 800
// wide shows 400 units from x 200. Without zoom the block simply runs.
void ContentView::maintainContentViewZoomAndPositionWithBlock(const std::function<void()>& block) {
    if (!content_ || !scrollView_ || !zoomed()) {
        if (block) block();
        return;
    }
    const QRectF frame = scrollView_->contentFrame();
    const double zoom = scrollView_->zoomScale();
    QRectF visible((scrollView_->contentOffset().x() - frame.x()) / zoom,
                   (scrollView_->contentOffset().y() - frame.y()) / zoom, scrollView_->width() / zoom,
                   scrollView_->height() / zoom);
    const QSizeF old = contentViewSize_;
    if (!(old.width() > 0) || !(old.height() > 0)) {
        if (block) block();
        return;
    }
    const QRectF relative(visible.x() / old.width(), visible.y() / old.height(), visible.width() / old.width(),
                          visible.height() / old.height());
    // Suspends centring for the block and the zoom after it, unless the content left a margin at
    // the left or top; then centring still applies.
    if (visible.x() >= 0 && visible.y() >= 0) maintaining_ = true;
    if (block) block();
    // Tested again because the block may have switched zooming off and deleted the scroll view.
    if (scrollView_) {
        const QSizeF now = contentViewSize_;
        scrollView_->zoomToRect(QRectF(relative.x() * now.width(), relative.y() * now.height(),
                                       relative.width() * now.width(), relative.height() * now.height()),
                                false);
    }
    maintaining_ = false;
}

double ContentView::relativeZoomScale() const {
    if (!scrollView_) return 0;
    const double range = scrollView_->maximumZoomScale() - scrollView_->minimumZoomScale();
    // Equal limits leave no range to divide by and count as 0.
    return range != 0 ? (scrollView_->zoomScale() - scrollView_->minimumZoomScale()) / range : 0;
}

void ContentView::setAnimateResetZoomScale(bool animate) { gAnimateResetZoomScale = animate; }

void ContentView::setRelativeZoomScale(double r, bool animated, std::function<void(bool)> completion,
                                       double duration) {
    if (!scrollView_) {
        if (completion) completion(true);
        return;
    }
    const double minimum = scrollView_->minimumZoomScale();
    // 0 is the minimum scale and 1 the maximum: with limits 0.5 and 1, an r of 0.5 gives 0.75.
    const double target = minimum + (scrollView_->maximumZoomScale() - minimum) * r;
    if (!gAnimateResetZoomScale) {
        scrollView_->setZoomScale(target);
        if (completion) completion(true);
        return;
    }
    const double from = scrollView_->zoomScale();
    // The animation belongs to this view, and setZoomEnabled(false) can delete the scroll view
    // while it runs, so steps go through a guarded pointer.
    QPointer<ZoomScrollView> scroll(scrollView_);
    ViewAnimation::run(this, animated ? duration : 0, 0, TimingCurves::defaultCurve(),
                       [scroll, from, target](double t) {
                           if (scroll) scroll->setZoomScale(lerp(from, target, t));
                       },
                       std::move(completion));
}

void ContentView::resetZoomScaleAndContentOffset(bool reset, std::function<void(bool)> completion) {
    if (reset) return resetZoomScale(0.2, std::move(completion));
    // Assigning the offset to itself clamps it to the present content size and places the content
    // again.
    if (scrollView_) scrollView_->setContentOffset(scrollView_->contentOffset());
    if (completion) completion(true);
}

// Copies the other view's zoom when that view is zoomed. Limits go before the scale, which is
// clamped to them, and the scale before the offset, whose range depends on it.
void ContentView::setZoomScaleWithContentView(const ContentView& other) {
    if (!scrollView_ || !other.scrollView_ || !other.zoomed()) return;
    scrollView_->setMinimumZoomScale(other.scrollView_->minimumZoomScale());
    scrollView_->setMaximumZoomScale(other.scrollView_->maximumZoomScale());
    scrollView_->setZoomScale(other.scrollView_->zoomScale());
    scrollView_->setContentOffset(other.scrollView_->contentOffset());
}

QRectF ContentView::zoomRectForScale(float scale, QPointF c) const {
    // The part of the content that fills the view at that scale: 100 by 50 units for a view of 200
    // by 100 at scale 2.
    const double w = width() / static_cast<double>(scale), h = height() / static_cast<double>(scale);
    return QRectF(c.x() - w * 0.5, c.y() - h * 0.5, w, h);
}

void ContentView::zoomRectWithCenter(QPointF centre) {
    if (!scrollView_) return;
    // A double tap toggles: any zoom above the tolerance goes back to the minimum, otherwise to
    // the maximum. The centre is in content units, as toContent delivers it.
    const double scale = zoomed() ? scrollView_->minimumZoomScale() : scrollView_->maximumZoomScale();
    scrollView_->zoomToRect(zoomRectForScale(static_cast<float>(scale), centre), true);
}

// ---- ImageContentView

ImageContentView::ImageContentView(QWidget* parent) : ContentView(parent) {}

// Null when there is no content or it is another kind of widget; callers test for that.
ImageView* ImageContentView::imageView() const { return dynamic_cast<ImageView*>(contentView()); }

QImage ImageContentView::image() const {
    auto* view = imageView();
    return view ? view->image() : QImage();
}

void ImageContentView::setContentMode(ContentMode mode) {
    // Remembered apart from the view, so that image views made later by setImage get it too.
    imageViewContentMode_ = mode;
    if (auto* view = imageView()) view->setContentMode(mode);
}

void ImageContentView::setImage(const QImage& image) {
    ImageView* old = imageView();
    if (image.isNull()) {
        setContentView(nullptr);
        delete old;
        return;
    }
    // An image of the same size goes into the existing view without a new layout, which preserves
    // zoom and offset.
    if (old && old->image().size() == image.size()) {
        old->setImage(image);
        return;
    }
    auto* view = new ImageView(image, this);
    view->setContentMode(imageViewContentMode_);
    setContentView(view);
    // Deleted after setContentView, which still hides and moves the old view through content_.
    delete old;
}

}  // namespace ui
