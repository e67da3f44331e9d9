#include "library/camera/PhotoCameraViewController.h"

#include <QGestureEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include <cmath>
#include <memory>
#include <utility>

#include "foundation/AppConstants.h"
#include "foundation/AppSounds.h"
#include "library/AssetSaver.h"
#include "library/HandOff.h"
#include "library/camera/CameraImages.h"
#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"
#include "platform/sensors/MotionUtility.h"
#include "platform/sensors/VolumeButtonController.h"
#include "ui/AppAppearance.h"
#include "ui/Artwork.h"
#include "ui/ImageView.h"

namespace library {

namespace {

constexpr int kToolbarHeight = 44;
constexpr int kBottomBarHeight = 120;
constexpr int kShutterSide = 58 + 16;  // enlarged by 8 points on every side
constexpr int kSmallButtonSide = 44;
constexpr int kAnimationMs = 200;

QString localized(const char* text) { return ui::Localization::string(QString::fromUtf8(text)); }

QColor cameraBackgroundColor(bool transparent) {
    QColor colour = ui::AppAppearance::defaultCameraBackgroundColor();
    if (transparent) colour.setAlphaF(0.5f);
    return colour;
}

QIcon tintedIcon(const QString& name, const QColor& colour, int side) {
    return QIcon(QPixmap::fromImage(ui::Artwork::tinted(cameraImage(name, QSize(side, side) * 2), colour)));
}

void setBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(colour.alpha() > 0);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

void animateGeometry(QWidget* widget, const QRect& to, int ms) {
    if (ms <= 0) {
        widget->setGeometry(to);
        return;
    }
    auto* animation = new QPropertyAnimation(widget, "geometry", widget);
    animation->setDuration(ms);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

// ---- the screen ----

PhotoCameraViewController::PhotoCameraViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("photoCamera"));
    setFocusPolicy(Qt::StrongFocus);
    setBackground(this, ui::AppAppearance::defaultCameraBackgroundColor());
    const QColor neutral = ui::AppAppearance::defaultNeutralColor();
    const QColor tint = ui::AppAppearance::defaultTintColor();
    const QColor buttonTint = ui::AppAppearance::defaultCameraButtonTintColor();

    // The toolbar stands in the navigation bar's place, across the top.
    toolbar_ = new QWidget(this);
    setBackground(toolbar_, cameraBackgroundColor(false));
    flash_ = toolButton(QStringLiteral("cameraFlashOff"), toolbar_);
    flash_->setObjectName(QStringLiteral("cameraFlash"));
    aspect_ = toolButton(QStringLiteral("cameraAspectRatio4x3"), toolbar_);
    aspect_->setObjectName(QStringLiteral("cameraAspectRatio"));
    grid_ = toolButton(QStringLiteral("cameraGrid"), toolbar_);
    grid_->setObjectName(QStringLiteral("cameraGrid"));
    QObject::connect(flash_, &QPushButton::clicked, this, [this] { cameraFlashTouched(); });
    QObject::connect(aspect_, &QPushButton::clicked, this, [this] { cameraAspectRatioTouched(); });
    QObject::connect(grid_, &QPushButton::clicked, this, [this] { cameraGridTouched(); });

    content_ = new QWidget(this);
    preview_ = new CameraPreviewView(content_);
    preview_->setObjectName(QStringLiteral("cameraPreview"));
    preview_->installEventFilter(this);
    preview_->grabGesture(Qt::PinchGesture);
    overlay_ = new ui::ImageView(preview_);
    overlay_->setBackgroundColor(ui::AppAppearance::defaultCameraBackgroundColor());
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay_->hide();
    focusView_ = new FocusViewController(preview_);
    focusView_->hide();
    failureLabel_ = new QLabel(preview_);
    failureLabel_->setAlignment(Qt::AlignCenter);
    failureLabel_->setWordWrap(true);
    failureLabel_->setFont(ui::AppAppearance::defaultFont());
    {
        QPalette palette = failureLabel_->palette();
        palette.setColor(QPalette::WindowText, ui::AppAppearance::defaultForegroundColor());
        failureLabel_->setPalette(palette);
    }
    failureLabel_->hide();

    topBar_ = new QWidget(content_);
    bottomBar_ = new QWidget(content_);
    for (QWidget* bar : {topBar_, bottomBar_}) {
        setBackground(bar, ui::AppAppearance::defaultCameraBackgroundColor());
        bar->hide();
    }

    cameraBottomView_ = new QWidget(content_);
    cameraView_ = new QWidget(cameraBottomView_);
    setBackground(cameraView_, cameraBackgroundColor(false));
    cameraBackgroundView_ = new QWidget(cameraView_);
    cameraConfirmBackgroundView_ = new QWidget(cameraView_);

    tint_ = new QPushButton(cameraBackgroundView_);
    tint_->setFocusPolicy(Qt::NoFocus);
    tint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tint_->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: %1px; background: %2; }"
                                        "QPushButton:disabled { background: #6a6462; }")
                             .arg(kShutterSide / 2 - 6)
                             .arg(buttonTint.name()));
    tint_->resize(kShutterSide - 12, kShutterSide - 12);
    shutter_ = new QPushButton(cameraBackgroundView_);
    shutter_->setObjectName(QStringLiteral("cameraButton"));
    shutter_->setFocusPolicy(Qt::NoFocus);
    shutter_->setStyleSheet(
        QStringLiteral("QPushButton { border: 2px solid %1; border-radius: %2px; background: transparent; }"
                       "QPushButton:pressed { background: rgba(255, 255, 255, 90); }"
                       "QPushButton:disabled { border-color: #6a6462; }")
            .arg(buttonTint.name())
            .arg(kShutterSide / 2));
    shutter_->resize(kShutterSide, kShutterSide);
    QObject::connect(shutter_, &QPushButton::clicked, this, [this] { cameraTouched(); });

    dismiss_ = toolButton(QStringLiteral("cameraClose"), cameraBackgroundView_);
    dismiss_->setObjectName(QStringLiteral("cameraDismiss"));
    QObject::connect(dismiss_, &QPushButton::clicked, this, [this] { cameraDismissTouched(); });
    flip_ = toolButton(QStringLiteral("cameraFlip"), cameraBackgroundView_);
    flip_->setObjectName(QStringLiteral("cameraFlip"));
    QObject::connect(flip_, &QPushButton::clicked, this, [this] { cameraFlipTouched(); });

    retake_ = toolButton(QStringLiteral("cameraRetake"), cameraConfirmBackgroundView_);
    retake_->setObjectName(QStringLiteral("cameraRetake"));
    retake_->setIcon(tintedIcon(QStringLiteral("cameraRetake"), neutral, kSmallButtonSide));
    confirm_ = toolButton(QStringLiteral("cameraConfirm"), cameraConfirmBackgroundView_);
    confirm_->setObjectName(QStringLiteral("cameraConfirm"));
    confirm_->setIcon(tintedIcon(QStringLiteral("cameraConfirm"), tint, kSmallButtonSide));
    QObject::connect(retake_, &QPushButton::clicked, this, [this] { cameraRetakeTouched(); });
    QObject::connect(confirm_, &QPushButton::clicked, this, [this] { cameraConfirmTouched(); });
    auto caption = [&](const char* text, const QColor& colour) {
        auto* label = new QLabel(localized(text), cameraConfirmBackgroundView_);
        label->setFont(ui::AppAppearance::defaultSmallButtonFont());
        label->setAlignment(Qt::AlignCenter);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        return label;
    };
    retakeLabel_ = caption("Retake", neutral);
    confirmLabel_ = caption("Use", tint);

    // The parts. The order of their connections to the session is the order in which a failure
    // reaches them: waits end first, then the controls, then a still under way.
    session_ = new CameraSession(this);
    zoom_ = new CameraZoomController(*session_, preview_, this);
    focus_ = new CameraFocusController(*session_, *zoom_, preview_, focusView_, this);
    QObject::connect(session_, &CameraSession::frameArrived, preview_, &CameraPreviewView::setFrame);
    QObject::connect(session_, &CameraSession::failedWith, this, [this](const QString& message) { cameraFailedWith(message); });
    capture_ = new StillCapture(*session_, *focus_, *zoom_, this);
    capture_->deviceOrientation = [this] { return orientation(); };
    QObject::connect(capture_, &StillCapture::shutterFires, this, [this] { shutterFires(); });
    QObject::connect(capture_, &StillCapture::cameraAnswered, this, [this] { stopCamera(); });
    QObject::connect(capture_, &StillCapture::taken, this,
                     [this](const media::ImageRef& image, const std::shared_ptr<media::Metadata>& metadata) {
                         stillTaken(image, metadata);
                     });
    QObject::connect(zoom_, &CameraZoomController::zoomViewShown, this, [this] { layoutViews(); });

    // What the layout reads of the device.

    setOrientation(platform::sensors::MotionUtility::sharedInstance().deviceOrientation());
    setButtonForFlashMode();
    enableToolbarButtons(false);
}

PhotoCameraViewController::~PhotoCameraViewController() {
    disableVolumeButtonController();
    // The session goes first: the camera stops and reports nothing more to the other parts.
    delete session_;
}

QPushButton* PhotoCameraViewController::toolButton(const QString& image, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    button->setIcon(tintedIcon(image, ui::AppAppearance::defaultNeutralColor(), kSmallButtonSide));
    button->setIconSize(QSize(28, 28));
    button->resize(kSmallButtonSide, kSmallButtonSide);
    return button;
}

void PhotoCameraViewController::setCameraSource(std::shared_ptr<CameraSource> source) {
    session_->setSource(std::move(source));
}

// ---- session ----

void PhotoCameraViewController::initializeCamera() {
    const AccessLevel access = cameraAccess ? cameraAccess() : kAccessAuthorized;
    QPointer<PhotoCameraViewController> self(this);
    auto refuse = [this, self] {
        session_->close();
        showCameraNotAuthorizedPrompt([self] {
            if (self && self->dismissBlock) self->dismissBlock(true);
        });
    };
    if (access != kAccessAuthorized) return refuse();
    if (session_->isOpen() || !session_->source() || session_->failed()) return;
    if (!session_->open(startInFrontFacing)) return refuse();
    preview_->gravity = PreviewGravity::AspectFill;
    preview_->mirrored = session_->isPreviewMirrored();
    focus_->enable();
    zoom_->setUpForCamera();
}

void PhotoCameraViewController::startCamera() {
    focus_->resetFocusView();
    if (!session_->canStart()) return;
    focus_->enable();
    session_->start();
}

void PhotoCameraViewController::stopCamera() {
    if (!session_->isRunning()) return;
    focus_->disable();
    session_->stop();
}

void PhotoCameraViewController::initializeAndStartCamera() {
    initializeCamera();
    startCamera();
    setButtonForFlashMode();
    enableButtons(true);
}

bool PhotoCameraViewController::cameraShowing() const { return overlay_->isHidden(); }

void PhotoCameraViewController::cameraFailedWith(const QString&) {
    // The screen keeps only its close button (the parts end what waited on the camera).
    enableButtons(false);
    dismiss_->setEnabled(true);
    shutterInteractive_ = false;
    failureLabel_->setText(localized("The camera is no longer available."));
    failureLabel_->setGeometry(preview_->rect().adjusted(20, 0, -20, 0));
    failureLabel_->show();
    failureLabel_->raise();
    preview_->setFrame({});
}

void PhotoCameraViewController::swapFrontAndBackCameras() {
    if (!session_->swapFrontAndBack()) return;
    preview_->mirrored = session_->isPreviewMirrored();
    setButtonForFlashMode();
    zoom_->setUpForCamera();
    focus_->resetFocusView();
}

// ---- controls ----

void PhotoCameraViewController::enableButtons(bool enabled) {
    const bool failed = session_->failed();
    shutter_->setEnabled(enabled && !failed);
    tint_->setEnabled(!failed);
    shutterInteractive_ = enabled && !failed;
    dismiss_->setEnabled(enabled || failed);
    if (gridViewShowing_) showGridView(enabled, false);
    enableToolbarButtons(enabled);
    if (enabled && !failed) {
        enableVolumeButtonController();
        zoom_->enableZoomGestures();
    } else {
        zoom_->disableZoomGestures();
    }
}

void PhotoCameraViewController::enableToolbarButtons(bool enabled) {
    enabled = enabled && !session_->failed();
    const auto device = session_->currentDevice();
    flash_->setEnabled(enabled && device && device->hasFlash);
    grid_->setEnabled(enabled);
    aspect_->setEnabled(enabled);
    flip_->setEnabled(enabled && session_->hasBothCameras());
}

void PhotoCameraViewController::slideCameraView(double targetX, bool animated) {
    const QRect to(static_cast<int>(targetX), 0, cameraView_->width(), cameraView_->height());
    animateGeometry(cameraView_, to, animated ? kAnimationMs : 0);
}

void PhotoCameraViewController::showConfirm(bool show, bool animated) {
    confirmShowing_ = show;
    if (show || session_->failed())
        zoom_->disableZoomGestures();
    else
        zoom_->enableZoomGestures();
    if (!show) overlay_->hide();
    slideCameraView(show ? -content_->width() : 0, animated);
    enableToolbarButtons(!show);
    // While a still is confirmed the volume keys are the system's again.
    if (show) disableVolumeButtonController();
}

void PhotoCameraViewController::setOverlayImage(const QImage& image, bool animated, std::function<void(bool)> completion) {
    overlay_->setGeometry(preview_->rect());
    overlay_->show();
    overlay_->raise();
    const bool square = image.width() == image.height();
    const int stillOrientation = capture_->stillImageOrientation();
    const bool landscapeStill = !foundation::DeviceUtility::isIPad() && (stillOrientation == 3 || stillOrientation == 4);
    overlay_->setContentMode(aspectRatioShowing_ || landscapeStill || square ? ui::ContentMode::AspectFit
                                                                             : ui::ContentMode::AspectFill);
    overlay_->setImage(image);
    if (completion) {
        QTimer::singleShot((animated ? kAnimationMs : 0) + 1000, this, [completion] { completion(true); });
    }
}

void PhotoCameraViewController::setButtonForFlashMode() {
    capture_->flashShown = flashMode();
    flash_->setIcon(
        tintedIcon(flashImageName(capture_->flashShown), ui::AppAppearance::defaultNeutralColor(), kSmallButtonSide));
    layoutForOrientation();
    flash_->setEnabled(capture_->flashShown && !session_->failed());
}

void PhotoCameraViewController::cameraFlashTouched() {
    session_->toggleFlashMode();
    setButtonForFlashMode();
    foundation::AppSounds::playSound(flashMode() == FlashMode::Off ? 5 : 4);
}

void PhotoCameraViewController::cameraFlipTouched() {
    swapFrontAndBackCameras();
    foundation::AppSounds::playSound(cameraFrontFacing() ? 4 : 5);
}

void PhotoCameraViewController::cameraTouched() { capture_->press(); }

void PhotoCameraViewController::shutterFires() {
    focus_->disable();
    enableButtons(false);
    preview_->flash();
}

void PhotoCameraViewController::stillTaken(const media::ImageRef& image,
                                           const std::shared_ptr<media::Metadata>& metadata) {
    if (!image) {
        enableButtons(true);
        return;
    }
    showConfirm(true, true);
    if (selectedBlock) selectedBlock(image, metadata);
}

void PhotoCameraViewController::cameraRetakeTouched() {
    foundation::AppSounds::playSound(5);
    if (retakeBlock) retakeBlock(true);
    showConfirm(false, true);
    initializeAndStartCamera();
    capture_->clear(false);
    overlay_->setImage({});
}

void PhotoCameraViewController::cameraConfirmTouched() {
    foundation::AppSounds::playSound(4);
    // The owner may close this screen from the callback (which drops the still): it gets copies.
    const media::ImageRef image = capture_->image();
    const std::shared_ptr<media::Metadata> metadata = capture_->metadata();
    if (confirmBlock) confirmBlock(image, metadata);
    capture_->clear(false);
    overlay_->setImage({});
}

void PhotoCameraViewController::cameraDismissTouched() {
    foundation::AppSounds::playSound(5);
    disableVolumeButtonController();
    enableButtons(false);
    if (dismissBlock) dismissBlock(true);
    zoom_->resetZoom();
}

void PhotoCameraViewController::volumeButtonPressed() {
    if (!useVolumeSnap()) return;
    if (foundation::ApplicationUtility::isIgnoringInteractionEvents() || !cameraShowing() || confirmShowing_) return;
    if (!shutterInteractive_ || !shutter_->isEnabled() || shutter_->isHidden()) return;
    cameraTouched();
}

void PhotoCameraViewController::enableVolumeButtonController() {
    if (!useVolumeSnap()) return;
    auto& controller = platform::sensors::VolumeButtonController::sharedInstance();
    QPointer<PhotoCameraViewController> self(this);
    controller.setAction([self] {
        if (self) self->volumeButtonPressed();
    });
    controller.enable();
    volumeTaken_ = true;
}

void PhotoCameraViewController::disableVolumeButtonController() {
    if (!useVolumeSnap() || !volumeTaken_) return;
    volumeTaken_ = false;
    auto& controller = platform::sensors::VolumeButtonController::sharedInstance();
    controller.disable();
    controller.setAction(nullptr);
}

void PhotoCameraViewController::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_VolumeUp:
        case Qt::Key_VolumeDown:
        case Qt::Key_Camera: volumeButtonPressed(); return;
        default: QWidget::keyPressEvent(event);
    }
}

// ---- life ----

void PhotoCameraViewController::viewWillAppear() {
    layoutViews();
    preview_->coverAlpha = 1;
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(400);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QVariantAnimation::valueChanged, preview_, [this](const QVariant& value) {
        preview_->coverAlpha = value.toDouble();
        preview_->update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    shutter_->setEnabled(true);
    dismiss_->setEnabled(true);
    shutterInteractive_ = false;
    initializeAndStartCamera();
}

void PhotoCameraViewController::viewDidAppear() { setFocus(); }

void PhotoCameraViewController::viewWillDisappear() {
    capture_->clear();
    overlay_->setImage({});
}

void PhotoCameraViewController::viewDidDisappear() {
    disableVolumeButtonController();
    stopCamera();
    showConfirm(false, false);
    overlay_->setImage({});
}

// ---- layout, square frame, grid, orientation ----

void PhotoCameraViewController::resizeEvent(QResizeEvent*) { layoutViews(); }

void PhotoCameraViewController::layoutViews() {
    toolbar_->setGeometry(0, 0, width(), kToolbarHeight);
    flash_->move(8, 0);
    aspect_->move((width() - aspect_->width()) / 2, 0);
    grid_->move(width() - grid_->width() - 8, 0);
    content_->setGeometry(0, kToolbarHeight, width(), std::max(0, height() - kToolbarHeight));

    CameraLayoutInput input;
    input.view = QSizeF(content_->size());
    input.bottomBarHeight = kBottomBarHeight;
    input.bottomSafeInset = foundation::AppConstants::defaultBottomSafeAreaInsetHeight();
    // A window wider than tall (most desktop windows) is laid out as a tablet's: the picture fills
    // the view under translucent bars, instead of a 4:3 portrait preview taller than the window.
    input.transparentCamera = foundation::AppConstants::useTransparentCamera() || content_->width() > content_->height();
    setBackground(cameraView_, cameraBackgroundColor(input.transparentCamera));
    input.hasSafeAreaInsetDisplay = foundation::DeviceUtility::hasSafeAreaInsetDisplay();
    input.has3Point5InchDisplay = foundation::DeviceUtility::has3Point5InchDisplay();
    layout_ = library::cameraLayout(input);

    const int w = content_->width();
    cameraBottomView_->setGeometry(0, static_cast<int>(std::lround(layout_.bottomBarY - layout_.bottomBarShift)), w,
                                   kBottomBarHeight);
    cameraView_->setGeometry(confirmShowing_ ? -w : 0, 0, 2 * w, kBottomBarHeight);
    cameraBackgroundView_->setGeometry(0, 0, w, kBottomBarHeight);
    cameraConfirmBackgroundView_->setGeometry(w, 0, w, kBottomBarHeight);
    const QPoint centre(w / 2, kBottomBarHeight / 2);
    shutter_->move(centre - QPoint(shutter_->width() / 2, shutter_->height() / 2));
    tint_->move(centre - QPoint(tint_->width() / 2, tint_->height() / 2));
    dismiss_->move(24, centre.y() - dismiss_->height() / 2);
    // The flip button mirrors the close button.
    flip_->move(w - dismiss_->x() - dismiss_->width(), dismiss_->y());
    retake_->move(w / 4 - retake_->width() / 2, centre.y() - retake_->height() / 2 - 10);
    confirm_->move(3 * w / 4 - confirm_->width() / 2, retake_->y());
    retakeLabel_->setGeometry(retake_->x() - 30, retake_->y() + retake_->height(), retake_->width() + 60, 24);
    confirmLabel_->setGeometry(confirm_->x() - 30, confirm_->y() + confirm_->height(), confirm_->width() + 60, 24);

    applyAspectRatio();
    for (QWidget* child : {static_cast<QWidget*>(overlay_), static_cast<QWidget*>(focusView_)})
        child->setGeometry(preview_->rect());
    if (failureLabel_->isVisible()) failureLabel_->setGeometry(preview_->rect().adjusted(20, 0, -20, 0));
    if (gridView_) gridView_->setGeometry(gridViewFrame().toAlignedRect());
    cameraBottomView_->raise();
    zoom_->placeZoomView(aspectRatioShowing_ ? layout_.bottomBarExpanded.height() : 0);
}

void PhotoCameraViewController::applyAspectRatio() {
    const QRectF preview = layout_.preview.translated(0, aspectRatioShowing_ ? -layout_.aspectRatioOffset : 0);
    preview_->setGeometry(preview.toAlignedRect());
    preview_->gravity = aspectRatioShowing_ ? PreviewGravity::Aspect : PreviewGravity::AspectFill;
    preview_->squareRect = aspectRatioShowing_ ? gridViewFrame().translated(-preview.topLeft()) : QRectF();
    topBar_->setGeometry((aspectRatioShowing_ ? layout_.topBarExpanded : layout_.topBarCollapsed).toAlignedRect());
    bottomBar_->setGeometry(
        (aspectRatioShowing_ ? layout_.bottomBarExpanded : layout_.bottomBarCollapsed).toAlignedRect());
    preview_->update();
}

void PhotoCameraViewController::cameraAspectRatioTouched() {
    toggleAspectRatio();
    foundation::AppSounds::playSound(aspectRatioShowing_ ? 4 : 5);
}

void PhotoCameraViewController::toggleAspectRatio() {
    aspectRatioShowing_ = !aspectRatioShowing_;
    capture_->square = aspectRatioShowing_;
    aspect_->setIcon(tintedIcon(aspectRatioShowing_ ? QStringLiteral("cameraAspectRatio1x1")
                                                    : QStringLiteral("cameraAspectRatio4x3"),
                                aspectRatioShowing_ ? ui::AppAppearance::defaultTintColor()
                                                    : ui::AppAppearance::defaultNeutralColor(),
                                kSmallButtonSide));
    if (!barsUsed_) {
        barsUsed_ = true;
        topBar_->setGeometry(layout_.topBarCollapsed.toAlignedRect());
        bottomBar_->setGeometry(layout_.bottomBarCollapsed.toAlignedRect());
        topBar_->show();
        bottomBar_->show();
    }
    // The bars slide in over the preview (or out past its edges), the grid follows.
    preview_->gravity = aspectRatioShowing_ ? PreviewGravity::Aspect : PreviewGravity::AspectFill;
    const QRectF preview = layout_.preview.translated(0, aspectRatioShowing_ ? -layout_.aspectRatioOffset : 0);
    preview_->squareRect = aspectRatioShowing_ ? gridViewFrame().translated(-preview.topLeft()) : QRectF();
    animateGeometry(preview_, preview.toAlignedRect(), kAnimationMs);
    animateGeometry(topBar_, (aspectRatioShowing_ ? layout_.topBarExpanded : layout_.topBarCollapsed).toAlignedRect(),
                    kAnimationMs);
    animateGeometry(bottomBar_,
                    (aspectRatioShowing_ ? layout_.bottomBarExpanded : layout_.bottomBarCollapsed).toAlignedRect(),
                    kAnimationMs);
    if (gridView_) animateGeometry(gridView_, gridViewFrame().toAlignedRect(), kAnimationMs);
    cameraBottomView_->raise();
    preview_->update();
}

QRectF PhotoCameraViewController::gridViewFrame() const { return library::gridViewFrame(layout_, aspectRatioShowing_); }

void PhotoCameraViewController::cameraGridTouched() {
    toggleGridView();
    foundation::AppSounds::playSound(gridViewShowing_ ? 4 : 5);
}

void PhotoCameraViewController::toggleGridView() {
    gridViewShowing_ = !gridViewShowing_;
    showGridView(gridViewShowing_, true);
}

void PhotoCameraViewController::showGridView(bool show, bool animated) {
    if (show && !gridView_) {
        gridView_ = new GridView(content_);
        auto* effect = new QGraphicsOpacityEffect(gridView_);
        effect->setOpacity(0);
        gridView_->setGraphicsEffect(effect);
    }
    grid_->setIcon(tintedIcon(QStringLiteral("cameraGrid"),
                              show ? ui::AppAppearance::defaultTintColor() : ui::AppAppearance::defaultNeutralColor(),
                              kSmallButtonSide));
    if (!gridView_) return;
    GridView* grid = gridView_;
    if (show) {
        grid->show();
        grid->raise();
        cameraBottomView_->raise();
    }
    grid->setGeometry(gridViewFrame().toAlignedRect());
    auto* effect = static_cast<QGraphicsOpacityEffect*>(grid->graphicsEffect());
    auto finish = [this, grid, show] {
        // A hidden grid goes away; the next showing makes a new one.
        if (!show && gridView_ == grid) {
            gridView_ = nullptr;
            grid->deleteLater();
        }
    };
    if (!animated) {
        effect->setOpacity(show ? 0.4 : 0);
        finish();
        return;
    }
    auto* fade = new QPropertyAnimation(effect, "opacity", grid);
    fade->setDuration(kAnimationMs);
    fade->setEndValue(show ? 0.4 : 0.0);
    QObject::connect(fade, &QAbstractAnimation::finished, this, finish);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PhotoCameraViewController::layoutForOrientation() {
    // The screen stays upright on a phone; the flash and flip icons (and the zoom numbers) turn
    // with the device.
    if (foundation::DeviceUtility::isIPad()) return;
    const double angle = iconRotationForOrientation(orientation_) * 180 / M_PI;
    auto turned = [angle](const QString& name) {
        QImage image = ui::Artwork::tinted(cameraImage(name, QSize(kSmallButtonSide, kSmallButtonSide) * 2),
                                           ui::AppAppearance::defaultNeutralColor());
        return QIcon(QPixmap::fromImage(image.transformed(QTransform().rotate(angle))));
    };
    flash_->setIcon(turned(flashImageName(flashMode())));
    flip_->setIcon(turned(QStringLiteral("cameraFlip")));
}

int PhotoCameraViewController::orientation() {
    setOrientation(platform::sensors::MotionUtility::sharedInstance().deviceOrientation());
    return orientation_;
}

void PhotoCameraViewController::setOrientation(int deviceOrientation) {
    const int previous = orientation_;
    orientation_ = nextDeviceOrientation(orientation_, deviceOrientation);
    if (orientation_ != previous) layoutForOrientation();
    focusView_->setInterfaceOrientation(foundation::ApplicationUtility::statusBarOrientation());
}

// ---- gestures over the preview ----

void PhotoCameraViewController::handleTap(QPointF point) {
    if (cameraShowing()) focus_->handleTap(point);
}

// ---- events of the preview ----

bool PhotoCameraViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != preview_) return QWidget::eventFilter(watched, event);
    QPointF& pressedAt = pressedAt_;
    bool& dragging = dragging_;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            pressedAt = mouse->position();
            dragging = false;
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) return false;
            const double dy = mouse->position().y() - pressedAt.y();
            if (!dragging && std::abs(dy) < 4) return true;
            focus_->handlePan(dy, !dragging);
            dragging = true;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!dragging && !foundation::ApplicationUtility::isIgnoringInteractionEvents()) handleTap(mouse->position());
            dragging = false;
            return true;
        }
        case QEvent::Gesture: {
            auto* gesture = static_cast<QGestureEvent*>(event);
            if (auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture))) {
                zoom_->handlePinch(pinch->totalScaleFactor(), pinch->state() == Qt::GestureStarted);
                return true;
            }
            return false;
        }
        case QEvent::NativeGesture: {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            double& total = pinchTotal_;
            if (gesture->gestureType() == Qt::BeginNativeGesture) {
                total = 1;
                zoom_->handlePinch(1, true);
            } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                total *= 1 + gesture->value();
                zoom_->handlePinch(total, false);
            }
            return true;
        }
        default: return QWidget::eventFilter(watched, event);
    }
}

}  // namespace library
