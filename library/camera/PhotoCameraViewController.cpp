/*
 * Runs the camera screen from live picture to confirmed still. Appearing opens and starts the
 * session; a press of the shutter goes to the still capture, whose signals turn the controls off,
 * stop the camera and bring up the confirm state. From there Retake starts the camera again, and
 * Confirm hands the still to the owner by signal. Session, zoom, focus and capture are separate
 * parts wired together in the constructor, while this class keeps the state they share on screen:
 * whether a still is being confirmed, whether the shutter may fire, the square frame, the grid and
 * the orientation.
 */
#include "library/camera/PhotoCameraViewController.h"

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include <memory>
#include <utility>

#include "foundation/AppConstants.h"
#include "foundation/AppSounds.h"
#include "library/HandOff.h"
#include "platform/sensors/MotionUtility.h"
#include "platform/sensors/VolumeButtonController.h"
#include "ui/AppAppearance.h"
#include "ui/ImageView.h"
#include "ui/KeyboardControls.h"

namespace library {

PhotoCameraViewController::PhotoCameraViewController(QWidget* parent) : ui::Screen(parent), views_(this) {
    setObjectName(QStringLiteral("photoCamera"));
    // The screen takes the keys the toolbar's buttons leave (the volume keys) but is no Tab stop.
    setFocusPolicy(Qt::ClickFocus);
    const QColor background = ui::AppAppearance::defaultCameraBackgroundColor();
    setAutoFillBackground(background.alpha() > 0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);

    // The parts. The order of their connections to the session is the order in which a failure
    // reaches them: waits end first, then the controls, then a still under way.
    CameraPreviewView* preview = views_.preview();
    session_ = new CameraSession(this);
    zoom_ = new CameraZoomController(*session_, preview, this);
    focus_ = new CameraFocusController(*session_, *zoom_, preview, views_.focusIndicators(), this);
    connect(session_, &CameraSession::frameArrived, preview, &CameraPreviewView::setFrame);
    connect(session_, &CameraSession::failedWith, this, [this] { cameraFailedWith(); });
    capture_ = new StillCapture(*session_, *focus_, *zoom_, this);
    // The capture asks for the orientation through this callback when it needs it, and
    // orientation() reads the sensor again on each call, so the answer is not the one from when
    // the screen was built.
    capture_->deviceOrientation = [this] { return orientation(); };
    connect(capture_, &StillCapture::shutterFires, this, [this] { shutterFires(); });
    connect(capture_, &StillCapture::cameraAnswered, this, [this] { stopCamera(); });
    connect(capture_, &StillCapture::taken, this,
            [this](const media::ImageRef& image, const std::shared_ptr<media::Metadata>& metadata) {
                stillTaken(image, metadata);
            });
    connect(zoom_, &CameraZoomController::zoomViewShown, this, [this] { layoutViews(); });

    // The gestures over the preview and the controls.
    auto* gestures = new CameraPreviewGestures(preview);
    // Taps pass through handleTap(), which can turn them down, while drags and pinches go straight
    // to the focus and zoom controllers.
    connect(gestures, &CameraPreviewGestures::tapped, this, [this](QPointF point) { handleTap(point); });
    connect(gestures, &CameraPreviewGestures::dragged, focus_, &CameraFocusController::handlePan);
    connect(gestures, &CameraPreviewGestures::pinched, zoom_, &CameraZoomController::handlePinch);
    connect(views_.flashButton(), &QPushButton::clicked, this, [this] { cameraFlashTouched(); });
    connect(views_.aspectRatioButton(), &QPushButton::clicked, this, [this] { cameraAspectRatioTouched(); });
    connect(views_.gridButton(), &QPushButton::clicked, this, [this] { cameraGridTouched(); });
    connect(views_.cameraButton(), &QPushButton::clicked, this, [this] { cameraTouched(); });
    // The shutter dims while pressed, and lights again however the press ends (a button reports
    // no release when the finger leaves it before lifting).
    views_.cameraButton()->installEventFilter(this);
    connect(views_.dismissButton(), &QPushButton::clicked, this, [this] { cameraDismissTouched(); });
    ui::pressOnEscape(this, views_.dismissButton());
    connect(views_.flipButton(), &QPushButton::clicked, this, [this] { cameraFlipTouched(); });
    connect(views_.retakeButton(), &QPushButton::clicked, this, [this] { cameraRetakeTouched(); });
    connect(views_.confirmButton(), &QPushButton::clicked, this, [this] { cameraConfirmTouched(); });

    // What the layout reads of the device.
    setOrientation(platform::sensors::MotionUtility::sharedInstance().deviceOrientation());
    setButtonForFlashMode();
    // Must follow setButtonForFlashMode(), which sets the flash button's enabled state itself and
    // could leave it on before a camera is open.
    enableToolbarButtons(false);
}

// views_ is a member, so it is destroyed before the QObject base deletes its children. A session
// left to its parent would still be there, connected to the preview, while the views go.
PhotoCameraViewController::~PhotoCameraViewController() {
    disableVolumeButtonController();
    // The session goes first: the camera stops and reports nothing more to the other parts.
    delete session_;
}

// This does not open the camera. initializeCamera() does, and it returns early without a source,
// so one must be set before the screen appears.
void PhotoCameraViewController::setCameraSource(std::shared_ptr<CameraSource> source) {
    session_->setSource(std::move(source));
}

// ---- session ----

void PhotoCameraViewController::initializeCamera() {
    // With no cameraAccess callback set, access counts as granted.
    const AccessLevel access = cameraAccess ? cameraAccess() : kAccessAuthorized;
    QPointer<PhotoCameraViewController> self(this);
    // Used both for missing access and for a session that does not open. The prompt may be
    // answered after the screen is gone, hence the guarded pointer around the signal.
    auto refuse = [this, self] {
        session_->close();
        showCameraNotAuthorizedPrompt([self] {
            if (self) emit self->dismissRequested();
        });
    };
    if (access != kAccessAuthorized) return refuse();
    // None of these is a refusal, so no prompt is shown. After a retake the session may still be
    // open, and startCamera() alone then brings the picture back.
    if (session_->isOpen() || !session_->source() || session_->failed()) return;
    if (!session_->open(startInFrontFacing)) return refuse();
    CameraPreviewView* preview = views_.preview();
    preview->gravity = PreviewGravity::Aspect;
    // Read after open(), which is what picks the front or back camera.
    preview->mirrored = session_->isPreviewMirrored();
    focus_->enable();
    zoom_->setUpForCamera();
}

void PhotoCameraViewController::startCamera() {
    focus_->resetFocusView();
    if (!session_->canStart()) return;
    // Enabled here as well as in initializeCamera(), because stopCamera() disables focus and a
    // restart of an open session skips the rest of initializeCamera().
    focus_->enable();
    session_->start();
}

void PhotoCameraViewController::stopCamera() {
    // Several paths end here, such as the capture's answer and then the screen's disappearance.
    // Calls after the first do nothing.
    if (!session_->isRunning()) return;
    focus_->disable();
    session_->stop();
}

void PhotoCameraViewController::initializeAndStartCamera() {
    initializeCamera();
    startCamera();
    // The flash mode is read once the session has had its chance to open. enableButtons() comes
    // last because it settles the flash button by whether the current device has a flash.
    setButtonForFlashMode();
    enableButtons(true);
}

// The overlay holding the still is shown by setOverlayImage() and hidden by showConfirm(false), so
// its visibility tells whether the live picture is uncovered.
bool PhotoCameraViewController::cameraShowing() const { return views_.overlay()->isHidden(); }

void PhotoCameraViewController::cameraFailedWith() {
    // The screen keeps only its close button (the parts end what waited on the camera).
    enableButtons(false);
    views_.dismissButton()->setEnabled(true);
    shutterInteractive_ = false;
    views_.showCameraGone();
    views_.preview()->setFrame({});
}

void PhotoCameraViewController::swapFrontAndBackCameras() {
    // With no swap made, the mirroring, zoom and focus of the current camera stay as they are.
    if (!session_->swapFrontAndBack()) return;
    views_.preview()->mirrored = session_->isPreviewMirrored();
    setButtonForFlashMode();
    zoom_->setUpForCamera();
    focus_->resetFocusView();
}

// ---- controls ----

void PhotoCameraViewController::enableButtons(bool enabled) {
    // A failed session overrides the argument: even enableButtons(true) then leaves the shutter
    // and toolbar off and the close button on. Callers need not test for failure themselves.
    const bool failed = session_->failed();
    views_.setShutter(enabled && !failed, !failed);
    shutterInteractive_ = enabled && !failed;
    views_.dismissButton()->setEnabled(enabled || failed);
    // Hides or shows the grid without changing gridViewShowing_, so the user's choice survives a
    // capture and the grid returns with the buttons.
    if (gridViewShowing_) showGridView(enabled, false);
    enableToolbarButtons(enabled);
    if (enabled && !failed) {
        enableVolumeButtonController();
        zoom_->enableZoomGestures();
    } else {
        // The volume keys are not given back here. While the buttons are off a press is ignored
        // through shutterInteractive_, and the keys are released when a still is confirmed or the
        // screen closes.
        zoom_->disableZoomGestures();
    }
}

void PhotoCameraViewController::enableToolbarButtons(bool enabled) {
    enabled = enabled && !session_->failed();
    // Null until a device is current, so the flash button tests it before asking for its flash.
    const auto device = session_->currentDevice();
    views_.flashButton()->setEnabled(enabled && device && device->hasFlash);
    views_.gridButton()->setEnabled(enabled);
    views_.aspectRatioButton()->setEnabled(enabled);
    views_.flipButton()->setEnabled(enabled && session_->hasBothCameras());
}

void PhotoCameraViewController::showConfirm(bool show, bool animated) {
    confirmShowing_ = show;
    if (show || session_->failed())
        zoom_->disableZoomGestures();
    else
        zoom_->enableZoomGestures();
    // From here cameraShowing() is true again and taps on the preview reach the focus controller.
    if (!show) views_.overlay()->hide();
    views_.slideToConfirm(show, animated);
    enableToolbarButtons(!show);
    // While a still is confirmed the volume keys are the system's again.
    if (show) disableVolumeButtonController();
}

void PhotoCameraViewController::setOverlayImage(const QImage& image, bool animated, std::function<void(bool)> completion) {
    ui::ImageView* overlay = views_.overlay();
    overlay->setGeometry(views_.preview()->rect());
    overlay->show();
    overlay->raise();
    // The still where the live picture showed it: whole, as the preview shows its frames.
    overlay->setContentMode(ui::ContentMode::AspectFit);
    overlay->setImage(image);
    QPointer<PhotoCameraViewController> self(this);
    views_.fadeInOverlay(animated, [self, completion = std::move(completion)](bool finished) {
        // The completion runs one second after the fade ends. This check covers a screen destroyed
        // during the fade, and the timer's context object covers one destroyed during that second.
        if (!self || !completion) return;
        QTimer::singleShot(1000, self, [completion, finished] { completion(finished); });
    });
}

void PhotoCameraViewController::setButtonForFlashMode() {
    // The capture and the icon get the same value, so the still is taken with the mode the user
    // sees.
    capture_->flashShown = flashMode();
    views_.setFlashIcon(capture_->flashShown);
    layoutForOrientation();
    views_.flashButton()->setEnabled(capture_->flashShown && !session_->failed());
}

void PhotoCameraViewController::cameraFlashTouched() {
    session_->toggleFlashMode();
    setButtonForFlashMode();
    // The mode is read after the toggle, so the sound tells the new state: Cancel when the flash
    // has just gone off, Confirm otherwise.
    foundation::AppSounds::playSound(flashMode() == FlashMode::Off ? foundation::Sound::Cancel
                                                                   : foundation::Sound::Confirm);
}

void PhotoCameraViewController::cameraFlipTouched() {
    views_.halfTurnFlipButton();
    swapFrontAndBackCameras();
    foundation::AppSounds::playSound(cameraFrontFacing() ? foundation::Sound::Confirm
                                                         : foundation::Sound::Cancel);
}

// Returns without a picture. The rest follows through the capture's signals, which lead to
// shutterFires(), stopCamera() and stillTaken().
void PhotoCameraViewController::cameraTouched() { capture_->press(); }

void PhotoCameraViewController::shutterFires() {
    focus_->disable();
    // Also clears shutterInteractive_, so neither the button nor a volume key can start a second
    // still while this one is under way.
    enableButtons(false);
    views_.preview()->flash();
}

void PhotoCameraViewController::stillTaken(const media::ImageRef& image,
                                           const std::shared_ptr<media::Metadata>& metadata) {
    // No image means no still was taken: the controls come back without the confirm state, or stay
    // off if the session has failed.
    if (!image) {
        enableButtons(true);
        return;
    }
    // The confirm state is set before the signal, so a slot that reacts to it, for instance by
    // setting the overlay image, finds the screen already switched over.
    showConfirm(true, true);
    emit stillSelected(image, metadata);
}

void PhotoCameraViewController::cameraRetakeTouched() {
    foundation::AppSounds::playSound(foundation::Sound::Cancel);
    emit retakeRequested();
    showConfirm(false, true);
    // showConfirm(false) does not take the volume keys back or light the shutter;
    // enableButtons(true) at the end of this call does both.
    initializeAndStartCamera();
    // The keyboard's focus goes to the shutter again, now that it takes it.
    views_.setTabStops(false);
    capture_->clear(false);
    views_.overlay()->setImage({});
}

void PhotoCameraViewController::cameraConfirmTouched() {
    foundation::AppSounds::playSound(foundation::Sound::Confirm);
    // The owner may close this screen from the callback (which drops the still): it gets copies.
    const media::ImageRef image = capture_->image();
    const std::shared_ptr<media::Metadata> metadata = capture_->metadata();
    // A slot may close the screen but must not delete it on the spot, since capture_ and views_
    // are used after the signal. deleteLater() is fine. The same holds for the signals of Retake
    // and of the close button.
    emit stillConfirmed(image, metadata);
    capture_->clear(false);
    views_.overlay()->setImage({});
}

void PhotoCameraViewController::cameraDismissTouched() {
    foundation::AppSounds::playSound(foundation::Sound::Cancel);
    disableVolumeButtonController();
    // Guards against a second touch while the owner closes the screen. After a failure the close
    // button stays enabled all the same.
    enableButtons(false);
    emit dismissRequested();
    zoom_->resetZoom();
}

void PhotoCameraViewController::volumeButtonPressed() {
    if (!useVolumeSnap()) return;
    // A key press does not pass through the button, so the conditions under which the shutter
    // could be clicked are tested here one by one: interaction allowed, live picture uncovered, no
    // still being confirmed, shutter enabled and in view.
    if (foundation::ApplicationUtility::isIgnoringInteractionEvents() || !cameraShowing() || confirmShowing_) return;
    const QPushButton* shutter = views_.cameraButton();
    if (!shutterInteractive_ || !shutter->isEnabled() || shutter->isHidden()) return;
    cameraTouched();
}

void PhotoCameraViewController::enableVolumeButtonController() {
    if (!useVolumeSnap()) return;
    auto& controller = platform::sensors::VolumeButtonController::sharedInstance();
    QPointer<PhotoCameraViewController> self(this);
    // The controller is shared and can outlive this screen, so its action holds a guarded pointer.
    // Each enableButtons(true) comes through here again and simply sets the action anew.
    controller.setAction([self] {
        if (self) self->volumeButtonPressed();
    });
    controller.enable();
    volumeTaken_ = true;
}

void PhotoCameraViewController::disableVolumeButtonController() {
    // volumeTaken_ limits the release to a screen that holds the keys. Without it a late call,
    // such as the one in the destructor, could switch the controller off under another user of it.
    if (!useVolumeSnap() || !volumeTaken_) return;
    volumeTaken_ = false;
    auto& controller = platform::sensors::VolumeButtonController::sharedInstance();
    controller.disable();
    controller.setAction(nullptr);
}

bool PhotoCameraViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == views_.cameraButton()) {
        if (event->type() == QEvent::MouseButtonPress) views_.setShutterPressed(true);
        if (event->type() == QEvent::MouseButtonRelease) views_.setShutterPressed(false);
    }
    return ui::Screen::eventFilter(watched, event);
}

void PhotoCameraViewController::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_VolumeUp:
        case Qt::Key_VolumeDown:
        // The key is consumed even when volumeButtonPressed() declines to fire, so it does not
        // travel on to a parent widget.
        case Qt::Key_Camera: volumeButtonPressed(); return;
        case Qt::Key_Escape:
            // While a still is confirmed the close button is out of view and disabled: Esc goes
            // back as Retake does, to the live picture.
            if (confirmShowing_ && !event->isAutoRepeat() && views_.retakeButton()->isEnabled()) {
                views_.retakeButton()->click();
                return;
            }
            QWidget::keyPressEvent(event);
            return;
        default: QWidget::keyPressEvent(event);
    }
}

// ---- life ----

void PhotoCameraViewController::viewWillAppear() {
    layoutViews();
    CameraPreviewView* preview = views_.preview();
    // The preview starts fully covered and clears over 0.4 s. The animation deletes itself when it
    // ends, and with the preview as the connection's context no step reaches a preview that is
    // gone.
    preview->coverAlpha = 1;
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(400);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, preview, [preview](const QVariant& value) {
        preview->coverAlpha = value.toDouble();
        preview->update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Starts the shutter slightly small; viewDidAppear() springs it from there.
    views_.setShutterScale(0.85);
    views_.cameraButton()->setEnabled(true);
    views_.dismissButton()->setEnabled(true);
    // Keeps the volume keys from firing until enableButtons(true), at the end of the next call,
    // finds the session usable.
    shutterInteractive_ = false;
    initializeAndStartCamera();
}

void PhotoCameraViewController::viewDidAppear() {
    views_.springShutter();
    // Key presses arrive here only with the keyboard focus, which the volume and camera keys in
    // keyPressEvent() depend on.
    setFocus();
}

void PhotoCameraViewController::viewWillDisappear() {
    capture_->clear();
    views_.overlay()->setImage({});
}

void PhotoCameraViewController::viewDidDisappear() {
    disableVolumeButtonController();
    stopCamera();
    // Resets the confirm state for the next appearance. It can follow the release of the volume
    // keys because showConfirm(false) does not take them again.
    showConfirm(false, false);
    views_.overlay()->setImage({});
}

// ---- layout, square frame, grid, orientation ----

void PhotoCameraViewController::resizeEvent(QResizeEvent*) { layoutViews(); }

void PhotoCameraViewController::layoutViews() {
    views_.layOut(confirmShowing_, aspectRatioShowing_);
    // Comes after layOut(), since it reads the layout's expanded bottom bar. With the square frame
    // on, the zoom view is offset by that bar's height, otherwise by 0.
    zoom_->placeZoomView(aspectRatioShowing_ ? views_.layout().bottomBarExpanded.height() : 0);
}

void PhotoCameraViewController::cameraAspectRatioTouched() {
    toggleAspectRatio();
    foundation::AppSounds::playSound(aspectRatioShowing_ ? foundation::Sound::Confirm
                                                         : foundation::Sound::Cancel);
}

void PhotoCameraViewController::toggleAspectRatio() {
    aspectRatioShowing_ = !aspectRatioShowing_;
    // Keeps the still in step with the frame on screen, so the square the user sees is also what
    // the capture is told to take.
    capture_->square = aspectRatioShowing_;
    views_.animateAspectRatio(aspectRatioShowing_);
}

void PhotoCameraViewController::cameraGridTouched() {
    toggleGridView();
    foundation::AppSounds::playSound(gridViewShowing_ ? foundation::Sound::Confirm
                                                      : foundation::Sound::Cancel);
}

void PhotoCameraViewController::toggleGridView() {
    gridViewShowing_ = !gridViewShowing_;
    showGridView(gridViewShowing_, true);
}

void PhotoCameraViewController::showGridView(bool show, bool animated) {
    views_.showGrid(show, animated, aspectRatioShowing_);
}

void PhotoCameraViewController::layoutForOrientation() { views_.turnIcons(flashMode(), orientation_); }

int PhotoCameraViewController::orientation() {
    // Reading the orientation also updates it, and the icons turn if it has changed.
    setOrientation(platform::sensors::MotionUtility::sharedInstance().deviceOrientation());
    return orientation_;
}

void PhotoCameraViewController::setOrientation(int deviceOrientation) {
    const int previous = orientation_;
    // The new value depends on the previous one as well as on the sensor's report, so orientation_
    // must be passed in before it is overwritten.
    orientation_ = nextDeviceOrientation(orientation_, deviceOrientation);
    if (orientation_ != previous) layoutForOrientation();
    // Done on each call, even with orientation_ unchanged, because the status bar's orientation is
    // a separate value and can change by itself.
    views_.focusIndicators()->setInterfaceOrientation(foundation::ApplicationUtility::statusBarOrientation());
}

// ---- gestures over the preview ----

void PhotoCameraViewController::handleTap(QPointF point) {
    // While the still's overlay covers the preview there is no live picture to focus on, so the
    // tap is dropped.
    if (cameraShowing()) focus_->handleTap(point);
}

}  // namespace library
