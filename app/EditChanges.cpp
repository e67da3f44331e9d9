#include "app/EditChanges.h"

#include "app/EditDocument.h"
#include "app/EditLookPreparation.h"
#include "app/screens/WaveView.h"
#include "app/screens/WaveViewController.h"
#include "foundation/AppConstants.h"
#include "foundation/DispatchUtility.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentStyle.h"
#include "platform/qt/HandOff.h"
#include "render_view/GraphicsView.h"
#include "render_view/widgets/GraphicsContentView.h"
#include "render_view/widgets/GraphicsViewWidget.h"
#include "ui/ButtonView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace app {

namespace {

EditChanges::UpdateKind kindForWaveType(screens::WaveType type) {
    switch (type) {
        case screens::WaveType::Tempo: return EditChanges::UpdateKind::Tempo;
        case screens::WaveType::Frequency: return EditChanges::UpdateKind::Frequency;
        case screens::WaveType::Amplitude: break;
    }
    return EditChanges::UpdateKind::Amplitude;
}

}  // namespace

EditChanges::EditChanges(MoxelAppSettings& settings, const EditSession& session, EditDocument& document,
                         EditChildScreens& children, EditLookPreparation& looks, QWidget& share)
    : settings_(settings), session_(session), document_(document), children_(children), looks_(looks),
      throttle_(foundation::VideoUtility::timerSource(), foundation::AppConstants::defaultNonRealtimeUpdateRate()) {
    // Every look applied from here on is warmed if need be before its first frame (the start-up
    // look with the first picture).
    styleController().willApplyStyle = [this](const parameters::AdjustmentStyle& style) {
        looks_.lookWillApply(style, document_.images().isLoadingImage());
    };
    // The start-up look and animation, without drawing.
    renderView().beginIgnoringUpdates();
    styleController().applyStyle(*styleController().styles()[1]);
    animationController().applyAnimation(animationController().animations()[1]);
    renderView().endIgnoringUpdates();
    // Whether the wave control's hint was shown is kept in the settings.
    children_.waveControl()->hintShown = [this] { return settings_.helpShownSlider; };
    children_.waveControl()->setHintShown = [this] {
        settings_.helpShownSlider = true;
        settings_.saveSettings();
    };

    connect(&children_, &EditChildScreens::picked, this, &EditChanges::picked);
    // Share waits for the drawing it would share.
    connect(&looks_, &EditLookPreparation::drawingAwaitedChanged, &share,
            [&share](bool awaited) { share.setEnabled(!awaited); });

    QPointer<EditChanges> self(this);
    waveBinding_ = std::make_unique<EditWaveBinding>(
        *children_.waveControl(), *children_.button(EditChild::Wave), renderView(), session_,
        [self](screens::WaveType type, std::function<void()> job, bool handlesRender) {
            if (self) self->applyGraphicsBlock(kindForWaveType(type), std::move(job), false, handlesRender);
        });
    connect(&children_, &EditChildScreens::waveShown, this,
            [this] { waveBinding_->waveTypeChanged(children_.waveControl()->waveType()); });
    // The pickers on screen move with the tempo, as the wave button does.
    connect(waveBinding_.get(), &EditWaveBinding::animationSpeedChanged, this, [this](double speed) {
        for (EditPicker* picker : children_.madePickers())
            if (picker->isVisible()) {
                screens::WaveView::applyDefaultWaveViewAnimation(picker->collectionView(), speed);
                picker->applyDefaultSway(speed);
            }
    });
}

EditChanges::~EditChanges() { styleController().willApplyStyle = nullptr; }

render_view::GraphicsView& EditChanges::renderView() const {
    return session_.graphicsView->graphicsView()->view();
}

// ---- Parameter changes and level of detail ----

void EditChanges::applyGraphicsBlock(UpdateKind kind, std::function<void()> block, bool cache,
                                     bool blockHandlesRender) {
    QPointer<EditChanges> self(this);
    const bool pick = EditUpdateThrottle::isPick(kind);
    // A wave's amplitude or frequency let go of is drawn into a new boil sequence as well.
    const bool waveDraws =
        !blockHandlesRender && (kind == UpdateKind::Amplitude || kind == UpdateKind::Frequency);
    throttle_.submit(kind, [self, block = std::move(block), cache, blockHandlesRender, pick, waveDraws] {
        if (!self) return;
        self->document_.resultsOutOfDate();
        // A new look, animation or wave is drawn from now on: the busy indicator shows at once (and
        // Share waits for the drawing).
        if (pick || waveDraws) self->looks_.drawingBegins();
        if (blockHandlesRender) {
            block();
            return;
        }
        render_view::GraphicsView& view = self->renderView();
        view.beginIgnoringUpdates();
        block();
        view.endIgnoringUpdates();
        if (!view.isAnimating()) view.reconstructAndDrawView(cache);
    });
}

void EditChanges::setDetailLevelForImage(unsigned level, bool async) {
    if (styleController().detailLevel() == level) return;
    styleController().setDetailLevel(level);
    document_.resizeForDetailLevel(level, async);
}

void EditChanges::resetDetailLevelQuietly() {
    render_view::GraphicsView& view = renderView();
    view.beginIgnoringUpdates();
    setDetailLevelForImage(parameters::AdjustmentStyleController::defaultDetailLevel());
    view.endIgnoringUpdates();
}

void EditChanges::picked(EditChild child, int index) {
    resetDetailLevelQuietly();
    // The wave control reports through its binding.
    const EditPickerRow* row = pickerRow(child);
    if (!row) return;
    QPointer<EditChanges> self(this);
    std::function<void()> pick = row->pick(session_, index, [self] {
        // The values may come in on the renderer queue: the wave is redrawn on the main queue.
        platform::qt::postTo(QCoreApplication::instance(), [self] {
            if (self) self->waveBinding_->refreshWaveView();
        });
    });
    if (pick) applyGraphicsBlock(row->kind, std::move(pick), false, true);
}

// ---- A new picture ----

void EditChanges::willSetImage() {
    // The looks applied here are warmed with the picture on its way.
    looks_.pictureWillBeSet([this] {
        if (preload_.shouldPreloadStyles) applyExample();
        else if (shouldReset_) resetAsTheSettingsSay();
    });
}

void EditChanges::applyExample() {
    render_view::GraphicsView& view = renderView();
    shouldReset_ = false;
    preload_.shouldPreloadStyles = false;
    const unsigned styleIndex = indexOfAdjustmentStyle(styleController(), preload_.preloadStyleName.toStdString());
    emit exampleApplied({preload_.preloadColor, preload_.preloadTitle, preload_.preloadAnimationStyleName,
                         QString::fromStdString(styleController().styles()[styleIndex]->title())});
    view.beginIgnoringUpdates();
    for (const EditPickerRow& row : pickerRows()) {
        std::function<void()> valuesIn;
        if (row.carriesTheWave)
            valuesIn = [this] {
                // The example's wave values override the entry's own.
                waveBinding_->applyPresetValues(preload_.preloadAmplitudeValue, preload_.preloadFrequencyValue,
                                                preload_.preloadTempoValue);
                preload_.preloadAmplitudeValue.reset();
                preload_.preloadFrequencyValue.reset();
                preload_.preloadTempoValue.reset();
                waveBinding_->resetWaveType();
            };
        children_.picker(row.child)->resetStyleToIndex(row.exampleEntry(session_, preload_), std::move(valuesIn));
    }
    waveBinding_->resetWaveType();
    view.endIgnoringUpdates();
}

void EditChanges::resetAsTheSettingsSay() {
    shouldReset_ = false;
    if (!settings_.resetOnNewImage) return;
    styleController().setDetailLevel(parameters::AdjustmentStyleController::defaultDetailLevel());
    render_view::GraphicsView& view = renderView();
    view.beginIgnoringUpdates();
    // Every picker goes back to its default entry. The wave follows once the values of an entry
    // that carries them are in (it may wait in the render queue), and at once, so the row and the
    // state never disagree meanwhile.
    for (const EditPickerRow& row : pickerRows()) {
        std::function<void()> valuesIn;
        if (row.carriesTheWave) valuesIn = [this] { waveBinding_->resetWaveType(); };
        children_.picker(row.child)->resetStyleToIndex(1, std::move(valuesIn));
    }
    waveBinding_->resetWaveType();
    view.endIgnoringUpdates();
}

}  // namespace app
