// The render view on screen: a widget that owns the render view's core, paints the frames its
// drawable presents (read back on the renderer thread, copied there before the read-back buffer is
// given back, and painted here on the main thread with QPainter), sizes the drawable to itself and
// plays the line-boil sequence of still pictures in its output image view (ui::AnimatedImageView,
// kept behind everything else).
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "render_view/GraphicsView.h"
#include "render_view/LiveCamera.h"
#include "ui/AnimatedImageView.h"
#include "ui/Animation.h"

class QPainter;

namespace render_view {

// The output image view over ui::AnimatedImageView, a child of the render view's widget.
class AnimatedOutputImageView : public OutputImageView {
public:
    explicit AnimatedOutputImageView(QWidget* parent);
    ~AnimatedOutputImageView() override;

    void setImage(media::ImageRef image) override;
    media::ImageRef image() const override { return image_; }
    void setAnimationImages(std::vector<media::ImageRef> frames) override;
    const std::vector<media::ImageRef>& animationImages() const override { return frames_; }
    void setAnimationDuration(double seconds) override;
    double animationDuration() const override;
    void startAnimatingAtFrame(std::size_t frame) override;
    void stopAnimating() override;
    bool isAnimating() const override;
    std::size_t animationFrameNumber() const override;
    void attach() override;
    void detach() override;
    bool isAttached() const override;

    ui::AnimatedImageView* widget() const { return view_; }

private:
    QPointer<ui::AnimatedImageView> view_;
    media::ImageRef image_;
    std::vector<media::ImageRef> frames_;
};

// Draws the live camera's square mask, grid and focus indicator over a picture of its view. The
// mask shows the picture inside `maskInner` only (none: no mask); without it given, the mask is
// the centred square while the camera's square framing is on.
void paintCameraOverlays(QPainter& painter, LiveCamera& camera, const QRectF& bounds);
void paintCameraOverlays(QPainter& painter, LiveCamera& camera, const QRectF& bounds,
                         const std::optional<QRectF>& maskInner);

class GraphicsViewWidget : public QWidget {
public:
    // The widget's options fill in the Qt frame clock, the output image view and the app's
    // background colour; the content scale follows the screen unless set.
    explicit GraphicsViewWidget(QWidget* parent = nullptr, GraphicsView::Options options = {});
    ~GraphicsViewWidget() override;

    GraphicsView& view() { return *view_; }
    // The live camera over the view, made on first use (the widget's gestures then go to it).
    LiveCamera& liveCamera();
    bool hasLiveCamera() const { return camera_ != nullptr; }
    // The last frame the drawable presented, as painted.
    QImage presentedFrame() const { return presented_; }
    // A fixed content scale (pixels per point) instead of the screen's (0: the screen's again).
    void setContentScale(double scale);
    double contentScale() const;
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }
    ui::AnimatedImageView* outputWidget() const;
    // The square mask's window onto the picture (none without a mask): the whole view when the
    // mask is put on, springing to the centred square (0.4 s, damping 0.6, velocity 1) and back
    // to the whole view before the mask goes; without animation at once.
    std::optional<QRectF> squareMaskRect() const { return maskInner_; }
    static constexpr double kSquareMaskDuration = 0.4, kSquareMaskDamping = 0.6, kSquareMaskVelocity = 1.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The live camera's gestures: a click focuses and exposes there, a drag after it moves the
    // exposure, a pinch (a touchpad's zoom gesture) zooms.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyGeometry();
    void updateMask();
    void animateSquareMask(bool square, bool animated);
    QRectF squareMaskTarget() const;

    std::unique_ptr<GraphicsView> view_;
    std::unique_ptr<LiveCamera> camera_;  // goes before the view
    QImage presented_;
    double fixedScale_ = 0.0;
    double cornerRadius_ = 0.0;
    QPointF pressAt_;
    bool dragging_ = false;
    double pinchScale_ = 1.0;
    std::optional<QRectF> maskInner_;
    bool maskSquare_ = false;  // where the mask is going: the centred square, or the whole view
    QPointer<ui::ViewAnimation> maskAnimation_;
};

}  // namespace render_view
