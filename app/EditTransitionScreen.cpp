/*
 * Serves the flight from the document and its image loader: the best picture at hand to show, and
 * a callback held back until loading ends or a time limit passes.
 */
#include "app/EditTransitionScreen.h"

#include "app/EditBusyIndicator.h"
#include "app/EditDocument.h"
#include "render_view/widgets/GraphicsContentView.h"

#include <QTimer>

#include <memory>

namespace app {

QImage EditTransitionScreen::displayImage() const {
    EditImageLoader& images = document_.images();
    media::ImageRef picture = images.displaySizeImage();
    // Until the display-size picture is made, the one made where the file was read: converting
    // the full-size picture here held the window for a camera's photo.
    if (!picture && !document_.flightPicture().isNull()) return document_.flightPicture();
    if (!picture) picture = images.fullSizeImage();
    if (!picture) return {};
    return flightPicture(*picture);
}

ui::ContentView* EditTransitionScreen::graphicsView() const {
    return &container_;
}

void EditTransitionScreen::beginWaveAnimation(QWidget* container, const QRectF& rect) {
    busy_.begin(container, rect.toRect(), true);
}

void EditTransitionScreen::whenImageLoaded(std::function<void()> loaded) {
    EditImageLoader& images = document_.images();
    // With nothing loading, the callback runs before this method returns.
    if (!images.isLoadingImage()) return loaded();
    // The signal and the timer share this one callback: whichever comes first empties it, and the
    // other then does nothing.
    auto once = std::make_shared<std::function<void()>>(std::move(loaded));
    auto run = [once] {
        if (!*once) return;
        auto call = std::move(*once);
        *once = nullptr;
        call();
    };
    // Shared because the slot must hold the handle that connect returns only after the slot is
    // made.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&images, &EditImageLoader::displayImageReady, &document_,
                                   [run, connection](const media::ImageRef&) {
                                       QObject::disconnect(*connection);
                                       run();
                                   });
    // After 10000 ms the callback runs without the picture. The document is the context here too,
    // so neither road runs once it is destroyed.
    QTimer::singleShot(10000, &document_, run);
}

}  // namespace app
