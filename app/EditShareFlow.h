// The edit screen's share flow: the share button's destination chooser (and the format chooser over
// it for an animated result), the share sheet over its shade, album saves and the hand-offs to other
// apps, with one alert per failed share. Each share makes its results from what the edit screen shows
// at that moment (the share source); a picture that carries a video or a Live Photo goes straight to
// the sheet with its full-size result. Results are made off the main thread (the sheet, or a progress
// panel, shows how far and offers Cancel). The choosers, the shade and the sheet are children of the
// edit screen; a click beside them or Esc closes them.
#pragma once

#include "app/MoxelAppSettings.h"
#include "app/ResultProducer.h"
#include "app/ShareRoads.h"
#include "app/ShareScreens.h"
#include "media/Image.h"
#include "media/Metadata.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace parameters {
class AdjustmentAnimationController;
}

namespace app {

// What a share is made from; asked at each share.
class EditShareSource {
public:
    virtual ~EditShareSource() = default;
    virtual media::ImageRef fullSizeImage() = 0;
    // The full-size picture through the look (a video or Live Photo picture's result).
    virtual media::ImageRef processedFullSizeImage() = 0;
    virtual std::shared_ptr<media::Metadata> processedImageMetadata() const = 0;
    // The producer of the frames on screen now (copied).
    virtual std::unique_ptr<ResultProducer> makeResultProducer() = 0;
    // The size in pixels of the GIF of the frames on screen now (by default, the producer's).
    virtual media::Size gifPixelSize();
};

class EditShareFlow : public QObject {
    Q_OBJECT
public:
    // The choosers hang under `shareButton`, both over `screen`; `animations` is the edit session's
    // (whether the result animates, and the size it is saved at).
    EditShareFlow(MoxelAppSettings& settings, parameters::AdjustmentAnimationController& animations,
                  EditShareSource& source, QWidget& screen, QWidget& shareButton);
    ~EditShareFlow() override;

    // Where shares and album saves go (asked at every share).
    std::function<ShareSheetContext()> shareContextProvider;

    // The share button: the destination chooser (or the sheet for a video or Live Photo picture).
    void shareButtonPressed();
    // A destination of the destination chooser, and a type of the format chooser (GIF, movie,
    // Live Photo); `animates`: the result has more than one frame.
    void shareDestinationChosen(ShareDestination destination, bool animates);
    void shareFormatChosen(ShareType type, bool shareTitles);
    // Opens the share sheet at once; it shows the result's progress until the result is made off
    // the main thread. Answers the sheet (null when nothing can be made).
    ShareSheet* presentShareControllerWithProcessedImage(ShareType type);
    // Saves the result to the album once it is made; the road to another app likewise. While
    // the result is made its progress and Cancel show over a shade (Esc cancels too).
    void saveProcessedImage(ShareType type);
    void shareControllerCompleted(bool completed, const std::string& activityType);
    // A share that failed: its alert (unless the failing road showed one), then the completion.
    void shareFailed(const QString& title, const std::string& error);
    // Closes the choosers and the sheet (whose share ends as cancelled) and stops a result being
    // made, as a new picture does.
    void closeAll();

    QWidget* presentedShareViewController() const { return sharePopover_; }
    ButtonShareViewController* shareDestinationsViewController() const { return shareChooser_; }
    ShareViewController* shareFormatsViewController() const { return shareFormats_; }
    ShareRoads* shareRoads() const { return roads_.get(); }
    // The open share sheet (null once it has closed) and the shade it stands on.
    ShareSheet* shareSheet() const { return sheet_; }
    QWidget* shareSheetShade() const { return sheetShade_; }
    // The progress of a result made for a save or another app (null when none is made).
    ShareProgressView* progressView() const { return progress_; }
    int completedShares() const { return completedShares_; }
    // Shares that ended in any way (completed, failed or cancelled).
    int endedShares() const { return endedShares_; }

signals:
    // A share ended: completed, or failed or cancelled.
    void shareEnded(bool completed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ShareSheetContext shareContext() const;
    void dismissSharePopover();
    // The buttons of the chooser shown now that Tab goes round, and moving the focus to the next
    // (or, backwards, the previous) of them.
    std::vector<QWidget*> chooserTabStops() const;
    void moveChooserFocus(bool forward);
    // Closes the share sheet and its shade; `cancel` first ends its share as cancelled.
    void closeShareSheet(bool cancel);
    void startShare();
    // A shade over the screen whose clicks and keys the flow hears (named for its style), and
    // showing it with the keyboard focus.
    QWidget* makeShade(const QString& name);
    void showShade(QWidget* shade);
    void showProgress(const QString& title);
    void closeProgress();

    MoxelAppSettings& settings_;
    parameters::AdjustmentAnimationController& animations_;
    EditShareSource& source_;
    QWidget& screen_;
    QWidget& shareButton_;
    QPointer<QWidget> sharePopover_;
    QPointer<ButtonShareViewController> shareChooser_;
    QPointer<ShareViewController> shareFormats_;
    std::shared_ptr<const ResultProducer> producer_;
    std::unique_ptr<ShareRoads> roads_;
    QPointer<ShareSheet> sheet_;
    QPointer<QWidget> sheetShade_;
    QPointer<QWidget> progressShade_;
    QPointer<ShareProgressView> progress_;
    std::uint64_t alertsAtShareStart_ = 0;
    int completedShares_ = 0;
    int endedShares_ = 0;
};

}  // namespace app
