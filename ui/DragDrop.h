// Image drag and drop between applications for any widget: dropped image data or image files
// (file URLs, as file managers send them) reach a callback; a drag out carries the image both as
// image data and as a PNG file URL. A widget does not accept its own drag.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMimeData;

namespace ui {

class ImageDragDrop : public QObject {
public:
    // The helper of `view` (made on first use, owned by the view).
    static ImageDragDrop* of(QWidget* view);
    // Enabling twice keeps the first callback; disabling drops it.
    static void enableImageDropping(QWidget* view, bool enable, std::function<void(const QImage&)> dropped);
    static void enableImageDragging(QWidget* view, bool enable, std::function<QImage()> dragged);

    // What a drop would give: the first image among the data, or a null image.
    static QImage imageFromMimeData(const QMimeData* data);
    static bool canHandle(const QMimeData* data);
    bool isDragging() const { return dragging_; }
    // A drop of this data onto the view: the callback gets its image. False when refused.
    bool drop(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ImageDragDrop(QWidget* view);
    void startDrag();

    QPointer<QWidget> view_;
    std::function<void(const QImage&)> dropped_;
    std::function<QImage()> dragged_;
    bool dragging_ = false;
    QPoint pressAt_;
    bool pressed_ = false;
};

}  // namespace ui
