// The camera screen's focus and exposure: the cameras' focus part (CameraFocusExposure: a tap focuses and exposes at its point, a vertical drag then moves the
// exposure, turning the device away brings back continuous focus at the centre, the waits of a tap
// and of the shutter) over the screen's session, preview and indicators. The shutter waits for
// focus unless the ultra-wide lens is in use; a camera that fails ends every wait. The tap
// indicator and the continuous-focus indicator are the FocusViewController over the preview.
#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>

#include "library/camera/CameraFocusExposure.h"

namespace library {

class CameraPreviewView;
class CameraSession;
class CameraZoomController;
class FocusViewController;
class FocusViewIndicator;

class CameraFocusController : public QObject {
    Q_OBJECT
public:
    CameraFocusController(CameraSession& session, const CameraZoomController& zoom, CameraPreviewView* preview,
                          FocusViewController* indicators, QObject* parent = nullptr);
    ~CameraFocusController() override;

    void enable();
    void disable();
    FocusViewController* indicators() const { return indicators_; }
    // The focus part itself.
    CameraFocusExposure& part() { return *part_; }

    // A tap at a point of the preview, and a vertical drag's whole translation so far.
    void handleTap(QPointF point);
    void handlePan(double translationY, bool began);
    QPointF viewPointToDevicePointOfInterest(QPointF point) const;
    // The exposure bias as 0 to 1 across the camera's range.
    double currentExposureTargetBias() const { return part_->currentExposureTargetBias(); }
    void resetFocusView() { part_->resetFocusView(); }

    // The shutter's wait (at once with the ultra-wide lens in use); its completion runs once.
    void waitForFocus(std::function<void(bool)> completion);
    bool pendingFocusAndExposure() const { return part_->pendingFocusAndExposure(); }
    // How long the shutter waits for focus, and a tap's wait for exposure, before going on.
    double captureFocusTimeout = 2;
    double exposureTimeout = 2;

private:
    class SessionCamera;

    void applyWaitTimeouts();

    CameraSession& session_;
    const CameraZoomController& zoom_;
    CameraPreviewView* preview_;
    FocusViewController* indicators_;
    bool enabled_ = false;
    std::unique_ptr<SessionCamera> camera_;
    std::unique_ptr<FocusViewIndicator> indicatorsAdapter_;
    std::unique_ptr<CameraFocusExposure> part_;
};

}  // namespace library
