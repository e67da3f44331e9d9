// Focus and exposure of a live camera, one part for the camera screen and the render view's live
// camera alike: a tap focuses and exposes at a point and locks them, a drag then sets the exposure
// bias, the indicator shows where and what; turning the device away brings back continuous focus
// and exposure at the centre; continuous focus hunting at the centre shows the auto-focus
// indicator there; the waits of a tap and of a snapshot (FocusExposureWait). Each owner hands it
// its camera (FocusCamera), where a point of its view lies on the camera, and its indicator.
// Gestures come in view points. Everything here is called on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "library/camera/FocusExposureWait.h"
#include "media/Geometry.h"
#include "platform/capture/CameraControls.h"

namespace library {

class CameraFocusIndicator;

// The camera focus and exposure are set on, as its owner reaches it.
class FocusCamera {
public:
    virtual ~FocusCamera() = default;
    // Without a camera in use nothing is set.
    virtual bool present() const = 0;
    // A point of interest in this mode.
    virtual bool focusSupported(platform::capture::FocusMode mode) const = 0;
    virtual bool exposureSupported(platform::capture::ExposureMode mode) const = 0;

    struct Settings {
        std::optional<platform::capture::FocusMode> focus;        // at `point`
        std::optional<platform::capture::ExposureMode> exposure;  // at `point`
        platform::capture::PointOfInterest point{0.5, 0.5};
        std::optional<double> exposureTargetBias;  // in the camera's own range
        bool tapped = false;                       // a tap's: the camera adjusts to them now
    };
    // One change of settings; a camera that cannot be configured now keeps its own.
    virtual void configure(const Settings& settings) = 0;

    struct BiasRange {
        double min = 0, max = 0;
    };
    // None without a camera.
    virtual std::optional<BiasRange> exposureBiasRange() const = 0;
    virtual std::optional<double> exposureTargetBias() const = 0;
    virtual bool adjustingFocus() const = 0;
    // Focus is continuous at the centre (the camera refocuses by itself there).
    virtual bool continuousFocusAtCentre() const = 0;
};

class CameraFocusExposure {
public:
    struct View {
        // Where a point of the view lies on the camera (device point of interest).
        std::function<media::Point(media::Point)> devicePoint;
        // The view's size (the auto-focus indicator shows at its centre).
        std::function<media::Size()> size;
    };
    struct Options {
        FocusExposureWait::Timeouts timeouts;
        // After a tap's wait the tap indicator dims at once (0) or after this delay.
        double tapIndicatorDelay = 0;
        // Runs work on the main thread after the seconds given (the main queue when none is).
        FocusExposureWait::Scheduler scheduler;
    };
    CameraFocusExposure(FocusCamera& camera, View view, Options options);
    CameraFocusExposure(const CameraFocusExposure&) = delete;
    CameraFocusExposure& operator=(const CameraFocusExposure&) = delete;

    // The indicator stays its owner's.
    void setFocusIndicator(CameraFocusIndicator* indicator) { indicator_ = indicator; }
    CameraFocusIndicator* focusIndicator() const { return indicator_; }
    void enableFocus();
    void disableFocus();
    bool focusEnabled() const { return focusEnabled_; }
    void handleFocusTap(media::Point point);
    // A drag's whole translation since it began in a view of `viewSize`, held in the interface
    // orientation given (1 upright), and the exposure moved per view length (ExposureDrag).
    void handleFocusPan(media::Point translation, media::Size viewSize, int interfaceOrientation, double gain);
    media::Point viewPointToDevicePointOfInterest(media::Point point) const { return view_.devicePoint(point); }
    void focusAtPoint(media::Point point, bool lockAfterFocus);
    void focusAndExposureAtPoint(media::Point devicePoint, bool lockAfterFocus);
    // The exposure bias as 0 to 1 across the camera's range.
    double normalizedExposureTargetBias(double bias) const;
    double normalizeExposureTargetBias(double value) const;
    double currentExposureTargetBias() const;
    void setExposureTargetBias(double value);
    void resetExposureTargetBias();
    void restoreFocusAndExposureToDefault();
    void resetFocusView();
    bool isAdjustingFocus() const;
    // The waits of a tap and of a snapshot; each block runs exactly once (YES when settled).
    void waitForPendingFocusAndExposure(std::function<void(bool)> block);
    void waitForFocus(std::function<void(bool)> block);
    void cancelWaitForPendingFocusAndExposure();
    // The camera went away: a tap's wait ends (NO) and every snapshot wait runs.
    void cameraGone();
    bool pendingFocusAndExposure() const { return wait_.pending(); }
    void setTimeouts(FocusExposureWait::Timeouts timeouts) { wait_.timeouts = timeouts; }
    // The drag's exposure value, or none before a drag set one.
    std::optional<double> exposureValue() const { return exposureDrag_.value(); }
    // Whether turning the device away will bring back continuous focus at the centre.
    bool motionUnlockArmed() const { return unlockArmed_; }
    // The camera started or stopped adjusting focus (focus true) or exposure (false).
    void adjustingChanged(bool focus, bool adjusting);

private:
    struct Life {};

    void schedule(double seconds, std::function<void()> work);
    void delayUnlockFocusAndExposureMode();
    void cancelUnlockFocusAndExposureMode();

    FocusCamera& camera_;
    View view_;
    Options options_;
    CameraFocusIndicator* indicator_ = nullptr;
    bool focusEnabled_ = false;
    bool focusObserver_ = false;  // focus adjustments are observed
    FocusExposureWait wait_;      // the waits of taps and snapshots
    bool unlockArmed_ = false;
    std::uint64_t unlockGeneration_ = 0;  // cancels the turned-away observation's effect
    platform::capture::ExposureDrag exposureDrag_;  // the drag's exposure value
    // Last, so that it goes first: what was scheduled finds the part gone.
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace library
