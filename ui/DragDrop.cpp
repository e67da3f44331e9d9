/*
 * Turns a widget's drag, drop and mouse events into image callbacks without subclassing it,
 * through an event filter kept in one helper object per widget. Incoming data is checked cheaply
 * while it hovers and decoded only when it is dropped. In the other direction, a press followed by
 * enough movement asks the drag callback for an image and runs a drag with it. Both directions
 * share a flag that is set while the widget's own drag runs, and hovering or dropping is refused
 * during that time.
 */
#include "ui/DragDrop.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

namespace ui {

namespace {
const char* const kHelperProperty = "quilloraImageDragDrop";
}

ImageDragDrop::ImageDragDrop(QWidget* view) : QObject(view), view_(view) { view->installEventFilter(this); }

ImageDragDrop* ImageDragDrop::of(QWidget* view) {
    if (!view) return nullptr;
    // An unset property yields a null pointer and the cast passes null on, so the first call for a
    // view falls through to creating the helper.
    if (auto* helper = dynamic_cast<ImageDragDrop*>(view->property(kHelperProperty).value<QObject*>())) return helper;
    auto* helper = new ImageDragDrop(view);
    view->setProperty(kHelperProperty, QVariant::fromValue(static_cast<QObject*>(helper)));
    return helper;
}

void ImageDragDrop::enableImageDropping(QWidget* view, bool enable, std::function<void(const QImage&)> dropped) {
    auto* helper = of(view);
    if (!helper) return;
    if (enable && !helper->dropped_) {
        helper->dropped_ = std::move(dropped);
        view->setAcceptDrops(true);
    } else if (!enable && helper->dropped_) {
        helper->dropped_ = nullptr;
        view->setAcceptDrops(false);
    }
}

void ImageDragDrop::enableImageDragging(QWidget* view, bool enable, std::function<QImage()> dragged) {
    auto* helper = of(view);
    if (!helper) return;
    if (enable && !helper->dragged_)
        helper->dragged_ = std::move(dragged);
    else if (!enable)
        helper->dragged_ = nullptr;
}

QImage ImageDragDrop::imageFromMimeData(const QMimeData* data) {
    if (!data) return {};
    if (data->hasImage()) {
        QImage image = qvariant_cast<QImage>(data->imageData());
        // Image data that does not convert to a QImage falls through to the file URLs.
        if (!image.isNull()) return image;
    }
    for (const QUrl& url : data->urls()) {
        // Local files only: a drop never makes us fetch from the network.
        if (!url.isLocalFile()) continue;
        QImageReader reader(url.toLocalFile());
        // Applies the orientation stored in the file's metadata, so rotated photos arrive upright.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (!image.isNull()) return image;
    }
    return {};
}

bool ImageDragDrop::canHandle(const QMimeData* data) {
    if (!data) return false;
    if (data->hasImage()) return true;
    // Only the format is probed here, since this runs on every drag move; a file that passes can
    // still fail to decode on the drop.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !QImageReader::imageFormat(url.toLocalFile()).isEmpty()) return true;
    return false;
}

bool ImageDragDrop::drop(const QMimeData* data) {
    if (!dropped_ || dragging_) return false;
    const QImage image = imageFromMimeData(data);
    // An undecodable image skips the callback, yet the drop still counts as taken.
    if (!image.isNull()) dropped_(image);
    return true;
}

void ImageDragDrop::startDrag() {
    if (!dragged_ || !view_) return;
    const QImage image = dragged_();
    if (image.isNull()) return;
    auto* data = new QMimeData;
    data->setImageData(image);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString file = QDir(dir).filePath(QStringLiteral("quillora-%1.png").arg(QUuid::createUuid().toString(QUuid::Id128)));
    // If the PNG cannot be written, the drag still carries the image data alone.
    if (image.save(file)) data->setUrls({QUrl::fromLocalFile(file)});
    auto* drag = new QDrag(view_);
    drag->setMimeData(data);
    // The drag picture is a quarter of each side: 800 x 600 becomes 200 x 150.
    drag->setPixmap(QPixmap::fromImage(image.scaled(image.size() * 0.25, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    dragging_ = true;
    // Blocks in a nested event loop until the drag ends, so the view's filter keeps receiving
    // events while the flag is set.
    drag->exec(Qt::CopyAction);
    dragging_ = false;
}

bool ImageDragDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) return false;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events both derive from QDropEvent, so one cast serves both.
            auto* e = static_cast<QDropEvent*>(event);
            if (dropped_ && !dragging_ && canHandle(e->mimeData())) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (!drop(e->mimeData())) return false;
            e->setDropAction(Qt::CopyAction);
            e->accept();
            return true;
        }
        case QEvent::MouseButtonPress:
            if (dragged_) {
                pressed_ = true;
                pressAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            }
            return false;
        case QEvent::MouseMove:
            // With a start distance of 10, a move by (6, 4) starts the drag and one by (5, 4) does
            // not.
            if (pressed_ && dragged_ &&
                (static_cast<QMouseEvent*>(event)->position().toPoint() - pressAt_).manhattanLength() >=
                    QApplication::startDragDistance()) {
                // Cleared before the blocking call, so that one press starts at most one drag even
                // if its release never reaches the view.
                pressed_ = false;
                startDrag();
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            pressed_ = false;
            return false;
        default:
            return false;
    }
}

}  // namespace ui
