#include "library/camera/CameraFocusController.h"

#include <QPointer>

#include <utility>

#include "library/camera/CameraPreviewView.h"
#include "library/camera/CameraSession.h"
#include "library/camera/CameraViews.h"
#include "library/camera/CameraZoomController.h"
#include "platform/sensors/MotionUtility.h"

namespace library {

CameraFocusController::CameraFocusController(CameraSession& session, const CameraZoomController& zoom,
                                             CameraPreviewView* preview, FocusViewController* indicators,
                                             QObject* parent)
    : QObject(parent), session_(session), zoom_(zoom), preview_(preview), indicators_(indicators) {
    connect(&session_, &CameraSession::deviceReported, this, &CameraFocusController::deviceReported);
    connect(&session_, &CameraSession::failedWith, this, &CameraFocusController::cameraFailed);
}

CameraFocusController::~CameraFocusController() {
    if (enabled_) platform::sensors::MotionUtility::sharedInstance().stopDeviceMotionUpdates();
}

void CameraFocusController::enable() {
    if (enabled_) return;
    platform::sensors::MotionUtility::sharedInstance().startDeviceMotionUpdates();
    resetFocusView();
    indicators_->setGeometry(preview_->rect());
    indicators_->show();
    indicators_->raise();
    enabled_ = true;
}

void CameraFocusController::disable() {
    if (!enabled_) return;
    indicators_->dismissFocusView(true);
    indicators_->hide();
    enabled_ = false;
    cancelUnlockFocusAndExposureMode();
    platform::sensors::MotionUtility::sharedInstance().stopDeviceMotionUpdates();
}

void CameraFocusController::cameraFailed() {
    // Whatever waited on the camera ends now.
    cancelWaitForPendingFocusAndExposure();
    if (wait_.snapshotWaiting()) QTimer::singleShot(0, this, [this] { wait_.releaseSnapshotWaits(); });
    disable();
}

void CameraFocusController::resetFocusView() {
    cancelUnlockFocusAndExposureMode();
    cancelWaitForPendingFocusAndExposure();
    if (indicators_->isFocusViewActive()) indicators_->dismissFocusView(true);
    if (indicators_->isFocusViewActive()) indicators_->dismissFocusView(true);
    restoreFocusAndExposureToDefault();
}

void CameraFocusController::handleTap(QPointF point) {
    if (!enabled_ || !session_.currentDevice()) return;
    focusAtPoint(point, true);
    indicators_->resetExposureViewMidpointAndValue();
    resetExposureTargetBias();
}

void CameraFocusController::handlePan(double translationY, bool) {
    if (!indicators_->isPointFocusViewActive() || !session_.currentDevice()) return;
    // The screen stays upright: the drag is always the vertical one.
    const auto step = exposureDrag_.report(0, translationY, preview_->width(), preview_->height(), 1,
                                           ExposureDrag::kScreenGain);
    if (!step) return;
    if (step->restarted) {
        indicators_->setExposureViewMidpointValue(0.5);
        indicators_->setExposureViewValue(0.5);
    }
    indicators_->setExposureViewValue(step->value);
    setExposureTargetBias(step->value);
}

void CameraFocusController::focusAtPoint(QPointF point, bool lockAfterFocus) {
    if (indicators_->isFocusViewActive()) indicators_->dismissFocusView(false);
    indicators_->presentPointFocusView(point);
    focusAndExposureAtPoint(viewPointToDevicePointOfInterest(point), lockAfterFocus);
    QPointer<CameraFocusController> self(this);
    waitForPendingFocusAndExposure([self](bool) {
        if (!self) return;
        self->indicators_->dismissPointFocusView();
        self->delayUnlockFocusAndExposureMode();
    });
}

void CameraFocusController::focusAndExposureAtPoint(QPointF q, bool lockAfterFocus) {
    const auto device = session_.currentDevice();
    if (!device) return;
    const FocusMode focusMode = lockAfterFocus ? FocusMode::AutoFocus : FocusMode::ContinuousAutoFocus;
    const ExposureMode exposureMode = lockAfterFocus ? ExposureMode::AutoExpose : ExposureMode::ContinuousAutoExposure;
    const bool focus = device->focusPointOfInterestSupported && device->isFocusModeSupported(focusMode);
    const bool exposure = device->exposurePointOfInterestSupported && device->isExposureModeSupported(exposureMode);
    if (!(focus || exposure) || !device->lockForConfiguration()) return;
    if (focus) {
        device->focusPointOfInterest = q;
        device->focusMode = focusMode;
    }
    if (exposure) {
        device->exposurePointOfInterest = q;
        device->exposureMode = exposureMode;
    }
    device->unlockForConfiguration();
    if (focus) device->focusSettingsChanged();
    if (exposure) device->exposureSettingsChanged();
}

QPointF CameraFocusController::viewPointToDevicePointOfInterest(QPointF point) const {
    const CameraSource* source = session_.source();
    if (!source) return {0.5, 0.5};
    const QSizeF aperture = source->cleanAperture();
    const auto q = platform::capture::viewPointToDevicePointOfInterest(
        point.x(), point.y(),
        {.width = static_cast<double>(preview_->width()),
         .height = static_cast<double>(preview_->height()),
         .gravity = preview_->gravity,
         .mirrored = source->isPreviewMirrored(),
         .zoom = zoom_.multiCamera.present ? 1 : zoom_.scale(),
         .apertureWidth = aperture.width(),
         .apertureHeight = aperture.height()});
    return {q.x, q.y};
}

double CameraFocusController::normalizeExposureTargetBias(double x) const {
    const auto device = session_.currentDevice();
    return device ? library::normalizeExposureTargetBias(x, device->minExposureTargetBias, device->maxExposureTargetBias)
                  : 0;
}

double CameraFocusController::normalizedExposureTargetBias(double bias) const {
    const auto device = session_.currentDevice();
    return device ? library::normalizedExposureTargetBias(bias, device->minExposureTargetBias,
                                                          device->maxExposureTargetBias)
                  : 0.5;
}

double CameraFocusController::currentExposureTargetBias() const {
    const auto device = session_.currentDevice();
    return device ? normalizedExposureTargetBias(device->exposureTargetBias) : 0.5;
}

void CameraFocusController::setExposureTargetBias(double x) {
    delayUnlockFocusAndExposureMode();
    const auto device = session_.currentDevice();
    if (!device || !device->lockForConfiguration()) return;
    device->exposureTargetBias = normalizeExposureTargetBias(x);
    device->unlockForConfiguration();
}

void CameraFocusController::resetExposureTargetBias() {
    exposureDrag_.restart();
    const auto device = session_.currentDevice();
    if (!device || !device->lockForConfiguration()) return;
    device->exposureTargetBias = normalizeExposureTargetBias(0.5);
    device->unlockForConfiguration();
}

void CameraFocusController::restoreFocusAndExposureToDefault() {
    const auto device = session_.currentDevice();
    if (!device) return;
    const bool focus =
        device->focusPointOfInterestSupported && device->isFocusModeSupported(FocusMode::ContinuousAutoFocus);
    const bool exposure = device->exposurePointOfInterestSupported &&
                          device->isExposureModeSupported(ExposureMode::ContinuousAutoExposure);
    if (!(focus || exposure) || !device->lockForConfiguration()) return;
    if (focus) {
        device->focusMode = FocusMode::ContinuousAutoFocus;
        device->focusPointOfInterest = QPointF(0.5, 0.5);
    }
    if (exposure) {
        device->exposureMode = ExposureMode::ContinuousAutoExposure;
        device->exposurePointOfInterest = QPointF(0.5, 0.5);
        device->exposureTargetBias = normalizeExposureTargetBias(0.5);
    }
    device->unlockForConfiguration();
}

void CameraFocusController::delayUnlockFocusAndExposureMode() {
    cancelUnlockFocusAndExposureMode();
    motionArmed_ = true;
    const int generation = ++motionGeneration_;
    QPointer<CameraFocusController> self(this);
    // Moving the device about 20 degrees brings back continuous focus and exposure at the centre.
    platform::sensors::MotionUtility::sharedInstance().beginObservingDeviceMotionWithThreshold(0.94, [self, generation] {
        QTimer::singleShot(1, self, [self, generation] {
            if (!self || !self->motionArmed_ || generation != self->motionGeneration_) return;
            self->motionArmed_ = false;
            self->restoreFocusAndExposureToDefault();
        });
    });
}

void CameraFocusController::cancelUnlockFocusAndExposureMode() {
    // A later observation replaces this one; until then its firing is ignored.
    ++motionGeneration_;
    motionArmed_ = false;
}

void CameraFocusController::applyWaitTimeouts() {
    // A shutter behind a tap's wait goes ahead once exposure has had its time and focus its own.
    wait_.timeouts = {.snapshotFocus = captureFocusTimeout,
                      .exposure = exposureTimeout,
                      .tapFocus = captureFocusTimeout + exposureTimeout};
}

void CameraFocusController::waitForPendingFocusAndExposure(std::function<void(bool)> completion) {
    applyWaitTimeouts();
    const auto device = session_.currentDevice();
    const bool focus = device && device->focusPointOfInterestSupported &&
                       device->isFocusModeSupported(FocusMode::ContinuousAutoFocus);
    const bool exposure = device && device->exposurePointOfInterestSupported &&
                          device->isExposureModeSupported(ExposureMode::ContinuousAutoExposure);
    wait_.waitForPendingFocusAndExposure(
        {.focus = focus, .exposure = exposure, .focusAdjusting = focus && device->adjustingFocus()},
        std::move(completion));
}

void CameraFocusController::cancelWaitForPendingFocusAndExposure() { wait_.cancelWaitForPendingFocusAndExposure(); }

void CameraFocusController::waitForFocus(std::function<void(bool)> completion) {
    const MultiCameraFacts& lenses = zoom_.multiCamera;
    if (lenses.present && lenses.hasWideAngleLens &&
        zoom_.scale() / lenses.defaultCameraZoomScale(session_.frontFacing()) < 1)
        return completion(true);
    cancelUnlockFocusAndExposureMode();
    applyWaitTimeouts();
    const auto device = session_.currentDevice();
    wait_.waitForFocus(device && device->adjustingFocus(), std::move(completion));
}

void CameraFocusController::deviceReported(const std::string& key, bool value) {
    const bool focusKey = key == "adjustingFocus";
    wait_.adjustingChanged(focusKey, value);
    // Continuous focus hunting at the centre shows the second indicator there.
    const auto device = session_.currentDevice();
    if (focusKey && enabled_ && device && device->focusMode == FocusMode::ContinuousAutoFocus &&
        device->focusPointOfInterest == QPointF(0.5, 0.5)) {
        if (value) {
            if (!indicators_->isAutoFocusViewActive())
                indicators_->presentAutoFocusView(QPointF(preview_->width() / 2.0, preview_->height() / 2.0));
            resetExposureTargetBias();
        } else if (indicators_->isAutoFocusViewActive()) {
            QPointer<CameraFocusController> self(this);
            QTimer::singleShot(500, this, [self] {
                if (self) self->indicators_->dismissFocusView(true);
            });
        }
    }
}

}  // namespace library
