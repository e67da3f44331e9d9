// What the root screen presents to take a photo: the camera screen as the only screen of its own
// navigation, passing the camera's callbacks and options through; and the transition that flies
// the taken picture between the camera's preview and the edit screen.
#pragma once

#include <QWidget>

#include "library/camera/PhotoCameraViewController.h"
#include "ui/Screen.h"
#include "ui/ScreenTransitions.h"

namespace library {

// The camera screen is its only child screen: it appears and disappears with it.
class PhotoCameraNavigationController : public ui::Screen {
public:
    explicit PhotoCameraNavigationController(QWidget* parent = nullptr);
    PhotoCameraViewController* photoCameraViewController() const { return camera_; }
    // The screens of this navigation: the camera screen alone.
    QList<QWidget*> viewControllers() const { return {camera_}; }

    void setStartInFrontFacing(bool front) { camera_->startInFrontFacing = front; }
    void setOverlayImage(const QImage& image, bool animated, std::function<void(bool)> completion = {}) {
        camera_->setOverlayImage(image, animated, std::move(completion));
    }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    PhotoCameraViewController* camera_;
};

// Between the camera's preview and the edit screen's content view (reverse: back to the camera).
class CameraEditViewAnimationController : public ui::EditViewAnimationController {
public:
    QPointer<PhotoCameraViewController> camera;
    QWidget* fromImageView() const override;
    QWidget* toImageView() const override;
    QRect fromImageViewFrame() const override;
    QRect toImageViewFrame() const override;
    // The picture's aspect-fit rectangle in the view, expressed in the view's parent (moved
    // down by the view's y).
    static QRectF rectForCameraImage(const QImage& image, const QWidget* view);

private:
    QWidget* editorContent() const;
    QRect frameFor(QWidget* view) const;
};

}  // namespace library
