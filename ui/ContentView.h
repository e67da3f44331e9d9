// A container that shows one content view and, with zooming on, puts it in a zooming scroll view
// (pinch = Ctrl+wheel or a pinch gesture, pan = drag or wheel, double-tap = double click). It fits
// the content at the lowest zoom, centres it while smaller than the container and can keep the
// visible region while the content is replaced.
#pragma once

#include "ui/Animation.h"
#include "ui/ImageView.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QGestureEvent;

namespace ui {

class ViewAnimation;

// The zooming scroll view: the content view is laid out at its natural size times the zoom
// scale, at its centre (in content coordinates) minus the content offset.
class ZoomScrollView : public QWidget {
public:
    explicit ZoomScrollView(QWidget* parent = nullptr);

    void setContent(QWidget* content, QSizeF naturalSize);
    QWidget* content() const { return content_; }

    double zoomScale() const { return zoom_; }
    double minimumZoomScale() const { return minimum_; }
    double maximumZoomScale() const { return maximum_; }
    void setMinimumZoomScale(double s) { minimum_ = s; }
    void setMaximumZoomScale(double s) { maximum_ = s; }
    // Clamped to the limits; the middle of the visible part stays where it is.
    void setZoomScale(double scale);
    QSizeF contentSize() const { return {natural_.width() * zoom_, natural_.height() * zoom_}; }
    QPointF contentOffset() const { return offset_; }
    void setContentOffset(QPointF offset);
    // The content view's centre in content coordinates.
    void setContentCenter(QPointF centre);
    QPointF contentCenter() const { return centre_; }
    // The content view's frame in the scroll content's coordinates.
    QRectF contentFrame() const;
    // Zooms so that `rect` (in the content view's own, unzoomed coordinates) fills the view.
    void zoomToRect(const QRectF& rect, bool animated);
    bool isAnimatingZoom() const { return zoomAnimation_ != nullptr; }

    bool panEnabled() const { return panEnabled_; }
    void setPanEnabled(bool on) { panEnabled_ = on; }
    bool gesturesEnabled() const { return gestures_; }
    void setGesturesEnabled(bool on);

    std::function<void()> didZoom;
    std::function<void()> didEndZooming;
    std::function<void(QPointF)> doubleTap;  // in the content view's coordinates
    std::function<void(QPointF)> tap;
    std::function<void(bool)> longPress;       // true when it begins, false when it ends

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void relayout();
    void clampOffset();
    void zoomAbout(double scale, QPointF viewPoint);
    QPointF toContent(QPointF viewPoint) const;
    void gestureEvent(QGestureEvent* e);

    QPointer<QWidget> content_;
    QSizeF natural_;
    double zoom_ = 1, minimum_ = 1, maximum_ = 1;
    QPointF offset_, centre_;
    bool panEnabled_ = true;
    bool gestures_ = false;
    QPointer<ViewAnimation> zoomAnimation_;
    // Mouse state.
    bool pressed_ = false, moved_ = false, longPressing_ = false;
    QPointF pressAt_, lastAt_;
    QTimer longPressTimer_;
};

class ContentView : public QWidget {
public:
    explicit ContentView(QWidget* parent = nullptr);
    ~ContentView() override;

    bool zoomEnabled() const { return scrollView_ != nullptr; }
    void setZoomEnabled(bool enabled);
    bool scaleContentToFit() const { return scaleContentToFit_; }
    void setScaleContentToFit(bool on) { scaleContentToFit_ = on; }
    bool maintainingContentViewZoomAndPosition() const { return maintaining_; }

    QWidget* contentView() const { return content_; }
    // Shows `view` (null: none). The previous content is taken out and stays a hidden child.
    virtual void setContentView(QWidget* view);
    ZoomScrollView* scrollView() const { return scrollView_; }
    QSizeF contentViewSize() const { return contentViewSize_; }
    QRect layoutBounds() const { return layoutBounds_; }
    bool zoomed() const;

    std::function<void(ContentView*)> contentChanged;
    std::function<void(bool)> longPressBlock;

    void maintainContentViewZoomAndPositionWithBlock(const std::function<void()>& block);
    void setRelativeZoomScale(double r, bool animated, std::function<void(bool)> completion = {},
                              double duration = 0.2);
    double relativeZoomScale() const;
    void resetZoomScale() { setRelativeZoomScale(0, false); }
    void resetZoomScale(double duration, std::function<void(bool)> completion) {
        setRelativeZoomScale(0, zoomed(), std::move(completion), duration);
    }
    void resetZoomScaleAndContentOffset(bool reset, std::function<void(bool)> completion);
    void setZoomScaleWithContentView(const ContentView& other);
    QRectF zoomRectForScale(float scale, QPointF centre) const;
    void zoomRectWithCenter(QPointF centre);
    static void setAnimateResetZoomScale(bool animate);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void layoutContentView();
    void setZoomScalesForContentView();
    void centerContentView();
    void removeContentView();

private:
    QPointer<QWidget> content_;
    ZoomScrollView* scrollView_ = nullptr;
    bool scaleContentToFit_ = true;
    bool maintaining_ = false;
    QSizeF contentViewSize_;
    QRect layoutBounds_;
};

class ImageContentView : public ContentView {
public:
    explicit ImageContentView(QWidget* parent = nullptr);

    // The same size as the shown image: only the picture changes (zoom and position stay).
    virtual void setImage(const QImage& image);
    QImage image() const;
    ImageView* imageView() const;
    ContentMode contentMode() const { return imageViewContentMode_; }
    void setContentMode(ContentMode mode);
    ContentMode imageViewContentMode() const { return imageViewContentMode_; }
    void setImageViewContentMode(ContentMode mode) { imageViewContentMode_ = mode; }

private:
    ContentMode imageViewContentMode_ = ContentMode::ScaleToFill;
};

}  // namespace ui
