// A view that shows one image in a content mode (the phone's image view), and the drawing of an
// image into a rectangle by content mode that other views share.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace ui {

enum class ContentMode { ScaleToFill = 0, AspectFit = 1, AspectFill = 2, Redraw = 3, Center = 4 };

// The rectangle the image takes inside `bounds` for the mode (may exceed bounds for aspect fill).
QRectF imageRectForContentMode(QSizeF imageSize, const QRectF& bounds, ContentMode mode);
// An image size fitted with aspect fit into a size (zero sizes give zero).
QSizeF aspectFitSize(QSizeF imageSize, QSizeF into);
// Draws `source` part (unit rectangle) of the image into bounds by the mode, clipped to bounds.
void drawImage(QPainter& painter, const QImage& image, const QRectF& bounds, ContentMode mode,
               const QRectF& contentsRect = QRectF(0, 0, 1, 1));

class ImageView : public QWidget {
public:
    explicit ImageView(QWidget* parent = nullptr);
    ImageView(const QImage& image, QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    ContentMode contentMode() const { return mode_; }
    void setContentMode(ContentMode mode);
    // The part of the image shown, in unit coordinates (0, 0, 1, 1: all of it).
    QRectF contentsRect() const { return contentsRect_; }
    void setContentsRect(const QRectF& rect);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
    ContentMode mode_ = ContentMode::ScaleToFill;
    QRectF contentsRect_{0, 0, 1, 1};
    double cornerRadius_ = 0;
    QColor background_ = Qt::transparent;
};

}  // namespace ui
