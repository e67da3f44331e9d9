#include "render_view/widgets/GraphicsViewWidget.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "render_view/CameraFocusIndicator.h"
#include "render_view/widgets/QtSupport.h"
#include "ui/AppAppearance.h"

namespace render_view {

// ---- The output image view ----

AnimatedOutputImageView::AnimatedOutputImageView(QWidget* parent) : view_(new ui::AnimatedImageView(parent)) {
    view_->setGeometry(parent ? parent->rect() : QRect());
    view_->setContentMode(ui::ContentMode::ScaleToFill);
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

AnimatedOutputImageView::~AnimatedOutputImageView() {
    delete view_.data();
}

void AnimatedOutputImageView::setImage(media::ImageRef image) {
    image_ = std::move(image);
    if (view_) view_->setImage(image_ ? qImageFromImage(*image_) : QImage());
}

void AnimatedOutputImageView::setAnimationImages(std::vector<media::ImageRef> frames) {
    frames_ = std::move(frames);
    if (!view_) return;
    QList<QImage> images;
    images.reserve(static_cast<qsizetype>(frames_.size()));
    // A mirrored frame is the same picture as an earlier one: share its QImage too.
    std::vector<std::pair<const media::Image*, QImage>> converted;
    for (const media::ImageRef& frame : frames_) {
        QImage image;
        for (const auto& [source, done] : converted)
            if (source == frame.get()) image = done;
        if (image.isNull() && frame) {
            image = qImageFromImage(*frame);
            converted.emplace_back(frame.get(), image);
        }
        images.push_back(image);
    }
    view_->setAnimationImages(std::move(images));
}

void AnimatedOutputImageView::setAnimationDuration(double seconds) {
    if (view_) view_->setAnimationDuration(seconds);
}

double AnimatedOutputImageView::animationDuration() const {
    return view_ ? view_->animationDuration() : 0.0;
}

void AnimatedOutputImageView::startAnimatingAtFrame(std::size_t frame) {
    if (view_) view_->startAnimatingAtFrame(frame);
}

void AnimatedOutputImageView::stopAnimating() {
    if (view_) view_->stopAnimating();
}

bool AnimatedOutputImageView::isAnimating() const {
    return view_ && view_->isAnimating();
}

std::size_t AnimatedOutputImageView::animationFrameNumber() const {
    return view_ ? view_->animationFrameNumber() : 0;
}

void AnimatedOutputImageView::attach() {
    if (!view_) return;
    if (QWidget* parent = view_->parentWidget()) view_->setGeometry(parent->rect());
    view_->show();
    view_->lower();
}

void AnimatedOutputImageView::detach() {
    if (view_) view_->hide();
}

bool AnimatedOutputImageView::isAttached() const {
    return view_ && !view_->isHidden();
}

// ---- The widget ----

GraphicsViewWidget::GraphicsViewWidget(QWidget* parent, GraphicsView::Options options) : QWidget(parent) {
    QtMainLoop::install();
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!options.clock) options.clock = std::make_shared<QtFrameClock>();
    if (!options.outputImageViewFactory)
        options.outputImageViewFactory = [this] { return std::make_unique<AnimatedOutputImageView>(this); };
    if (!options.backgroundColor) {
        const QColor colour = ui::AppAppearance::defaultBackgroundColor();
        options.backgroundColor = CVector3{static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()),
                                           static_cast<float>(colour.blueF())};
    }
    options.frame = {0, 0, static_cast<double>(std::max(2, width())), static_cast<double>(std::max(2, height()))};
    options.contentScale = contentScale();
    view_ = std::make_unique<GraphicsView>(std::move(options));
    // The consumer runs on the renderer thread with a frame that is only valid during the call:
    // the pixels are copied into a QImage of its own before the call returns, then painted here.
    QPointer<GraphicsViewWidget> self(this);
    view_->layer().setConsumer([self](const platform::PresentedFrame& frame) {
        if (frame.width < 1 || frame.height < 1 ||
            frame.rgba.size() < static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4)
            return;
        QImage copy = QImage(frame.rgba.data(), frame.width, frame.height, frame.width * 4,
                             QImage::Format_RGBA8888)
                          .copy();
        platform::dispatch::mainQueue().async([self, copy = std::move(copy)] {
            if (!self) return;
            self->presented_ = copy;
            self->update();
        });
    });
}

GraphicsViewWidget::~GraphicsViewWidget() {
    camera_.reset();  // the camera stops before the view goes
    view_.reset();  // the renderer stops before the widget's state goes
}

double GraphicsViewWidget::contentScale() const {
    return fixedScale_ > 0 ? fixedScale_ : devicePixelRatioF();
}

void GraphicsViewWidget::setContentScale(double scale) {
    fixedScale_ = scale > 0 ? scale : 0.0;
    applyGeometry();
}

void GraphicsViewWidget::setCornerRadius(double radius) {
    cornerRadius_ = std::max(0.0, radius);
    updateMask();
    update();
}

void GraphicsViewWidget::updateMask() {
    // The mask clips the output image view (a child) as well as the painted frames.
    if (cornerRadius_ <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

ui::AnimatedImageView* GraphicsViewWidget::outputWidget() const {
    auto* output = dynamic_cast<AnimatedOutputImageView*>(view_->renderOutputImageView());
    return output ? output->widget() : nullptr;
}

void GraphicsViewWidget::applyGeometry() {
    view_->setFrame({0, 0, static_cast<double>(width()), static_cast<double>(height())}, contentScale());
    view_->layoutSubviews();
    if (ui::AnimatedImageView* output = outputWidget()) output->setGeometry(rect());
}

void GraphicsViewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyGeometry();
    updateMask();
    // A mask at rest follows the view's new bounds; a moving one lands on them.
    if (maskInner_ && !maskAnimation_) maskInner_ = squareMaskTarget();
}

QRectF GraphicsViewWidget::squareMaskTarget() const {
    const QRectF bounds(rect());
    if (!maskSquare_) return bounds;
    const double side = std::min(bounds.width(), bounds.height());
    return {bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side};
}

void GraphicsViewWidget::animateSquareMask(bool square, bool animated) {
    if (maskAnimation_) maskAnimation_->cancel();
    // Square on: a new mask over the whole view whose window closes to the square. Off: the
    // window opens to the whole view, then the mask goes.
    if (square) maskInner_ = QRectF(rect());
    if (!maskInner_) return;
    maskSquare_ = square;
    const QRectF from = *maskInner_;
    QPointer<GraphicsViewWidget> self(this);
    maskAnimation_ = ui::ViewAnimation::spring(
        this, animated ? kSquareMaskDuration : 0.0, 0, kSquareMaskDamping, kSquareMaskVelocity,
        [this, from](double t) {
            maskInner_ = ui::lerpRect(from, squareMaskTarget(), t);
            update();
        },
        [self, square](bool finished) {
            if (!self || !finished || square) return;
            self->maskInner_.reset();
            self->update();
        });
    update();
}

void GraphicsViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, cornerRadius_ > 0);
    if (cornerRadius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.setClipPath(clip);
    }
    painter.fillRect(rect(), ui::AppAppearance::defaultBackgroundColor());
    if (!presented_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), presented_);
    }
    if (camera_) paintCameraOverlays(painter, *camera_, QRectF(rect()), maskInner_);
}

LiveCamera& GraphicsViewWidget::liveCamera() {
    if (!camera_) {
        camera_ = std::make_unique<LiveCamera>(*view_);
        camera_->setSquareMaskHandler([this](bool square, bool animated) { animateSquareMask(square, animated); });
    }
    return *camera_;
}

void paintCameraOverlays(QPainter& painter, LiveCamera& view, const QRectF& bounds) {
    std::optional<QRectF> inner;
    if (view.squareMaskShown()) {
        const double side = std::min(bounds.width(), bounds.height());
        inner = QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    }
    paintCameraOverlays(painter, view, bounds, inner);
}

void paintCameraOverlays(QPainter& painter, LiveCamera& view, const QRectF& bounds,
                         const std::optional<QRectF>& maskInner) {
    // The square mask covers what lies outside its window; the grid thirds the picture (the
    // mask's window when there is a mask) at alpha 0.4.
    QRectF picture = bounds;
    if (maskInner) {
        picture = *maskInner;
        QPainterPath outside;
        outside.addRect(bounds);
        outside.addRect(picture);
        painter.fillPath(outside, Qt::black);
    }
    if (view.gridShown()) {
        painter.setPen(QPen(QColor(255, 255, 255, 102), 1.0));
        for (int i = 1; i < 3; ++i) {
            const double x = picture.left() + picture.width() * i / 3, y = picture.top() + picture.height() * i / 3;
            painter.drawLine(QPointF(x, picture.top()), QPointF(x, picture.bottom()));
            painter.drawLine(QPointF(picture.left(), y), QPointF(picture.right(), y));
        }
    }
    // The headless focus indicator's state: a square where the user clicked, a circle in the
    // middle while the camera refocuses by itself.
    auto* indicator = dynamic_cast<HeadlessFocusIndicator*>(view.focus().focusIndicator());
    if (!indicator || !view.focus().focusEnabled()) return;
    painter.setPen(QPen(QColor(255, 214, 10), 1.5));
    painter.setBrush(Qt::NoBrush);
    const QPointF at(indicator->at.x, indicator->at.y);
    if (indicator->isPointFocusViewActive()) painter.drawRect(QRectF(at - QPointF(30, 30), QSizeF(60, 60)));
    if (indicator->isAutoFocusViewActive()) painter.drawEllipse(at, 40, 40);
}

bool GraphicsViewWidget::event(QEvent* event) {
    // Pinches zoom the camera only while it shows; otherwise they go to the container.
    if (event->type() == QEvent::NativeGesture && camera_ && camera_->zoomEnabled()) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture) {
            pinchScale_ = 1.0;
            camera_->handlePinch(1.0, true);
        } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            pinchScale_ *= 1.0 + gesture->value();
            camera_->handlePinch(pinchScale_, false);
        }
        return true;
    }
    return QWidget::event(event);
}

void GraphicsViewWidget::mousePressEvent(QMouseEvent* event) {
    pressAt_ = event->position();
    dragging_ = false;
    QWidget::mousePressEvent(event);
}

void GraphicsViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!camera_ || !camera_->focus().focusEnabled()) return QWidget::mouseMoveEvent(event);  // the container pans
    const QPointF moved = event->position() - pressAt_;
    if (!dragging_ && moved.manhattanLength() < 4) return;
    dragging_ = true;
    camera_->handleFocusPan({moved.x(), moved.y()}, {static_cast<double>(width()), static_cast<double>(height())});
    update();
}

void GraphicsViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ && camera_ && camera_->focus().focusEnabled()) {
        camera_->focus().handleFocusTap({event->position().x(), event->position().y()});
        update();
    }
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace render_view
