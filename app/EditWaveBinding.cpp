#include "app/EditWaveBinding.h"

#include "foundation/AppConstants.h"
#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentObject.h"
#include "render_view/GraphicsView.h"
#include "ui/Animation.h"
#include "ui/AppAppearance.h"
#include "ui/ButtonView.h"

namespace app {

namespace {

using screens::WaveType;

}  // namespace

EditWaveBinding::EditWaveBinding(screens::WaveViewController& waveScreen, ui::ButtonView& waveButton,
                                 render_view::GraphicsView& renderView, const EditSession& session,
                                 ApplyChange apply)
    : session_(session), waveScreen_(waveScreen), waveButton_(waveButton), renderView_(renderView), apply_(std::move(apply)) {
    waveScreen_.waveTypeBlock = [this](WaveType type) { waveTypeChanged(type); };
    screens::WaveView* wave = waveScreen_.waveView();
    if (auto adjustment = adjustmentForWaveType(waveScreen_.waveType())) wave->setValue(adjustment->value());
    wave->valueWillBeginChange = [this](double) { valueWillBeginChange(); };
    wave->valueChanged = [this](double value) { valueChanged(value); };
    wave->valueWillFinishChange = [this](double value) { valueWillFinishChange(value); };
    // The wave is drawn for the value it starts at. Nothing is written back: a write queued now
    // would land after the first picture's animation and put the start-up one's value over it.
    updateWaveViewForWaveType(waveScreen_.waveType(), wave->value());
}

EditWaveBinding::~EditWaveBinding() {
    waveScreen_.waveTypeBlock = nullptr;
    screens::WaveView* wave = waveScreen_.waveView();
    wave->valueWillBeginChange = nullptr;
    wave->valueChanged = nullptr;
    wave->valueWillFinishChange = nullptr;
}

std::shared_ptr<parameters::AdjustmentObject> EditWaveBinding::adjustmentForWaveType(WaveType type) const {
    // The adjustments' names, in the order of the wave types.
    static const char* const names[] = {"Amplitude", "Frequency", "Framerate"};
    const int index = static_cast<int>(type);
    if (index < 0 || index >= screens::kWaveTypeCount) return nullptr;
    return session_.objects->adjustmentWithName(names[index]);
}

QColor EditWaveBinding::colorForWaveType(WaveType type) {
    switch (type) {
        case WaveType::Tempo: return ui::AppAppearance::defaultTempoColor();
        case WaveType::Frequency: return ui::AppAppearance::defaultFrequencyColor();
        case WaveType::Amplitude: break;
    }
    return ui::AppAppearance::defaultAmplitudeColor();
}

void EditWaveBinding::valueWillBeginChange() {
    swiping_ = true;
    // The swipe takes the wave from where it shows: the move to a setting's value would otherwise
    // go on under the finger and put the value from before the swipe back on the wave.
    if (waveValueAnimation_) waveValueAnimation_->cancel();
    const WaveType type = waveScreen_.waveType();
    if (type == WaveType::Tempo) return;
    // A still animation with a flat wave: the other of amplitude and frequency goes back to its
    // default, so that the drag shows a boil at all.
    screens::WaveRenderView* r = waveScreen_.waveView()->renderView();
    if (animationController().squiggleFrameCount() == 1 && r->amplitude == 0 && r->frequency == 0) {
        const WaveType other = type == WaveType::Amplitude ? WaveType::Frequency : WaveType::Amplitude;
        if (auto adjustment = adjustmentForWaveType(other)) {
            adjustment->setValue(adjustment->defaultValue());
            updateWaveViewForWaveType(other);
        }
    }
    renderView_.lineBoil().beginLiveSquiggleImageUpdates();
}

void EditWaveBinding::valueChanged(double value) {
    const WaveType type = waveScreen_.waveType();
    auto adjustment = adjustmentForWaveType(type);
    if (!adjustment) return;
    if (type == WaveType::Tempo) {
        apply_(type, [adjustment, value] { adjustment->setValue(value); }, !adjustment->shouldRender());
    } else {
        render_view::GraphicsView* view = &renderView_;
        apply_(
            type,
            [view, adjustment, value] {
                adjustment->setValue(value);
                view->lineBoil().updateLiveSquiggleImage();
            },
            true);
    }
    updateWaveViewForWaveType(type, value);
}

void EditWaveBinding::valueWillFinishChange(double value) {
    swiping_ = false;
    const WaveType type = waveScreen_.waveType();
    auto adjustment = adjustmentForWaveType(type);
    if (!adjustment) return;
    if (type != WaveType::Tempo) renderView_.lineBoil().finishLiveSquiggleImageUpdates();
    QPointer<EditWaveBinding> self(this);
    apply_(
        type,
        [self, type, adjustment, value] {
            adjustment->setValue(value);
            if (self) self->valueWritten(type, *adjustment);
        },
        !adjustment->shouldRender());
}

void EditWaveBinding::valueWritten(WaveType type, const parameters::AdjustmentObject& adjustment) {
    // The swipe's last write waited in the throttle: whatever put the setting's value on the wave
    // meanwhile (a refresh, a reset) showed the value from before it. The wave shows the value now.
    if (waveScreen_.waveType() == type) waveScreen_.waveView()->setValue(adjustment.value());
}

void EditWaveBinding::waveTypeChanged(WaveType type) {
    feedback_.selectionChanged();
    screens::WaveView* wave = waveScreen_.waveView();
    if (auto adjustment = adjustmentForWaveType(type)) {
        const double from = wave->value();
        if (waveValueAnimation_) waveValueAnimation_->cancel();
        // Towards the setting's value as it is at each step (it may still arrive).
        waveValueAnimation_ = ui::ViewAnimation::run(
            wave, 0.1, [wave, from, adjustment](double t) { wave->setValue(ui::lerp(from, adjustment->value(), t)); });
    }
    QWidget* panel = &waveScreen_;
    const QColor fromColor = panel->palette().color(QPalette::Window);
    const QColor toColor = colorForWaveType(type);
    ui::ViewAnimation::run(panel, 0.2, [panel, fromColor, toColor](double t) {
        const QColor c = QColor::fromRgbF(ui::lerp(fromColor.redF(), toColor.redF(), t),
                                          ui::lerp(fromColor.greenF(), toColor.greenF(), t),
                                          ui::lerp(fromColor.blueF(), toColor.blueF(), t));
        ui::fillBackground(panel, c);
    });
    waveButton_.setColor(toColor);
    emit waveTypeShown(type);
    updateWaveViewText();
}

void EditWaveBinding::updateWaveViewForWaveType(WaveType type) {
    if (auto adjustment = adjustmentForWaveType(type)) updateWaveViewForWaveType(type, adjustment->value());
}

void EditWaveBinding::updateWaveViewForWaveType(WaveType type, double value) {
    screens::WaveView* wave = waveScreen_.waveView();
    switch (type) {
        case WaveType::Tempo: {
            wave->setAmplitudeAnimationSpeed(value);
            foundation::AppConstants::setAppAnimationSpeed(wave->amplitudeAnimationSpeed());
            const double speed = foundation::AppConstants::appAnimationSpeed();
            emit animationSpeedChanged(speed);
            screens::WaveView::applyDefaultWaveViewAnimation(&waveButton_, speed);
            updateWaveViewText();
            break;
        }
        case WaveType::Frequency: wave->renderView()->frequency = value * static_cast<double>(0.1f); break;
        case WaveType::Amplitude: wave->renderView()->amplitude = value * 35; break;
    }
    wave->setNeedsDisplay();
}

void EditWaveBinding::updateWaveViewText() {
    const bool off = waveScreen_.waveType() == WaveType::Tempo && !animationController().squiggleHasAnimation();
    waveScreen_.setText(off ? ui::Localization::string("OFF") : QString());
}

void EditWaveBinding::refreshWaveView() {
    for (WaveType type : {WaveType::Amplitude, WaveType::Frequency, WaveType::Tempo}) updateWaveViewForWaveType(type);
    // The setting shown may have changed under the wave (a picked animation's values arrive after
    // the pick): the wave shows its value, unless a swipe or the change of setting moves it.
    if (swiping_ || waveValueAnimation_) return;
    if (auto adjustment = adjustmentForWaveType(waveScreen_.waveType())) waveScreen_.waveView()->setValue(adjustment->value());
}

void EditWaveBinding::resetWaveType() {
    waveScreen_.selectWaveType(WaveType::Amplitude, false);
    if (waveValueAnimation_) waveValueAnimation_->cancel();
    if (auto adjustment = adjustmentForWaveType(WaveType::Amplitude)) waveScreen_.waveView()->setValue(adjustment->value());
    waveButton_.setColor(colorForWaveType(WaveType::Amplitude));
    ui::fillBackground(&waveScreen_, colorForWaveType(WaveType::Amplitude));
    refreshWaveView();
    updateWaveViewText();
}

void EditWaveBinding::applyPresetValues(std::optional<double> amplitude, std::optional<double> frequency,
                                        std::optional<double> tempo) const {
    const std::pair<WaveType, std::optional<double>> values[] = {
        {WaveType::Amplitude, amplitude}, {WaveType::Frequency, frequency}, {WaveType::Tempo, tempo}};
    for (const auto& [type, value] : values)
        if (value)
            if (auto adjustment = adjustmentForWaveType(type))
                adjustment->setValue(static_cast<double>(static_cast<float>(*value)));
}

}  // namespace app
