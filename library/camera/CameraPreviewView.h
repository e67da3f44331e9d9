// The camera screen's live picture: the latest frame by gravity, scaled about its centre by the
// zoom, lifted by the square frame's offset; a cover fades out when the screen appears, and a dark
// flash marks the shutter.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include "library/camera/CameraGeometry.h"

namespace library {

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
    // The shutter's flash: dark and back in 200 ms.
    void flash();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage frame_;
};

}  // namespace library
