// The camera screen's zoom: a pinch over the preview, and on a multi-lens camera the badge that
// toggles its lenses and drags the zoom. A single-lens camera zooms the preview about its centre
// (the still is cropped by the same factor); a multi-lens one sets the camera's own zoom. The front
// camera keeps the pinch without the badge.
#pragma once

#include <QObject>

#include "library/camera/CameraGeometry.h"

namespace library {

class CameraPreviewView;
class CameraSession;
class CameraZoomView;

class CameraZoomController : public QObject {
    Q_OBJECT
public:
    CameraZoomController(CameraSession& session, CameraPreviewView* preview, QObject* parent = nullptr);

    MultiCameraFacts multiCamera;  // none on these machines
    double scale() const { return zoomScale_; }
    double maxScaleFactor() const;
    void setZoomWithZoomScale(double zoom);
    void setZoom(double zoom, bool animated = false);
    void resetZoom();
    // For the camera in use: the badge and the pinch (back camera), or the pinch alone (front).
    void setUpForCamera();
    void enableZoom();
    void disableZoom();
    // The pinch and the badge: on unless the camera failed.
    void enableZoomGestures();
    void disableZoomGestures();
    CameraZoomView* zoomView() const { return zoomView_; }
    // A pinch: `began` at its start, then its scale relative to the start.
    void handlePinch(double scale, bool began);
    // A drag across the badge's track (positions 0 to 1).
    void zoomDragBegan(double u);
    void zoomDragChanged(double u);
    // Puts the badge above the bottom of the preview, clear of a bar `bottomBar` high.
    void placeZoomView(double bottomBar);

signals:
    // The badge appeared (it needs its place).
    void zoomViewShown();

private:
    CameraSession& session_;
    CameraPreviewView* preview_;
    CameraZoomView* zoomView_ = nullptr;
    double zoomScale_ = 1;
    double gestureBeginZoomScale_ = 1, gestureBeginPosition_ = 0;
    bool pinchEnabled_ = false;
};

}  // namespace library
