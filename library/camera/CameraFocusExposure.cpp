/*
 * Carries a tap from focusing at its point back to continuous focus. The tap configures the camera
 * and starts a wait; when that ends, the tap indicator goes and a motion watch is armed, and
 * turning the device away then restores the continuous modes. Reports from the camera enter
 * through adjustingChanged, which feeds the waits and shows the auto-focus indicator. Delayed work
 * may outlive the object, so it holds a weak pointer to life_ and checks it before touching a
 * member. Taps need both enableFocus and an indicator first.
 */
#include "library/camera/CameraFocusExposure.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "library/camera/CameraFocusIndicator.h"
#include "platform/dispatch/Queue.h"
#include "platform/sensors/MotionUtility.h"

namespace library {

using platform::capture::ExposureMode;
using platform::capture::FocusMode;
using platform::capture::PointOfInterest;

namespace {

constexpr double kTurnedAwayThreshold = 0.94;  // a turn of about 20 degrees
constexpr double kAutoFocusDismissDelay = 0.5;

}  // namespace

// wait_ is built from options_, and members are initialised in the order of their declaration, so
// options_ has to stay declared before wait_.
CameraFocusExposure::CameraFocusExposure(FocusCamera& camera, View view, Options options)
    : camera_(camera), view_(std::move(view)), options_(std::move(options)), wait_(options_.scheduler) {
    wait_.timeouts = options_.timeouts;
}

void CameraFocusExposure::schedule(double seconds, std::function<void()> work) {
    // Without a scheduler of the caller's, the work goes to the main queue.
    if (options_.scheduler) return options_.scheduler(seconds, std::move(work));
    platform::dispatch::mainQueue().asyncAfter(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)),
        std::move(work));
}

void CameraFocusExposure::enableFocus() {
    platform::sensors::MotionUtility::sharedInstance().startDeviceMotionUpdates();
    // Clears old waits, indicators and tap settings, so that focus starts from the defaults.
    resetFocusView();
    focusEnabled_ = true;
    // Lets focus reports through in adjustingChanged.
    focusObserver_ = true;
}

void CameraFocusExposure::disableFocus() {
    if (indicator_) indicator_->dismissFocusView(true);
    focusEnabled_ = false;
    focusObserver_ = false;
    // Stopping the motion updates does not recall work already handed to the scheduler; this makes
    // such work do nothing.
    cancelUnlockFocusAndExposureMode();
    platform::sensors::MotionUtility::sharedInstance().stopDeviceMotionUpdates();
}

void CameraFocusExposure::cameraGone() {
    // The tap's wait is cancelled at once, while the shutter's waits are released later by the
    // scheduled work. With a delay of 0 they still run after the caller has finished, for instance
    // after the controller has disabled focus.
    cancelWaitForPendingFocusAndExposure();
    // Whatever waited on the camera ends now, after the caller's own handling.
    if (wait_.snapshotWaiting()) {
        std::weak_ptr<Life> life = life_;
        schedule(0, [this, life] {
            if (!life.expired()) wait_.releaseSnapshotWaits();
        });
    }
}

void CameraFocusExposure::handleFocusTap(media::Point point) {
    if (!focusEnabled_ || !indicator_ || !camera_.present()) return;
    focusAtPoint(point, true);
    // A new tap starts from the middle exposure, so the indicator and the camera's bias are both
    // put back there, and the next drag is measured from it.
    indicator_->resetExposureViewMidpointAndValue();
    resetExposureTargetBias();
}

void CameraFocusExposure::handleFocusPan(media::Point translation, media::Size viewSize, int interfaceOrientation,
                                         double gain) {
    // A drag moves the exposure only while a tap's indicator is active.
    if (!indicator_ || !indicator_->isPointFocusViewActive() || !camera_.present()) return;
    const auto step = exposureDrag_.report(translation.x, translation.y, viewSize.width, viewSize.height,
                                           interfaceOrientation, gain);
    // No step means that this report changes nothing.
    if (!step) return;
    // When the drag's count has begun anew, the indicator returns to its middle before it takes
    // the new value.
    if (step->restarted) {
        indicator_->setExposureViewMidpointValue(0.5);
        indicator_->setExposureViewValue(0.5);
    }
    indicator_->setExposureViewValue(step->value);
    setExposureTargetBias(step->value);
}

void CameraFocusExposure::focusAtPoint(media::Point point, bool lockAfterFocus) {
    if (indicator_) {
        if (indicator_->isFocusViewActive()) indicator_->dismissFocusView(false);
        indicator_->presentPointFocusView(point);
    }
    // The camera is configured before the wait begins, because the wait looks at whether the
    // camera is adjusting at that moment.
    focusAndExposureAtPoint(viewPointToDevicePointOfInterest(point), lockAfterFocus);
    std::weak_ptr<Life> life = life_;
    // The outcome flag is ignored: whichever value comes, the indicator goes and the return to
    // continuous focus is armed.
    waitForPendingFocusAndExposure([this, life](bool) {
        if (life.expired()) return;
        if (indicator_) {
            if (options_.tapIndicatorDelay > 0)
                indicator_->dismissPointFocusViewAfterDelay(options_.tapIndicatorDelay);
            else
                indicator_->dismissPointFocusView();
        }
        delayUnlockFocusAndExposureMode();
    });
}

void CameraFocusExposure::focusAndExposureAtPoint(media::Point d, bool lockAfterFocus) {
    // A coordinate that is NaN or infinite is dropped here and does not reach the device.
    if (!camera_.present() || !std::isfinite(d.x) || !std::isfinite(d.y)) return;
    // With the lock, the camera focuses and exposes once and then holds; without it, it keeps
    // adjusting at the point.
    const FocusMode focus = lockAfterFocus ? FocusMode::AutoFocus : FocusMode::ContinuousAutoFocus;
    const ExposureMode exposure = lockAfterFocus ? ExposureMode::AutoExpose : ExposureMode::ContinuousAutoExposure;
    FocusCamera::Settings settings;
    settings.point = PointOfInterest{d.x, d.y};
    settings.tapped = true;
    // Focus and exposure are asked for separately, so a camera that supports only one of them
    // still gets that one.
    if (camera_.focusSupported(focus)) settings.focus = focus;
    if (camera_.exposureSupported(exposure)) settings.exposure = exposure;
    // A camera without either is left alone.
    if (settings.focus || settings.exposure) camera_.configure(settings);
}

// Turns a bias in the camera's own units into 0 to 1, with the middle as the answer when there is
// no range. Despite the similar name, normalizeExposureTargetBias goes the other way.
double CameraFocusExposure::normalizedExposureTargetBias(double bias) const {
    const auto range = camera_.exposureBiasRange();
    return range ? platform::capture::normalizedExposureTargetBias(bias, range->min, range->max) : 0.5;
}

// Turns 0 to 1 into a bias in the camera's units; with no range the answer is 0, no compensation.
double CameraFocusExposure::normalizeExposureTargetBias(double value) const {
    const auto range = camera_.exposureBiasRange();
    return range ? platform::capture::normalizeExposureTargetBias(value, range->min, range->max) : 0;
}

double CameraFocusExposure::currentExposureTargetBias() const {
    const auto bias = camera_.exposureTargetBias();
    return bias ? normalizedExposureTargetBias(*bias) : 0.5;
}

void CameraFocusExposure::setExposureTargetBias(double value) {
    // Each step of a drag arms the watch afresh, so a watch armed earlier cannot undo the exposure
    // while the user is still setting it.
    delayUnlockFocusAndExposureMode();
    if (!camera_.present() || !std::isfinite(value)) return;
    FocusCamera::Settings settings;
    settings.exposureTargetBias = normalizeExposureTargetBias(value);
    camera_.configure(settings);
}

void CameraFocusExposure::resetExposureTargetBias() {
    // The drag restarts even when no camera is present.
    exposureDrag_.restart();
    if (!camera_.present()) return;
    FocusCamera::Settings settings;
    settings.exposureTargetBias = normalizeExposureTargetBias(0.5);
    camera_.configure(settings);
}

void CameraFocusExposure::restoreFocusAndExposureToDefault() {
    if (!camera_.present()) return;
    FocusCamera::Settings settings;
    if (camera_.focusSupported(FocusMode::ContinuousAutoFocus)) settings.focus = FocusMode::ContinuousAutoFocus;
    if (camera_.exposureSupported(ExposureMode::ContinuousAutoExposure)) {
        settings.exposure = ExposureMode::ContinuousAutoExposure;
        // The bias goes back to the middle only together with continuous exposure; a camera
        // without that mode keeps the bias it has.
        settings.exposureTargetBias = normalizeExposureTargetBias(0.5);
    }
    if (settings.focus || settings.exposure) camera_.configure(settings);
}

void CameraFocusExposure::resetFocusView() {
    // Both are cancelled before the camera is restored, so that no earlier tap can act on it
    // afterwards.
    cancelUnlockFocusAndExposureMode();
    cancelWaitForPendingFocusAndExposure();
    // The tap indicator first, then the auto-focus one.
    for (int i = 0; i < 2 && indicator_ && indicator_->isFocusViewActive(); ++i) indicator_->dismissFocusView(true);
    restoreFocusAndExposureToDefault();
}

bool CameraFocusExposure::isAdjustingFocus() const { return camera_.present() && camera_.adjustingFocus(); }

// Each arming has its own generation. If the first captures 5 and a second raises the count to 6,
// work from the first finds 5 against 6 and returns.
void CameraFocusExposure::delayUnlockFocusAndExposureMode() {
    cancelUnlockFocusAndExposureMode();
    unlockArmed_ = true;
    const std::uint64_t generation = unlockGeneration_;
    std::weak_ptr<Life> life = life_;
    // Once the user turns the device away, the camera goes back to continuous focus and exposure
    // at the centre. The motion service calls on its own thread, which touches nothing of this
    // part: the work is handed to the main one (1 ms later).
    auto work = [this, life, generation] {
        // life is tested first, as the other two are members and may be read only while the object
        // exists.
        if (life.expired() || !unlockArmed_ || unlockGeneration_ != generation) return;
        // Cleared before restoring, so a watch that fires twice restores once.
        unlockArmed_ = false;
        restoreFocusAndExposureToDefault();
    };
    // The callback holds copies of the scheduler and the work and reads no member, because it runs
    // on the motion service's thread, where this object could be destroyed meanwhile.
    platform::sensors::MotionUtility::sharedInstance().beginObservingDeviceMotionWithThreshold(
        kTurnedAwayThreshold, [scheduler = options_.scheduler, work] {
            if (scheduler) return scheduler(0.001, work);
            platform::dispatch::mainQueue().asyncAfter(std::chrono::milliseconds(1), work);
        });
}

void CameraFocusExposure::cancelUnlockFocusAndExposureMode() {
    // A later observation replaces this one; until then its firing is ignored.
    ++unlockGeneration_;
    unlockArmed_ = false;
}

void CameraFocusExposure::waitForPendingFocusAndExposure(std::function<void(bool)> block) {
    FocusExposureWait::Watch watch;
    const bool present = camera_.present();
    watch.focus = present && camera_.focusSupported(FocusMode::ContinuousAutoFocus);
    watch.exposure = present && camera_.exposureSupported(ExposureMode::ContinuousAutoExposure);
    // Asked only when focus is watched at all; without a camera every part of the watch is false.
    watch.focusAdjusting = watch.focus && camera_.adjustingFocus();
    // The report that focusing has ended must get through adjustingChanged, even if enableFocus
    // has not run.
    if (watch.focusAdjusting) focusObserver_ = true;
    wait_.waitForPendingFocusAndExposure(watch, std::move(block));
}

void CameraFocusExposure::waitForFocus(std::function<void(bool)> block) {
    // Turning the device while the shutter waits must not send the camera back to continuous
    // focus.
    cancelUnlockFocusAndExposureMode();
    // While a tap's wait is pending, the shutter goes behind that one, and the camera's own state
    // is not asked.
    const bool adjusting = !wait_.pending() && isAdjustingFocus();
    if (adjusting) focusObserver_ = true;
    wait_.waitForFocus(adjusting, std::move(block));
}

void CameraFocusExposure::cancelWaitForPendingFocusAndExposure() { wait_.cancelWaitForPendingFocusAndExposure(); }

void CameraFocusExposure::adjustingChanged(bool focus, bool adjusting) {
    // Exposure reports count only while a wait needs them; focus reports count as long as
    // focusObserver_ is set.
    const bool observed = focus ? focusObserver_ : wait_.waitingForExposure();
    if (!observed) return;
    // The waits hear of the change before the checks below, which concern only the auto-focus
    // indicator and may return early.
    wait_.adjustingChanged(focus, adjusting);
    // Continuous focus at the centre refocusing by itself shows the auto-focus indicator there.
    if (!focus || !focusEnabled_ || !indicator_ || !camera_.present() || !camera_.continuousFocusAtCentre()) return;
    if (adjusting) {
        // Repeated reports of adjusting leave an indicator that is already showing in place.
        if (!indicator_->isAutoFocusViewActive()) {
            const media::Size size = view_.size();
            indicator_->presentAutoFocusView({size.width / 2, size.height / 2});
        }
        // A refocus at the centre also drops the exposure set by an earlier drag.
        resetExposureTargetBias();
    } else if (indicator_->isAutoFocusViewActive()) {
        std::weak_ptr<Life> life = life_;
        // The indicator stays for half a second after focusing ends. By then the object or the
        // indicator may be gone, so both are checked again.
        schedule(kAutoFocusDismissDelay, [this, life] {
            if (!life.expired() && indicator_) indicator_->dismissFocusView(true);
        });
    }
}

}  // namespace library
