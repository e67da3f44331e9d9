// The edit screen's wave binding: the wave screen (its row of settings and its wave) and the wave
// button bound to the engine's amplitude, frequency and tempo adjustments. A swipe over the wave sets
// the selected adjustment through the screen's change throttle; the wave's own drawing (its height,
// its density, its speed) and the colours of the panel and the button follow the values.
#pragma once

#include "app/EditSession.h"
#include "app/screens/WaveViewController.h"
#include "ui/Feedback.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace parameters {
class AdjustmentObject;
}
namespace render_view {
class GraphicsView;
}
namespace ui {
class ButtonView;
class ViewAnimation;
}  // namespace ui

namespace app {

class EditWaveBinding : public QObject {
    Q_OBJECT
public:
    // Runs a change of a setting's adjustment on the engine (through the edit screen's throttle);
    // `handlesRender`: the job draws by itself, else the screen redraws after it.
    using ApplyChange = std::function<void(screens::WaveType type, std::function<void()> job, bool handlesRender)>;

    // Binds the wave screen and its button (both the edit screen's) and shows the selected
    // setting's value on the wave; the adjustments and the animation are the session's.
    EditWaveBinding(screens::WaveViewController& waveScreen, ui::ButtonView& waveButton,
                    render_view::GraphicsView& renderView, const EditSession& session, ApplyChange apply);
    ~EditWaveBinding() override;

    // The adjustment a setting sets (null only if the registry lacks it).
    std::shared_ptr<parameters::AdjustmentObject> adjustmentForWaveType(screens::WaveType type) const;
    static QColor colorForWaveType(screens::WaveType type);

    // The wave drawn for a setting's value (the adjustment's own, or the one given).
    void updateWaveViewForWaveType(screens::WaveType type);
    void updateWaveViewForWaveType(screens::WaveType type, double value);
    // "OFF" over the wave while the tempo is selected for an animation that does not move.
    void updateWaveViewText();
    void refreshWaveView();
    // A setting chosen on the row (or the wave screen shown again): the wave goes to its value and the
    // panel and the button to its colour.
    void waveTypeChanged(screens::WaveType type);
    // The row, the selected setting, the wave's value and its colours all go back to the amplitude.
    void resetWaveType();
    // Writes values an example brings to the adjustments (single precision, as stored); none: kept.
    void applyPresetValues(std::optional<double> amplitude, std::optional<double> frequency,
                           std::optional<double> tempo) const;

signals:
    // A setting was chosen on the row, or shown again with the wave screen.
    void waveTypeShown(screens::WaveType type);
    // The tempo changed the app's animation speed; views with the wave animation take it up.
    void animationSpeedChanged(double speed);

private:
    void valueWillBeginChange();
    void valueChanged(double value);
    void valueWillFinishChange(double value);
    // The value a swipe ended at has reached the setting's adjustment.
    void valueWritten(screens::WaveType type, const parameters::AdjustmentObject& adjustment);

    parameters::AdjustmentAnimationController& animationController() const { return *session_.animations; }

    const EditSession session_;
    screens::WaveViewController& waveScreen_;
    ui::ButtonView& waveButton_;
    render_view::GraphicsView& renderView_;
    ApplyChange apply_;
    QPointer<ui::ViewAnimation> waveValueAnimation_;
    // A swipe over the wave is under way: the wave shows the finger's value.
    bool swiping_ = false;
    ui::SelectionFeedback feedback_;
};

}  // namespace app
