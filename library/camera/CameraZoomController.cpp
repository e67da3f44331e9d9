/*
 * Keeps one zoom scale and sends it to whichever target applies: the preview's own zoom when there
 * is no multi-lens camera, or the device's videoZoomFactor when there is. Pinches and badge drags
 * remember the scale at their start, then go through setZoomWithZoomScale, which limits the result
 * before setZoom applies it. Badge taps and resets call setZoom directly with a scale computed
 * from the lens facts. The badge exists only between enableZoom on a multi-lens camera and the
 * next disableZoom.
 */
#include "library/camera/CameraZoomController.h"

#include "library/camera/CameraPreviewView.h"
#include "library/camera/CameraSession.h"
#include "library/camera/CameraViews.h"

namespace library {

CameraZoomController::CameraZoomController(CameraSession& session, CameraPreviewView* preview, QObject* parent)
    : QObject(parent), session_(session), preview_(preview) {}

double CameraZoomController::maxScaleFactor() const {
    const CameraSource* source = session_.source();
    // With no source the crop factor passed on is 1.
    return library::maxScaleFactor(multiCamera, source ? source->maxScaleAndCropFactor() : 1);
}

void CameraZoomController::setZoomWithZoomScale(double zoom) {
    zoomScale_ = limitedZoomScale(zoom, zoomScale_, maxScaleFactor(), session_.frontFacing(), multiCamera.present);
    setZoom(zoomScale_);
}

void CameraZoomController::setZoom(double zoom, bool) {
    if (!multiCamera.present) {
        preview_->zoom = zoom;
        preview_->update();
        return;
    }
    // With a wide-angle lens the badge shows the zoom relative to the default scale: if the
    // default is 2, a zoom of 3 is labelled from 1.5.
    if (zoomView_)
        zoomView_->setZoomScale(multiCamera.hasWideAngleLens
                                    ? zoom / multiCamera.defaultCameraZoomScale(session_.frontFacing())
                                    : zoom);
    const auto device = session_.currentDevice();
    if (device && device->lockForConfiguration()) {
        device->videoZoomFactor = zoom;
        device->unlockForConfiguration();
    }
}

void CameraZoomController::resetZoom() {
    zoomScale_ = multiCamera.defaultCameraZoomScale(session_.frontFacing());
    setZoom(zoomScale_);
}

void CameraZoomController::setUpForCamera() {
    // The front camera keeps pinch zoom without the zoom control.
    if (session_.frontFacing()) {
        // disableZoom also switches the pinch off, so the gestures must be enabled after it.
        disableZoom();
        enableZoomGestures();
    } else {
        enableZoom();
    }
}

void CameraZoomController::enableZoom() {
    resetZoom();
    enableZoomGestures();
    if (!multiCamera.present || multiCamera.normalizedLevels.empty()) return;
    // A multi-lens camera: the badge over the preview toggles its lenses and drags the zoom.
    if (!zoomView_) {
        zoomView_ = new CameraZoomView(preview_);
        zoomView_->setObjectName(QStringLiteral("cameraZoom"));
        zoomView_->zoomViewTappedBlock = [this](int index) {
            zoomScale_ = tappedZoomScale(multiCamera, session_.frontFacing(), zoomScale_, index);
            setZoom(zoomScale_, true);
        };
        zoomView_->zoomTranslationWillBegin = [this](double u) { zoomDragBegan(u); };
        zoomView_->zoomTranslation = [this](double u) { zoomDragChanged(u); };
    }
    zoomView_->show();
    zoomView_->raise();
    // resetZoom ran before a new badge existed, so the zoom is applied again to give the badge its
    // label.
    setZoom(zoomScale_);
    emit zoomViewShown();
}

void CameraZoomController::disableZoom() {
    resetZoom();
    disableZoomGestures();
    if (zoomView_) {
        zoomView_->deleteLater();
        zoomView_ = nullptr;
    }
}

void CameraZoomController::enableZoomGestures() {
    pinchEnabled_ = !session_.failed();
    if (zoomView_) zoomView_->setVisible(pinchEnabled_);
}

void CameraZoomController::disableZoomGestures() {
    pinchEnabled_ = false;
    if (zoomView_) zoomView_->hide();
}

void CameraZoomController::handlePinch(double scale, bool began) {
    if (!pinchEnabled_) return;
    // The scale is relative to the pinch's start, so it multiplies the remembered zoom, not the
    // current one: from 2, reports of 1.5 and 1.6 ask for 3 and 3.2, without compounding.
    if (began) gestureBeginZoomScale_ = zoomScale_;
    setZoomWithZoomScale(gestureBeginZoomScale_ * scale);
}

void CameraZoomController::zoomDragBegan(double u) {
    gestureBeginZoomScale_ = zoomScale_;
    gestureBeginPosition_ = 1 - u;
}

void CameraZoomController::zoomDragChanged(double u) {
    setZoomWithZoomScale(dragZoomScale(u, gestureBeginPosition_, gestureBeginZoomScale_, maxScaleFactor()));
}

void CameraZoomController::placeZoomView(double bottomBar) {
    if (!zoomView_) return;
    // Centred, 20 above the bar: a badge 40 square in a 400 by 600 preview with a bar of 100 lands
    // at 180, 440.
    zoomView_->move(static_cast<int>(preview_->width() / 2.0 - zoomView_->width() / 2.0),
                    static_cast<int>(preview_->height() - bottomBar - 20 - zoomView_->height()));
}

}  // namespace library
