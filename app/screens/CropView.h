// The interactive crop editor: the picture under the crop rectangle, which the user drags and
// zooms (wheel), the rectangle's eight handles, quarter turns of the whole editor and, when
// enabled, a fine rotation (Shift + wheel, standing in for the two-finger turn). The state lives in
// a CropViewModel; the widget draws it and animates between states.
#pragma once

#include "app/screens/CropGeometry.h"
#include "media/Image.h"
#include "ui/Animation.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace screens {

class CropView : public QWidget {
public:
    explicit CropView(QWidget* parent = nullptr);

    const media::ImageRef& image() const { return image_; }
    void setImage(const media::ImageRef& image);

    bool keepingCropAspectRatio() const { return model_.cropRectView().keepingAspectRatio(); }
    void setKeepingCropAspectRatio(bool on) { model_.cropRectView().setKeepingAspectRatio(on); }
    bool rotationOffsetEnabled() const { return rotationOffsetEnabled_; }
    void setRotationOffsetEnabled(bool on) { rotationOffsetEnabled_ = on; }

    int rotation() const { return model_.rotation(); }
    void setRotation(int rotation, bool animated = true);
    double rotationAngle() const { return model_.rotationAngle(); }
    void setRotationAngle(double angle, bool animated = true);
    double rotationOffsetAngle() const { return model_.rotationOffsetAngle(); }
    void setRotationOffsetAngle(double angle);
    media::AffineTransform rotationOffsetTransform() const;

    QRectF cropRect() const { return model_.cropRect(); }
    void setCropRect(const QRectF& rect);
    double cropAspectRatio() const { return model_.cropAspectRatio(); }
    void setCropAspectRatio(double ratio, bool center = true);
    void setImageCropRect(const QRectF& rect);
    void setRelativeImageCropRect(const QRectF& rect);
    void zoomToCropRect(const QRectF& rect, bool center, bool animated);
    void resetCropRect(bool animated);

    QRectF zoomedCropRect() const { return model_.zoomedCropRect(); }
    QRectF relativeCroppedImageRect() const { return model_.relativeCroppedImageRect(); }
    bool isCropped() const { return model_.isCropped(); }

    // Products of the live state.
    media::Rect croppedImageRectForImage(const media::ImageRef& image) const;
    media::ImageRef croppedImageForImage(const media::ImageRef& image) const;
    media::ImageRef croppedAndScaledImageForImage(const media::ImageRef& image) const;
    media::ImageRef croppedImage() const { return croppedImageForImage(image_); }
    media::ImageRef croppedAndScaledImage() const { return croppedAndScaledImageForImage(image_); }
    media::ImageRef croppedAndRotatedImage() const;
    media::ImageRef croppedAndScaledAndRotatedImage() const;
    media::Size croppedAndScaledImageSizeForImage(const media::ImageRef& image) const;
    media::Size croppedAndScaledAndRotatedImageSizeForImage(const media::ImageRef& image) const;
    media::Size croppedAndRotatedImageSizeForImage(const media::ImageRef& image) const;

    std::function<void()> cropChanged;

    // Where the rectangle and the picture show, in this widget's coordinates (for the transition),
    // and switches that leave either out of the drawing while a snapshot stands in for it.
    QRectF cropRectFrameOnScreen() const;
    QRectF imageFrameOnScreen() const;
    void setCropRectHidden(bool hidden);
    void setPictureHidden(bool hidden);
    void setShowsGridMinor(bool on);

    CropViewModel& model() { return model_; }
    const CropViewModel& model() const { return model_; }
    // Lays the editor out for its current size now (also while hidden, when Qt holds the resize
    // event back until it shows).
    void layoutIfNeeded() { relayout(); }
    // Settles any running animation at its end.
    void finishAnimations();

    // Input as the gestures deliver it, in this widget's coordinates.
    void pressAt(QPointF point);
    void moveTo(QPointF point);
    void release();
    void wheel(QPointF point, double steps, bool rotate);

    // The keyboard (the editor is a Tab stop): the arrows move the crop over the picture by
    // kKeyStep points on screen; Shift with the arrows moves the rectangle's right or bottom edge as
    // seen on screen (Shift+Right wider, Shift+Left narrower, Shift+Down taller, Shift+Up shorter).
    // A key held down is one handle drag, ended (the rectangle filling the editor again) when it
    // comes up.
    static constexpr double kKeyStep = 10;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    struct Display {
        CropScrollState scroll;
        QRectF rect;
        double offsetAngle = 0;
        double angle = 0, scale = 1;
    };
    Display target() const;
    Display shown() const;
    QTransform displayTransform(const Display& d) const;
    void relayout();
    // Moves the drawing to the model's state at once, or from where it was over the duration.
    void sync();
    void animateFrom(const Display& before, double duration, ui::Curve curve = ui::TimingCurves::defaultCurve());
    void changed();

    CropViewModel model_;
    media::ImageRef image_;
    QImage picture_;
    bool rotationOffsetEnabled_ = false;
    bool rectHidden_ = false, pictureHidden_ = false;
    Display from_;
    double progress_ = 1;
    QPointer<ui::ViewAnimation> animation_;

    enum class Drag { None, Handle, Picture } drag_ = Drag::None;
    CropHandle handle_ = CropHandle::None;
    QPointF pressModel_, lastModel_;
    // A handle drag from the keyboard: its key (0: none).
    int dragKey_ = 0;
    // A vector on screen in the editor's (unturned) coordinates.
    QPointF modelDelta(QPointF screenDelta) const;
    void endKeyDrag();
};

}  // namespace screens
