// The still camera screen: the live picture of the front or back camera with flash, grid, square
// frame, camera side and zoom; a still taken by the shutter (or a volume key) shown with "Retake"
// and "Use"; the still and its metadata handed to the owner. Focus and exposure follow a tap and
// a vertical drag; the shutter waits for focus to settle. It drives a CameraSource; every call
// runs on the main thread.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "library/Access.h"
#include "library/camera/CameraGeometry.h"
#include "library/camera/CameraSource.h"
#include "library/camera/CameraViews.h"
#include "media/Image.h"
#include "media/Metadata.h"
#include "render_view/FocusExposureWait.h"

namespace ui {
class ImageView;
}

namespace library {

class AssetSaver;

// The live picture: the latest frame by gravity, scaled about its centre by the zoom, lifted by
// the square frame's offset; a cover fades out when the screen appears.
class CameraPreviewView : public QWidget {
public:
    explicit CameraPreviewView(QWidget* parent = nullptr);
    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }
    PreviewGravity gravity = PreviewGravity::AspectFill;
    double zoom = 1;
    double offsetY = 0;
    bool mirrored = false;
    double coverAlpha = 0;
    double flashAlpha = 0;  // the black flash of the shutter
    // With the square frame on: the uncovered square, which the picture's centred square fills
    // (what the square still will hold, whatever the shape of the camera's frames).
    QRectF squareRect;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage frame_;
};

class PhotoCameraViewController : public QWidget {
public:
    using ImageBlock = std::function<void(const media::ImageRef&, const std::shared_ptr<media::Metadata>&)>;

    // What the screen reads of the settings at the moment it uses them.
    struct Settings {
        bool saveOriginal = false;  // keep the camera's original in the album as well
        bool geotagging = false;    // stills may carry the position
    };

    explicit PhotoCameraViewController(QWidget* parent = nullptr);
    ~PhotoCameraViewController() override;

    // ---- what the owner sets ----
    void setCameraSource(std::shared_ptr<CameraSource> source);
    CameraSource* cameraSource() const { return source_.get(); }
    std::function<Settings()> settings;
    AssetSaver* saver = nullptr;  // where an original goes (none: not kept)
    // Camera access (3 authorised); the default grants it.
    std::function<AccessLevel()> cameraAccess;
    ImageBlock selectedBlock, confirmBlock;
    std::function<void(bool)> retakeBlock, dismissBlock;
    bool startInFrontFacing = false;
    void setOverlayImage(const QImage& image, bool animated, std::function<void(bool)> completion = {});

    // ---- the screen's life ----
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();

    // ---- session ----
    void initializeCamera();
    void startCamera();
    void stopCamera();
    void initializeAndStartCamera();
    bool cameraShowing() const;
    bool cameraFrontFacing() const;
    bool cameraFailed() const { return failed_; }
    QString failureMessage() const;
    std::shared_ptr<CameraDevice> currentDevice() const { return current_; }
    std::shared_ptr<CameraDevice> cameraWithPosition(CameraPosition position) const;
    void swapFrontAndBackCameras();

    // ---- controls ----
    void enableButtons(bool enabled);
    void enableToolbarButtons(bool enabled);
    void showConfirm(bool show, bool animated);
    bool confirmShowing() const { return confirmShowing_; }
    // The current camera's flash mode; none without a flash.
    std::optional<FlashMode> flashMode() const;
    void setFlashMode(FlashMode mode);
    void toggleFlashMode();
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
    GridView* gridView() const { return gridView_; }
    QRectF gridViewFrame() const;
    const CameraLayout& cameraLayout() const { return layout_; }
    // The device's orientation as last read (reading the device first).
    int orientation();
    void setOrientation(int deviceOrientation);
    void layoutForOrientation();
    void layoutViews();

    // ---- focus and exposure ----
    void enableFocus();
    void disableFocus();
    bool focusEnabled() const { return focusEnabled_; }
    void handleTap(QPointF point);
    // A vertical drag's whole translation so far (the first report of a drag passes began).
    void handlePan(double translationY, bool began);
    void focusAtPoint(QPointF point, bool lockAfterFocus);
    void focusAndExposureAtPoint(QPointF devicePoint, bool lockAfterFocus);
    QPointF viewPointToDevicePointOfInterest(QPointF point) const;
    double normalizeExposureTargetBias(double x) const;
    double normalizedExposureTargetBias(double bias) const;
    double currentExposureTargetBias() const;
    void setExposureTargetBias(double x);
    void resetExposureTargetBias();
    void restoreFocusAndExposureToDefault();
    void resetFocusView();
    void waitForPendingFocusAndExposure(std::function<void(bool)> completion);
    void waitForFocus(std::function<void(bool)> completion);
    void cancelWaitForPendingFocusAndExposure();
    bool pendingFocusAndExposure() const { return wait_.pending(); }
    FocusViewController* focusViewController() const { return focusView_; }
    // How long the shutter waits for focus, and a still for the camera, before going on.
    double captureFocusTimeout = 2;
    double exposureTimeout = 2;
    double stillTimeout = 10;
    // Whether moving the device past the threshold will bring back continuous focus.
    bool motionUnlockArmed() const { return motionArmed_; }

    // ---- zoom ----
    double cameraZoomScale() const { return zoomScale_; }
    void setZoomWithZoomScale(double zoom);
    void setZoom(double zoom, bool animated = false);
    void resetZoom();
    void enableZoom();
    void disableZoom();
    void enableZoomGestures();
    void disableZoomGestures();
    CameraZoomView* zoomView() const { return zoomView_; }
    void handlePinch(double scale, bool began);
    void zoomDragBegan(double u);
    void zoomDragChanged(double u);
    double maxScaleFactor() const;
    MultiCameraFacts multiCamera;  // none on these machines

    // ---- what the still became ----
    media::ImageRef image() const { return image_; }
    std::shared_ptr<media::Metadata> metadata() const { return metadata_; }
    int stillImageOrientation() const { return stillOrientation_; }

    // The parts tests and the gallery look at.
    CameraPreviewView* cameraPreview() const { return preview_; }
    ui::ImageView* cameraPreviewOverlay() const { return overlay_; }
    QPushButton* cameraButton() const { return shutter_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QPushButton* flashButton() const { return flash_; }
    QPushButton* gridButton() const { return grid_; }
    QPushButton* aspectRatioButton() const { return aspect_; }
    QPushButton* flipButton() const { return flip_; }
    QPushButton* retakeButton() const { return retake_; }
    QPushButton* confirmButton() const { return confirm_; }
    QWidget* cameraView() const { return cameraView_; }
    QWidget* topAspectRatioView() const { return topBar_; }
    QWidget* bottomAspectRatioView() const { return bottomBar_; }
    QWidget* toolbar() const { return toolbar_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void captureStillImage();
    void stillArrived(StillDataProvider data, StillMetadataProvider meta, const QString& error);
    void handOver(media::ImageRef image, std::shared_ptr<media::Metadata> metadata);
    void deviceReported(const std::string& key, bool value);
    void cameraFailedWith(const QString& message);
    void delayUnlockFocusAndExposureMode();
    void cancelUnlockFocusAndExposureMode();
    void applyWaitTimeouts();
    void applyAspectRatio();
    void slideCameraView(double targetX, bool animated);
    QPushButton* toolButton(const QString& image, QWidget* parent);
    Settings currentSettings() const { return settings ? settings() : Settings{}; }

    std::shared_ptr<CameraSource> source_;
    std::shared_ptr<CameraDevice> front_, back_, current_;
    bool sessionMade_ = false, failed_ = false;
    QString failure_;

    QWidget* toolbar_;
    QPushButton *flash_, *grid_, *aspect_;
    QWidget* content_;
    CameraPreviewView* preview_;
    ui::ImageView* overlay_;
    QWidget *topBar_, *bottomBar_;
    QPointer<GridView> gridView_;
    QWidget* cameraBottomView_;
    QWidget* cameraView_;
    QWidget *cameraBackgroundView_, *cameraConfirmBackgroundView_;
    QPushButton *shutter_, *tint_, *dismiss_, *flip_, *retake_, *confirm_;
    QLabel *retakeLabel_, *confirmLabel_, *failureLabel_;
    FocusViewController* focusView_;
    CameraZoomView* zoomView_ = nullptr;

    CameraLayout layout_;
    bool aspectRatioShowing_ = false, gridViewShowing_ = false, barsUsed_ = false;
    int orientation_ = 0;
    bool confirmShowing_ = false;
    bool shutterInteractive_ = true;

    media::ImageRef image_;
    std::shared_ptr<media::Metadata> metadata_;
    int stillOrientation_ = 0;
    bool capturing_ = false;
    int captureToken_ = 0;
    std::optional<FlashMode> flashModeField_;
    bool hasFlashField_ = false;

    // Focus.
    bool focusEnabled_ = false;
    // The waits of a tap and of the shutter (its time-outs on this screen's timers).
    render_view::FocusExposureWait wait_{[this](double seconds, std::function<void()> work) {
        QTimer::singleShot(static_cast<int>(seconds * 1000), this, std::move(work));
    }};
    ExposureDrag exposureDrag_;
    bool motionArmed_ = false;
    int motionGeneration_ = 0;
    bool volumeTaken_ = false;
    QTimer stillTimer_;

    // Zoom.
    double zoomScale_ = 1;
    double gestureBeginZoomScale_ = 1, gestureBeginPosition_ = 0;
    bool pinchEnabled_ = false;
    QPointF pressedAt_;
    bool dragging_ = false;
    double pinchTotal_ = 1;
};

}  // namespace library
