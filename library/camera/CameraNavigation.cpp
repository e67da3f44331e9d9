/*
 * Hosts the camera screen at full size, and tells the transition between camera and editor which
 * two widgets it runs between and where they lie. The direction flag swaps the two ends, and a
 * missing screen yields a null widget and an empty frame.
 */
#include "library/camera/CameraNavigation.h"

#include "ui/AppAppearance.h"
#include "ui/ContentView.h"

namespace library {

PhotoCameraNavigationController::PhotoCameraNavigationController(QWidget* parent) : ui::Screen(parent) {
    setObjectName(QStringLiteral("photoCameraNavigation"));
    // Without this the widget would not paint the palette's window colour set below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::AppAppearance::defaultCameraBackgroundColor());
    setPalette(palette);
    camera_ = new PhotoCameraViewController(this);
    addChildScreen(camera_);
}

void PhotoCameraNavigationController::resizeEvent(QResizeEvent*) { camera_->setGeometry(rect()); }

QWidget* CameraEditViewAnimationController::editorContent() const {
    return editScreen && editScreen->graphicsView() ? editScreen->graphicsView()->contentView() : nullptr;
}

QWidget* CameraEditViewAnimationController::fromImageView() const {
    return reverse ? editorContent() : (camera ? camera->cameraPreview() : nullptr);
}

QWidget* CameraEditViewAnimationController::toImageView() const {
    return reverse ? (camera ? camera->cameraPreview() : nullptr) : editorContent();
}

QRectF CameraEditViewAnimationController::rectForCameraImage(const QImage& image, const QWidget* view) {
    if (!view) return {};
    // Moved down by the view's own top, since the layout may place the preview below the screen's
    // top edge.
    return rectForImage(image, view).translated(0, view->geometry().y());
}

QRect CameraEditViewAnimationController::frameFor(QWidget* view) const {
    if (!view) return {};
    // Only the preview's frame is fitted to the image; the editor's content view answers its own
    // geometry, whichever end it is.
    if (camera && view == camera->cameraPreview()) return rectForCameraImage(image(), view).toRect();
    return view->geometry();
}

QRect CameraEditViewAnimationController::fromImageViewFrame() const { return frameFor(fromImageView()); }
QRect CameraEditViewAnimationController::toImageViewFrame() const { return frameFor(toImageView()); }

}  // namespace library
