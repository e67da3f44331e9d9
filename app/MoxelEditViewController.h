// The edit screen: the render view's zoomable container fills it; three buttons at the bottom
// open the animation picker, the wave control (the line boil's amplitude, frequency and tempo)
// and the style picker, one child screen at a time sliding up from the bottom edge. The bar at
// the top holds the back button, the banner, the crop button and the share button.
//
// One edit screen lives for the whole process; the root screen installs it and hands it every
// picture (`loadPicture`). A picture is resized to the level-of-detail size off the main thread
// and handed to the render view on the main thread, which is the only thread that reads or writes
// the screen's pictures. Every parameter change goes through a throttle that keeps, for each kind
// of change, only the latest one and runs it once per update interval.
#pragma once

#include "app/EditPickers.h"
#include "app/MoxelAppSettings.h"
#include "app/OpenedFiles.h"
#include "app/ResultProducer.h"
#include "app/ShareScreens.h"
#include "media/Image.h"
#include "media/Metadata.h"
#include "ui/Feedback.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <optional>
#include <string_view>

class QLabel;

namespace parameters {
class AdjustmentObject;
class AdjustmentStyle;
}
namespace render_view {
class GraphicsContentView;
class GraphicsView;
}  // namespace render_view
namespace screens {
class CropViewController;
struct PreloadStyles;
class WaveView;
class WaveViewController;
}  // namespace screens
namespace ui {
class AnimationButtonView;
class ButtonView;
class DisplayView;
class ViewAnimation;
class PageDisplayView;
}  // namespace ui

namespace app {

class MoxelEditViewController : public QWidget {
public:
    // Child-screen and layout constants (points).
    static constexpr double kAdjustmentViewHeight = 140;
    static constexpr double kCollapsedBottom = 80;   // the container's bottom gap with no child shown
    static constexpr double kLoadedBottom = 208;     // ... and with a child shown (above the buttons)
    static constexpr double kBarHeight = 44;
    static constexpr double kButtonSize = 50;

    // The kinds of parameter change; each keeps its own latest change in the throttle.
    enum class UpdateKind { Style, Animation, Amplitude, Frequency, Tempo };

    explicit MoxelEditViewController(MoxelAppSettings& settings, QWidget* parent = nullptr);
    ~MoxelEditViewController() override;

    // ---- Set-up and the root screen's seam ----
    // The picture the root screen opened: loaded asynchronously (see beginAsyncImageLoading).
    void loadPicture(const OpenedPicture& picture);
    std::function<void()> backBlock;
    // Where shares and album saves go (asked at every share).
    std::function<ShareSheetContext()> shareContextProvider;
    // Run once, after the first line-boil sequence has been shown.
    std::function<void()> firstFrameShown;

    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();
    bool helpViewWillShow() const { return false; }

    // ---- Wave control ----
    std::shared_ptr<parameters::AdjustmentObject> adjustmentForWaveType(int type) const;
    void updateWaveViewForWaveType(int type);
    void updateWaveViewForWaveType(int type, double value);
    void updateWaveViewText();
    void refreshWaveView();
    void waveTypeChanged(int type);
    void clearCachedImages();

    // ---- Pictures ----
    void setFullSizeImage(const media::ImageRef& image, std::shared_ptr<media::Metadata> metadata);
    void setDisplaySizeImage(const media::ImageRef& image, std::shared_ptr<media::Metadata> metadata,
                             std::function<media::ImageRef()> fullSizeImageBlock);
    media::ImageRef fullSizeImage();
    media::ImageRef displaySizeImage() const { return displaySizeImage_; }
    const std::shared_ptr<media::Metadata>& imageMetadata() const { return imageMetadata_; }
    void beginAsyncImageLoading(const std::function<void()>& block);
    // Turns the event loop until the picture being loaded has been set.
    void waitForImageLoading();
    bool isLoadingImage() const { return pendingLoads_ > 0; }
    void resizeAndSetImageForGraphicsDisplay(std::function<void()> completion = {});
    // The resize to the level-of-detail side (any thread).
    static media::ImageRef resizeImageForGraphicsDisplay(const media::Image& image, double side);
    void setImageForGraphicsDisplay(const media::ImageRef& image);
    void willSetImage();
    static unsigned indexOfAdjustmentStyle(std::string_view className);
    static unsigned indexOfAdjustmentAnimationStyle(std::string_view title);
    // Writes restored adjustment values (name to value) back to the adjustments.
    void stateRestored(const std::map<std::string, double>& adjustmentValues);
    // A cap on the display side (0: the level of detail's side alone); tests keep pictures tiny.
    double maximumDisplaySide = 0;
    double displaySide(unsigned level) const;
    // Runs on the worker just before a resize result is handed back (tests hold a load here).
    std::function<void()> resizeWillFinish;

    // Example presets for the next picture.
    bool shouldPreloadStyles = false;
    std::string preloadStyleName, preloadAnimationStyleName;
    QString preloadTitle;
    QColor preloadColor;
    std::optional<double> preloadAmplitudeValue, preloadFrequencyValue, preloadTempoValue;
    bool shouldReset() const { return shouldReset_; }
    // The next picture starts afresh, as one opened from the library does (the look, animation and
    // wave go back as the settings say); without it a picture set meanwhile keeps them.
    void startAnew() { shouldReset_ = true; }
    void setPreloadStyles(const screens::PreloadStyles& preload);

    // ---- Child screens, parameter changes, level of detail ----
    EditPicker* animationStyleViewController();
    EditPicker* styleViewController();
    screens::WaveViewController* waveViewController() const { return waveViewController_; }
    void showAnimationStyleViewController(bool show, bool animated);
    void showStyleViewController(bool show, bool animated);
    void showEditViewController(bool show, QWidget* child, bool animated);
    void willShowEditViewController(bool show, QWidget* child, bool animated);
    void setButtonViewsCollapsed(bool collapsed);
    bool buttonViewsCollapsed() const { return buttonsCollapsed_; }
    void toggleViewController(QWidget* child);
    QWidget* shownViewController() const { return shownViewController_; }
    QWidget* lastSelectedViewController() const { return lastSelectedViewController_; }
    // Swipes: on the container left/right (the banner's pages), on the screen up/down.
    void graphicsViewSwipe(Qt::ArrowType direction);
    void viewSwipe(Qt::ArrowType direction);

    // A look or an animation picked is applied at once unless one of its kind was applied within
    // the update interval; every other change, and picks in quick succession, wait in the throttle
    // (the latest of each kind, once per interval).
    void applyGraphicsBlock(UpdateKind kind, std::function<void()> block, bool cache = false,
                            bool blockHandlesRender = false);
    void setDetailLevelForImage(unsigned level, bool async = false);

    // ---- Busy indicator, example card, crop ----
    void beginSquiggleWaveViewAnimation(QWidget* view, const QRect& rect, bool useAlternativeAnimation);
    void finishSquiggleWaveViewAnimation();
    bool squiggleAnimationEnabled() const { return squiggleAnimationEnabled_; }
    screens::WaveView* squiggleAnimationWaveView() const { return squiggleWave_; }
    void beginExampleViewAnimation(QWidget* view, const QRect& rect);
    void finishExampleViewAnimation();
    QWidget* exampleView() const { return exampleView_; }
    // The crop screen comes in and goes out through its transition, over the whole edit screen.
    void presentCropViewController();
    screens::CropViewController* cropViewController() const { return cropViewController_; }
    // The crop screen or one of its flights is on screen.
    bool cropScreenShown() const { return cropHost_ && cropHost_->isVisible(); }

    // ---- Results ----
    std::shared_ptr<media::Metadata> processedImageMetadata() const;
    media::ImageRef processedFullSizeImage();
    bool hasProcessedFullSizeImage() const { return processedFullSizeImage_ != nullptr; }
    // The producer of the frames on screen now (copied).
    std::unique_ptr<ResultProducer> makeResultProducer();
    // The share button: the destination chooser (or the sheet for a video or Live Photo picture).
    void shareButtonPressed();
    QWidget* presentedShareViewController() const { return sharePopover_; }
    ButtonShareViewController* shareDestinationsViewController() const { return shareChooser_; }
    ShareViewController* shareFormatsViewController() const { return shareFormats_; }
    // Destination codes of the chooser and kinds of the format chooser.
    void shareDestinationChosen(int code, bool animates);
    void shareFormatChosen(int kind, bool shareTitles);
    // Opens the share sheet with the produced type; answers the sheet (null when nothing came).
    ShareSheet* presentShareControllerWithProcessedImage(int type);
    void saveProcessedImage(int type);
    void shareControllerCompleted(bool completed, const std::string& activityType);
    // A share that failed: its alert (unless the failing road showed one), then the completion.
    void shareFailed(const QString& title, const std::string& error);
    ShareRoads* shareRoads() const { return roads_.get(); }
    // The open share sheet (null once it has closed) and the shade it stands on.
    ShareSheet* shareSheet() const { return sheet_; }
    QWidget* shareSheetShade() const { return sheetShade_; }
    int completedShares() const { return completedShares_; }
    // Shares that ended in any way (completed, failed or cancelled).
    int endedShares() const { return endedShares_; }

    // ---- What tests and the gallery look at ----
    render_view::GraphicsContentView* graphicsView() const { return graphicsView_; }
    render_view::GraphicsView& renderView() const;
    ui::AnimationButtonView* animationStyleButtonView() const { return animationButton_; }
    ui::ButtonView* waveButtonView() const { return waveButton_; }
    ui::ButtonView* styleButtonView() const { return styleButton_; }
    ui::DisplayView* displayView() const { return displayView_; }
    QPushButton* shareButton() const { return shareButton_; }
    QPushButton* cropButton() const { return cropButton_; }
    QPushButton* backButton() const { return backButton_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    // Shown and hidden by the root screen's stack: the appearance cycle.
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    // A look not yet known to be in the program cache has its code generated on every core, on the
    // renderer queue ahead of its first frame.
    void warmLookBeforeItsFirstFrame(const parameters::AdjustmentStyle& style);
    void layoutEditScreen(bool force = false);
    double bottomSafeArea() const;
    QRect childFrame() const;
    // A picker made on first use: named, sized to the child frame and hidden until shown.
    void prepareChildPicker(EditPicker* picker, const QString& name);
    // Picking a style or an animation puts the default detail level back without a redraw of its own.
    void resetDetailLevelQuietly();
    QRect containerFrame(double bottomGap) const;
    void buttonBlock(bool showing, bool animated, QWidget* child, const QString& text);
    void installRenderHooks();
    // The busy indicator over the picture as it is shown now, when a drawing of a new picture or
    // look is under way (started at once rather than when the renderer reaches the drawing).
    QRect busyIndicatorRect() const;
    void beginBusyIndicatorForDrawing();
    // Runs a picked look's or animation's change now and keeps its kind's throttle slot for one
    // interval (a pick within it waits there and runs at its end).
    void runAndHoldSlot(UpdateKind kind, const std::function<void()>& job);
    void resetWaveType();
    void dismissSharePopover();
    void dismissCropViewController(const QImage& croppedPicture);
    // A picture of the edit screen as it looks without the crop screen, in the crop screen's host,
    // and (`anchor`) a blank widget there where the rendered picture sits.
    QWidget* screenSnapshot(QWidget* picture, QWidget** anchor);
    // Closes the share sheet and its shade; `cancel` first ends its share as cancelled.
    void closeShareSheet(bool cancel);
    void startShare();
    void handFinishedImage(std::uint64_t generation, const media::ImageRef& resized, bool setDisplay,
                           std::function<void()> completion);

    MoxelAppSettings& settings_;
    render_view::GraphicsContentView* graphicsView_ = nullptr;
    QWidget* bar_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* cropButton_ = nullptr;
    QPushButton* shareButton_ = nullptr;
    ui::DisplayView* displayView_ = nullptr;
    ui::PageDisplayView* pageDisplayView_ = nullptr;
    ui::AnimationButtonView* animationButton_ = nullptr;
    ui::ButtonView* styleButton_ = nullptr;
    ui::ButtonView* waveButton_ = nullptr;
    EditPicker* animationPicker_ = nullptr;
    EditPicker* stylePicker_ = nullptr;
    screens::WaveViewController* waveViewController_ = nullptr;
    screens::CropViewController* cropViewController_ = nullptr;
    QPointer<QWidget> cropHost_;
    screens::WaveView* squiggleWave_ = nullptr;
    QPointer<QWidget> exampleView_;
    QPointer<QWidget> shownViewController_;
    QPointer<QWidget> lastSelectedViewController_;
    QPointer<QWidget> sharePopover_;
    QPointer<ButtonShareViewController> shareChooser_;
    QPointer<ShareViewController> shareFormats_;
    QPointer<ui::ViewAnimation> waveValueAnimation_;
    double bottomGap_ = kCollapsedBottom;
    bool buttonsCollapsed_ = false;
    QSize laidOut_;

    // Pictures (main thread only).
    media::ImageRef displaySizeImage_;
    media::ImageRef fullSizeImage_;
    std::function<media::ImageRef()> fullSizeImageBlock_;
    std::shared_ptr<media::Metadata> imageMetadata_;
    media::ImageRef processedFullSizeImage_;
    // Each load or detail change takes a new generation; an older result arriving late is dropped.
    std::uint64_t imageGeneration_ = 0;
    int pendingLoads_ = 0;
    bool asyncDelayImageLoad_ = false;

    bool shouldReset_ = false;
    bool squiggleAnimationEnabled_ = false;
    bool exampleViewShouldShow_ = false;
    bool firstFrameReported_ = false;
    // Per kind of change: a pick ran within the last interval (the throttle slot is held).
    std::array<bool, 5> slotHeld_{};
    QPointer<ui::ViewAnimation> busyFade_;

    std::unique_ptr<ResultProducer> producer_;
    std::unique_ptr<ShareRoads> roads_;
    QPointer<ShareSheet> sheet_;
    QPointer<QWidget> sheetShade_;
    std::uint64_t alertsAtShareStart_ = 0;
    int completedShares_ = 0;
    int endedShares_ = 0;
    ui::SelectionFeedback feedback_;
};

class MoxelViewController;
// Makes the edit screen the root screen's: pictures opened go to it, its back button returns.
void installEditScreen(MoxelViewController& root, MoxelEditViewController& edit);

}  // namespace app
