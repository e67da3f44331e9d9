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

// ---- The blurred change and the permission prompt ----

BlurTransitionView::BlurTransitionView(GraphicsViewWidget* over) : QWidget(over), over_(over) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(over->rect());
    over->installEventFilter(this);
}

bool BlurTransitionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == over_ && event->type() == QEvent::Resize) setGeometry(over_->rect());
    return false;
}

void BlurTransitionView::setBlur(double blur) {
    blur_ = blur;
    update();
}

void BlurTransitionView::setDim(double dim) {
    dim_ = dim;
    update();
}

void BlurTransitionView::paintEvent(QPaintEvent*) {
    if (!over_) return;
    QPainter painter(this);
    // The render view's square mask clips what lies over it too.
    if (const auto window = over_->squareMaskRect()) painter.setClipRect(*window);
    const QImage frame = over_->presentedFrame();
    if (blur_ > 0 && !frame.isNull()) {
        // A light blur of the live picture: drawn from a twelfth of its size and brightened,
        // faded in by the blur's amount.
        const QSize small = (frame.size() / 12).expandedTo(QSize(1, 1));
        const QImage blurred = frame.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .scaled(frame.size() / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(std::clamp(blur_, 0.0, 1.0));
        painter.drawImage(QRectF(rect()), blurred);
        painter.fillRect(rect(), QColor(255, 255, 255, 70));
        painter.setOpacity(1);
    }
    if (dim_ > 0) painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * std::clamp(dim_, 0.0, 1.0)))));
}

CameraAccessButton::CameraAccessButton(QWidget* parent) : QAbstractButton(parent) {
    setText(promptText());
    setFont(ui::AppAppearance::defaultFontOfSize(15));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
}

QString CameraAccessButton::promptText() {
    return QString::fromStdString(foundation::Localization::localizedString(
        "To take photos, the app needs permission to access your camera.\n\nTap here to open Settings, then toggle "
        "on Camera to enable access."));
}

void CameraAccessButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = ui::AppAppearance::defaultLightColor();
    colour.setAlphaF(isDown() ? 0.15f : 0.3f);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextWordWrap, text());
    if (hasFocus() && keyboardFocus_) {
        // The keyboard's mark: the prompt can be pressed with Enter or Space.
        painter.setPen(QPen(ui::AppAppearance::defaultAppTintColor(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void CameraAccessButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CameraAccessButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

void CameraAccessButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- The container ----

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
    if (cameraAccessView_) {
        QRect prompt(QPoint(0, 0), cameraAccessView_->size());
        prompt.moveCenter(rect().center());
        cameraAccessView_->move(prompt.topLeft());
    }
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

// ---- The live camera ----

void GraphicsContentView::cameraWillChange() {
    if (cameraChanged) cameraChanged();
}

void GraphicsContentView::setCameraBlocks(LiveCamera& view, Block completion) {
    if (completion) {
        // Runs once, with the first frame, then removes itself.
        view.setCameraStartedBlock([&view, completion] {
            auto run = completion;
            view.setCameraStartedBlock(nullptr);
            run();
        });
    }
    view.setCameraSnapRequestBlock([this] {
        if (cameraSnapRequested) cameraSnapRequested();
    });
}

bool GraphicsContentView::hasCameraAccess() const {
    return !cameraAccess || cameraAccess() == 3;
}

void GraphicsContentView::placeCameraView() {
    GraphicsViewWidget* view = graphicsView();
    const int shorter = std::min(width(), height()), longer = std::max(width(), height());
    view->setContentScale(foundation::AppConstants::defaultContentScale());
    view->resize(std::max(1, shorter), std::max(1, longer));
    if (cameraWrapper_) cameraWrapper_->applyTransform();
}

void GraphicsContentView::animateCameraEnabled(bool enabled, Block completion) {
    setZoomEnabled(!enabled);
    GraphicsViewWidget* widget = graphicsView();
    LiveCamera& view = liveCamera();
    if (enabled) {
        const bool access = hasCameraAccess();
        // Without access the camera gives nothing: the prompt shows instead and the completion
        // runs once, after it.
        if (access) setCameraBlocks(view, completion);
        else view.setCameraSnapRequestBlock([this] {
            if (cameraSnapRequested) cameraSnapRequested();
        });
        setContentView(nullptr);
        delete cameraWrapper_.data();
        placeCameraView();
        cameraWrapper_ = new ui::PortraitAlignedView(widget, this);
        setContentView(cameraWrapper_);
        if (access) view.startVideoController();
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        cameraWillChange();
        animateForAccess(true, access ? nullptr : std::move(completion));
    } else {
        view.stopVideoController();
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setContentView(nullptr);
        // The wrapper gives the render view back to the container, which shows nothing now.
        delete cameraWrapper_.data();
        widget->hide();
        animateForAccess(false);
        if (completion) completion();
    }
}

void GraphicsContentView::animateForAccess(bool access, Block completion) {
    if (hasCameraAccess()) return;
    GraphicsViewWidget* view = graphicsView();
    if (!access) {
        view->show();
        delete cameraAccessView_.data();
    } else {
        view->hide();
        if (!cameraAccessView_) {
            cameraAccessView_ = new CameraAccessButton(this);
            QPointer<GraphicsContentView> self(this);
            connect(cameraAccessView_, &QAbstractButton::clicked, this, [self] {
                if (self && self->openSettings) self->openSettings();
            });
        }
        QRect prompt(QPoint(0, 0), cameraAccessView_->size());
        prompt.moveCenter(rect().center());
        cameraAccessView_->move(prompt.topLeft());
        cameraAccessView_->show();
        cameraAccessView_->raise();
    }
    if (completion) completion();
}

void GraphicsContentView::animateCameraPaused(bool paused, Block completion) {
    LiveCamera& view = liveCamera();
    if (paused) {
        view.pauseVideoController();
        graphicsView()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        if (completion) completion();
        return;
    }
    setCameraBlocks(view, std::move(completion));
    view.resumeVideoController();
    graphicsView()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void GraphicsContentView::animateForCompare(bool showing, double angle, media::Point point) {
    if (renderView().isAnimating()) renderView().setCompareShowing(showing, angle, point);
}

void GraphicsContentView::animateCameraSnap(Block snap, LiveCamera::SnapBlock snapCompletion, Block completion) {
    if (!renderView().isAnimating()) return;
    liveCamera().captureSnap(std::move(snap), std::move(snapCompletion), std::move(completion));
}

void GraphicsContentView::animateCameraBeginVideoCapture() {
    if (renderView().isAnimating()) liveCamera().recording().beginVideoCapture();
}

void GraphicsContentView::animateCameraEndVideoCapture(std::function<void(std::optional<std::filesystem::path>)> block) {
    if (!renderView().isAnimating()) return;
    auto movie = liveCamera().recording().endVideoCapture();
    if (block) block(std::move(movie));
}

void GraphicsContentView::animateFrontBack(Block block) {
    LiveCamera& view = liveCamera();
    if (!view.view().isAnimating()) return;
    if (block) {
        view.setCameraSwappedBlock([this, &view, block] {
            auto run = block;
            run();
            cameraWillChange();
            view.setCameraSwappedBlock(nullptr);
        });
    }
    view.swapFrontAndBackFacing();
}

void GraphicsContentView::animateCameraShowing(bool showing) { liveCamera().showSupplementaryViews(showing); }

void GraphicsContentView::animateCameraMode(int mode) {
    if (!renderView().isAnimating()) return;
    QPointer<GraphicsContentView> self(this);
    beginBlurTransition(
        [self, mode] {
            if (!self) return;
            const foundation::Rect frame = foundation::AppConstants::defaultCameraViewFrame();
            self->setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
                              static_cast<int>(frame.height));
            self->placeCameraView();
            self->liveCamera().recording().enableVideoCapture(mode == 1);
            self->cameraWillChange();
        },
        false);
}

void GraphicsContentView::beginBlurTransition(Block block, bool beginImmediately) {
    GraphicsViewWidget* view = graphicsView();
    liveCamera().showSupplementaryViews(false);
    auto* veil = new BlurTransitionView(view);
    blurView_ = veil;
    veil->show();
    veil->raise();
    QPointer<GraphicsContentView> self(this);
    QPointer<BlurTransitionView> guard(veil);
    ui::ViewAnimation::run(
        veil, kBlurTransitionDuration,
        [guard](double t) {
            if (!guard) return;
            guard->setBlur(t);
            guard->setDim(kBlurTransitionDim * t);
        },
        [self, guard, block, beginImmediately](bool) {
            if (!beginImmediately && block) block();
            if (!guard) return;
            ui::ViewAnimation::run(
                guard, kBlurTransitionDuration,
                [guard](double t) {
                    if (guard) guard->setBlur(1 - t);
                },
                [self, guard](bool) {
                    if (guard) guard->deleteLater();
                    if (self) self->liveCamera().showSupplementaryViews(true);
                });
        });
    if (beginImmediately && block) block();
}

bool GraphicsContentView::cameraEnabled() { return renderView().isAnimating(); }
int GraphicsContentView::cameraMode() { return liveCamera().recording().videoCaptureEnabled() ? 1 : 0; }
std::optional<platform::capture::FlashMode> GraphicsContentView::flashMode() { return liveCamera().flashMode(); }
void GraphicsContentView::setFlashMode(platform::capture::FlashMode mode) { liveCamera().setFlashMode(mode); }
bool GraphicsContentView::flashSupported() { return liveCamera().flashSupported(); }
bool GraphicsContentView::squareAspectRatio() { return liveCamera().squareAspectRatio(); }
void GraphicsContentView::setSquareAspectRatio(bool square) {
    QPointer<GraphicsContentView> self(this);
    beginBlurTransition(
        [self, square] {
            if (self) self->liveCamera().setSquareAspectRatio(square);
        },
        true);
}
bool GraphicsContentView::capturingVideo() { return liveCamera().recording().capturingVideo(); }

}  // namespace render_view
