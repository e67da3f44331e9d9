// The still camera screen: the live picture of the front or back camera with flash, grid, square
// frame, camera side and zoom; a still taken by the shutter (or a volume key) shown with "Retake"
// and "Use"; the still and its metadata handed to the owner. Focus and exposure follow a tap and
// a vertical drag; the shutter waits for focus to settle. It drives a CameraSource; every call
// runs on the main thread.
//
// The screen ties its parts together: the session (CameraSession: the cameras, start and stop,
// the flash mode, the camera's reports and failure as signals), focus and exposure
// (CameraFocusController), zoom (CameraZoomController), the shutter and the still
// (StillCapture), the views and their layout (CameraScreenViews) and the live picture with its
// gestures (CameraPreviewView, CameraPreviewGestures). It decides what the controls allow, the
// square frame, grid and orientation, the confirm step and the screen's life.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "library/Access.h"
#include "library/camera/CameraFocusController.h"
#include "library/camera/CameraGeometry.h"
#include "library/camera/CameraPreviewView.h"
#include "library/camera/CameraScreenViews.h"
#include "library/camera/CameraSession.h"
#include "library/camera/CameraSource.h"
#include "library/camera/CameraViews.h"
#include "library/camera/CameraZoomController.h"
#include "library/camera/StillCapture.h"
#include "media/Image.h"
#include "media/Metadata.h"
#include "ui/Screen.h"

namespace ui {
class ImageView;
}

namespace library {

class AssetSaver;

class PhotoCameraViewController : public ui::Screen {
    Q_OBJECT
public:
    using ImageBlock = std::function<void(const media::ImageRef&, const std::shared_ptr<media::Metadata>&)>;

    using Settings = StillCapture::Settings;

    explicit PhotoCameraViewController(QWidget* parent = nullptr);
    ~PhotoCameraViewController() override;

    // ---- what the owner sets ----
    void setCameraSource(std::shared_ptr<CameraSource> source);
    CameraSource* cameraSource() const { return session_->source(); }
    // What a still reads of the settings, and where an original goes (none: not kept).
    void setSettings(std::function<Settings()> settings) { capture_->settings = std::move(settings); }
    void setSaver(AssetSaver* saver) { capture_->saver = saver; }
    // Camera access (3 authorised); the default grants it.
    std::function<AccessLevel()> cameraAccess;
    bool startInFrontFacing = false;
    void setOverlayImage(const QImage& image, bool animated, std::function<void(bool)> completion = {});

    // ---- the screen's life ----
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void viewDidDisappear() override;

    // ---- the parts ----
    CameraSession* session() const { return session_; }
    CameraFocusController* focus() const { return focus_; }
    CameraZoomController* zoom() const { return zoom_; }
    StillCapture* capture() const { return capture_; }

    // ---- session ----
    void initializeCamera();
    void startCamera();
    void stopCamera();
    void initializeAndStartCamera();
    bool cameraShowing() const;
    bool cameraFrontFacing() const { return session_->frontFacing(); }
    bool cameraFailed() const { return session_->failed(); }
    std::shared_ptr<CameraDevice> currentDevice() const { return session_->currentDevice(); }
    void swapFrontAndBackCameras();

    // ---- controls ----
    void enableButtons(bool enabled);
    void enableToolbarButtons(bool enabled);
    void showConfirm(bool show, bool animated);
    bool confirmShowing() const { return confirmShowing_; }
    // The current camera's flash mode (none without a flash); the button shows it.
    std::optional<FlashMode> flashMode() const { return session_->flashMode(); }
    void setButtonForFlashMode();
    void cameraTouched();
    void cameraDismissTouched();
    void cameraRetakeTouched();
    void cameraConfirmTouched();
    void cameraFlashTouched();
    void cameraFlipTouched();
    // A press of a volume key: the shutter, unless the screen is busy, confirming or hidden.
    void volumeButtonPressed();
    bool useVolumeSnap() const { return true; }
    void enableVolumeButtonController();
    void disableVolumeButtonController();

    // ---- square frame, grid, orientation ----
    void cameraAspectRatioTouched();
    void toggleAspectRatio();
    bool aspectRatioShowing() const { return aspectRatioShowing_; }
    void cameraGridTouched();
    void toggleGridView();
    void showGridView(bool show, bool animated);
    bool gridViewShowing() const { return gridViewShowing_; }
    QRectF gridViewFrame() const { return views_.gridFrame(aspectRatioShowing_); }
    const CameraLayout& cameraLayout() const { return views_.layout(); }
    // The device's orientation as last read (reading the device first).
    int orientation();
    void setOrientation(int deviceOrientation);
    void layoutForOrientation();
    void layoutViews();

    // A tap on the preview: focus and exposure there, while the camera shows.
    void handleTap(QPointF point);

    // ---- what the still became ----
    media::ImageRef image() const { return capture_->image(); }
    std::shared_ptr<media::Metadata> metadata() const { return capture_->metadata(); }

    // The views tests and the gallery look at.
    const CameraScreenViews& views() const { return views_; }
    CameraPreviewView* cameraPreview() const { return views_.preview(); }

signals:
    // A still was taken (shown for "Retake" / "Use").
    void stillSelected(const media::ImageRef& image, const std::shared_ptr<media::Metadata>& metadata);
    // "Use": the still and its metadata (copies: the screen may be closed from the slot).
    void stillConfirmed(const media::ImageRef& image, const std::shared_ptr<media::Metadata>& metadata);
    // "Retake".
    void retakeRequested();
    // The close button, or camera access refused.
    void dismissRequested();

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stillTaken(const media::ImageRef& image, const std::shared_ptr<media::Metadata>& metadata);
    void shutterFires();
    void cameraFailedWith();

    CameraScreenViews views_;
    CameraSession* session_;
    CameraZoomController* zoom_;
    CameraFocusController* focus_;
    StillCapture* capture_;

    bool aspectRatioShowing_ = false, gridViewShowing_ = false;
    int orientation_ = 0;
    bool confirmShowing_ = false;
    bool shutterInteractive_ = true;
    bool volumeTaken_ = false;
};

}  // namespace library
