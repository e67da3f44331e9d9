/*
 * Turns taps and pans into focus and exposure settings of the camera and keeps the indicator in
 * step with them. A tap is mapped from view to device coordinates and applied, then a wait runs
 * until the camera settles; after it the indicator is dismissed and a motion observation is armed
 * that returns the camera to its continuous modes at the centre. Reports of the camera adjusting
 * enter through adjustingChanged, which feeds that wait. Work that runs later first checks life_
 * to learn whether this object still exists, and the unlock also checks unlockGeneration_ to learn
 * whether it is still wanted.
 */
#include "render_view/CameraFocusExposure.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "foundation/AppConstants.h"
#include "platform/dispatch/Queue.h"
#include "platform/sensors/MotionUtility.h"
#include "render_view/CameraFocusIndicator.h"
#include "render_view/GraphicsView.h"
#include "render_view/VideoController.h"

namespace render_view {

using platform::capture::ExposureMode;
using platform::capture::FocusMode;
using platform::capture::PointOfInterest;

namespace {

constexpr double kTurnedAwayThreshold = 0.94;

}  // namespace

CameraFocusExposure::CameraFocusExposure(GraphicsView& view, Camera camera, FocusExposureWait::Timeouts timeouts)
    : view_(view), camera_(std::move(camera)) {
    wait_.timeouts = timeouts;
}

void CameraFocusExposure::setFocusIndicator(std::shared_ptr<CameraFocusIndicator> indicator) {
    indicator_ = std::move(indicator);
}

void CameraFocusExposure::enableFocus() {
    platform::sensors::MotionUtility::sharedInstance().startDeviceMotionUpdates();
    if (!indicator_) indicator_ = std::make_shared<HeadlessFocusIndicator>();
    // Comes after the indicator is filled in, so there is one to dismiss, and brings the camera to
    // its default state before taps are accepted.
    resetFocusView();
    focusEnabled_ = true;
    focusObserver_ = true;
}

void CameraFocusExposure::disableFocus() {
    if (indicator_) indicator_->dismissFocusView(false);
    focusEnabled_ = false;
    // From here adjustingChanged drops focus reports, until enableFocus or a wait that finds the
    // camera focusing sets the flag again.
    removeFocusObserver();
    platform::sensors::MotionUtility::sharedInstance().stopDeviceMotionUpdates();
}

void CameraFocusExposure::handleFocusTap(media::Point point) {
    if (!focusEnabled_ || !indicator_) return;
    focusAtPoint(point, true);
    // Follows focusAtPoint, which has just presented the point's view; the slider on it and the
    // camera's bias both go back to the middle, so a new tap does not inherit the last pan.
    indicator_->resetExposureViewMidpointAndValue();
    resetExposureTargetBias();
}

void CameraFocusExposure::focusAtPoint(media::Point point, bool lockAfterFocus) {
    if (indicator_) {
        if (indicator_->isFocusViewActive()) indicator_->dismissFocusView(false);
        indicator_->presentPointFocusView(point);
    }
    focusAndExposureAtPoint(viewPointToDevicePointOfInterest(point), lockAfterFocus);
    // The block may run after this object is gone, so it holds a weak life and touches members
    // only once that check passes. The unlock is armed inside the block because starting the wait
    // cancels any earlier one. The result is ignored: settled or not, the same steps follow.
    std::weak_ptr<Life> life = life_;
    waitForPendingFocusAndExposure([this, life](bool) {
        if (life.expired()) return;
        if (indicator_) indicator_->dismissPointFocusViewAfterDelay(0.5);
        delayUnlockFocusAndExposureMode();
    });
}

void CameraFocusExposure::focusAndExposureAtPoint(media::Point d, bool lockAfterFocus) {
    auto* source = controller().source();
    if (!source || !controller().hasSession()) return;
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) return;
    const PointOfInterest point{d.x, d.y};
    // Locking uses the modes that adjust once; without it the camera keeps adjusting around the
    // point.
    const FocusMode focus = lockAfterFocus ? FocusMode::AutoFocus : FocusMode::ContinuousAutoFocus;
    const ExposureMode exposure = lockAfterFocus ? ExposureMode::AutoExpose : ExposureMode::ContinuousAutoExposure;
    // Focus and exposure are checked separately, so a camera that supports just one of them still
    // gets that one.
    if (source->isFocusPointOfInterestSupported() && source->isFocusModeSupported(focus)) source->setFocus(point, focus);
    if (source->isExposurePointOfInterestSupported() && source->isExposureModeSupported(exposure))
        source->setExposure(point, exposure);
}

media::Point CameraFocusExposure::viewPointToDevicePointOfInterest(media::Point p) {
    // Written as a negated comparison so that a NaN size is caught as well as zero or a negative
    // one; the answer is then the centre.
    if (!(view_.frame().width > 0) || !(view_.frame().height > 0)) return {0.5, 0.5};
    const media::Size image = view_.renderer().currentImageSize();
    const media::Rect display = view_.renderer().currentDisplayFrame();
    // The engine's picture fills the view (stretched); the point is scaled by the part of the
    // camera's picture the engine shows. Without a picture yet the two are taken to match.
    const double rx = image.width > 0 && display.width > 0 ? display.width / image.width : 1.0;
    const double ry = image.height > 0 && display.height > 0 ? display.height / image.height : 1.0;
    const auto q = platform::capture::viewPointToDevicePointOfInterest(
        p.x, p.y,
        {.width = view_.frame().width,
         .height = view_.frame().height,
         .gravity = platform::capture::PreviewGravity::Resize,
         .mirrored = camera_.frontFacing(),
         .zoom = camera_.zoomScale()});
    // With a display frame 800 wide and an image 1000 wide, rx is 0.8, and a mapped x of 0.5
    // becomes 0.4.
    return {rx * q.x, ry * q.y};
}

// From the camera's own bias to the slider's scale, using the range the source reports. The source
// is dereferenced directly, so there must be one.
double CameraFocusExposure::normalizedExposureTargetBias(double bias) {
    auto* source = controller().source();
    return platform::capture::normalizedExposureTargetBias(bias, source->minExposureTargetBias(),
                                                           source->maxExposureTargetBias());
}

// The opposite direction: a slider value, where 0.5 is the middle, becomes a bias the camera can
// be given. It needs a source too.
double CameraFocusExposure::normalizeExposureTargetBias(double value) {
    auto* source = controller().source();
    return platform::capture::normalizeExposureTargetBias(value, source->minExposureTargetBias(),
                                                          source->maxExposureTargetBias());
}

double CameraFocusExposure::currentExposureTargetBias() {
    return normalizedExposureTargetBias(controller().source()->exposureTargetBias());
}

void CameraFocusExposure::setExposureTargetBias(double value) {
    // Done before the checks, so even a value that is then refused replaces the pending unlock
    // with a new one.
    delayUnlockFocusAndExposureMode();
    if (!controller().hasSession() || !std::isfinite(value)) return;
    controller().source()->setExposureTargetBias(normalizeExposureTargetBias(value));
}

void CameraFocusExposure::resetExposureTargetBias() {
    // The drag starts over even without a session, so the next pan does not continue from an old
    // value.
    exposureDrag_.restart();
    if (!controller().hasSession()) return;
    controller().source()->setExposureTargetBias(normalizeExposureTargetBias(0.5));
}

void CameraFocusExposure::restoreFocusAndExposureToDefault() {
    auto& session = controller();
    if (!session.hasSession()) return;
    auto* source = session.source();
    const bool focus = source->isFocusPointOfInterestSupported() &&
                       source->isFocusModeSupported(FocusMode::ContinuousAutoFocus);
    const bool exposure = source->isExposurePointOfInterestSupported() &&
                          source->isExposureModeSupported(ExposureMode::ContinuousAutoExposure);
    if (!focus && !exposure) return;
    if (focus) source->setFocus(PointOfInterest{0.5, 0.5}, FocusMode::ContinuousAutoFocus);
    // The bias is reset together with exposure only. The pan's own value in exposureDrag_ is not
    // touched here, unlike in resetExposureTargetBias.
    if (exposure) {
        source->setExposure(PointOfInterest{0.5, 0.5}, ExposureMode::ContinuousAutoExposure);
        source->setExposureTargetBias(normalizeExposureTargetBias(0.5));
    }
}

void CameraFocusExposure::resetFocusView() {
    cancelUnlockFocusAndExposureMode();
    cancelWaitForPendingFocusAndExposure();
    if (indicator_) indicator_->dismissFocusView(true);
    restoreFocusAndExposureToDefault();
}

bool CameraFocusExposure::isAdjustingFocus() {
    auto& session = controller();
    return session.hasSession() && session.source()->isAdjustingFocus();
}

void CameraFocusExposure::delayUnlockFocusAndExposureMode() {
    cancelUnlockFocusAndExposureMode();
    // Read after the cancel has raised the counter, or the new observation would cancel itself. If
    // the cancel makes it 5, this observation carries 5; a later tap makes it 6, and the old
    // callback sees the difference and does nothing.
    const std::uint64_t generation = unlockGeneration_;
    std::weak_ptr<Life> life = life_;
    // Once the user turns the device away, the camera goes back to continuous focus and exposure
    // at the centre. The motion service calls on its own thread: the work moves to the main one.
    platform::sensors::MotionUtility::sharedInstance().beginObservingDeviceMotionWithThreshold(
        kTurnedAwayThreshold, [this, life, generation] {
            platform::dispatch::mainQueue().asyncAfter(std::chrono::milliseconds(1), [this, life, generation] {
                // Checked in the main-queue task and not on the motion thread: the counter is a
                // plain integer changed on the main thread, and the object may go away before the
                // task runs.
                if (life.expired() || unlockGeneration_ != generation) return;
                restoreFocusAndExposureToDefault();
            });
        });
}

void CameraFocusExposure::waitForPendingFocusAndExposure(std::function<void(bool)> block) {
    cancelUnlockFocusAndExposureMode();
    auto& session = controller();
    // Without a session the source is null, every field of the watch stays false, and the block is
    // still handed to the wait.
    auto* source = session.hasSession() ? session.source() : nullptr;
    FocusExposureWait::Watch watch;
    watch.focus = source && source->isFocusPointOfInterestSupported() &&
                  source->isFocusModeSupported(FocusMode::ContinuousAutoFocus);
    watch.exposure = source && source->isExposurePointOfInterestSupported() &&
                     source->isExposureModeSupported(ExposureMode::ContinuousAutoExposure);
    watch.focusAdjusting = watch.focus && source->isAdjustingFocus();
    // The flag must be up before the wait starts, because adjustingChanged discards focus reports
    // without it and the wait would not hear that focusing ended.
    if (watch.focusAdjusting) focusObserver_ = true;
    wait_.waitForPendingFocusAndExposure(watch, std::move(block));
}

void CameraFocusExposure::waitForFocus(std::function<void(bool)> block) {
    cancelUnlockFocusAndExposureMode();
    // The camera is asked only when no wait is pending; otherwise adjusting is false and the
    // observer flag stays as it is.
    const bool adjusting = !wait_.pending() && isAdjustingFocus();
    if (adjusting) focusObserver_ = true;
    wait_.waitForFocus(adjusting, std::move(block));
}

void CameraFocusExposure::cancelWaitForPendingFocusAndExposure() { wait_.cancelWaitForPendingFocusAndExposure(); }

void CameraFocusExposure::adjustingChanged(bool focus, bool adjusting) {
    // Focus reports pass by the flag, exposure reports only while a wait is waiting for exposure.
    const bool observed = focus ? focusObserver_ : wait_.waitingForExposure();
    if (!observed) return;
    // The wait is told before the indicator checks below, which return early when there is no
    // session or indicator.
    wait_.adjustingChanged(focus, adjusting);
    // Continuous focus at the centre refocusing by itself shows the auto-focus indicator.
    auto& session = controller();
    if (!focus || !session.hasSession() || !indicator_) return;
    auto* source = session.source();
    // After a locking tap the mode is AutoFocus, so this returns and the tap's own view is left
    // alone.
    if (source->focusMode() != FocusMode::ContinuousAutoFocus || !(source->focusPointOfInterest() == PointOfInterest{0.5, 0.5}))
        return;
    if (adjusting) {
        if (!indicator_->isAutoFocusViewActive())
            indicator_->presentAutoFocusView({view_.frame().width / 2, view_.frame().height / 2});
        resetExposureTargetBias();
    } else if (indicator_->isAutoFocusViewActive()) {
        std::weak_ptr<Life> life = life_;
        platform::dispatch::mainQueue().asyncAfter(std::chrono::milliseconds(500), [this, life] {
            // The indicator is tested again because setFocusIndicator may have cleared it during
            // the half second.
            if (!life.expired() && indicator_) indicator_->dismissFocusView(true);
        });
    }
}

void CameraFocusExposure::handleFocusPan(media::Point translation, media::Size viewSize) {
    // A pan counts only while a tapped point's view is showing.
    if (!indicator_ || !indicator_->isPointFocusViewActive()) return;
    // The measured frame rate scales the step; before any is measured, the default rate's step.
    const double gain = platform::capture::ExposureDrag::liveGain(foundation::AppConstants::defaultRealtimeFramerate(),
                                                                  view_.renderer().frameRate());
    const auto step = exposureDrag_.report(translation.x, translation.y, viewSize.width, viewSize.height,
                                           foundation::AppConstants::orientation(), gain);
    if (!step) return;
    // On a restart the slider is first centred, midpoint included, and then takes the step's own
    // value below.
    if (step->restarted) {
        indicator_->setExposureViewMidpointValue(0.5);
        indicator_->setExposureViewValue(0.5);
    }
    indicator_->setExposureViewValue(step->value);
    // This also renews the unlock, so of the observations armed during a pan only the last one can
    // still take effect.
    setExposureTargetBias(step->value);
}

}  // namespace render_view
