// The focus indicator over a live camera: a point indicator where the user tapped, an auto-focus
// indicator in the middle while the camera refocuses by itself, and the exposure scale a drag
// moves. The cameras' focus part (CameraFocusExposure) drives it; the camera screen draws it. The
// headless one keeps the state only (tests, and a live camera shown on no widget).
#pragma once

#include "media/Geometry.h"

namespace library {

class CameraFocusIndicator {
public:
    virtual ~CameraFocusIndicator() = default;
    virtual void presentPointFocusView(media::Point point) = 0;
    virtual void presentAutoFocusView(media::Point point) = 0;
    virtual void dismissFocusView(bool animated) = 0;
    // A tap's wait ended: the point indicator steps back (dismissed, unless it dims).
    virtual void dismissPointFocusView() { dismissFocusView(true); }
    // Dismisses the point indicator after the delay (main thread).
    virtual void dismissPointFocusViewAfterDelay(double seconds) = 0;
    virtual bool isFocusViewActive() const { return isPointFocusViewActive() || isAutoFocusViewActive(); }
    virtual bool isPointFocusViewActive() const = 0;
    virtual bool isAutoFocusViewActive() const = 0;
    // The exposure scale, 0 to 1.
    virtual void setExposureViewValue(double value) = 0;
    virtual void setExposureViewMidpointValue(double value) = 0;
    virtual void resetExposureViewMidpointAndValue() = 0;
    // Whether a pan adjusts the exposure.
    static bool useExposureAdjustment() { return true; }
};

class HeadlessFocusIndicator : public CameraFocusIndicator {
public:
    void presentPointFocusView(media::Point point) override {
        point_ = true;
        auto_ = false;
        at = point;
    }
    void presentAutoFocusView(media::Point point) override {
        auto_ = true;
        point_ = false;
        at = point;
    }
    void dismissFocusView(bool) override { point_ = auto_ = false; }
    void dismissPointFocusViewAfterDelay(double seconds) override { pendingDismissDelay = seconds; }
    bool isPointFocusViewActive() const override { return point_; }
    bool isAutoFocusViewActive() const override { return auto_; }
    void setExposureViewValue(double value) override { exposureValue = value; }
    void setExposureViewMidpointValue(double value) override { exposureMidpoint = value; }
    void resetExposureViewMidpointAndValue() override { exposureValue = exposureMidpoint = 0.5; }

    media::Point at{};
    double exposureValue = 0.5;
    double exposureMidpoint = 0.5;
    double pendingDismissDelay = -1;

private:
    bool point_ = false;
    bool auto_ = false;
};

}  // namespace library
