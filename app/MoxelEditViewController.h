// The edit screen: the render view's zoomable container fills it; three buttons at the bottom
// open the animation picker, the wave control (the line boil's amplitude, frequency and tempo)
// and the style picker, one child screen at a time sliding up from the bottom edge. The bar at
// the top holds the back button, the banner, the crop button and the share button.
//
// One edit screen lives for the whole process; the root screen installs it and hands it every
// picture (`loadPicture`). The screen ties together its parts: the picture loading
// (EditImageLoader), the child screens and their buttons (EditChildScreens), the change throttle
// (EditUpdateThrottle), the look preparation and the busy indicator (EditLookPreparation,
// EditBusyIndicator), the wave binding (EditWaveBinding), the crop presenter (EditCropPresenter)
// and the share flow (EditShareFlow). Every parameter change goes through the throttle, which
// keeps, for each kind of change, only the latest one and runs it once per update interval.
#pragma once

#include "app/EditBusyIndicator.h"
#include "app/EditChildScreens.h"
#include "app/EditCropPresenter.h"
#include "app/EditImageLoader.h"
#include "app/EditLookPreparation.h"
#include "app/EditPickers.h"
#include "app/EditSession.h"
#include "app/EditShareFlow.h"
#include "app/EditSwipes.h"
#include "app/EditUpdateThrottle.h"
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

#include <cstdint>
#include <functional>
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
    static constexpr double kAdjustmentViewHeight = EditChildScreens::kHeight;
    static constexpr double kCollapsedBottom = EditChildScreens::kCollapsedBottom;
    static constexpr double kLoadedBottom = EditChildScreens::kLoadedBottom;
    static constexpr double kBarHeight = 44;
    static constexpr double kButtonSize = EditChildScreens::kButtonSize;

    // The kinds of parameter change; each keeps its own latest change in the throttle.
    using UpdateKind = EditUpdateThrottle::Kind;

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
    // The picture loaded last as it flies in, when it came with one (OpenedPicture::preview).
    const QImage& flightPicture() const { return flightPicture_; }
    // The sign that the looks are being prepared (their code generated before a first frame):
    // shown while that takes longer than a moment; null until first shown.
    QLabel* looksPreparedSign() const { return looks_->sign(); }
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
    EditPicker* animationStyleViewController() { return children_->picker(EditChild::Animation); }
    EditPicker* styleViewController() { return children_->picker(EditChild::Style); }
    screens::WaveViewController* waveViewController() const { return children_->waveControl(); }
    void showAnimationStyleViewController(bool show, bool animated) {
        showEditViewController(show, animationStyleViewController(), animated);
    }
    void showStyleViewController(bool show, bool animated) {
        showEditViewController(show, styleViewController(), animated);
    }
    void showEditViewController(bool show, QWidget* child, bool animated) {
        children_->show(show, child, animated);
    }
    void willShowEditViewController(bool show, QWidget* child, bool animated) {
        children_->willShow(show, child, animated);
    }
    void setButtonViewsCollapsed(bool collapsed);
    bool buttonViewsCollapsed() const { return children_->collapsed(); }
    void toggleViewController(QWidget* child) { children_->toggle(child); }
    QWidget* shownViewController() const { return children_->shown(); }
    QWidget* lastSelectedViewController() const { return children_->lastSelected(); }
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
    void beginSquiggleWaveViewAnimation(QWidget* view, const QRect& rect, bool useAlternativeAnimation) {
        busy_->begin(view, rect, useAlternativeAnimation);
    }
    void finishSquiggleWaveViewAnimation() { busy_->finish(); }
    bool squiggleAnimationEnabled() const { return busy_->enabled(); }
    screens::WaveView* squiggleAnimationWaveView() const { return busy_->waveView(); }
    void beginExampleViewAnimation(QWidget* view, const QRect& rect);
    void finishExampleViewAnimation();
    QWidget* exampleView() const { return exampleView_; }
    // The crop screen comes in and goes out through its transition, over the whole edit screen.
    // No control of the edit screen calls it: the screen is built and kept for what drives it
    // directly (the gallery, the tests).
    void presentCropViewController() { crop_->present(); }
    screens::CropViewController* cropViewController() const {
        return crop_ ? crop_->cropScreen() : nullptr;
    }
    // The crop screen or one of its flights is on screen.
    bool cropScreenShown() const { return crop_ && crop_->shown(); }

    // ---- Results (what the share flow makes its results from) ----
    std::shared_ptr<media::Metadata> processedImageMetadata() const override;
    media::ImageRef processedFullSizeImage() override;
    bool hasProcessedFullSizeImage() const { return processedFullSizeImage_ != nullptr; }
    // The producer of the frames on screen now (copied).
    std::unique_ptr<ResultProducer> makeResultProducer() override;
    media::Size gifPixelSize() override;

    // ---- What tests and the gallery look at ----
    render_view::GraphicsContentView* graphicsView() const { return graphicsView_; }
    ui::PageDisplayView* pageDisplayView() const { return pageDisplayView_; }
    // What the picture's flight into and out of this screen asks of it.
    ui::EditScreen* transitionScreen() const { return transitionScreen_.get(); }
    // Where the render view's container rests once the child screen shown (or none) has moved in:
    // the picture's frame at the end of the screen's layout, in this screen's coordinates.
    QRect restingContainerFrame() const;
    render_view::GraphicsView& renderView() const;
    ui::AnimationButtonView* animationStyleButtonView() const;
    ui::ButtonView* waveButtonView() const { return children_->button(EditChild::Wave); }
    ui::ButtonView* styleButtonView() const { return children_->button(EditChild::Style); }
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

private:
    QImage flightPicture_;
    void viewDidLoad();
    void layoutEditScreen(bool force = false);
    QRect containerFrame(double bottomGap) const;
    // A picker reported the entry at `index`: it is applied through the throttle.
    void picked(EditChild child, int index);
    // Picking a style or an animation puts the default detail level back without a redraw of its own.
    void resetDetailLevelQuietly();
    void bindWave();
    // The display-size picture the loader made: to the render view, with the example card.
    void displayImageReady(const media::ImageRef& image);
    // Before a picture is set: an example's look and wave values, or a reset as the settings say.
    void willSetImage();
    // The crop confirmed: the cropped picture shown.
    void cropConfirmed(const media::ImageRef& cropped);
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
    QPointer<QWidget> exampleView_;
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
    bool exampleViewShouldShow_ = false;

    EditUpdateThrottle throttle_;
    std::unique_ptr<EditBusyIndicator> busy_;
    std::unique_ptr<EditLookPreparation> looks_;
    std::unique_ptr<EditChildScreens> children_;
    std::unique_ptr<EditCropPresenter> crop_;
    std::unique_ptr<EditSwipes> swipes_;
    std::unique_ptr<EditWaveBinding> waveBinding_;
    std::unique_ptr<EditShareFlow> shareFlow_;
};

class MoxelViewController;
// Makes the edit screen the root screen's: pictures opened go to it, its back button returns.
void installEditScreen(MoxelViewController& root, MoxelEditViewController& edit);

}  // namespace app
