// The edit screen's crop presenter: the crop screen, made on first use in a screen of its own that
// is presented over the whole edit screen through the edit screen's stack, and its flights: the
// picture flies from where the edit screen shows it to the crop screen, and back (with the new crop
// when one was confirmed). A cancelled crop changes nothing.
#pragma once

#include "media/Image.h"
#include "ui/Screen.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QImage;
namespace render_view {
class GraphicsContentView;
}
namespace screens {
class CropViewController;
}

namespace app {

class EditCropPresenter : public QObject {
    Q_OBJECT
public:
    // Presents over `screen`, whose container `container` shows the picture that flies.
    EditCropPresenter(ui::Screen& screen, render_view::GraphicsContentView& container);
    // The crop screen's own screen sits beside the edit screen in the stack; it goes with this.
    ~EditCropPresenter() override;

    // The picture a crop screen without one is given when presented.
    std::function<media::ImageRef()> pictureToCrop;

    // Once at a time: a second call while the crop screen is shown or flying in does nothing.
    void present();
    // The crop screen or one of its flights is on screen.
    bool shown() const;
    // Closes the crop screen at once (a new picture arrived).
    void close();
    // Null until first presented.
    screens::CropViewController* cropScreen() const { return crop_; }
    // The edit screen was resized.
    void resize(const QRect& rect);

signals:
    // A crop was confirmed: the cropped picture (null when none could be made) before the crop
    // screen flies out, then `afterConfirmed` once its flight has begun.
    void confirmed(const media::ImageRef& cropped);
    void afterConfirmed();

private:
    void dismiss(const QImage& croppedPicture);
    // Through the screen stack the edit screen is on.
    void presentOrDismiss(bool present, ui::ScreenHost::Transition transition);
    // A picture of the edit screen as it looks without the crop screen, in the crop screen's host,
    // and (`anchor`) a blank widget there where the rendered picture sits.
    QWidget* screenSnapshot(QWidget* picture, QWidget** anchor);
    QWidget* shownPicture() const;

    ui::Screen& screen_;
    render_view::GraphicsContentView& container_;
    screens::CropViewController* crop_ = nullptr;
    // The crop screen's own screen, presented over the edit screen; its flights run inside it.
    QPointer<ui::Screen> host_;
};

}  // namespace app
