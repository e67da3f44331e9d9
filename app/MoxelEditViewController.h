// The edit screen: the render view's zoomable container fills it; three buttons at the bottom
// open the animation picker, the wave control (the line boil's amplitude, frequency and tempo)
// and the style picker, one child screen at a time sliding up from the bottom edge. The bar at
// the top holds the back button, the banner, the crop button and the share button.
//
// One edit screen lives for the whole process; the root screen installs it and hands it every
// picture (`loadPicture`). The screen ties together its parts: the picture loading
// (EditImageLoader), the wave binding (EditWaveBinding), the share flow (EditShareFlow) and the
// toolbar artwork (ui/ToolbarArtwork). Every parameter change goes through a throttle that keeps,
// for each kind of change, only the latest one and runs it once per update interval.
#pragma once

#include "app/EditImageLoader.h"
#include "app/EditPickers.h"
#include "app/EditSession.h"
#include "app/EditShareFlow.h"
#include "app/EditWaveBinding.h"
#include "app/MoxelAppSettings.h"
#include "app/OpenedFiles.h"
#include "app/ResultProducer.h"
#include "app/ShareScreens.h"
#include "app/screens/ExamplePresets.h"
#include "ui/ScreenTransitions.h"
#include "media/Image.h"
#include "media/Metadata.h"
#include "ui/Feedback.h"
#include "ui/Screen.h"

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
#include <utility>
#include <vector>

class QLabel;

namespace parameters {
class AdjustmentObject;
class AdjustmentStyle;
class State;
}
namespace render_view {
class GraphicsContentView;
class GraphicsView;
}  // namespace render_view
namespace screens {
class CropViewController;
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

class MoxelEditViewController : public ui::Screen, public EditShareSource {
    Q_OBJECT
public:
    // Child-screen and layout constants (points).
    static constexpr double kAdjustmentViewHeight = 140;
    static constexpr double kCollapsedBottom = 80;   // the container's bottom gap with no child shown
    static constexpr double kLoadedBottom = 208;     // ... and with a child shown (above the buttons)
    static constexpr double kBarHeight = 44;
    static constexpr double kButtonSize = 50;

    // The kinds of parameter change; each keeps its own latest change in the throttle.
    enum class UpdateKind { Style, Animation, Amplitude, Frequency, Tempo };

    // Works with what `session` holds (its controllers, its render view) for its whole life.
    MoxelEditViewController(MoxelAppSettings& settings, const EditSession& session, QWidget* parent = nullptr);
    ~MoxelEditViewController() override;

    // ---- Set-up and the root screen's seam ----
    // The picture the root screen opened: loaded asynchronously (see EditImageLoader).
    void loadPicture(const OpenedPicture& picture);

    // The appearance, as the screen stack runs it. Disappearing acts only when the screen leaves
    // the stack (not when the camera or the crop screen is presented over it).
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void viewDidDisappear() override;
    bool helpViewWillShow() const { return false; }

    // ---- The parts ----
    EditImageLoader& images() { return images_; }
    const EditImageLoader& images() const { return images_; }
    // The level-0 sides of the frames of the picture drawn last (the line boil's, then the live
    // frames' where they differ), as the looks were warmed for it; none before a picture.
    const std::vector<std::pair<int, int>>& drawnPictureSides() const { return drawnPictureSides_; }
    // The sign that the looks are being prepared (their code generated before a first frame):
    // shown while that takes longer than a moment; null until first shown.
    QLabel* looksPreparedSign() const { return preparingSign_; }
    EditWaveBinding& waveBinding() const { return *waveBinding_; }
    EditShareFlow& shareFlow() const { return *shareFlow_; }
    // Forgets the picture and its results.
    void clearCachedImages();

    // ---- Pictures ----
    media::ImageRef fullSizeImage() override { return images_.fullSizeImage(); }
    void setImageForGraphicsDisplay(const media::ImageRef& image);
    unsigned indexOfAdjustmentStyle(std::string_view className) const;
    unsigned indexOfAdjustmentAnimationStyle(std::string_view title) const;
    // The observer of restored states (registered while the screen lives): writes the state's
    // adjustment values back to the line-boil adjustments, at the precision they were captured with.
    void stateRestored(const parameters::State& state);

    bool shouldReset() const { return shouldReset_; }
    // The next picture starts afresh, as one opened from the library does (the look, animation and
    // wave go back as the settings say); without it a picture set meanwhile keeps them.
    void startAnew() { shouldReset_ = true; }
    // The example (look, animation, wave values, card) the next picture opens with.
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
    // No control of the edit screen calls it: the screen is built and kept for what drives it
    // directly (the gallery, the tests).
    void presentCropViewController();
    screens::CropViewController* cropViewController() const { return cropViewController_; }
    // The crop screen or one of its flights is on screen.
    bool cropScreenShown() const { return cropHost_ && cropHost_->isVisible(); }

    // ---- Results (what the share flow makes its results from) ----
    std::shared_ptr<media::Metadata> processedImageMetadata() const override;
    media::ImageRef processedFullSizeImage() override;
    bool hasProcessedFullSizeImage() const { return processedFullSizeImage_ != nullptr; }
    // The producer of the frames on screen now (copied).
    std::unique_ptr<ResultProducer> makeResultProducer() override;

    // ---- What tests and the gallery look at ----
    render_view::GraphicsContentView* graphicsView() const { return graphicsView_; }
    ui::PageDisplayView* pageDisplayView() const { return pageDisplayView_; }
    // What the picture's flight into and out of this screen asks of it.
    ui::EditScreen* transitionScreen() const { return transitionScreen_.get(); }
    // Where the render view's container rests once the child screen shown (or none) has moved in:
    // the picture's frame at the end of the screen's layout, in this screen's coordinates.
    QRect restingContainerFrame() const;
    render_view::GraphicsView& renderView() const;
    ui::AnimationButtonView* animationStyleButtonView() const { return animationButton_; }
    ui::ButtonView* waveButtonView() const { return waveButton_; }
    ui::ButtonView* styleButtonView() const { return styleButton_; }
    ui::DisplayView* displayView() const { return displayView_; }
    QPushButton* shareButton() const { return shareButton_; }
    QPushButton* backButton() const { return backButton_; }

signals:
    // The back button was pressed.
    void backRequested();
    // The first line-boil sequence of the process has been shown (once).
    void firstFrameShown();

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidLoad();
    // A look not yet known to be in the program cache has its code generated on every core, on the
    // renderer queue ahead of its first frame: at the sides of `picture`'s frames when given (the
    // picture about to be set), else of the picture the engine holds.
    void warmLookBeforeItsFirstFrame(const parameters::AdjustmentStyle& style, const media::ImageRef& picture = {});
    // From the renderer's warm-up, on the main thread: a look's code began (or ended) being made
    // while the user waits for its frame. The sign shows once that lasts longer than a moment.
    void looksBeingPrepared(bool preparing);
    void placeLooksPreparedSign();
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
    void bindWave();
    // The display-size picture the loader made: to the render view, with the example card.
    void displayImageReady(const media::ImageRef& image);
    // Before a picture is set: an example's look and wave values, or a reset as the settings say.
    void willSetImage();
    // The busy indicator over the picture as it is shown now, when a drawing of a new picture or
    // look is under way (started at once rather than when the renderer reaches the drawing).
    QRect busyIndicatorRect() const;
    void beginBusyIndicatorForDrawing();
    // Runs a picked look's or animation's change now and keeps its kind's throttle slot for one
    // interval (a pick within it waits there and runs at its end).
    void runAndHoldSlot(UpdateKind kind, const std::function<void()>& job);
    void dismissCropViewController(const QImage& croppedPicture);
    // Through the screen stack this screen is on.
    void presentOrDismissCrop(bool present, ui::ScreenHost::Transition transition);
    // A picture of the edit screen as it looks without the crop screen, in the crop screen's host,
    // and (`anchor`) a blank widget there where the rendered picture sits.
    QWidget* screenSnapshot(QWidget* picture, QWidget** anchor);
    // A share completed: the check mark over the picture.
    void showShareCompleted();

    parameters::AdjustmentStyleController& styleController() const { return *session_.styles; }
    parameters::AdjustmentAnimationController& animationController() const { return *session_.animations; }

    MoxelAppSettings& settings_;
    const EditSession session_;
    render_view::GraphicsContentView* graphicsView_ = nullptr;
    QWidget* bar_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* shareButton_ = nullptr;
    ui::DisplayView* displayView_ = nullptr;
    ui::PageDisplayView* pageDisplayView_ = nullptr;
    // A press that may become a swipe: where it began and whether over the picture.
    struct SwipeStart {
        bool tracking = false;
        bool overPicture = false;
        QPointF from;
    } swipe_;
    ui::AnimationButtonView* animationButton_ = nullptr;
    ui::ButtonView* styleButton_ = nullptr;
    ui::ButtonView* waveButton_ = nullptr;
    EditPicker* animationPicker_ = nullptr;
    EditPicker* stylePicker_ = nullptr;
    screens::WaveViewController* waveViewController_ = nullptr;
    screens::CropViewController* cropViewController_ = nullptr;
    // The crop screen's own screen, presented over this one; its flights run inside it.
    QPointer<ui::Screen> cropHost_;
    screens::WaveView* squiggleWave_ = nullptr;
    QPointer<QWidget> exampleView_;
    QPointer<QWidget> shownViewController_;
    QPointer<QWidget> lastSelectedViewController_;
    double bottomGap_ = kCollapsedBottom;
    bool buttonsCollapsed_ = false;
    QSize laidOut_;

    // The pictures, and the full-size result made from them (main thread only).
    EditImageLoader images_;
    std::unique_ptr<ui::EditScreen> transitionScreen_;
    media::ImageRef processedFullSizeImage_;

    screens::PreloadStyles preload_;
    bool shouldReset_ = false;
    std::uint64_t stateRestoreObserver_ = 0;
    // Covered by a presented screen (the crop screen, the camera) rather than gone.
    bool returning_ = false;
    bool squiggleAnimationEnabled_ = false;
    bool exampleViewShouldShow_ = false;
    bool firstFrameReported_ = false;
    // A new picture is on its way (set on its announcement, cleared when it is handed to the
    // view): a look applied meanwhile is warmed for the new picture's sides.
    bool pictureComing_ = false;
    bool insideWillSetImage_ = false;
    std::vector<std::pair<int, int>> drawnPictureSides_;
    // The looks' warm-ups under way for frames the user waits for, and the sign.
    int preparingLooks_ = 0;
    int looksAwaitingFrame_ = 0;  // of those, the looks whose frame makes their code
    std::uint64_t preparingGeneration_ = 0;
    bool signShowedIndicator_ = false;
    QPointer<QLabel> preparingSign_;
    // Per kind of change: a pick ran within the last interval (the throttle slot is held).
    std::array<bool, 5> slotHeld_{};
    QPointer<ui::ViewAnimation> busyFade_;

    ui::SelectionFeedback feedback_;
    std::unique_ptr<EditWaveBinding> waveBinding_;
    std::unique_ptr<EditShareFlow> shareFlow_;
};

class MoxelViewController;
// Makes the edit screen the root screen's: pictures opened go to it, its back button returns.
void installEditScreen(MoxelViewController& root, MoxelEditViewController& edit);

}  // namespace app
