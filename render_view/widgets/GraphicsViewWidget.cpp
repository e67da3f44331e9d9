/*
 * Shows what a GraphicsView renders inside a Qt widget and plays sequences of frames in a child
 * widget above it. A rendered frame reaches the layer's consumer on the renderer thread, is copied
 * and posted to the main queue, stored in presented_ and painted at the next paintEvent. Still
 * images and sequences take another path: the GraphicsView hands them to the output image view
 * from its factory, which converts them to QImage for the child. Changes of size and scale meet in
 * applyGeometry, which keeps the GraphicsView and that child in step.
 */
#include "render_view/widgets/GraphicsViewWidget.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "render_view/widgets/QtSupport.h"
#include "ui/AppAppearance.h"

namespace render_view {

// ---- The output image view ----

AnimatedOutputImageView::AnimatedOutputImageView(QWidget* parent) : view_(new ui::AnimatedImageView(parent)) {
    view_->setGeometry(parent ? parent->rect() : QRect());
    view_->setContentMode(ui::ContentMode::ScaleToFill);
    // Mouse events fall through to the widget underneath, so the child covering it does not
    // swallow taps.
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
    // Frames A, B, C, B give four list entries but three conversions, as the last B finds its
    // QImage in `converted`. A null frame adds a null QImage, so positions in the list still match
    // those in frames_.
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
    // No layout manages the child, so it takes the parent's present size again here, then goes
    // beneath its siblings.
    if (QWidget* parent = view_->parentWidget()) view_->setGeometry(parent->rect());
    view_->show();
    view_->lower();
}

void AnimatedOutputImageView::detach() {
    if (view_) view_->hide();
}

bool AnimatedOutputImageView::isAttached() const {
    // isHidden looks at the child's own state: once attached it counts as attached even while its
    // parent is not on screen, when isVisible would be false.
    return view_ && !view_->isHidden();
}

// ---- The widget ----

GraphicsViewWidget::GraphicsViewWidget(QWidget* parent, GraphicsView::Options options) : QWidget(parent) {
    QtMainLoop::install();
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!options.clock) options.clock = std::make_shared<QtFrameClock>();
    // The factory captures the bare `this`, which holds because the widget owns the GraphicsView
    // and destroys it first in its destructor.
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
        // A frame of 100 by 50 needs at least 20000 bytes, four per pixel; a shorter buffer is
        // dropped, since the copy below would read past its end. Widening before multiplying keeps
        // the product from overflowing int.
        if (frame.width < 1 || frame.height < 1 ||
            frame.rgba.size() < static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4)
            return;
        QImage copy = QImage(frame.rgba.data(), frame.width, frame.height, frame.width * 4,
                             QImage::Format_RGBA8888)
                          .copy();
        platform::dispatch::mainQueue().async([self, copy = std::move(copy)] {
            // The widget can be destroyed while this task waits in the queue.
            if (!self) return;
            self->presented_ = copy;
            self->update();
        });
    });
}

GraphicsViewWidget::~GraphicsViewWidget() {
    view_.reset();  // the renderer stops before the widget's state goes
}

double GraphicsViewWidget::contentScale() const {
    return fixedScale_ > 0 ? fixedScale_ : devicePixelRatioF();
}

void GraphicsViewWidget::setContentScale(double scale) {
    // Zero or a negative scale drops the fixed one, and contentScale follows the screen's pixel
    // ratio again.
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
    // Null when the options brought a factory that makes another kind of output view, or when
    // there is none yet.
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
    // The mask is cut from rect(), so a new size needs a new one.
    updateMask();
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
        // The frame is stretched to the widget, so after a resize the previous one fills it until
        // the next arrives.
        painter.drawImage(QRectF(rect()), presented_);
    }
}

}  // namespace render_view
