#include "app/EditTransitionScreen.h"

#include "app/MoxelEditViewController.h"
#include "render_view/widgets/GraphicsContentView.h"

#include <QTimer>

#include <memory>

namespace app {

QImage EditTransitionScreen::displayImage() const {
    media::ImageRef picture = edit_.images().displaySizeImage();
    // Until the display-size picture is made, the one made where the file was read: converting
    // the full-size picture here held the window for a camera's photo.
    if (!picture && !edit_.flightPicture().isNull()) return edit_.flightPicture();
    if (!picture) picture = edit_.images().fullSizeImage();
    if (!picture) return {};
    return flightPicture(*picture);
}

ui::ContentView* EditTransitionScreen::graphicsView() const {
    return edit_.graphicsView();
}

QRect EditTransitionScreen::restingGraphicsFrame() const {
    return edit_.restingContainerFrame();
}

void EditTransitionScreen::beginWaveAnimation(QWidget* container, const QRectF& rect) {
    edit_.beginSquiggleWaveViewAnimation(container, rect.toRect(), true);
}

void EditTransitionScreen::whenImageLoaded(std::function<void()> loaded) {
    if (!edit_.images().isLoadingImage()) return loaded();
    auto once = std::make_shared<std::function<void()>>(std::move(loaded));
    auto run = [once] {
        if (!*once) return;
        auto call = std::move(*once);
        *once = nullptr;
        call();
    };
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&edit_.images(), &EditImageLoader::displayImageReady, &edit_,
                                   [run, connection](const media::ImageRef&) {
                                       QObject::disconnect(*connection);
                                       run();
                                   });
    QTimer::singleShot(10000, &edit_, run);
}

}  // namespace app
