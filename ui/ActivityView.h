// The app's busy indicator: the app icon breathing with springs, optionally with a left-to-right
// progress fill, or a check mark on a dark disc at the end. The class operations put one in the
// middle of a view and block touch input while it is up; each shown indicator holds its own
// block, so every begin is undone by its own finish.
#pragma once

#include "ui/Animation.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

class MoxelActivityView : public QWidget {
public:
    explicit MoxelActivityView(QWidget* parent = nullptr, bool animate = false);
    ~MoxelActivityView() override;

    double scaleAmount = static_cast<double>(0.95f);
    bool useAlternativeScale = false;
    bool shouldStopAnimating() const { return shouldStop_; }
    double iconScale() const { return iconScale_; }
    bool isBreathing() const { return breathing_; }

    void beginAnimating();
    // Starts breathing now (beginAnimating starts it 0.8 s later).
    void beginScaleAnimation() { breathe(true); }
    void finishAnimating() { shouldStop_ = true; }
    void finishAnimatingImmediately();
    // The introduction's motions: the icon springs down to 0.9 after 0.8 s (the block is called at
    // once) and, at the end, up to eight times its size.
    void beginAnimatingForIntro(const std::function<void(bool)>& block);
    void finishAnimatingForIntro();
    void setProgress(double p);
    double progressFillWidth() const { return fillWidth_; }
    void setSupportTapGesture(bool on) { tap_ = tap_ || on; }
    void showCheckmark();
    bool showsCheckmark() const { return checkmark_; }
    // Grows from a tenth of its size (appear) or shrinks to a tenth while fading (disappear).
    void animateActivityView(bool appear, std::function<void(bool)> completion);

    // Class operations.
    static MoxelActivityView* lastActivityView();
    static MoxelActivityView* beginAnimateActivityViewInView(QWidget* view, bool animate = true,
                                                             std::function<void(bool)> completion = {});
    static MoxelActivityView* beginAnimateActivityViewCheckmarkInView(QWidget* view,
                                                                      std::function<void(bool)> completion = {});
    // Finishes the indicator shown last (queued to the event loop; nothing when none is up).
    static void finishAnimateActivityView(std::function<void(bool)> completion = {});

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    // Taken out of its window (it or a view it lies in cut from its parent), the indicator ends
    // its breathing: the views it lies in are watched for their parent changes.
    void watchAncestors();
    void parentChanged(QWidget* moved);
    void breathe(bool forward);
    void animateIcon(double to, double duration, double delay, double damping, double velocity,
                     std::function<void(bool)> completion = {});

    bool shouldStop_ = false;
    bool breathing_ = false;
    bool direction_ = false;
    double iconScale_ = 1;
    double alpha_ = 1, outerScale_ = 1;
    double fillWidth_ = -1;
    bool tap_ = false;
    bool checkmark_ = false;
    double checkAlpha_ = 0, checkScale_ = 0.8;
    bool blocksInput_ = false;
    QImage icon_;
    QPointer<ViewAnimation> iconAnimation_;
    QPointer<ViewAnimation> timer_;
    QList<QPointer<QWidget>> ancestors_;
};

}  // namespace ui
