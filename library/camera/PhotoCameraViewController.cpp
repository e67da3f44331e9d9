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

// Auto-populated entries of a still: location, original date, product keyword and software,
// make and model.
constexpr std::uint32_t kStillAutoPopulateBits = 75;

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

// ---- the live picture ----

CameraPreviewView::CameraPreviewView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraPreviewView::setFrame(const QImage& frame) {
    frame_ = frame;
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui::AppAppearance::defaultCameraBackgroundColor());
    if (!frame_.isNull()) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(squareRect.isEmpty() ? QRectF(rect()) : squareRect);
        const QPointF centre(width() / 2.0, height() / 2.0);
        p.translate(centre);
        p.scale(mirrored ? -zoom : zoom, zoom);
        p.translate(-centre);
        const ui::ContentMode mode = gravity == PreviewGravity::Aspect      ? ui::ContentMode::AspectFit
                                     : gravity == PreviewGravity::Resize    ? ui::ContentMode::ScaleToFill
                                                                            : ui::ContentMode::AspectFill;
        if (!squareRect.isEmpty()) {
            p.drawImage(ui::imageRectForContentMode(QSizeF(frame_.size()), squareRect, ui::ContentMode::AspectFill),
                        frame_);
        } else {
            p.drawImage(ui::imageRectForContentMode(QSizeF(frame_.size()), QRectF(rect()), mode), frame_);
        }
        p.restore();
    }
    if (flashAlpha > 0) p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(flashAlpha)));
    if (coverAlpha > 0) {
        QColor cover = ui::AppAppearance::defaultCameraBackgroundColor();
        cover.setAlphaF(static_cast<float>(coverAlpha));
        p.fillRect(rect(), cover);
    }
}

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

    // What the layout reads of the device.
    stillTimer_.setSingleShot(true);
    QObject::connect(&stillTimer_, &QTimer::timeout, this, [this] {
        // A still that never comes counts as a failed capture, once.
        if (!capturing_) return;
        ++captureToken_;
        stillArrived({}, {}, QStringLiteral("The camera took no picture."));
    });

    setOrientation(platform::sensors::MotionUtility::sharedInstance().deviceOrientation());
    setButtonForFlashMode();
    enableToolbarButtons(false);
}

PhotoCameraViewController::~PhotoCameraViewController() {
    disableVolumeButtonController();
    if (focusEnabled_) platform::sensors::MotionUtility::sharedInstance().stopDeviceMotionUpdates();
    for (auto& device : {front_, back_})
        if (device) device->observer = nullptr;
    if (source_) {
        source_->frameHandler = nullptr;
        source_->failureHandler = nullptr;
        source_->stopRunning();
    }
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
    if (source_) {
        source_->frameHandler = nullptr;
        source_->failureHandler = nullptr;
    }
    source_ = std::move(source);
    sessionMade_ = false;
    failed_ = false;
    if (!source_) return;
    QPointer<PhotoCameraViewController> self(this);
    source_->frameHandler = [self](const QImage& frame) {
        if (self) self->preview_->setFrame(frame);
    };
    source_->failureHandler = [self](const QString& message) {
        if (self) self->cameraFailedWith(message);
    };
}

// ---- session ----

std::shared_ptr<CameraDevice> PhotoCameraViewController::cameraWithPosition(CameraPosition position) const {
    if (!source_) return nullptr;
    for (const auto& device : source_->devices())
        if (device && device->position() == position) return device;
    return nullptr;
}

void PhotoCameraViewController::initializeCamera() {
    const AccessLevel access = cameraAccess ? cameraAccess() : kAccessAuthorized;
    QPointer<PhotoCameraViewController> self(this);
    auto refuse = [this, self] {
        sessionMade_ = false;
        current_ = nullptr;
        showCameraNotAuthorizedPrompt([self] {
            if (self && self->dismissBlock) self->dismissBlock(true);
        });
    };
    if (access != kAccessAuthorized) return refuse();
    if (sessionMade_ || !source_ || failed_) return;
    front_ = cameraWithPosition(CameraPosition::Front);
    back_ = cameraWithPosition(CameraPosition::Back);
    current_ = back_ ? back_ : front_;
    if (startInFrontFacing && front_) current_ = front_;
    if (!current_ || !source_->setCurrentDevice(current_)) return refuse();
    for (const auto& device : {front_, back_})
        if (device)
            device->observer = [self](const std::string& key, bool value) {
                if (self) self->deviceReported(key, value);
            };
    // Low-light boost can be switched on here, never off.
    if (current_->lowLightBoostSupported && !current_->automaticallyEnablesLowLightBoostWhenAvailable &&
        current_->lockForConfiguration()) {
        current_->automaticallyEnablesLowLightBoostWhenAvailable = true;
        current_->unlockForConfiguration();
    }
    sessionMade_ = true;
    preview_->gravity = PreviewGravity::AspectFill;
    preview_->mirrored = source_->isPreviewMirrored();
    enableFocus();
    // The front camera keeps pinch zoom without the zoom control.
    if (cameraFrontFacing()) {
        disableZoom();
        enableZoomGestures();
    } else {
        enableZoom();
    }
}

void PhotoCameraViewController::startCamera() {
    resetFocusView();
    if (!source_ || !sessionMade_ || failed_ || source_->isRunning()) return;
    enableFocus();
    source_->startRunning();
    source_->setPreviewEnabled(true);
}

void PhotoCameraViewController::stopCamera() {
    if (!source_ || !source_->isRunning()) return;
    disableFocus();
    source_->setPreviewEnabled(false);
    source_->stopRunning();
}

void PhotoCameraViewController::initializeAndStartCamera() {
    initializeCamera();
    startCamera();
    setButtonForFlashMode();
    enableButtons(true);
}

bool PhotoCameraViewController::cameraShowing() const { return overlay_->isHidden(); }

bool PhotoCameraViewController::cameraFrontFacing() const {
    return current_ && current_->position() == CameraPosition::Front;
}

QString PhotoCameraViewController::failureMessage() const { return failure_; }

void PhotoCameraViewController::cameraFailedWith(const QString& message) {
    if (failed_) return;
    failed_ = true;
    failure_ = message;
    // Whatever waited on the camera ends now; the screen keeps only its close button.
    cancelWaitForPendingFocusAndExposure();
    if (wait_.snapshotWaiting()) QTimer::singleShot(0, this, [this] { wait_.releaseSnapshotWaits(); });
    disableFocus();
    enableButtons(false);
    dismiss_->setEnabled(true);
    shutterInteractive_ = false;
    failureLabel_->setText(localized("The camera is no longer available."));
    failureLabel_->setGeometry(preview_->rect().adjusted(20, 0, -20, 0));
    failureLabel_->show();
    failureLabel_->raise();
    preview_->setFrame({});
    if (capturing_) {
        ++captureToken_;
        stillArrived({}, {}, message);
    }
}

void PhotoCameraViewController::swapFrontAndBackCameras() {
    if (!source_ || !current_) return;
    const auto other = current_ == back_ ? front_ : back_;
    if (!other || other == current_) return;
    if (!source_->setCurrentDevice(other)) return;
    current_ = other;
    preview_->mirrored = source_->isPreviewMirrored();
    setButtonForFlashMode();
    if (cameraFrontFacing()) {
        disableZoom();
        enableZoomGestures();
    } else {
        enableZoom();
    }
    resetFocusView();
}

// ---- controls ----

void PhotoCameraViewController::enableButtons(bool enabled) {
    shutter_->setEnabled(enabled && !failed_);
    tint_->setEnabled(!failed_);
    shutterInteractive_ = enabled && !failed_;
    dismiss_->setEnabled(enabled || failed_);
    if (gridViewShowing_) showGridView(enabled, false);
    enableToolbarButtons(enabled);
    if (enabled && !failed_) {
        enableVolumeButtonController();
        enableZoomGestures();
    } else {
        disableZoomGestures();
    }
}

void PhotoCameraViewController::enableToolbarButtons(bool enabled) {
    enabled = enabled && !failed_;
    flash_->setEnabled(enabled && current_ && current_->hasFlash);
    grid_->setEnabled(enabled);
    aspect_->setEnabled(enabled);
    flip_->setEnabled(enabled && front_ && back_);
}

void PhotoCameraViewController::slideCameraView(double targetX, bool animated) {
    const QRect to(static_cast<int>(targetX), 0, cameraView_->width(), cameraView_->height());
    animateGeometry(cameraView_, to, animated ? kAnimationMs : 0);
}

void PhotoCameraViewController::showConfirm(bool show, bool animated) {
    confirmShowing_ = show;
    if (show || failed_)
        disableZoomGestures();
    else
        enableZoomGestures();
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
    const bool landscapeStill = !foundation::DeviceUtility::isIPad() && (stillOrientation_ == 3 || stillOrientation_ == 4);
    overlay_->setContentMode(aspectRatioShowing_ || landscapeStill || square ? ui::ContentMode::AspectFit
                                                                             : ui::ContentMode::AspectFill);
    overlay_->setImage(image);
    if (completion) {
        QTimer::singleShot((animated ? kAnimationMs : 0) + 1000, this, [completion] { completion(true); });
    }
}

std::optional<FlashMode> PhotoCameraViewController::flashMode() const {
    if (!current_ || !current_->hasFlash) return std::nullopt;
    return current_->flashMode;
}

void PhotoCameraViewController::setFlashMode(FlashMode mode) {
    if (!current_ || !current_->hasFlash || !current_->lockForConfiguration()) return;
    current_->flashMode = mode;
    if (current_->lowLightBoostSupported && !current_->automaticallyEnablesLowLightBoostWhenAvailable)
        current_->automaticallyEnablesLowLightBoostWhenAvailable = true;
    current_->unlockForConfiguration();
}

void PhotoCameraViewController::toggleFlashMode() {
    if (const auto mode = flashMode()) setFlashMode(nextFlashMode(*mode));
}

void PhotoCameraViewController::setButtonForFlashMode() {
    flashModeField_ = flashMode();
    flash_->setIcon(tintedIcon(flashImageName(flashModeField_), ui::AppAppearance::defaultNeutralColor(), kSmallButtonSide));
    layoutForOrientation();
    hasFlashField_ = current_ && current_->hasFlash;
    flash_->setEnabled(hasFlashField_ && !failed_);
}

void PhotoCameraViewController::cameraFlashTouched() {
    toggleFlashMode();
    setButtonForFlashMode();
    foundation::AppSounds::playSound(flashMode() == FlashMode::Off ? 5 : 4);
}

void PhotoCameraViewController::cameraFlipTouched() {
    swapFrontAndBackCameras();
    foundation::AppSounds::playSound(cameraFrontFacing() ? 4 : 5);
}

void PhotoCameraViewController::cameraTouched() {
    if (capturing_ || failed_ || !source_ || !sessionMade_) return;
    capturing_ = true;
    // Touches pause until focus has settled; they resume also when the wait is dropped unrun
    // (the screen goes first), since a pause never ended would hold every later touch back.
    auto pause = std::make_shared<foundation::InteractionPause>();
    QPointer<PhotoCameraViewController> self(this);
    waitForFocus([self, pause](bool) {
        pause->end();
        if (!self) return;
        self->disableFocus();
        self->enableButtons(false);
        // The preview flashes dark as the still is taken.
        auto* flash = new QVariantAnimation(self);
        flash->setDuration(200);
        flash->setKeyValueAt(0, 0.0);
        flash->setKeyValueAt(0.5, 0.8);
        flash->setKeyValueAt(1, 0.0);
        CameraPreviewView* preview = self->preview_;
        QObject::connect(flash, &QVariantAnimation::valueChanged, preview, [preview](const QVariant& value) {
            preview->flashAlpha = value.toDouble();
            preview->update();
        });
        flash->start(QAbstractAnimation::DeleteWhenStopped);
        self->captureStillImage();
    });
}

void PhotoCameraViewController::captureStillImage() {
    if (!source_ || failed_) {
        ++captureToken_;
        return stillArrived({}, {}, QStringLiteral("The camera is not available."));
    }
    source_->setScaleAndCropFactor(multiCamera.present ? 1 : zoomScale_);
    // Without a flash to wait for, the picture freezes at once.
    if (!(hasFlashField_ && flashModeField_ != FlashMode::Off)) source_->setPreviewEnabled(false);
    const int token = ++captureToken_;
    stillTimer_.start(static_cast<int>(stillTimeout * 1000));
    QPointer<PhotoCameraViewController> self(this);
    source_->captureJPEGStillImageAsynchronously(
        [self, token](StillDataProvider data, StillMetadataProvider meta, QString error) {
            // Only the answer of this capture counts, and only once.
            if (!self || token != self->captureToken_) return;
            ++self->captureToken_;
            self->stillArrived(std::move(data), std::move(meta), error);
        });
}

void PhotoCameraViewController::stillArrived(StillDataProvider data, StillMetadataProvider meta, const QString&) {
    stillTimer_.stop();
    stopCamera();
    if (!data) return handOver(nullptr, nullptr);
    const Settings now = currentSettings();
    std::shared_ptr<media::Metadata> metadata = meta ? meta() : nullptr;
    if (!metadata) metadata = std::make_shared<media::Metadata>();
    // The position goes in only while geotagging is on; one the camera wrote goes too when off.
    std::uint32_t bits = kStillAutoPopulateBits;
    if (!now.geotagging) {
        bits &= ~static_cast<std::uint32_t>(media::kAutoPopulateLocation);
        metadata->removeDictionary(media::kMetadataGPS);
    }
    metadata->autoPopulateMetadata(bits);
    const std::vector<std::uint8_t> bytes = data();
    const media::ImageRef decoded = bytes.empty() ? nullptr : media::imageWithData(bytes.data(), bytes.size());
    if (!decoded || !decoded->bitmap()) return handOver(nullptr, nullptr);

    stillOrientation_ = orientation();
    const media::ImageOrientation g =
        library::stillImageOrientation(stillOrientation_, cameraFrontFacing(), true, decoded->imageOrientation());
    // The stored pixels shown in orientation g: the still as the device was held. The kept
    // original and the handed-over picture are the same picture, the one as a file tagged g, the
    // other turned upright.
    const media::ImageRef oriented = media::Image::create(decoded->bitmap(), 1, g);
    if (now.saveOriginal && saver) {
        media::Metadata original = *metadata;
        original.setImageOrientation(g);
        saveToAlbum(*saver, oriented, &original, media::kAutoPopulateDateDigitized, {});
    }
    const media::ImageRef upright = media::normalize(oriented);
    // The picture handed on is upright; its metadata says so.
    metadata->setImageOrientation(media::ImageOrientation::Up);
    handOver(upright, metadata);
}

void PhotoCameraViewController::handOver(media::ImageRef image, std::shared_ptr<media::Metadata> metadata) {
    capturing_ = false;
    if (!image) {
        enableButtons(true);
        return;
    }
    if (aspectRatioShowing_) {
        const QRectF square = squareCropRectForImageSize(QSizeF(image->pixelWidth(), image->pixelHeight()),
                                                         image->imageOrientation());
        if (auto cropped = media::croppedImage(*image, {square.x(), square.y(), square.width(), square.height()}))
            image = cropped;
    }
    metadata_ = metadata;
    image_ = image;
    showConfirm(true, true);
    if (selectedBlock) selectedBlock(image, metadata);
}

void PhotoCameraViewController::cameraRetakeTouched() {
    foundation::AppSounds::playSound(5);
    if (retakeBlock) retakeBlock(true);
    showConfirm(false, true);
    initializeAndStartCamera();
    image_ = nullptr;
    overlay_->setImage({});
}

void PhotoCameraViewController::cameraConfirmTouched() {
    foundation::AppSounds::playSound(4);
    // The owner may close this screen from the callback (which drops the still): it gets copies.
    const media::ImageRef image = image_;
    const std::shared_ptr<media::Metadata> metadata = metadata_;
    if (confirmBlock) confirmBlock(image, metadata);
    image_ = nullptr;
    overlay_->setImage({});
}

void PhotoCameraViewController::cameraDismissTouched() {
    foundation::AppSounds::playSound(5);
    disableVolumeButtonController();
    enableButtons(false);
    if (dismissBlock) dismissBlock(true);
    resetZoom();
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
    metadata_ = nullptr;
    image_ = nullptr;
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
    if (zoomView_) {
        const double b = aspectRatioShowing_ ? layout_.bottomBarExpanded.height() : 0;
        zoomView_->move(static_cast<int>(preview_->width() / 2.0 - zoomView_->width() / 2.0),
                        static_cast<int>(preview_->height() - b - 20 - zoomView_->height()));
    }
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

// ---- focus and exposure ----

void PhotoCameraViewController::enableFocus() {
    if (focusEnabled_) return;
    platform::sensors::MotionUtility::sharedInstance().startDeviceMotionUpdates();
    resetFocusView();
    focusView_->setGeometry(preview_->rect());
    focusView_->show();
    focusView_->raise();
    focusEnabled_ = true;
}

void PhotoCameraViewController::disableFocus() {
    if (!focusEnabled_) return;
    focusView_->dismissFocusView(true);
    focusView_->hide();
    focusEnabled_ = false;
    cancelUnlockFocusAndExposureMode();
    platform::sensors::MotionUtility::sharedInstance().stopDeviceMotionUpdates();
}

void PhotoCameraViewController::resetFocusView() {
    cancelUnlockFocusAndExposureMode();
    cancelWaitForPendingFocusAndExposure();
    if (focusView_->isFocusViewActive()) focusView_->dismissFocusView(true);
    if (focusView_->isFocusViewActive()) focusView_->dismissFocusView(true);
    restoreFocusAndExposureToDefault();
}

void PhotoCameraViewController::handleTap(QPointF point) {
    if (!cameraShowing() || !focusEnabled_ || !current_) return;
    focusAtPoint(point, true);
    focusView_->resetExposureViewMidpointAndValue();
    resetExposureTargetBias();
}

void PhotoCameraViewController::handlePan(double translationY, bool) {
    if (!focusView_->isPointFocusViewActive() || !current_) return;
    // The screen stays upright: the drag is always the vertical one.
    const auto step = exposureDrag_.report(0, translationY, preview_->width(), preview_->height(), 1,
                                           ExposureDrag::kScreenGain);
    if (!step) return;
    if (step->restarted) {
        focusView_->setExposureViewMidpointValue(0.5);
        focusView_->setExposureViewValue(0.5);
    }
    focusView_->setExposureViewValue(step->value);
    setExposureTargetBias(step->value);
}

void PhotoCameraViewController::focusAtPoint(QPointF point, bool lockAfterFocus) {
    if (focusView_->isFocusViewActive()) focusView_->dismissFocusView(false);
    focusView_->presentPointFocusView(point);
    focusAndExposureAtPoint(viewPointToDevicePointOfInterest(point), lockAfterFocus);
    QPointer<PhotoCameraViewController> self(this);
    waitForPendingFocusAndExposure([self](bool) {
        if (!self) return;
        self->focusView_->dismissPointFocusView();
        self->delayUnlockFocusAndExposureMode();
    });
}

void PhotoCameraViewController::focusAndExposureAtPoint(QPointF q, bool lockAfterFocus) {
    if (!current_) return;
    const FocusMode focusMode = lockAfterFocus ? FocusMode::AutoFocus : FocusMode::ContinuousAutoFocus;
    const ExposureMode exposureMode = lockAfterFocus ? ExposureMode::AutoExpose : ExposureMode::ContinuousAutoExposure;
    const bool focus = current_->focusPointOfInterestSupported && current_->isFocusModeSupported(focusMode);
    const bool exposure = current_->exposurePointOfInterestSupported && current_->isExposureModeSupported(exposureMode);
    if (!(focus || exposure) || !current_->lockForConfiguration()) return;
    if (focus) {
        current_->focusPointOfInterest = q;
        current_->focusMode = focusMode;
    }
    if (exposure) {
        current_->exposurePointOfInterest = q;
        current_->exposureMode = exposureMode;
    }
    current_->unlockForConfiguration();
    if (focus) current_->focusSettingsChanged();
    if (exposure) current_->exposureSettingsChanged();
}

QPointF PhotoCameraViewController::viewPointToDevicePointOfInterest(QPointF point) const {
    if (!source_) return {0.5, 0.5};
    const QSizeF aperture = source_->cleanAperture();
    const auto q = platform::capture::viewPointToDevicePointOfInterest(
        point.x(), point.y(),
        {.width = static_cast<double>(preview_->width()),
         .height = static_cast<double>(preview_->height()),
         .gravity = preview_->gravity,
         .mirrored = source_->isPreviewMirrored(),
         .zoom = multiCamera.present ? 1 : zoomScale_,
         .apertureWidth = aperture.width(),
         .apertureHeight = aperture.height()});
    return {q.x, q.y};
}

double PhotoCameraViewController::normalizeExposureTargetBias(double x) const {
    return current_ ? library::normalizeExposureTargetBias(x, current_->minExposureTargetBias,
                                                           current_->maxExposureTargetBias)
                    : 0;
}

double PhotoCameraViewController::normalizedExposureTargetBias(double bias) const {
    return current_ ? library::normalizedExposureTargetBias(bias, current_->minExposureTargetBias,
                                                            current_->maxExposureTargetBias)
                    : 0.5;
}

double PhotoCameraViewController::currentExposureTargetBias() const {
    return current_ ? normalizedExposureTargetBias(current_->exposureTargetBias) : 0.5;
}

void PhotoCameraViewController::setExposureTargetBias(double x) {
    delayUnlockFocusAndExposureMode();
    if (!current_ || !current_->lockForConfiguration()) return;
    current_->exposureTargetBias = normalizeExposureTargetBias(x);
    current_->unlockForConfiguration();
}

void PhotoCameraViewController::resetExposureTargetBias() {
    exposureDrag_.restart();
    if (!current_ || !current_->lockForConfiguration()) return;
    current_->exposureTargetBias = normalizeExposureTargetBias(0.5);
    current_->unlockForConfiguration();
}

void PhotoCameraViewController::restoreFocusAndExposureToDefault() {
    if (!current_) return;
    const bool focus = current_->focusPointOfInterestSupported && current_->isFocusModeSupported(FocusMode::ContinuousAutoFocus);
    const bool exposure = current_->exposurePointOfInterestSupported &&
                          current_->isExposureModeSupported(ExposureMode::ContinuousAutoExposure);
    if (!(focus || exposure) || !current_->lockForConfiguration()) return;
    if (focus) {
        current_->focusMode = FocusMode::ContinuousAutoFocus;
        current_->focusPointOfInterest = QPointF(0.5, 0.5);
    }
    if (exposure) {
        current_->exposureMode = ExposureMode::ContinuousAutoExposure;
        current_->exposurePointOfInterest = QPointF(0.5, 0.5);
        current_->exposureTargetBias = normalizeExposureTargetBias(0.5);
    }
    current_->unlockForConfiguration();
}

void PhotoCameraViewController::delayUnlockFocusAndExposureMode() {
    cancelUnlockFocusAndExposureMode();
    motionArmed_ = true;
    const int generation = ++motionGeneration_;
    QPointer<PhotoCameraViewController> self(this);
    // Moving the device about 20 degrees brings back continuous focus and exposure at the centre.
    platform::sensors::MotionUtility::sharedInstance().beginObservingDeviceMotionWithThreshold(0.94, [self, generation] {
        QTimer::singleShot(1, self, [self, generation] {
            if (!self || !self->motionArmed_ || generation != self->motionGeneration_) return;
            self->motionArmed_ = false;
            self->restoreFocusAndExposureToDefault();
        });
    });
}

void PhotoCameraViewController::cancelUnlockFocusAndExposureMode() {
    // A later observation replaces this one; until then its firing is ignored.
    ++motionGeneration_;
    motionArmed_ = false;
}

void PhotoCameraViewController::applyWaitTimeouts() {
    // A shutter behind a tap's wait goes ahead once exposure has had its time and focus its own.
    wait_.timeouts = {.snapshotFocus = captureFocusTimeout,
                      .exposure = exposureTimeout,
                      .tapFocus = captureFocusTimeout + exposureTimeout};
}

void PhotoCameraViewController::waitForPendingFocusAndExposure(std::function<void(bool)> completion) {
    applyWaitTimeouts();
    const bool focus = current_ && current_->focusPointOfInterestSupported &&
                       current_->isFocusModeSupported(FocusMode::ContinuousAutoFocus);
    const bool exposure = current_ && current_->exposurePointOfInterestSupported &&
                          current_->isExposureModeSupported(ExposureMode::ContinuousAutoExposure);
    wait_.waitForPendingFocusAndExposure({.focus = focus, .exposure = exposure, .focusAdjusting = focus && current_->adjustingFocus()},
                                         std::move(completion));
}

void PhotoCameraViewController::cancelWaitForPendingFocusAndExposure() { wait_.cancelWaitForPendingFocusAndExposure(); }

void PhotoCameraViewController::waitForFocus(std::function<void(bool)> completion) {
    if (multiCamera.present && multiCamera.hasWideAngleLens &&
        zoomScale_ / multiCamera.defaultCameraZoomScale(cameraFrontFacing()) < 1)
        return completion(true);
    cancelUnlockFocusAndExposureMode();
    applyWaitTimeouts();
    wait_.waitForFocus(current_ && current_->adjustingFocus(), std::move(completion));
}

void PhotoCameraViewController::deviceReported(const std::string& key, bool value) {
    const bool focusKey = key == "adjustingFocus";
    wait_.adjustingChanged(focusKey, value);
    // Continuous focus hunting at the centre shows the second indicator there.
    if (focusKey && focusEnabled_ && current_ && current_->focusMode == FocusMode::ContinuousAutoFocus &&
        current_->focusPointOfInterest == QPointF(0.5, 0.5)) {
        if (value) {
            if (!focusView_->isAutoFocusViewActive())
                focusView_->presentAutoFocusView(QPointF(preview_->width() / 2.0, preview_->height() / 2.0));
            resetExposureTargetBias();
        } else if (focusView_->isAutoFocusViewActive()) {
            QPointer<PhotoCameraViewController> self(this);
            QTimer::singleShot(500, this, [self] {
                if (self) self->focusView_->dismissFocusView(true);
            });
        }
    }
}

// ---- zoom ----

double PhotoCameraViewController::maxScaleFactor() const {
    return library::maxScaleFactor(multiCamera, source_ ? source_->maxScaleAndCropFactor() : 1);
}

void PhotoCameraViewController::setZoomWithZoomScale(double zoom) {
    zoomScale_ = limitedZoomScale(zoom, zoomScale_, maxScaleFactor(), cameraFrontFacing(), multiCamera.present);
    setZoom(zoomScale_);
}

void PhotoCameraViewController::setZoom(double zoom, bool) {
    if (!multiCamera.present) {
        preview_->zoom = zoom;
        preview_->update();
        return;
    }
    if (zoomView_)
        zoomView_->setZoomScale(multiCamera.hasWideAngleLens ? zoom / multiCamera.defaultCameraZoomScale(cameraFrontFacing())
                                                             : zoom);
    if (current_ && current_->lockForConfiguration()) {
        current_->videoZoomFactor = zoom;
        current_->unlockForConfiguration();
    }
}

void PhotoCameraViewController::resetZoom() {
    zoomScale_ = multiCamera.defaultCameraZoomScale(cameraFrontFacing());
    setZoom(zoomScale_);
}

void PhotoCameraViewController::enableZoom() {
    resetZoom();
    enableZoomGestures();
    if (!multiCamera.present || multiCamera.normalizedLevels.empty()) return;
    // A multi-lens camera: the badge over the preview toggles its lenses and drags the zoom.
    if (!zoomView_) {
        zoomView_ = new CameraZoomView(preview_);
        zoomView_->setObjectName(QStringLiteral("cameraZoom"));
        zoomView_->zoomViewTappedBlock = [this](int index) {
            zoomScale_ = tappedZoomScale(multiCamera, cameraFrontFacing(), zoomScale_, index);
            setZoom(zoomScale_, true);
        };
        zoomView_->zoomTranslationWillBegin = [this](double u) { zoomDragBegan(u); };
        zoomView_->zoomTranslation = [this](double u) { zoomDragChanged(u); };
    }
    zoomView_->show();
    zoomView_->raise();
    setZoom(zoomScale_);
    layoutViews();
}

void PhotoCameraViewController::disableZoom() {
    resetZoom();
    disableZoomGestures();
    if (zoomView_) {
        zoomView_->deleteLater();
        zoomView_ = nullptr;
    }
}

void PhotoCameraViewController::enableZoomGestures() {
    pinchEnabled_ = !failed_;
    if (zoomView_) zoomView_->setVisible(pinchEnabled_);
}

void PhotoCameraViewController::disableZoomGestures() {
    pinchEnabled_ = false;
    if (zoomView_) zoomView_->hide();
}

void PhotoCameraViewController::handlePinch(double scale, bool began) {
    if (!pinchEnabled_) return;
    if (began) gestureBeginZoomScale_ = zoomScale_;
    setZoomWithZoomScale(gestureBeginZoomScale_ * scale);
}

void PhotoCameraViewController::zoomDragBegan(double u) {
    gestureBeginZoomScale_ = zoomScale_;
    gestureBeginPosition_ = 1 - u;
}

void PhotoCameraViewController::zoomDragChanged(double u) {
    setZoomWithZoomScale(dragZoomScale(u, gestureBeginPosition_, gestureBeginZoomScale_, maxScaleFactor()));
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
            handlePan(dy, !dragging);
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
                handlePinch(pinch->totalScaleFactor(), pinch->state() == Qt::GestureStarted);
                return true;
            }
            return false;
        }
        case QEvent::NativeGesture: {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            double& total = pinchTotal_;
            if (gesture->gestureType() == Qt::BeginNativeGesture) {
                total = 1;
                handlePinch(1, true);
            } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                total *= 1 + gesture->value();
                handlePinch(total, false);
            }
            return true;
        }
        default: return QWidget::eventFilter(watched, event);
    }
}

}  // namespace library
