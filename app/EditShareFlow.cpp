#include "app/EditShareFlow.h"

#include "foundation/AppSounds.h"
#include "library/Access.h"
#include "media/LivePhoto.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentAnimation.h"
#include "ui/KeyboardControls.h"
#include "ui/AnimationUtility.h"
#include "ui/AppAppearance.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace app {

namespace {

bool carriesVideoOrLivePhoto(const media::ImageRef& picture) {
    return picture && (media::hasAssociatedLivePhoto(*picture) || media::associatedVideoAsset(*picture));
}

// Hides a panel at once and lets it go.
void close(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
}

}  // namespace

EditShareFlow::EditShareFlow(MoxelAppSettings& settings, parameters::AdjustmentAnimationController& animations,
                             EditShareSource& source, QWidget& screen, QWidget& shareButton)
    : settings_(settings), animations_(animations), source_(source), screen_(screen), shareButton_(shareButton) {}

EditShareFlow::~EditShareFlow() {
    if (sheet_) sheet_->setCompletionHandler({});
    if (roads_) roads_->finish();
}

ShareSheetContext EditShareFlow::shareContext() const {
    ShareSheetContext context = shareContextProvider ? shareContextProvider() : ShareSheetContext{};
    context.saveType = settings_.stillSaveType();
    context.geotag = settings_.useGeotagging;
    return context;
}

media::Size EditShareSource::gifPixelSize() {
    const std::unique_ptr<ResultProducer> producer = makeResultProducer();
    return producer ? producer->gifPixelSize() : media::Size{};
}

void EditShareFlow::startShare() {
    alertsAtShareStart_ = library::presentedAlertCount();
    if (roads_) roads_->finish();
    roads_.reset();
    producer_ = source_.makeResultProducer();
    roads_ = std::make_unique<ShareRoads>(producer_, shareContext());
}

void EditShareFlow::shareButtonPressed() {
    foundation::AppSounds::playSound(foundation::Sound::Share);
    ui::AnimationUtility::animateViewWithBounce(&shareButton_);
    const media::ImageRef full = source_.fullSizeImage();
    if (carriesVideoOrLivePhoto(full)) {
        presentShareControllerWithProcessedImage(media::associatedVideoAsset(*full) ? ShareType::Movie
                                                                                : ShareType::LivePhoto);
        return;
    }
    const bool animates = animations_.squiggleHasAnimation();
    dismissSharePopover();
    // The chooser hangs under the share button; a click beside it or Esc closes it.
    QWidget* popover = makeShade(QStringLiteral("editSharePopover"));
    auto* chooser = new ButtonShareViewController(popover);
    chooser->setObjectName(QStringLiteral("editShareChooser"));
    chooser->adjustSize();
    const QRect button(shareButton_.mapTo(&screen_, QPoint(0, 0)), shareButton_.size());
    const int x = std::clamp(button.center().x() - chooser->width() / 2, 8,
                             std::max(8, screen_.width() - chooser->width() - 8));
    chooser->move(x, button.bottom() + 1 + 4);
    chooser->setShareBlock(
        [this, animates](ShareDestination destination) { shareDestinationChosen(destination, animates); });
    shareChooser_ = chooser;
    for (QPushButton* button : chooser->findChildren<QPushButton*>()) button->installEventFilter(this);
    showShade(popover);
    sharePopover_ = popover;
    // The choosers keep the keyboard while they show: a key the window itself gets (nothing has the
    // focus) is heard too, and the focus cannot wander to the screen under the shade.
    if (QWidget* window = screen_.window()) window->installEventFilter(this);
    // The shade alone is the connection's context and all the function reads: the flow may go first
    // (with the screen), and a window closing moves the focus while its widgets are torn down.
    connect(qApp, &QApplication::focusChanged, popover, [popover](QWidget*, QWidget* now) {
        if (popover->isVisible() && now && now != popover && !popover->isAncestorOf(now) &&
            now->window() == popover->window())
            popover->setFocus();
    });
}

std::vector<QWidget*> EditShareFlow::chooserTabStops() const {
    // The format chooser, once shown, stands over the destination chooser; its buttons are hidden
    // while it bounces (its picture shows), and the shade holds the keys meanwhile.
    QWidget* chooser = shareFormats_ ? static_cast<QWidget*>(shareFormats_) : static_cast<QWidget*>(shareChooser_);
    std::vector<QWidget*> stops;
    if (!chooser) return stops;
    for (QPushButton* button : chooser->findChildren<QPushButton*>())
        if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)) stops.push_back(button);
    return stops;
}

void EditShareFlow::moveChooserFocus(bool forward) {
    if (!sharePopover_) return;
    const std::vector<QWidget*> stops = chooserTabStops();
    ui::moveFocusAmong(stops, sharePopover_, forward);
}

QWidget* EditShareFlow::makeShade(const QString& name) {
    // A shade over the whole screen; the flow hears its clicks and keys.
    auto* shade = new QWidget(&screen_);
    shade->setObjectName(name);
    shade->setGeometry(screen_.rect());
    shade->setAttribute(Qt::WA_StyledBackground);
    shade->setStyleSheet(QStringLiteral("#%1 { background: rgba(0,0,0,90); }").arg(name));
    shade->setFocusPolicy(Qt::StrongFocus);
    shade->installEventFilter(this);
    return shade;
}

void EditShareFlow::showShade(QWidget* shade) {
    shade->show();
    shade->raise();
    shade->setFocus();
}

void EditShareFlow::dismissSharePopover() {
    if (sharePopover_)
        if (QWidget* window = screen_.window()) window->removeEventFilter(this);
    close(sharePopover_);
    sharePopover_ = nullptr;
}

void EditShareFlow::closeAll() {
    dismissSharePopover();
    closeShareSheet(true);
    if (roads_) roads_->cancel();
    closeProgress();
}

void EditShareFlow::showProgress(const QString& title) {
    closeProgress();
    if (!roads_ || !roads_->producing()) return;
    // The result is made off the main thread: its progress and Cancel over a shade.
    QWidget* shade = makeShade(QStringLiteral("editShareProgressShade"));
    auto* view = new ShareProgressView(title, shade);
    view->setObjectName(QStringLiteral("editShareProgress"));
    view->setCancelBlock([this] {
        if (roads_) roads_->cancel();
    });
    view->cancelButton()->installEventFilter(this);
    connect(roads_.get(), &ShareRoads::progressChanged, view, &ShareProgressView::setProgress);
    view->adjustSize();
    view->move((screen_.width() - view->width()) / 2, (screen_.height() - view->height()) / 2);
    showShade(shade);
    progressShade_ = shade;
    progress_ = view;
}

void EditShareFlow::closeProgress() {
    close(progressShade_);
    progressShade_ = nullptr;
    progress_ = nullptr;
}

void EditShareFlow::shareDestinationChosen(ShareDestination destination, bool animates) {
    using D = ShareDestination;
    if (destination == D::Save || destination == D::Share) {
        if (!animates) {
            dismissSharePopover();
            if (destination == D::Save) saveProcessedImage(ShareType::Still);
            else presentShareControllerWithProcessedImage(ShareType::Still);
            return;
        }
        if (!sharePopover_) return;
        // The format chooser over the destination chooser.
        auto* formats = new ShareViewController(sharePopover_);
        for (QPushButton* button : formats->findChildren<QPushButton*>()) button->installEventFilter(this);
        formats->setObjectName(QStringLiteral("editShareFormats"));
        formats->setUseShareText(destination == D::Share);
        const media::Size gif = source_.gifPixelSize();
        formats->setGifSize(static_cast<int>(gif.width), static_cast<int>(gif.height));
        formats->adjustSize();
        if (shareChooser_) {
            formats->move(shareChooser_->geometry().topLeft());
            shareChooser_->hide();
        }
        shareFormats_ = formats;
        const bool shareTitles = destination == D::Share;
        formats->setShareBlock([this, shareTitles](ShareType type) { shareFormatChosen(type, shareTitles); });
        formats->show();
        // The keys go to the shade while the chooser bounces (the bounce draws a picture of it in
        // its place), so that Esc still closes it.
        sharePopover_->setFocus();
        ShareViewController::animateWithBounce(formats);
        return;
    }
    // The other apps take a GIF or a movie of an animated result.
    const bool takesGif = destination == D::Messages || destination == D::Messenger;
    if (!takesGif && destination != D::Instagram && destination != D::Facebook) return;
    dismissSharePopover();
    const ShareType type = !animates ? ShareType::Still : takesGif ? ShareType::Gif : ShareType::Movie;
    startShare();
    QPointer<EditShareFlow> self(this);
    roads_->handOff(destination, type, [self](const library::ShareReport& report) {
        if (!self) return;
        self->closeProgress();
        if (!report.completed && report.error)
            self->shareFailed(ui::Localization::string("Share"), *report.error);
        else self->shareControllerCompleted(report.completed, report.activityType);
    });
    showProgress(ui::Localization::string("Making the result…"));
}

void EditShareFlow::shareFormatChosen(ShareType type, bool shareTitles) {
    dismissSharePopover();
    if (shareTitles) presentShareControllerWithProcessedImage(type);
    else saveProcessedImage(type);
}

ShareSheet* EditShareFlow::presentShareControllerWithProcessedImage(ShareType type) {
    dismissSharePopover();
    closeShareSheet(true);
    QPointer<EditShareFlow> self(this);
    auto completion = [self](const media::ShareReport& report) {
        if (!self) return;
        // The sheet goes on every ending: completed, failed or cancelled.
        self->closeShareSheet(false);
        if (!report.completed && report.activityType && report.error)
            self->shareFailed(ui::Localization::string("Share"), *report.error);
        else self->shareControllerCompleted(report.completed, report.activityType.value_or(std::string()));
    };
    ShareSheet* sheet = nullptr;
    media::ImageRef processed;
    if (carriesVideoOrLivePhoto(source_.fullSizeImage())) {
        // A video or Live Photo picture shares its full-size result; the type is not used.
        alertsAtShareStart_ = library::presentedAlertCount();
        processed = source_.processedFullSizeImage();
        if (!processed) {
            shareFailed(ui::Localization::string("Share"), "The result could not be made.");
            return nullptr;
        }
        sheet = new ShareSheet(shareContext(), &screen_);
        sheet->setCompletionHandler(completion);
    } else {
        startShare();
        sheet = roads_->present(type, &screen_, completion);
    }
    // The sheet stands over a shade that covers the screen: a click on the shade or Esc cancels.
    QWidget* shade = makeShade(QStringLiteral("editShareShade"));
    sheet->setParent(shade);
    sheet->setObjectName(QStringLiteral("editShareSheet"));
    sheet->adjustSize();
    sheet->move((screen_.width() - sheet->width()) / 2, (screen_.height() - sheet->height()) / 2);
    sheet->show();
    showShade(shade);
    sheetShade_ = shade;
    sheet_ = sheet;
    // The keyboard stays with the sheet while it shows, as with the choosers: the focus cannot
    // wander to the screen under the shade (its Back would take Esc and Enter).
    QPointer<ShareSheet> shown(sheet);
    connect(qApp, &QApplication::focusChanged, shade, [shade, shown](QWidget*, QWidget* now) {
        if (!shade->isVisible() || !now || now == shade || shade->isAncestorOf(now) ||
            now->window() != shade->window())
            return;
        if (shown)
            shown->moveFocus(true);
        else
            shade->setFocus();
    });
    // The full-size result is there already: the files it names are its cache's, which the
    // sheet copies.
    if (processed) sheet->setResult(media::sharedFilesOf(processed), source_.processedImageMetadata());
    return sheet_;
}

void EditShareFlow::closeShareSheet(bool cancel) {
    QPointer<QWidget> shade = sheetShade_;
    QPointer<ShareSheet> sheet = sheet_;
    sheetShade_ = nullptr;
    sheet_ = nullptr;
    // Cancelled here, the sheet reports once more to a completion that then finds it closed.
    if (cancel && sheet) sheet->cancel();
    if (shade) close(shade);
    else close(sheet);
}

void EditShareFlow::saveProcessedImage(ShareType type) {
    startShare();
    QPointer<EditShareFlow> self(this);
    roads_->save(type, [self](const library::ShareReport& report) {
        if (!self) return;
        self->closeProgress();
        if (!report.completed && report.error)
            self->shareFailed(ui::Localization::string("Save"), *report.error);
        else self->shareControllerCompleted(report.completed, report.activityType);
    });
    showProgress(ui::Localization::string("Making the result…"));
}

void EditShareFlow::shareFailed(const QString& title, const std::string& error) {
    // One alert per failure: none more when the road that failed has shown its own.
    if (library::presentedAlertCount() == alertsAtShareStart_)
        library::presentAlert(library::Alert{
            title.toStdString(), error, {ui::Localization::string("Dismiss").toStdString()}, nullptr});
    shareControllerCompleted(false, std::string());
}

void EditShareFlow::shareControllerCompleted(bool completed, const std::string&) {
    // The share has ended: the files made for it go (the sheet's own copies went with it).
    if (roads_) roads_->finish();
    ++endedShares_;
    if (completed) ++completedShares_;
    emit shareEnded(completed);
}

bool EditShareFlow::eventFilter(QObject* watched, QEvent* event) {
    const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    const bool inPopover = sharePopover_ && (watched == sharePopover_ || sharePopover_->isAncestorOf(qobject_cast<QWidget*>(watched)));
    // Tab and Shift+Tab go round the shown chooser's buttons.
    if (inPopover && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            moveChooserFocus(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    // Esc closes them wherever the keyboard is (the window gets the keys nobody has the focus for).
    const bool toWindow = sharePopover_ && watched == screen_.window();
    if ((watched == sharePopover_ && event->type() == QEvent::MouseButtonRelease) || ((inPopover || toWindow) && escape)) {
        // A click beside the choosers, or Esc, closes them.
        dismissSharePopover();
        return true;
    }
    // Esc while a result is made cancels it, as its Cancel does.
    const bool inProgress = progressShade_ && (watched == progressShade_ || progressShade_->isAncestorOf(qobject_cast<QWidget*>(watched)));
    if (inProgress && escape) {
        if (roads_) roads_->cancel();
        return true;
    }
    // A click beside the share sheet or Esc (also from within the sheet) cancels it.
    if (watched == sheetShade_ && sheet_) {
        const bool beside = event->type() == QEvent::MouseButtonRelease &&
                            !sheet_->geometry().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (beside || escape) {
            sheet_->cancel();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
