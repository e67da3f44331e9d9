// The wave screen: the panel of the edit screen on which the line boil's amplitude, frequency and
// tempo are set by swiping over a wave. A row of three titled buttons chooses which setting the
// swipe changes; a large centred text can be shown over the wave ("Swipe to adjust" the first
// time, "OFF" for the tempo of a still animation). The edit screen binds the wave's value to the
// adjustment of the selected setting; this screen only reports the choice and shows text.
#pragma once

#include "ui/Screen.h"

#include "app/screens/AppearingLabel.h"
#include "app/screens/WaveView.h"
#include "ui/ButtonSelectView.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

namespace screens {

// The settings the wave sets, in the order of the row's buttons.
enum class WaveType { Amplitude = 0, Frequency = 1, Tempo = 2 };
inline constexpr int kWaveTypeCount = 3;

class WaveViewController : public ui::Screen {
public:
    static constexpr double kSelectorHeight = 60;
    static constexpr double kSelectorBottomOffset = 24;

    explicit WaveViewController(QWidget* parent = nullptr);

    WaveView* waveView() const { return waveView_; }
    ui::ButtonSelectView* waveSelectView() const { return waveSelectView_; }

    WaveType waveType() const { return waveType_; }
    void setWaveType(WaveType type) { waveType_ = type; }
    // Selects the setting on the row and in the state together, without calling the callback.
    void selectWaveType(WaveType type, bool animated);
    // Run after the user selects a setting (also the one already selected).
    std::function<void(WaveType)> waveTypeBlock;

    // Shows the text over the wave, or hides it (empty); applied on the next turn of the main queue.
    void setText(const QString& text);
    QLabel* waveViewLabel() const { return label_; }
    // The characters drawn over the label (the label's own text is clear).
    AppearingLabel* animatedTextLabel() const { return animatedLabel_; }
    bool waveViewLabelAnimating() const { return labelShowing_; }
    double labelAlpha() const;
    double waveAlpha() const;

    // The first-time hint reads and sets the stored flag through these (none: never shown).
    std::function<bool()> hintShown;
    std::function<void()> setHintShown;
    // What appearing does: the first-time hint.
    void viewWillAppear() override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void applyText(const QString& text);
    void beginTextShowAnimation();
    void beginTextHideAnimation();
    void beginAnimatedTextShowAnimation();

    WaveView* waveView_;
    ui::ButtonSelectView* waveSelectView_;
    QWidget* safeAreaFiller_ = nullptr;
    QLabel* label_ = nullptr;
    QPointer<AppearingLabel> animatedLabel_;
    QGraphicsOpacityEffect* labelOpacity_ = nullptr;
    QGraphicsOpacityEffect* waveOpacity_ = nullptr;
    WaveType waveType_ = WaveType::Amplitude;
    bool labelShowing_ = false;
    bool selecting_ = false;
    QSize laidOut_;
};

}  // namespace screens
