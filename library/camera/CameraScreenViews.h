// The camera screen's views and their layout: the toolbar (flash, square frame, grid) across the
// top; under it the live picture with the still shown over it, the focus indicators and the note
// of a camera gone; the square frame's bars; the grid; the bottom bar with the shutter, close and
// flip buttons, which slides aside for the confirm pane ("Retake" and "Use"). The views are the
// screen's children; the screen decides what they show.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "library/camera/CameraGeometry.h"
#include "library/camera/CameraSource.h"

class QGraphicsOpacityEffect;

namespace ui {
class GlowLabel;
class ImageView;
class ViewAnimation;
}

namespace library {

class CameraPreviewView;
class FocusViewController;
class GridView;

class CameraScreenViews {
public:
    // Builds the views in `screen`.
    explicit CameraScreenViews(QWidget* screen);

    QPushButton* flashButton() const { return flash_; }
    QPushButton* aspectRatioButton() const { return aspect_; }
    QPushButton* gridButton() const { return grid_; }
    QPushButton* cameraButton() const { return shutter_; }
    QPushButton* dismissButton() const { return dismiss_; }
    QPushButton* flipButton() const { return flip_; }
    QPushButton* retakeButton() const { return retake_; }
    QPushButton* confirmButton() const { return confirm_; }
    QLabel* retakeLabel() const;
    QLabel* confirmLabel() const;
    CameraPreviewView* preview() const { return preview_; }
    ui::ImageView* overlay() const { return overlay_; }
    FocusViewController* focusIndicators() const { return focusView_; }
    GridView* gridView() const { return gridView_; }
    QWidget* toolbar() const { return toolbar_; }
    QWidget* cameraView() const { return cameraView_; }
    QWidget* topAspectRatioView() const { return topBar_; }
    QWidget* bottomAspectRatioView() const { return bottomBar_; }

    // The geometry of the last layout pass.
    const CameraLayout& layout() const { return layout_; }
    // Lays the views out for the screen's size: the confirm pane in view when `confirming`, the
    // square frame on when `square`.
    void layOut(bool confirming, bool square);
    // Where the grid lies: the preview, or the square the frame leaves uncovered.
    QRectF gridFrame(bool square) const { return library::gridViewFrame(layout_, square); }
    // The square frame on or off: the bars slide in over the preview (or out past its edges), the
    // preview and the grid follow.
    void animateAspectRatio(bool square);
    // The grid fades in (made on first showing) or out (and goes).
    void showGrid(bool show, bool animated, bool square);
    // The bottom bar slides aside for the confirm pane, or back.
    void slideToConfirm(bool show, bool animated);
    // The flash button's image for a mode (none: no flash), turned for the device orientation
    // with the flip button's (a tablet's icons do not turn).
    void setFlashIcon(std::optional<FlashMode> mode);
    // The icons turn to the orientation's angle over 0.2 s.
    void turnIcons(std::optional<FlashMode> mode, int deviceOrientation);
    // The flip button's half turn when the camera side changes (0.2 s, then back to its angle).
    void halfTurnFlipButton();
    double flashIconAngle() const { return iconAngle_; }
    double flipIconAngle() const { return iconAngle_ + flipTurn_; }
    // The shutter dims while pressed.
    void setShutterPressed(bool pressed);
    double shutterAlpha() const { return shutterAlpha_; }
    // The shutter's scale about its centre; it springs to 1.1 and back when the screen appears.
    void setShutterScale(double scale);
    void springShutter();
    double shutterScale() const { return shutterScale_; }
    // The still over the preview fades in over 0.2 s when animated; `done` runs at the end with
    // whether the fade finished.
    void fadeInOverlay(bool animated, std::function<void(bool)> done);
    double overlayAlpha() const;
    // The note over the preview that the camera is gone.
    void showCameraGone();
    // The shutter's press and the controls (shutter enabled, tint lit).
    void setShutter(bool enabled, bool lit);

    // Only the buttons of the half of the bottom bar in view are Tab stops. The keyboard's focus
    // follows from the half going out of view, or comes back when it was lost (the shutter is
    // disabled while a still is taken), to the half in view once its button takes it.
    void setTabStops(bool confirming);

    static constexpr int kAnimationMs = 200;

private:
    void applyAspectRatio(bool square);
    void placeShutter();
    void drawTurnedIcons();

    QWidget* screen_;
    QWidget* toolbar_;
    QPushButton *flash_, *grid_, *aspect_;
    QWidget* content_;
    CameraPreviewView* preview_;
    ui::ImageView* overlay_;
    FocusViewController* focusView_;
    QLabel* failureLabel_;
    QWidget *topBar_, *bottomBar_;
    QPointer<GridView> gridView_;
    QWidget* cameraBottomView_;
    QWidget* cameraView_;
    QWidget *cameraBackgroundView_, *cameraConfirmBackgroundView_;
    QPushButton *shutter_, *tint_, *dismiss_, *flip_, *retake_, *confirm_;
    ui::GlowLabel *retakeLabel_, *confirmLabel_;
    CameraLayout layout_;
    bool barsUsed_ = false;
    std::optional<FlashMode> flashMode_;
    double iconAngle_ = 0, flipTurn_ = 0;  // radians
    double shutterScale_ = 1, shutterAlpha_ = 1;
    QGraphicsOpacityEffect *shutterEffect_, *tintEffect_, *overlayEffect_;
    QPointer<ui::ViewAnimation> turnAnimation_, flipAnimation_, shutterAnimation_, overlayFade_;
};

}  // namespace library
