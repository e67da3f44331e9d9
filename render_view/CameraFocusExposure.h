// The live camera's focus and exposure: a tap focuses and exposes at a point and locks them, a
// pan sets the exposure bias, the indicator shows where and what; turning the device away brings
// back continuous focus and exposure at the centre; the waits of a tap and of a snapshot. Gestures
// come in view points. Everything here is called on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "media/Geometry.h"
#include "platform/capture/CameraControls.h"
#include "render_view/FocusExposureWait.h"

namespace render_view {

class CameraFocusIndicator;
class GraphicsView;
class VideoController;

class CameraFocusExposure {
public:
    // What the part reads of the camera it serves: the session (made on first use), whether a
    // session there is faces the user, and the camera zoom.
    struct Camera {
        std::function<VideoController&()> controller;
        std::function<bool()> frontFacing;
        std::function<double()> zoomScale;
    };
    CameraFocusExposure(GraphicsView& view, Camera camera, FocusExposureWait::Timeouts timeouts);
    CameraFocusExposure(const CameraFocusExposure&) = delete;
    CameraFocusExposure& operator=(const CameraFocusExposure&) = delete;

    void setFocusIndicator(std::shared_ptr<CameraFocusIndicator> indicator);
    CameraFocusIndicator* focusIndicator() const { return indicator_.get(); }
    void enableFocus();
    void disableFocus();
    bool focusEnabled() const { return focusEnabled_; }
    void handleFocusTap(media::Point point);
    // A pan's whole translation since it began, and the height (width in landscape) it is
    // measured against.
    void handleFocusPan(media::Point translation, media::Size viewSize);
    media::Point viewPointToDevicePointOfInterest(media::Point point);
    void focusAtPoint(media::Point point, bool lockAfterFocus);
    void focusAndExposureAtPoint(media::Point devicePoint, bool lockAfterFocus);
    double normalizedExposureTargetBias(double bias);
    double normalizeExposureTargetBias(double value);
    double currentExposureTargetBias();
    void setExposureTargetBias(double value);
    void resetExposureTargetBias();
    void restoreFocusAndExposureToDefault();
    void resetFocusView();
    bool isAdjustingFocus();
    // The waits of a tap and of a snapshot; each block runs exactly once (YES when settled).
    void waitForPendingFocusAndExposure(std::function<void(bool)> block);
    void waitForFocus(std::function<void(bool)> block);
    void cancelWaitForPendingFocusAndExposure();
    // The pan's exposure value, or none before a pan set one.
    std::optional<double> exposureValue() const { return exposureDrag_.value(); }
    // The camera started or stopped adjusting focus (focus true) or exposure (false).
    void adjustingChanged(bool focus, bool adjusting);

private:
    struct Life {};

    VideoController& controller() { return camera_.controller(); }
    void removeFocusObserver() { focusObserver_ = false; }
    void cancelUnlockFocusAndExposureMode() { ++unlockGeneration_; }
    void delayUnlockFocusAndExposureMode();

    GraphicsView& view_;
    Camera camera_;
    std::shared_ptr<CameraFocusIndicator> indicator_;
    bool focusEnabled_ = false;
    bool focusObserver_ = false;  // focus adjustments are observed
    FocusExposureWait wait_;      // the waits of taps and snapshots
    std::uint64_t unlockGeneration_ = 0;  // cancels the turned-away observation's effect
    platform::capture::ExposureDrag exposureDrag_;  // the pan's exposure value
    // Last, so that it goes first: what was scheduled finds the part gone.
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace render_view
