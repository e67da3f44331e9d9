// The wave control: a wave drawn as mirrored bars (or a curve) whose value 0..1 the user changes
// by swiping sideways across it; its progress form, the small animated wave shown while line-boil
// frames are built; and its pulse, a repeating vertical stretch that other views borrow so that
// everything beats at the chosen tempo.
//
// Qt has no layer animations: a pulse is a small driver object kept on the view (found by its
// object name) that steps a vertical scale at its rate and asks the view to repaint; views that
// pulse read the scale with `WaveView::pulseScale` when they paint.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace screens {

class WaveRenderView : public QWidget {
public:
    explicit WaveRenderView(QWidget* parent = nullptr);

    double amplitude = 30;
    double amplitudeOffset = 0;
    double frequency = 0.05;  // radians per point
    double phase = 0;
    double lineWidth = 3;
    double lineSpacing = 3;
    double verticalShift = 0;  // moves the centre line down (negative: up)
    double showLine = 0;
    double showBars = 1;
    double rampInAndOutFactor = 0;
    bool useAlternativeCurvature = false;
    QColor waveColor;
    // A downward shift of the whole drawing (the progress form's translation).
    double drawingOffsetY = 0;

    // The wave's vertical offset at x (points).
    double yForStep(double x) const;

protected:
    void paintEvent(QPaintEvent*) override;
};

class WaveView : public QWidget {
public:
    explicit WaveView(QWidget* parent = nullptr);
    struct ProgressAnimation {};
    // The progress form at this frame.
    WaveView(ProgressAnimation, const QRect& frame, QWidget* parent = nullptr);
    ~WaveView() override;

    double value() const { return value_; }
    void setValue(double value);

    std::function<void(double)> valueChanged, valueWillBeginChange, valueWillFinishChange;

    WaveRenderView* renderView() const { return renderView_; }
    QWidget* valueView() const { return valueView_; }
    bool showValueView() const { return showValueView_; }
    void setShowValueView(bool show);
    bool shouldAnimate() const { return shouldAnimate_; }
    void setShouldAnimate(bool animate);
    double amplitudeAnimationSpeed() const { return speed_; }
    void setAmplitudeAnimationSpeed(double speed);
    double gesturePadding = 0;

    // The control's own pulse on its drawing view.
    void beginAnimateView();
    void finishAnimateView();
    void setNeedsDisplay();

    // The progress form.
    void beginProgressAnimation();
    void finishProgressAnimation();
    void setUseAlternativeProgressAnimation(bool use);
    bool useAlternativeProgressAnimation() const { return useAlternative_; }
    bool isProgressAnimating() const;
    const QList<QImage>& progressAnimationImages() const { return progressImages_; }
    // One tick of the progress form (what the display timer calls).
    void animateProgressAnimation();

    // A swipe: begins at the current value, moves by dx points, ends (the gesture's three states).
    // From the keyboard (the control is a Tab stop), Right and Up swipe forward by a twentieth of
    // the span, Left and Down back; a key held down is one swipe that ends when the key comes up.
    static constexpr double kKeyStep = 0.05;
    void beginSwipe();
    void moveSwipe(double dx);
    void endSwipe();

    // The pulse on any view.
    static void applyDefaultWaveViewAnimation(QWidget* view, double speed);
    static void removeWaveViewAnimation(QWidget* view);
    static void applyWaveViewAnimation(QWidget* view);
    static void applyWaveViewAnimation(QWidget* view, double duration, double from, double to);
    static void updateWaveViewAnimation(QWidget* view, double speed);
    // Whether a pulse runs on the view, and its vertical scale now (1 without one).
    static bool hasWaveViewAnimation(const QWidget* view);
    static double pulseScale(const QWidget* view);
    // The pulse's rate for a tempo: 0.25 + 0.75 x speed, 0 when the speed is 0.
    static double pulseRate(double speed) { return speed == 0 ? 0 : 0.25 + 0.75 * speed; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void setUp();
    void layoutValueView();

    double value_ = 0.5;
    double speed_ = 0.1;
    bool showValueView_ = true;
    bool shouldAnimate_ = false;
    WaveRenderView* renderView_ = nullptr;
    QWidget* valueView_ = nullptr;
    double swipeStartValue_ = 0;
    double pressX_ = 0;
    bool swiping_ = false;
    // The arrow key whose swipe runs, and how far it has gone (points).
    int swipeKey_ = 0;
    double keySwipeDx_ = 0;
    // The progress form.
    bool progressForm_ = false;
    bool useAlternative_ = false;
    QTimer* displayLink_ = nullptr;
    QTimer* player_ = nullptr;
    int playerFrame_ = 0;
    QList<QImage> progressImages_;
};

}  // namespace screens
