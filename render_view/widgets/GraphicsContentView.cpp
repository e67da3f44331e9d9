#include "render_view/widgets/GraphicsContentView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

#include "foundation/AppConstants.h"
#include "foundation/LogUtility.h"
#include "render_view/widgets/QtVideoSoundPlayer.h"
#include "ui/ActivityView.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/ViewUtility.h"

namespace render_view {

GraphicsContentView::GraphicsContentView(QWidget* parent, GraphicsView::Options options)
    : ui::ImageContentView(parent) {
    GraphicsViewWidget* view = makeGraphicsView(std::move(options));
    view->setContentScale(1);
    view->resize(2, 2);
    view->view().setImageWithImage(nullptr);
    setContentView(view);
    // A picture that carries a video shows the play button; the video's sound plays beside it.
    VideoPlayback& playback = view->view().videoPlayback();
    playback.setVideoSoundPlayer(std::make_shared<QtVideoSoundPlayer>());
    connect(&playback, &VideoPlayback::playbackChanged, this, [this] { updateVideoButton(); });
    // The transcode of an oversized video and the re-render of a video for sharing show the busy
    // indicator with their progress; during a re-render a tap anywhere cancels it.
    connect(&playback, &VideoPlayback::transcodeProgress, this,
            [this](VideoProgressEvent event, double progress) { showVideoProgress(event, progress, false); });
    connect(&view->view().videoAssetOutputController(), &VideoAssetOutputController::renderProgress, this,
            [this](VideoProgressEvent event, double progress) { showVideoProgress(event, progress, true); });
}

void GraphicsContentView::showVideoProgress(VideoProgressEvent event, double progress, bool cancellable) {
    switch (event) {
    case VideoProgressEvent::Begin:
        ui::MoxelActivityView::beginAnimateActivityViewInView(this);
        if (cancellable)
            ui::TouchViewUtility::presentTouchInterceptView([this](QPointF) {
                if (graphicsView_) graphicsView_->view().videoAssetOutputController().cancelVideoAssetProcessing();
            });
        break;
    case VideoProgressEvent::Progress:
        if (ui::MoxelActivityView* activity = ui::MoxelActivityView::lastActivityView()) activity->setProgress(progress);
        break;
    case VideoProgressEvent::Finish:
        if (cancellable) ui::TouchViewUtility::dismissTouchView();
        ui::MoxelActivityView::finishAnimateActivityView();
        break;
    }
}

void GraphicsContentView::updateVideoButton() {
    VideoPlayback& playback = graphicsView()->view().videoPlayback();
    if (!playback.hasVideoPlayButton()) {
        delete videoButton_.data();
        return;
    }
    if (!videoButton_) {
        videoButton_ = new VideoButtonView(this);
        videoButton_->setGeometry(rect());
        // A tap plays the video; while it plays, a tap on the picture stops it.
        videoButton_->setBlock([this] {
            VideoPlayback& playback = graphicsView()->view().videoPlayback();
            if (playback.isPlayingVideoAsset()) playback.videoTapped();
            else playback.playVideoAsset();
        });
        videoButton_->show();
    }
    videoButton_->raise();
    const bool playing = playback.isPlayingVideoAsset();
    videoButton_->setAlpha(playing ? 0.0 : 1.0, playing ? 0.2 : 0.0);
}

void GraphicsContentView::resizeEvent(QResizeEvent* event) {
    ui::ImageContentView::resizeEvent(event);
    if (videoButton_) videoButton_->setGeometry(rect());
}

GraphicsContentView::~GraphicsContentView() {
    // The window of a top-level content view goes in QWidget's destructor and says so; by then
    // this object is no content view any more.
    disconnect(windowVisibility_);
}

GraphicsViewWidget* GraphicsContentView::graphicsView() {
    return graphicsView_ ? graphicsView_ : makeGraphicsView({});
}

GraphicsViewWidget* GraphicsContentView::makeGraphicsView(GraphicsView::Options options) {
    graphicsView_ = new GraphicsViewWidget(this, std::move(options));
    graphicsView_->resize(size().expandedTo(QSize(2, 2)));
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        applicationState_ = QGuiApplication::applicationState();
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            applicationState_ = state;
            followForeground();
        });
    }
    return graphicsView_;
}

bool GraphicsContentView::foreground(Qt::ApplicationState state, QWindow::Visibility window) {
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) return false;
    return window != QWindow::Hidden && window != QWindow::Minimized;
}

void GraphicsContentView::showEvent(QShowEvent* event) {
    ui::ImageContentView::showEvent(event);
    // The window exists once shown; from then on its visibility counts (a window not yet shown is
    // not one that went to the background). A window shown for the first time becomes visible
    // after this event, and says so through its signal.
    QWindow* shownIn = window()->windowHandle();
    if (shownIn == nullptr || shownIn == window_) return;
    disconnect(windowVisibility_);
    window_ = shownIn;
    windowVisibility_ = connect(shownIn, &QWindow::visibilityChanged, this, [this] { followForeground(); });
    if (shownIn->isVisible()) followForeground();
}

void GraphicsContentView::followForeground() {
    const bool now = foreground(applicationState_, window_ ? window_->visibility() : QWindow::AutomaticVisibility);
    if (now == foreground_) return;
    foreground_ = now;
    if (!now) {
        applicationWillResignActive();
        applicationDidEnterBackground();
    } else {
        applicationWillEnterForeground();
        applicationDidBecomeActive();
    }
}

void GraphicsContentView::setImage(const media::ImageRef& picture) {
    image_ = picture;
    if (picture) {
        setGraphicsViewWithImage(picture);
    } else {
        clearImage();
        setCroppedImage(nullptr);
    }
}

void GraphicsContentView::setGraphicsViewWithImage(const media::ImageRef& picture) {
    GraphicsViewWidget* view = graphicsView();
    setContentView(nullptr);
    const media::Size size = picture->size();
    view->setContentScale(1);
    view->resize(std::max(1, static_cast<int>(std::lround(size.width))),
                 std::max(1, static_cast<int>(std::lround(size.height))));
    processed_.clear();
    // The view goes back into the container before the picture, which fits (and zooms) it: its
    // engine takes the sides the picture is shown at before the picture, whose drawing and faces
    // follow in that frame on the renderer queue.
    setContentView(view);
    // The picture shows at once (unstyled) and its drawing follows from the renderer queue.
    view->view().showImageWithImage(picture);
}

void GraphicsContentView::clearImage() {
    graphicsView()->view().setImageWithImage(nullptr);
    setContentView(nullptr);
    processed_.clear();
}

void GraphicsContentView::setCroppedImage(const media::ImageRef& picture) {
    croppedImage_ = picture;
    if (!picture) return;
    clearImage();
    setGraphicsViewWithImage(picture);
}

media::ImageRef GraphicsContentView::processedImage() {
    if (!image_) return nullptr;
    return processed_.image(graphicsView()->view());
}

FullSizeResult GraphicsContentView::processedImageForImage(const media::ImageRef& picture) {
    return processedImageForImageData(picture ? media::UIImageData::imageDataWithUIImage(picture) : nullptr);
}

FullSizeResult GraphicsContentView::processedImageForImageData(const std::shared_ptr<media::ImageData>& record) {
    return graphicsView()->view().drawImageDataToImage(record, croppedImage_ ? croppedImage_ : image_);
}

void GraphicsContentView::setRelativeCornerRadius(double fraction) {
    relativeCornerRadius_ = fraction;
    graphicsView()->setCornerRadius(foundation::AppConstants::contentPreviewSize() * fraction);
}

void GraphicsContentView::setShowOriginal(bool show) {
    graphicsView()->view().setShowOriginal(show);
}

void GraphicsContentView::applicationWillResignActive() {
    if (graphicsView_) graphicsView_->view().applicationWillResignActive();
}

void GraphicsContentView::applicationDidEnterBackground() {
    if (graphicsView_) graphicsView_->view().applicationDidEnterBackground();
}

void GraphicsContentView::applicationWillEnterForeground() {
    if (!graphicsView_) return;
    GraphicsView& view = graphicsView_->view();
    view.applicationWillEnterForeground();
    if (view.isAnimating()) return;
    const media::ImageRef picture = croppedImage_ ? croppedImage_ : image_;
    if (!picture) return;
    // The engine gets its picture back without drawing: the output view still shows its sequence.
    view.beginIgnoringUpdates();
    view.setImageWithImage(picture);
    view.endIgnoringUpdates();
}

void GraphicsContentView::applicationDidBecomeActive() {
    if (graphicsView_) graphicsView_->view().applicationDidBecomeActive();
}

}  // namespace render_view
