// The edit screen: the render view's zoomable container fills it; three buttons at the bottom
// open the animation picker, the wave control (the line boil's amplitude, frequency and tempo)
// and the style picker, one child screen at a time sliding up from the bottom edge. The bar at
// the top holds the back button, the banner, the crop button and the share button.
//
// One edit screen lives for the whole process; the root screen installs it and hands it every
// picture (`loadPicture`). The screen lays out and wires its parts: the document (EditDocument: the
// picture, its loading and the results made from it, what the share flow shares), the changes
// (EditChanges: picks, the wave, the level of detail, what a new picture resets, through the change
// throttle), the child screens and their buttons (EditChildScreens), the look preparation and the
// busy indicator (EditLookPreparation, EditBusyIndicator), the example card (EditExampleCard), the
// crop presenter (EditCropPresenter), the swipes (EditSwipes) and the share flow (EditShareFlow).
#pragma once

#include "app/EditBusyIndicator.h"
#include "app/EditChanges.h"
#include "app/EditChildScreens.h"
#include "app/EditCropPresenter.h"
#include "app/EditDocument.h"
#include "app/EditExampleCard.h"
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

class MoxelEditViewController : public ui::Screen {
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
    EditDocument& document() { return *document_; }
    EditImageLoader& images() { return document_->images(); }
    const EditImageLoader& images() const { return document_->images(); }
    // The picture loaded last as it flies in, when it came with one (OpenedPicture::preview).
    const QImage& flightPicture() const { return document_->flightPicture(); }
    // The sign that the looks are being prepared (their code generated before a first frame):
    // shown while that takes longer than a moment; null until first shown.
    QLabel* looksPreparedSign() const { return looks_->sign(); }
    EditWaveBinding& waveBinding() const { return changes_->waveBinding(); }
    EditChanges& changes() const { return *changes_; }
    EditShareFlow& shareFlow() const { return *shareFlow_; }
    // Forgets the picture and its results.
    void clearCachedImages();

    // ---- Pictures ----
    media::ImageRef fullSizeImage() { return document_->fullSizeImage(); }
    void setImageForGraphicsDisplay(const media::ImageRef& image);
    unsigned indexOfAdjustmentStyle(std::string_view className) const {
        return app::indexOfAdjustmentStyle(styleController(), className);
    }
    unsigned indexOfAdjustmentAnimationStyle(std::string_view title) const {
        return app::indexOfAdjustmentAnimationStyle(animationController(), title);
    }
    // The observer of restored states (registered while the screen lives): writes the state's
    // adjustment values back to the line-boil adjustments, at the precision they were captured with.
    void stateRestored(const parameters::State& state);

    bool shouldReset() const { return changes_->shouldReset(); }
    // The next picture starts afresh, as one opened from the library does (the look, animation and
    // wave go back as the settings say); without it a picture set meanwhile keeps them.
    void startAnew() { changes_->startAnew(); }
    // The example (look, animation, wave values, card) the next picture opens with.
    void setPreloadStyles(const screens::PreloadStyles& preload) { changes_->setPreloadStyles(preload); }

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
                            bool blockHandlesRender = false) {
        changes_->applyGraphicsBlock(kind, std::move(block), cache, blockHandlesRender);
    }
    void setDetailLevelForImage(unsigned level, bool async = false) { changes_->setDetailLevelForImage(level, async); }

    // ---- Busy indicator, example card, crop ----
    void beginSquiggleWaveViewAnimation(QWidget* view, const QRect& rect, bool useAlternativeAnimation) {
        busy_->begin(view, rect, useAlternativeAnimation);
    }
    void finishSquiggleWaveViewAnimation() { busy_->finish(); }
    bool squiggleAnimationEnabled() const { return busy_->enabled(); }
    screens::WaveView* squiggleAnimationWaveView() const { return busy_->waveView(); }
    void beginExampleViewAnimation(QWidget* view, const QRect& rect) { example_->begin(view, rect); }
    void finishExampleViewAnimation() { example_->finish(); }
    QWidget* exampleView() const { return example_->view(); }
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
    std::shared_ptr<media::Metadata> processedImageMetadata() const { return document_->processedImageMetadata(); }
    media::ImageRef processedFullSizeImage() { return document_->processedFullSizeImage(); }
    bool hasProcessedFullSizeImage() const { return document_->hasProcessedFullSizeImage(); }
    // The producer of the frames on screen now (copied).
    std::unique_ptr<ResultProducer> makeResultProducer() { return document_->makeResultProducer(); }
    media::Size gifPixelSize() { return document_->gifPixelSize(); }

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
    void viewDidLoad();
    void layoutEditScreen(bool force = false);
    QRect containerFrame(double bottomGap) const;
    // Before a picture is set: an example's look and wave values, or a reset as the settings say.
    void willSetImage() { changes_->willSetImage(); }
    // The display-size picture the loader made: to the render view, with the example card.
    void displayImageReady(const media::ImageRef& image);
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
    QSize laidOut_;

    // The picture and what is made from it.
    std::unique_ptr<EditDocument> document_;
    std::unique_ptr<ui::EditScreen> transitionScreen_;

    std::uint64_t stateRestoreObserver_ = 0;
    // Covered by a presented screen (the crop screen, the camera) rather than gone.
    bool returning_ = false;

    std::unique_ptr<EditBusyIndicator> busy_;
    std::unique_ptr<EditLookPreparation> looks_;
    std::unique_ptr<EditChildScreens> children_;
    std::unique_ptr<EditCropPresenter> crop_;
    std::unique_ptr<EditSwipes> swipes_;
    std::unique_ptr<EditExampleCard> example_;
    std::unique_ptr<EditChanges> changes_;
    std::unique_ptr<EditShareFlow> shareFlow_;
};

class MoxelViewController;
// Makes the edit screen the root screen's: pictures opened go to it, its back button returns
// (with the window's set-up, which knows both screens).
void installEditScreen(MoxelViewController& root, MoxelEditViewController& edit);

}  // namespace app
