// The camera screen's focus and exposure: a tap focuses and exposes at its point and shows the tap
// indicator until they settle; a vertical drag then moves the exposure; turning the device away
// brings back continuous focus and exposure at the centre; the shutter waits for focus (behind a
// tap's wait when one is open). Each wait ends once, within its time-out. The tap indicator and the
// continuous-focus indicator are the FocusViewController over the preview.
#pragma once

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <functional>
#include <string>

#include "library/camera/CameraGeometry.h"
#include "render_view/FocusExposureWait.h"

namespace library {

class CameraPreviewView;
class CameraSession;
class CameraZoomController;
class FocusViewController;

class CameraFocusController : public QObject {
    Q_OBJECT
public:
    CameraFocusController(CameraSession& session, const CameraZoomController& zoom, CameraPreviewView* preview,
                          FocusViewController* indicators, QObject* parent = nullptr);
    ~CameraFocusController() override;

    void enable();
    void disable();
    bool enabled() const { return enabled_; }
    FocusViewController* indicators() const { return indicators_; }

    // A tap at a point of the preview, and a vertical drag's whole translation so far (the first
    // report of a drag passes began).
    void handleTap(QPointF point);
    void handlePan(double translationY, bool began);
    void focusAtPoint(QPointF point, bool lockAfterFocus);
    void focusAndExposureAtPoint(QPointF devicePoint, bool lockAfterFocus);
    QPointF viewPointToDevicePointOfInterest(QPointF point) const;

    // The exposure bias as 0 to 1 across the camera's range.
    double normalizeExposureTargetBias(double x) const;
    double normalizedExposureTargetBias(double bias) const;
    double currentExposureTargetBias() const;
    void setExposureTargetBias(double x);
    void resetExposureTargetBias();
    void restoreFocusAndExposureToDefault();
    void resetFocusView();

    // The waits of a tap and of the shutter; each completion runs once (true when settled).
    void waitForPendingFocusAndExposure(std::function<void(bool)> completion);
    void waitForFocus(std::function<void(bool)> completion);
    void cancelWaitForPendingFocusAndExposure();
    bool pendingFocusAndExposure() const { return wait_.pending(); }
    // How long the shutter waits for focus, and a tap's wait for exposure, before going on.
    double captureFocusTimeout = 2;
    double exposureTimeout = 2;
    // Whether moving the device past the threshold will bring back continuous focus.
    bool motionUnlockArmed() const { return motionArmed_; }

private:
    void deviceReported(const std::string& key, bool value);
    void cameraFailed();
    void delayUnlockFocusAndExposureMode();
    void cancelUnlockFocusAndExposureMode();
    void applyWaitTimeouts();

    CameraSession& session_;
    const CameraZoomController& zoom_;
    CameraPreviewView* preview_;
    FocusViewController* indicators_;
    bool enabled_ = false;
    // The waits of a tap and of the shutter (their time-outs on this screen's timers).
    render_view::FocusExposureWait wait_{[this](double seconds, std::function<void()> work) {
        QTimer::singleShot(static_cast<int>(seconds * 1000), this, std::move(work));
    }};
    ExposureDrag exposureDrag_;
    bool motionArmed_ = false;
    int motionGeneration_ = 0;
};

}  // namespace library
