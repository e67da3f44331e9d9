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

namespace ui {
class PortraitAlignedView;
}

namespace render_view {

// The veil of a change between camera modes: over the render view, it blurs the live picture
// (`blur` 0: none, 1: the light blur) and darkens it with black at `dim`.
class BlurTransitionView : public QWidget {
public:
    explicit BlurTransitionView(GraphicsViewWidget* over);
    double blur() const { return blur_; }
    double dim() const { return dim_; }
    void setBlur(double blur);
    void setDim(double dim);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;  // follows the render view's size

private:
    QPointer<GraphicsViewWidget> over_;
    double blur_ = 0, dim_ = 0;
};

// The camera-permission prompt: a plain button whose text says how to allow the camera; pressed
// (a click, or Enter or Space once it has the focus) it opens the settings.
class CameraAccessButton : public QAbstractButton {
public:
    explicit CameraAccessButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {270, 200}; }
    static QString promptText();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool keyboardFocus_ = false;  // reached with Tab: the mark shows
};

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

    // ---- The live camera in the container ----
    // Enabling turns zooming off and starts the render view's camera; `completion` runs once the
    // first frame is through. Disabling stops it, then runs `completion`.
    void animateCameraEnabled(bool enabled, Block completion = nullptr);
    void animateCameraPaused(bool paused, Block completion = nullptr);
    // Only while the camera shows (the display link runs): the compare split, a snapshot, a
    // recording, a swap. A snapshot waits for focus to settle, then runs `snap`, takes the still,
    // runs `completion` and hands the upright still to `snapCompletion`.
    void animateForCompare(bool showing, double angle, media::Point point);
    void animateCameraSnap(Block snap, LiveCamera::SnapBlock snapCompletion, Block completion);
    void animateCameraSnap(Block snap, Block completion) { animateCameraSnap(std::move(snap), nullptr, std::move(completion)); }
    void animateCameraBeginVideoCapture();
    void animateCameraEndVideoCapture(std::function<void(std::optional<std::filesystem::path>)> block);
    void animateFrontBack(Block block = nullptr);
    void animateCameraShowing(bool showing);
    // 1: video mode; anything else: stills.
    void animateCameraMode(int mode);
    bool cameraEnabled();
    int cameraMode();
    std::optional<platform::capture::FlashMode> flashMode();
    void setFlashMode(platform::capture::FlashMode mode);
    bool flashSupported();
    bool squareAspectRatio();
    // Through a blurred change (the block runs at once, under the blur).
    void setSquareAspectRatio(bool square);
    bool capturingVideo();
    // The blurred change between camera modes: the supplementary views go, the live picture
    // blurs and darkens over kBlurTransitionDuration; the block runs then (or at once with
    // `beginImmediately`), and the blur clears over the same time before the views come back.
    void beginBlurTransition(Block block, bool beginImmediately);
    static constexpr double kBlurTransitionDuration = 0.24, kBlurTransitionDim = 0.3;
    BlurTransitionView* blurTransitionView() const { return blurView_; }
    // Without camera access (anything but 3) the prompt takes the camera view's place; once
    // access is there (or on disabling) the render view shows again. `completion` runs after it.
    void animateForAccess(bool access, Block completion = nullptr);
    CameraAccessButton* cameraAccessView() const { return cameraAccessView_; }
    // The camera access (3: authorised; the default grants it) and what the prompt opens: the
    // owner gives the application's own settings, as every access alert's "Settings" does.
    std::function<int()> cameraAccess;
    std::function<void()> openSettings;
    // Told when the camera changes (started, swapped, mode); asked for a shot by the volume keys.
    std::function<void()> cameraChanged;
    std::function<void()> cameraSnapRequested;

    // The round play button over a picture that carries a video (null without one).
    VideoButtonView* videoButton() const { return videoButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    GraphicsViewWidget* makeGraphicsView(GraphicsView::Options options);
    // Before the camera starts or resumes: `completion` runs once with its first frame, and the
    // view's snap requests come to cameraSnapRequested.
    void setCameraBlocks(LiveCamera& camera, Block completion);
    // The render view upright in the container's bounds (width the shorter side), at the
    // default content scale, its wrapper turning it back to portrait.
    void placeCameraView();
    bool hasCameraAccess() const;
    void setGraphicsViewWithImage(const media::ImageRef& picture);
    void updateVideoButton();
    void showVideoProgress(VideoProgressEvent event, double progress, bool cancellable);
    void cameraWillChange();
    // Sends the state changes for a move into or out of the foreground.
    void followForeground();
    GraphicsView& renderView() { return graphicsView()->view(); }
    LiveCamera& liveCamera() { return graphicsView()->liveCamera(); }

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
    QPointer<ui::PortraitAlignedView> cameraWrapper_;
    QPointer<CameraAccessButton> cameraAccessView_;
    QPointer<BlurTransitionView> blurView_;
};

}  // namespace render_view
