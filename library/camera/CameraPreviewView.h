// The camera screen's live picture: the latest frame by gravity, scaled about its centre by the
// zoom, lifted by the square frame's offset; a cover fades out when the screen appears, and a dark
// flash marks the shutter. And the gestures over it.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include "library/camera/CameraGeometry.h"

namespace library {

class CameraPreviewView : public QWidget {
public:
    explicit CameraPreviewView(QWidget* parent = nullptr);
    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }
    // The whole frame, as the still will be (bars beside it where the view's shape differs).
    PreviewGravity gravity = PreviewGravity::Aspect;
    double zoom = 1;
    double offsetY = 0;
    bool mirrored = false;
    double coverAlpha = 0;
    double flashAlpha = 0;  // the black flash of the shutter
    // With the square frame on: the uncovered square, which the picture's centred square fills
    // (what the square still will hold, whatever the shape of the camera's frames).
    QRectF squareRect;
    // The shutter's flash: dark and back in 200 ms.
    void flash();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage frame_;
};

// The preview's gestures: a click (a tap, unless touches are paused), a vertical drag (once it
// has moved 4 points; each report carries its whole translation) and a pinch (a touch screen's
// or a trackpad's, each report its scale since it began).
class CameraPreviewGestures : public QObject {
    Q_OBJECT
public:
    explicit CameraPreviewGestures(CameraPreviewView* preview);

signals:
    void tapped(QPointF point);
    void dragged(double translationY, bool began);
    void pinched(double scale, bool began);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointF pressedAt_;
    bool dragging_ = false;
    double pinchTotal_ = 1;
};

}  // namespace library
