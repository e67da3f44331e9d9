// The edit screen's zoomable container of the render view: it creates the render view on first
// use and keeps it, sizes it to each picture (one drawable pixel per picture point), keeps the
// unprocessed picture and a cache of the processed one, answers full-size renders for sharing and
// passes the application's state changes on to the render view.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWindow>

#include "render_view/ProcessedImageCache.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "render_view/widgets/VideoButtonView.h"
#include "ui/ContentView.h"

namespace render_view {

class GraphicsContentView : public ui::ImageContentView {
public:
    // `options`: those of the render view (the line-boil settings and update queue it works with).
    explicit GraphicsContentView(QWidget* parent = nullptr, GraphicsView::Options options = {});
    ~GraphicsContentView() override;

    // The render view, created on first use.
    GraphicsViewWidget* graphicsView();

    using ui::ImageContentView::setImage;
    // Shows the picture through the render view (null: no picture).
    void setImage(const media::ImageRef& picture);
    void clearImage();
    // A cropped picture shown in place of the current one (null: only stored).
    void setCroppedImage(const media::ImageRef& picture);
    media::ImageRef croppedImage() const { return croppedImage_; }
    media::ImageRef unprocessedImage() const { return image_; }
    // The current picture as drawn now (rendered at most once per change); null without a picture.
    media::ImageRef processedImage();
    // The full-size render of a picture, with the display picture put back afterwards.
    FullSizeResult processedImageForImage(const media::ImageRef& picture);
    FullSizeResult processedImageForImageData(const std::shared_ptr<media::ImageData>& record);

    void setRelativeCornerRadius(double fraction);
    double relativeCornerRadius() const { return relativeCornerRadius_; }
    void setShowOriginal(bool show);

    // The application's state changes. On the desktop the container follows whether its window is
    // in the foreground (foreground below): leaving it is resign-active then enter-background,
    // coming back is enter-foreground then become-active. Focus going to another window changes
    // nothing: a window shown without focus is still in the foreground.
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    // In the foreground: the application is neither hidden nor suspended (Qt's states, which a
    // desktop reports for a locked session or a hidden application), and the window, once shown,
    // is neither hidden nor minimised.
    static bool foreground(Qt::ApplicationState state, QWindow::Visibility window);

    // The round play button over a picture that carries a video (null without one).
    VideoButtonView* videoButton() const { return videoButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    GraphicsViewWidget* makeGraphicsView(GraphicsView::Options options);
    void setGraphicsViewWithImage(const media::ImageRef& picture);
    void updateVideoButton();
    void showVideoProgress(VideoProgressEvent event, double progress, bool cancellable);
    // Sends the state changes for a move into or out of the foreground.
    void followForeground();
    GraphicsView& renderView() { return graphicsView()->view(); }

    GraphicsViewWidget* graphicsView_ = nullptr;
    media::ImageRef image_;
    media::ImageRef croppedImage_;
    ProcessedImageCache processed_;
    double relativeCornerRadius_ = 0.0;
    Qt::ApplicationState applicationState_ = Qt::ApplicationActive;
    QPointer<QWindow> window_;  // the window whose visibility is followed (once it was shown)
    QMetaObject::Connection windowVisibility_;
    bool foreground_ = true;
    QPointer<VideoButtonView> videoButton_;
};

}  // namespace render_view
