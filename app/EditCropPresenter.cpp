#include "app/EditCropPresenter.h"

#include "app/screens/CropTransition.h"
#include "app/screens/CropViewController.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "app/OpenedFiles.h"

#include <QImage>

namespace app {

EditCropPresenter::EditCropPresenter(ui::Screen& screen, render_view::GraphicsContentView& container)
    : screen_(screen), container_(container) {}

EditCropPresenter::~EditCropPresenter() {
    delete host_.data();
}

bool EditCropPresenter::shown() const {
    return host_ && host_->isVisible();
}

void EditCropPresenter::close() {
    if (!shown()) return;
    if (ui::ScreenHost* stack = screen_.host()) stack->dismiss(host_);
    host_->hide();
}

void EditCropPresenter::resize(const QRect& rect) {
    if (!host_) return;
    host_->setGeometry(rect);
    if (crop_) crop_->setGeometry(host_->rect());
}

QWidget* EditCropPresenter::shownPicture() const {
    return container_.contentView() ? container_.contentView() : static_cast<QWidget*>(&container_);
}

void EditCropPresenter::present() {
    if (shown()) return;
    if (!host_) {
        // The crop screen and its flights run over the whole edit screen, which they hide meanwhile.
        host_ = new ui::Screen(screen_.parentWidget());
        host_->setObjectName(QStringLiteral("editCropHost"));
        host_->hide();
    }
    if (!crop_) {
        crop_ = new screens::CropViewController(host_);
        crop_->setObjectName(QStringLiteral("editCropScreen"));
        crop_->setRotationOffsetEnabled(true);
        crop_->hide();
        host_->addChildScreen(crop_);
        crop_->cropBlock = [this](QRectF) {
            const media::ImageRef cropped = crop_->croppedAndScaledAndRotatedImage();
            emit confirmed(cropped);
            dismiss(cropped ? toQImage(*cropped) : QImage());
            emit afterConfirmed();
        };
        // A cancelled crop changes nothing: the child screen that was open stays.
        crop_->cancelBlock = [this](bool) { dismiss(QImage()); };
    }
    if (!crop_->image() && pictureToCrop) crop_->setImage(pictureToCrop());
    QWidget* picture = shownPicture();
    const QImage flying = picture->grab().toImage();
    // The edit screen as it is now goes out as a picture of itself; the picture flies from where
    // it is shown to where the crop screen shows it.
    host_->setGeometry(screen_.geometry());
    QWidget* anchor = nullptr;
    QWidget* shot = screenSnapshot(picture, &anchor);
    QPointer<QWidget> outgoing(shot);
    QPointer<ui::Screen> host(host_);
    QPointer<screens::CropViewController> crop(crop_);
    presentOrDismiss(true, [host, crop, outgoing, shot, anchor, flying](std::function<void()> done) {
        if (!host || !crop) return done();
        screens::CropTransition::present(host, shot, anchor, crop, flying, [outgoing, done](bool) {
            if (outgoing) outgoing->deleteLater();
            done();
        });
    });
}

void EditCropPresenter::presentOrDismiss(bool present, ui::ScreenHost::Transition transition) {
    if (ui::ScreenHost* stack = screen_.host()) {
        present ? stack->present(host_, std::move(transition)) : stack->dismiss(host_, std::move(transition));
        return;
    }
    // Outside a screen stack (a screen drawn on its own) the crop screen shows without its hooks.
    if (present) {
        host_->show();
        host_->raise();
    }
    QPointer<ui::Screen> host(host_);
    transition([host, present] {
        if (host && !present) host->hide();
    });
}

QWidget* EditCropPresenter::screenSnapshot(QWidget* picture, QWidget** anchor) {
    auto* shot = new screens::SnapshotView(screen_.grab().toImage(), true, host_);
    shot->setObjectName(QStringLiteral("editCropScreenPicture"));
    shot->setGeometry(screen_.rect());
    // Where the picture sits, for the flight: a blank stand-in beside the picture of the screen
    // (a child of it would nest the fading of the one in that of the other), gone with it.
    auto* place = new QWidget(host_);
    place->setAttribute(Qt::WA_TransparentForMouseEvents);
    place->setGeometry(QRect(picture->mapTo(&screen_, QPoint(0, 0)), picture->size()));
    QObject::connect(shot, &QObject::destroyed, place, &QObject::deleteLater);
    *anchor = place;
    return shot;
}

void EditCropPresenter::dismiss(const QImage& croppedPicture) {
    if (!host_ || !crop_) return;
    QWidget* picture = shownPicture();
    // What flies back: the new crop when one was confirmed, else the picture as the screen shows it.
    const QImage flying = !croppedPicture.isNull() ? croppedPicture : picture->grab().toImage();
    QWidget* anchor = nullptr;
    QWidget* shot = screenSnapshot(picture, &anchor);
    shot->hide();
    QPointer<QWidget> incoming(shot);
    QPointer<ui::Screen> host(host_);
    QPointer<screens::CropViewController> crop(crop_);
    // A cancelled crop puts the confirmed one back when the crop screen has disappeared.
    presentOrDismiss(false, [host, crop, incoming, shot, anchor, flying](std::function<void()> done) {
        if (!host || !crop) return done();
        screens::CropTransition::dismiss(host, crop, shot, anchor, flying, [incoming, done](bool) {
            if (incoming) incoming->deleteLater();
            done();
        });
    });
}

}  // namespace app
