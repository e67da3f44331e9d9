// The crop screen: the crop editor between a navigation bar (Cancel, "Crop", Done) and a toolbar
// (Rotate, Reset, Aspect). The editor holds the live state while the user works; the screen keeps
// the last confirmed state (relative crop rectangle, quarter-turn angle, fine-rotation angle) and
// answers from both whether the picture is cropped and what the cropped pictures are.
#pragma once

#include "ui/Screen.h"

#include "app/screens/CropView.h"
#include "media/Image.h"
#include "ui/Animation.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>


class QPushButton;
class QLabel;

namespace screens {

class CropViewController : public ui::Screen {
public:
    explicit CropViewController(QWidget* parent = nullptr);

    const media::ImageRef& image() const { return image_; }
    // A different picture resets the confirmed state.
    void setImage(const media::ImageRef& image);
    CropView* cropView() const { return cropView_; }

    QRectF relativeCropRect() const { return relativeCropRect_; }
    double rotationAngle() const { return rotationAngle_; }
    double rotationOffsetAngle() const { return rotationOffsetAngle_; }

    std::function<void(QRectF)> cropBlock;     // Done, with the crop in picture points
    std::function<void(bool)> cancelBlock;     // Cancel, with true

    bool rotationOffsetEnabled() const { return rotationOffsetEnabled_; }
    void setRotationOffsetEnabled(bool on);
    bool toolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden);
    bool keepingCropAspectRatio() const { return keepingCropAspectRatio_; }
    void setKeepingCropAspectRatio(bool on);
    double cropAspectRatio() const { return cropAspectRatio_; }
    void setCropAspectRatio(double ratio);
    QRectF cropRect() const { return cropRect_; }
    void setCropRect(const QRectF& rect);
    QRectF imageCropRect() const { return imageCropRect_; }
    void setImageCropRect(const QRectF& rect);

    bool wasCanceled() const { return wasCanceled_; }
    bool wasCropped() const { return wasCropped_; }

    // The presentation as the screen stack runs it; the layout of the appearing screen comes
    // between "will appear" and the transition (`layOutAppearing`).
    void viewWillAppear() override;
    void viewDidLayoutSubviews();
    void viewDidAppear() override;
    void viewDidDisappear() override;
    // The layout of a screen appearing, with the queued crop-state update run.
    void layOutAppearing();
    // For a crop screen on its own (tests, the gallery): will appear, the layout, did appear.
    void appear();

    // The toolbar and navigation actions.
    void cancel();
    void done();
    void rotate();
    void reset();
    void aspect();
    // The aspect menu's entries after "Cancel", and a choice among them (0 "Original", 1 "Square",
    // 2 to 7 the ratios); an entry outside the menu changes nothing.
    std::vector<QString> aspectMenuTitles() const;
    void chooseAspect(int entry);
    QMenu* aspectMenu() const { return menu_; }

    bool resetEnabled() const;
    double resetAlpha() const { return resetAlpha_; }
    bool doneEnabled() const;

    // Products for the edit screen.
    bool isCropped() const { return cropView_->isCropped(); }
    media::ImageRef croppedAndRotatedImageForImage(const media::ImageRef& image) const;
    media::ImageRef croppedAndScaledAndRotatedImageForImage(const media::ImageRef& image) const;
    media::ImageRef croppedImage() const { return cropView_->croppedImage(); }
    media::ImageRef croppedAndScaledImage() const { return cropView_->croppedAndScaledImage(); }
    media::ImageRef croppedAndScaledAndRotatedImage() const { return cropView_->croppedAndScaledAndRotatedImage(); }
    media::Size croppedAndRotatedImageSizeForImage(const media::ImageRef& image) const {
        return cropView_->croppedAndRotatedImageSizeForImage(image);
    }
    QRectF zoomedCropRect() const { return cropView_->zoomedCropRect(); }
    QRectF relativeCroppedImageRect() const { return cropView_->relativeCroppedImageRect(); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void setCropState();
    void layoutBars();

    media::ImageRef image_;
    CropView* cropView_;
    QWidget* navigationBar_;
    QPushButton* cancelButton_;
    QPushButton* doneButton_;
    QLabel* title_;
    QWidget* toolbar_;
    QPushButton* rotateButton_;
    QPushButton* resetButton_;
    QPushButton* aspectButton_;
    QPointer<QMenu> menu_;

    QRectF relativeCropRect_;
    double rotationAngle_ = 0, rotationOffsetAngle_ = 0;
    bool rotationOffsetEnabled_ = false;
    bool toolbarHidden_ = false;
    bool keepingCropAspectRatio_ = false;
    double cropAspectRatio_ = 0;
    QRectF cropRect_, imageCropRect_;
    bool wasCanceled_ = false, isAppearing_ = false, wasCropped_ = false;
    double resetAlpha_ = 0;
    QPointer<ui::ViewAnimation> stateAnimation_;
};

}  // namespace screens
