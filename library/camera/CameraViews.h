// The small views of the camera: the grid laid over a picture, the camera's button images, the
// focus indicators with the exposure scale beside the tap indicator, and the zoom badge.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "library/camera/CameraFocusIndicator.h"

class QVariantAnimation;

namespace ui {
class ViewAnimation;
}

namespace library {

// The camera's own images by name ("cameraFlashAuto", "cameraFlashOn", "cameraFlashOff",
// "cameraFlip", "cameraAspectRatio1x1", "cameraAspectRatio4x3", "cameraGrid", "cameraClose",
// "cameraRetake", "cameraConfirm", "cameraExposure"), drawn white on clear at the size asked for.
QImage cameraImage(const QString& name, QSize size);

// Four lines at about the thirds of its bounds; mouse events pass through.
class GridView : public QWidget {
public:
    explicit GridView(QWidget* parent = nullptr);
    std::optional<QColor> gridBackgroundColor;   // a 3-point line under each line when set
    QColor gridForegroundColor = Qt::white;      // the 1-point lines
    // Strokes the grid of a rectangle's size from the painter's origin (the rectangle's origin is
    // not added).
    void drawGrid(const QRectF& rect, QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The exposure scale: a sun mark that moves up for brighter, with value lines above and below.
class ExposureView : public QWidget {
public:
    explicit ExposureView(QWidget* parent = nullptr);
    static QColor exposureViewColor();
    double value() const { return value_; }          // shown position, 0 bottom to 1 top
    double midpointValue() const { return midpoint_; }
    bool showValueLines() const { return showLines_; }
    void setValue(double value, bool animated = false);
    void setMidpointValue(double midpoint) { midpoint_ = midpoint; }
    // The value lines fade in or out over 0.2 s when animated.
    void setShowValueLines(bool show, bool animated = false);
    double valueLinesAlpha() const { return linesAlpha_; }
    // The scale is drawn at the alpha of the indicator it stands beside.
    void setOpacity(double opacity);
    // The mark's centre in the scale's coordinates.
    QPointF markCenter() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_ = 0.5, midpoint_ = 0.5;
    bool showLines_ = false;
    double linesAlpha_ = 0, opacity_ = 1;
    QPointer<ui::ViewAnimation> linesFade_;
};

// The indicators over the preview: the tap indicator (pulsing square, with the exposure scale
// beside it) and the continuous-focus indicator at the centre.
class FocusViewController : public QWidget {
public:
    explicit FocusViewController(QWidget* parent = nullptr);
    static bool useExposureAdjustment() { return true; }

    void presentPointFocusView(QPointF point);
    void presentAutoFocusView(QPointF point);
    void dismissPointFocusView();
    void dismissPointFocusViewAfterDelay(double seconds);
    void dismissFocusView(bool animated = true);
    bool isFocusViewActive() const { return isPointFocusViewActive() || isAutoFocusViewActive(); }
    bool isPointFocusViewActive() const { return point_.shown; }
    bool isAutoFocusViewActive() const { return auto_.shown; }
    void dimPointFocusView();
    void undimPointFocusView();
    void setExposureViewValue(double value);
    void setExposureViewMidpointValue(double midpoint);
    void resetExposureViewMidpointAndValue();
    void setExposureViewFrameIsAtRight(bool right);
    void setInterfaceOrientation(int orientation) { orientation_ = orientation; }

    ExposureView* exposureView() const { return exposure_; }
    QPointF pointFocusCenter() const { return point_.centre; }
    // What is drawn of an indicator: its alpha, and its scale (the growth it shrinks from when
    // presented times the pulse). An indicator fading out after its dismissal is still drawn.
    double pointFocusAlpha() const { return point_.alpha; }
    double pointFocusScale() const { return point_.grow * point_.pulse; }
    bool pointFocusDrawn() const { return point_.drawn; }
    double autoFocusAlpha() const { return auto_.alpha; }
    double autoFocusScale() const { return auto_.grow * auto_.pulse; }
    bool autoFocusDrawn() const { return auto_.drawn; }
    bool exposureViewIsAtRight() const { return exposureRight_; }
    static QSizeF indicatorSize() { return {72, 72}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Indicator {
        bool shown = false;  // presented and not dismissed
        bool drawn = false;  // on screen (until a dismissal's fade ends)
        QPointF centre;
        double alpha = 1, grow = 1, pulse = 1;
        QPointer<ui::ViewAnimation> animation;  // present, dim, undim or dismiss
        QVariantAnimation* pulsing = nullptr;
    };
    void present(Indicator& indicator, QPointF point);
    void dismiss(Indicator& indicator, bool animated);
    void fadeTo(Indicator& indicator, double alpha, std::function<void()> done = {});
    void stopAnimations(Indicator& indicator);
    void setAlpha(Indicator& indicator, double alpha);
    void placeExposureView();
    Indicator point_, auto_;
    bool exposureRight_ = true;
    int orientation_ = 1;
    ExposureView* exposure_ = nullptr;
    QTimer dimTimer_, dismissTimer_;
};

// The indicators of a FocusViewController as the cameras' focus part drives them (the camera
// screen's and the live camera's); a tap's indicator dims when its wait ends.
class FocusViewIndicator : public CameraFocusIndicator {
public:
    explicit FocusViewIndicator(FocusViewController* view) : view_(view) {}

    void presentPointFocusView(media::Point point) override;
    void presentAutoFocusView(media::Point point) override;
    void dismissFocusView(bool animated) override;
    void dismissPointFocusView() override;
    void dismissPointFocusViewAfterDelay(double seconds) override;
    bool isPointFocusViewActive() const override { return view_ && view_->isPointFocusViewActive(); }
    bool isAutoFocusViewActive() const override { return view_ && view_->isAutoFocusViewActive(); }
    void setExposureViewValue(double value) override;
    void setExposureViewMidpointValue(double value) override;
    void resetExposureViewMidpointAndValue() override;

private:
    QPointer<FocusViewController> view_;
};

// The round zoom badge: "1x", "2x"... A tap reports index 0; a drag reports positions 0..1
// across the badge's parent.
class CameraZoomView : public QWidget {
public:
    explicit CameraZoomView(QWidget* parent = nullptr);
    void setZoomScale(double scale);
    QString text() const { return text_; }
    std::function<void(int)> zoomViewTappedBlock;
    std::function<void(double)> zoomTranslationWillBegin, zoomTranslation;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double positionFor(QPointF global) const;
    QString text_ = QStringLiteral("1x");
    QPointF pressed_;
    bool dragging_ = false;
};

}  // namespace library
