#include "app/EditShareFlow.h"

#include "foundation/AppSounds.h"
#include "library/Access.h"
#include "media/LivePhoto.h"
#include "media/VideoUtility.h"
#include "parameters/AdjustmentAnimation.h"
#include "ui/AppAppearance.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace app {

namespace {

parameters::AdjustmentAnimationController& animationController() {
    return parameters::AdjustmentAnimationController::shared();
}

bool carriesVideoOrLivePhoto(const media::ImageRef& picture) {
    return picture && (media::hasAssociatedLivePhoto(*picture) || media::associatedVideoAsset(*picture));
}

}  // namespace

EditShareFlow::EditShareFlow(MoxelAppSettings& settings, EditShareSource& source, QWidget& screen,
                             QWidget& shareButton)
    : settings_(settings), source_(source), screen_(screen), shareButton_(shareButton) {}

EditShareFlow::~EditShareFlow() {
    if (sheet_) sheet_->setCompletionHandler({});
    if (roads_) roads_->finish();
}

ShareSheetContext EditShareFlow::shareContext() const {
    ShareSheetContext context = shareContextProvider ? shareContextProvider() : ShareSheetContext{};
    context.saveType = settings_.saveType;
    context.geotag = settings_.useGeotagging;
    return context;
}

void EditShareFlow::startShare() {
    alertsAtShareStart_ = library::presentedAlertCount();
    if (roads_) roads_->finish();
    roads_.reset();
    producer_ = source_.makeResultProducer();
    roads_ = std::make_unique<ShareRoads>(*producer_, shareContext());
}

void EditShareFlow::shareButtonPressed() {
    foundation::AppSounds::playSound(foundation::Sound::Share);
    const media::ImageRef full = source_.fullSizeImage();
    if (carriesVideoOrLivePhoto(full)) {
        presentShareControllerWithProcessedImage(media::associatedVideoAsset(*full) ? 1 : 2);
        return;
    }
    const bool animates = animationController().squiggleHasAnimation();
    dismissSharePopover();
    // The chooser hangs under the share button; a click beside it closes it.
    auto* popover = new QWidget(&screen_);
    popover->setObjectName(QStringLiteral("editSharePopover"));
    popover->setGeometry(screen_.rect());
    popover->setAttribute(Qt::WA_StyledBackground);
    popover->setStyleSheet(QStringLiteral("#editSharePopover { background: rgba(0,0,0,90); }"));
    auto* chooser = new ButtonShareViewController(popover);
    chooser->setObjectName(QStringLiteral("editShareChooser"));
    chooser->adjustSize();
    const QRect button(shareButton_.mapTo(&screen_, QPoint(0, 0)), shareButton_.size());
    const int x = std::clamp(button.center().x() - chooser->width() / 2, 8,
                             std::max(8, screen_.width() - chooser->width() - 8));
    chooser->move(x, button.bottom() + 1 + 4);
    chooser->setShareBlock([this, animates](int code) { shareDestinationChosen(code, animates); });
    shareChooser_ = chooser;
    popover->installEventFilter(this);
    popover->show();
    popover->raise();
    sharePopover_ = popover;
}

void EditShareFlow::dismissSharePopover() {
    if (sharePopover_) sharePopover_->deleteLater();
    sharePopover_ = nullptr;
}

void EditShareFlow::closeAll() {
    dismissSharePopover();
    closeShareSheet(true);
}

void EditShareFlow::shareDestinationChosen(int code, bool animates) {
    using Code = ButtonShareViewController::Code;
    if (code == Code::Save || code == Code::Share) {
        if (!animates) {
            dismissSharePopover();
            if (code == Code::Save) saveProcessedImage(3);
            else presentShareControllerWithProcessedImage(3);
            return;
        }
        if (!sharePopover_) return;
        // The format chooser over the destination chooser.
        auto* formats = new ShareViewController(sharePopover_);
        formats->setObjectName(QStringLiteral("editShareFormats"));
        formats->setUseShareText(code == Code::Share);
        formats->setSaveSize(animationController().squiggleSaveSize());
        formats->adjustSize();
        if (shareChooser_) {
            formats->move(shareChooser_->geometry().topLeft());
            shareChooser_->hide();
        }
        shareFormats_ = formats;
        const bool shareTitles = code == Code::Share;
        formats->setShareBlock([this, shareTitles](int kind) { shareFormatChosen(kind, shareTitles); });
        formats->show();
        return;
    }
    if (code < Code::Messages || code > Code::Messenger) return;
    dismissSharePopover();
    const int type = !animates ? 3 : (code == Code::Messages || code == Code::Messenger) ? 0 : 1;
    startShare();
    QPointer<EditShareFlow> self(this);
    roads_->handOff(code, type, [self](const library::ShareReport& report) {
        if (!self) return;
        if (!report.completed && report.error)
            self->shareFailed(ui::Localization::string("Share"), *report.error);
        else self->shareControllerCompleted(report.completed, report.activityType);
    });
}

void EditShareFlow::shareFormatChosen(int kind, bool shareTitles) {
    dismissSharePopover();
    if (shareTitles) presentShareControllerWithProcessedImage(kind);
    else saveProcessedImage(kind);
}

ShareSheet* EditShareFlow::presentShareControllerWithProcessedImage(int type) {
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
    if (carriesVideoOrLivePhoto(source_.fullSizeImage())) {
        // A video or Live Photo picture shares its full-size result; the type is not used.
        alertsAtShareStart_ = library::presentedAlertCount();
        ShareSheetContext context = shareContext();
        const media::ImageRef processed = source_.processedFullSizeImage();
        if (processed) sheet = new ShareSheet(processed, source_.processedImageMetadata(), std::move(context), &screen_);
    } else {
        startShare();
        sheet = roads_->present(type, &screen_, {});
    }
    if (!sheet) {
        shareFailed(ui::Localization::string("Share"), "The result could not be made.");
        return nullptr;
    }
    std::string error;
    if (!sheet->prepare(&error)) {
        delete sheet;
        shareFailed(ui::Localization::string("Share"), error);
        return nullptr;
    }
    sheet->setCompletionHandler(completion);
    // The sheet stands over a shade that covers the screen: a click on the shade or Esc cancels.
    auto* shade = new QWidget(&screen_);
    shade->setObjectName(QStringLiteral("editShareShade"));
    shade->setGeometry(screen_.rect());
    shade->setAttribute(Qt::WA_StyledBackground);
    shade->setStyleSheet(QStringLiteral("#editShareShade { background: rgba(0,0,0,90); }"));
    shade->setFocusPolicy(Qt::StrongFocus);
    shade->installEventFilter(this);
    sheet->setParent(shade);
    sheet->setObjectName(QStringLiteral("editShareSheet"));
    sheet->adjustSize();
    sheet->move((screen_.width() - sheet->width()) / 2, (screen_.height() - sheet->height()) / 2);
    shade->show();
    shade->raise();
    sheet->show();
    shade->setFocus();
    sheetShade_ = shade;
    sheet_ = sheet;
    return sheet;
}

void EditShareFlow::closeShareSheet(bool cancel) {
    QPointer<QWidget> shade = sheetShade_;
    QPointer<ShareSheet> sheet = sheet_;
    sheetShade_ = nullptr;
    sheet_ = nullptr;
    // Cancelled here, the sheet reports once more to a completion that then finds it closed.
    if (cancel && sheet) sheet->cancel();
    if (shade) {
        shade->hide();
        shade->deleteLater();
    } else if (sheet) {
        sheet->hide();
        sheet->deleteLater();
    }
}

void EditShareFlow::saveProcessedImage(int type) {
    startShare();
    QPointer<EditShareFlow> self(this);
    roads_->save(type, [self](const library::ShareReport& report) {
        if (!self) return;
        if (!report.completed && report.error)
            self->shareFailed(ui::Localization::string("Save"), *report.error);
        else self->shareControllerCompleted(report.completed, report.activityType);
    });
}

void EditShareFlow::shareFailed(const QString& title, const std::string& error) {
    // One alert per failure: none more when the road that failed has shown its own.
    if (library::presentedAlertCount() == alertsAtShareStart_)
        library::presentAlert(library::Alert{
            title.toStdString(), error, {ui::Localization::string("Dismiss").toStdString()}, nullptr});
    shareControllerCompleted(false, std::string());
}

void EditShareFlow::shareControllerCompleted(bool completed, const std::string&) {
    ++endedShares_;
    if (completed) ++completedShares_;
    emit shareEnded(completed);
}

bool EditShareFlow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sharePopover_ && event->type() == QEvent::MouseButtonRelease) {
        // A click beside the choosers closes them.
        dismissSharePopover();
        return true;
    }
    // A click beside the share sheet or Esc (also from within the sheet) cancels it.
    if (watched == sheetShade_ && sheet_) {
        const bool beside = event->type() == QEvent::MouseButtonRelease &&
                            !sheet_->geometry().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        const bool escape = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (beside || escape) {
            sheet_->cancel();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
