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

class GraphicsViewWidget : public QWidget {
public:
    // The widget's options fill in the Qt frame clock, the output image view and the app's
    // background colour; the content scale follows the screen unless set.
    explicit GraphicsViewWidget(QWidget* parent = nullptr, GraphicsView::Options options = {});
    ~GraphicsViewWidget() override;

    GraphicsView& view() { return *view_; }
    // The last frame the drawable presented, as painted.
    QImage presentedFrame() const { return presented_; }
    // A fixed content scale (pixels per point) instead of the screen's (0: the screen's again).
    void setContentScale(double scale);
    double contentScale() const;
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }
    ui::AnimatedImageView* outputWidget() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyGeometry();
    void updateMask();

    std::unique_ptr<GraphicsView> view_;
    QImage presented_;
    double fixedScale_ = 0.0;
    double cornerRadius_ = 0.0;
};

}  // namespace render_view
