/*
 * Ties the focus logic of CameraFocusExposure to the camera screen. Taps, drags and shutter waits
 * enter through the controller and are passed to the part, whose settings reach the session's
 * current device through SessionCamera. The device's reports come back by the session's
 * deviceReported signal and end the waits. Taps have no effect before enable, and a failing
 * session ends the waits and disables focus. The session, zoom controller, preview and indicators
 * are not owned and must stay alive while the controller is in use.
 */
#include "library/camera/CameraFocusController.h"

#include <QPointer>
#include <QTimer>

#include <utility>

#include "library/camera/CameraGeometry.h"
#include "library/camera/CameraPreviewView.h"
#include "library/camera/CameraSession.h"
#include "library/camera/CameraViews.h"
#include "library/camera/CameraZoomController.h"
#include "platform/sensors/MotionUtility.h"

namespace library {

using platform::capture::PointOfInterest;

// The screen's camera as the focus part sets it: each change between a lock and its unlock, and a
// tap's settings announced after it so that the camera starts adjusting.
class CameraFocusController::SessionCamera : public FocusCamera {
public:
    explicit SessionCamera(CameraSession& session) : session_(session) {}

    // The device is asked for anew in every method, so nothing here holds on to one the session
    // has since replaced.
    bool present() const override { return session_.currentDevice() != nullptr; }
    bool focusSupported(FocusMode mode) const override {
        const auto device = session_.currentDevice();
        // Both are needed: a device that has the mode but takes no point of interest counts as
        // unsupported.
        return device && device->focusPointOfInterestSupported && device->isFocusModeSupported(mode);
    }
    bool exposureSupported(ExposureMode mode) const override {
        const auto device = session_.currentDevice();
        return device && device->exposurePointOfInterestSupported && device->isExposureModeSupported(mode);
    }
    void configure(const Settings& settings) override {
        const auto device = session_.currentDevice();
        // Without a device or its lock the whole change is dropped, and the caller is not told.
        if (!device || !device->lockForConfiguration()) return;
        const QPointF point(settings.point.x, settings.point.y);
        if (settings.focus) {
            device->focusPointOfInterest = point;
            device->focusMode = *settings.focus;
        }
        if (settings.exposure) {
            device->exposurePointOfInterest = point;
            device->exposureMode = *settings.exposure;
        }
        if (settings.exposureTargetBias) device->exposureTargetBias = *settings.exposureTargetBias;
        device->unlockForConfiguration();
        // Changes that come from no tap, such as a drag's bias, end here unannounced. The
        // announcements come after the unlock and only for what was really set.
        if (!settings.tapped) return;
        if (settings.focus) device->focusSettingsChanged();
        if (settings.exposure) device->exposureSettingsChanged();
    }
    std::optional<BiasRange> exposureBiasRange() const override {
        const auto device = session_.currentDevice();
        if (!device) return std::nullopt;
        return BiasRange{device->minExposureTargetBias, device->maxExposureTargetBias};
    }
    std::optional<double> exposureTargetBias() const override {
        const auto device = session_.currentDevice();
        return device ? std::optional(device->exposureTargetBias) : std::nullopt;
    }
    bool adjustingFocus() const override {
        const auto device = session_.currentDevice();
        return device && device->adjustingFocus();
    }
    // False while a tap's one-time focus is set, which lets the part tell the camera refocusing by
    // itself from a tap being carried out.
    bool continuousFocusAtCentre() const override {
        const auto device = session_.currentDevice();
        return device && device->focusMode == FocusMode::ContinuousAutoFocus &&
               device->focusPointOfInterest == QPointF(0.5, 0.5);
    }

private:
    CameraSession& session_;
};

// The part keeps using the camera and the indicator adapter, so both are made before it. They are
// also declared before part_ in the class, so that they are destroyed after it; keep that order.
CameraFocusController::CameraFocusController(CameraSession& session, const CameraZoomController& zoom,
                                             CameraPreviewView* preview, FocusViewController* indicators,
                                             QObject* parent)
    : QObject(parent),
      session_(session),
      zoom_(zoom),
      preview_(preview),
      indicators_(indicators),
      camera_(std::make_unique<SessionCamera>(session)),
      indicatorsAdapter_(std::make_unique<FocusViewIndicator>(indicators)) {
    // Both functions read the preview and the source when called, so a resized preview or a
    // changed zoom counts at the next tap without any update here.
    CameraFocusExposure::View view{
        .devicePoint =
            [this](media::Point point) {
                const QPointF q = viewPointToDevicePointOfInterest(QPointF(point.x, point.y));
                return media::Point{q.x(), q.y()};
            },
        .size = [this] {
            return media::Size{static_cast<double>(preview_->width()), static_cast<double>(preview_->height())};
        }};
    // Its waits and delays run on this screen's timers.
    CameraFocusExposure::Options options{
        .timeouts = {},
        .tapIndicatorDelay = 0,
        .scheduler = [this](double seconds, std::function<void()> work) {
            // Seconds become whole milliseconds: 0.5 gives 500. With this controller as the
            // timer's context, work still waiting when it is destroyed does not run.
            QTimer::singleShot(static_cast<int>(seconds * 1000), this, std::move(work));
        }};
    part_ = std::make_unique<CameraFocusExposure>(*camera_, std::move(view), std::move(options));
    part_->setFocusIndicator(indicatorsAdapter_.get());
    applyWaitTimeouts();
    // The key "adjustingFocus" is passed on as focus, any other key as exposure.
    connect(&session_, &CameraSession::deviceReported, this,
            [this](const std::string& key, bool value) { part_->adjustingChanged(key == "adjustingFocus", value); });
    connect(&session_, &CameraSession::failedWith, this, [this] {
        // Whatever waited on the camera ends now.
        part_->cameraGone();
        disable();
    });
}

CameraFocusController::~CameraFocusController() {
    // Balances the start made by enable; after disable the updates have already been stopped.
    if (enabled_) platform::sensors::MotionUtility::sharedInstance().stopDeviceMotionUpdates();
}

void CameraFocusController::enable() {
    // A repeated call must not start the motion updates a second time, as disable stops them once.
    if (enabled_) return;
    applyWaitTimeouts();
    part_->enableFocus();
    // The indicators lie over the whole preview, at the size it has at this moment.
    indicators_->setGeometry(preview_->rect());
    indicators_->show();
    indicators_->raise();
    enabled_ = true;
}

void CameraFocusController::disable() {
    if (!enabled_) return;
    part_->disableFocus();
    indicators_->hide();
    enabled_ = false;
}

void CameraFocusController::handleTap(QPointF point) {
    // The timeouts are public fields that may have changed since the last call, so they are handed
    // over before each new wait.
    applyWaitTimeouts();
    part_->handleFocusTap({point.x(), point.y()});
}

// The translation is the whole drag so far, not the step since the last report. The part ignores
// it unless a tap's indicator is active.
void CameraFocusController::handlePan(double translationY, bool) {
    // The screen stays upright: the drag is always the vertical one.
    part_->handleFocusPan({0, translationY},
                          {static_cast<double>(preview_->width()), static_cast<double>(preview_->height())}, 1,
                          ExposureDrag::kScreenGain);
}

QPointF CameraFocusController::viewPointToDevicePointOfInterest(QPointF point) const {
    const CameraSource* source = session_.source();
    // Without a source there is nothing to map against, so the centre is the answer.
    if (!source) return {0.5, 0.5};
    const QSizeF aperture = source->cleanAperture();
    // With several lenses the zoom is passed as 1 whatever the scale is; otherwise the current
    // scale takes part in the mapping.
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

// With both fields at 2 seconds, the shutter's focus wait and the exposure wait get 2 each, and a
// tap's focus wait gets 4.
void CameraFocusController::applyWaitTimeouts() {
    // A shutter behind a tap's wait goes ahead once exposure has had its time and focus its own.
    part_->setTimeouts({.snapshotFocus = captureFocusTimeout,
                        .exposure = exposureTimeout,
                        .tapFocus = captureFocusTimeout + exposureTimeout});
}

void CameraFocusController::waitForFocus(std::function<void(bool)> completion) {
    const MultiCameraFacts& lenses = zoom_.multiCamera;
    // The scale is measured against the default camera's: a scale of 1 with a default of 2 gives
    // 0.5, below 1, so the ultra-wide lens is in use. The completion then runs before this method
    // returns.
    if (lenses.present && lenses.hasWideAngleLens &&
        zoom_.scale() / lenses.defaultCameraZoomScale(session_.frontFacing()) < 1)
        return completion(true);
    applyWaitTimeouts();
    part_->waitForFocus(std::move(completion));
}

}  // namespace library
