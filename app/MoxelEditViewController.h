// The edit screen: the render view's zoomable container fills it; three buttons at the bottom
// open the animation picker, the wave control (the line boil's amplitude, frequency and tempo)
// and the style picker, one child screen at a time sliding up from the bottom edge. The bar at
// the top holds the back button, the banner and the share button. The crop screen is complete, but
// no control of the screen opens it (`presentCropViewController` is its only entry).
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
    // Works with what `session` holds (its controllers, its render view) for its whole life.
    MoxelEditViewController(MoxelAppSettings& settings, const EditSession& session, QWidget* parent = nullptr);
    ~MoxelEditViewController() override;

    // The picture the root screen opened: loaded asynchronously (see EditImageLoader).
    void loadPicture(const OpenedPicture& picture);

    // The appearance, as the screen stack runs it. Disappearing acts only when the screen leaves
    // the stack (not when the camera or the crop screen is presented over it).
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void viewDidDisappear() override;

    // ---- The parts the program reaches ----
    // The picks, the wave, what a new picture resets and the example it opens with.
    EditChanges& changes() { return *changes_; }
    EditShareFlow& shareFlow() { return *shareFlow_; }
    // What the picture's flight into and out of this screen asks of it.
    ui::EditScreen* transitionScreen() const { return transitionScreen_.get(); }

    // ---- What the gallery, the benchmark and the tests drive and watch ----
    // The picture, its loading and what is made from it (the program itself reaches it only
    // inside the screen and its parts).
    EditDocument& document() { return *document_; }
    render_view::GraphicsContentView* graphicsView() const { return graphicsView_; }
    render_view::GraphicsView& renderView() const;
    QPushButton* shareButton() const { return shareButton_; }
    ui::ButtonView* waveButtonView() const { return children_->button(EditChild::Wave); }
    ui::ButtonView* styleButtonView() const { return children_->button(EditChild::Style); }
    EditPicker* styleViewController() { return children_->picker(EditChild::Style); }
    screens::WaveViewController* waveViewController() const { return children_->waveControl(); }
    // The sign that the looks are being prepared (their code generated before a first frame):
    // shown while that takes longer than a moment; null until first shown.
    QLabel* looksPreparedSign() const { return looks_->sign(); }
    // The busy indicator: a small animated wave at the top right of `rect` in `view`.
    void beginSquiggleWaveViewAnimation(QWidget* view, const QRect& rect, bool useAlternativeAnimation) {
        busy_->begin(view, rect, useAlternativeAnimation);
    }
    void finishSquiggleWaveViewAnimation() { busy_->finish(); }
    bool squiggleAnimationEnabled() const { return busy_->enabled(); }
    screens::WaveView* squiggleAnimationWaveView() const { return busy_->waveView(); }
    // Takes the example card away.
    void finishExampleViewAnimation() { example_->finish(); }
    // The crop screen comes in and goes out through its transition, over the whole edit screen.
    // No control of this screen opens it: this is its only entry.
    void presentCropViewController() { crop_->present(); }
    // Null until first presented.
    screens::CropViewController* cropViewController() const { return crop_ ? crop_->cropScreen() : nullptr; }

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
    // Where the render view's container rests once the child screen shown (or none) has moved in:
    // the picture's frame at the end of the screen's layout, in this screen's coordinates.
    QRect restingContainerFrame() const;
    ui::AnimationButtonView* animationStyleButtonView() const;
    void setButtonViewsCollapsed(bool collapsed);
    // Swipes: on the container left/right (the banner's pages), on the screen up/down.
    void graphicsViewSwipe(Qt::ArrowType direction);
    void viewSwipe(Qt::ArrowType direction);
    // The display-size picture the loader made: to the render view, with the example card.
    void displayImageReady(const media::ImageRef& image);
    void setImageForGraphicsDisplay(const media::ImageRef& image);
    // The observer of restored states (registered while the screen lives): writes the state's
    // adjustment values back to the line-boil adjustments, at the precision they were captured with.
    void stateRestored(const parameters::State& state);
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
