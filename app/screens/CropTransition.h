// The flight of the picture between the edit screen and the crop screen: a snapshot of the
// rendered picture moves from where the picture sits on the screen being left to where it will
// sit on the screen coming in, while the old screen fades.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace screens {

class CropViewController;

class CropTransition {
public:
    static constexpr double kDuration = 0.4;

    // One end of the flight: where it lies in its widget's coordinates, and how to hide it while
    // the snapshot stands in for it.
    struct End {
        QPointer<QWidget> widget;
        QRectF frame;
        std::function<void(bool visible)> setVisible;
    };

    // The edit screen's picture (the render view's content) and the crop screen's target: the
    // crop rectangle when the picture is cropped, else the whole picture.
    static End editEnd(QWidget* picture);
    static End cropEnd(CropViewController* crop);

    // Runs the transition inside `container`: the incoming screen goes in at the back over the
    // container, the outgoing one fades out in half the duration; the snapshot flies from
    // `source` to `target` with a spring, then fades. `reverse` (dismissing) draws the snapshot
    // aspect fit, else aspect fill. The completion gets whether it finished.
    static void animate(QWidget* container, QWidget* outgoing, QWidget* incoming, const End& source,
                        const End& target, const QImage& snapshot, bool reverse,
                        std::function<void(bool finished)> completion);

    // Presenting the crop screen over the edit screen and dismissing it again.
    static void present(QWidget* container, QWidget* editScreen, QWidget* editPicture, CropViewController* crop,
                        const QImage& snapshot, std::function<void(bool)> completion = {});
    static void dismiss(QWidget* container, CropViewController* crop, QWidget* editScreen, QWidget* editPicture,
                        const QImage& snapshot, std::function<void(bool)> completion = {});
};

// The picture that flies: an image drawn aspect fill or fit into its bounds, clipped.
class SnapshotView : public QWidget {
public:
    static constexpr const char* kObjectName = "cropTransitionSnapshot";
    SnapshotView(const QImage& image, bool fill, QWidget* parent);
    double alpha = 1;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
    bool fill_;
};

}  // namespace screens
