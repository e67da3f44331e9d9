// Ready-made view animations handed around as values (fades, scales, spring transforms), run on
// one view or staggered over a list, and a few one-shot effects (spring bounce, shake). Opacity
// and transforms go through the animated snapshot helper.
#pragma once

#include "ui/Clock.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ui {

using Completion = std::function<void(bool finished)>;
// Starts an animation of the view after the delay and calls the completion once at its end.
using ViewAnimationBlock = std::function<void(QWidget* view, double delay, Completion completion)>;

struct AnimationUtility {
    static ViewAnimationBlock fadeInToAlpha(double alpha);
    static ViewAnimationBlock fadeIn() { return fadeInToAlpha(1); }
    static ViewAnimationBlock fadeOutFromAlpha(double alpha);
    static ViewAnimationBlock fadeOut() { return fadeOutFromAlpha(1); }
    static ViewAnimationBlock scaleIn();
    static ViewAnimationBlock scaleInWithBounce();
    static ViewAnimationBlock scaleOut();
    // Spring over `duration` (damping 0.8): reverse brings the view from `scale` (and alpha 0 when
    // fading) to rest; forward takes it there.
    static ViewAnimationBlock fadeAndTransform(double scale, bool reverse, double duration, bool fade = true);
    // A mask (an ellipse 1.2 times the larger side when circular, else the view's rectangle with
    // rounded corners) scaled from beginScale to endScale about the anchor over the duration
    // (ease-out); inverted, the shape is a hole. The mask goes when it ends.
    static ViewAnimationBlock reveal(bool circular, bool invert, double duration, double cornerRadius,
                                     QPointF beginScale, QPointF endScale, QPointF anchor);

    // An endless small rotation and sideways jiggle; a second begin changes nothing.
    static void beginWiggleAnimation(QWidget* view);
    static void finishWiggleAnimation(QWidget* view);
    static bool isWiggling(const QWidget* view);

    // A null view or animation reports false at once.
    static void animateView(QWidget* view, const ViewAnimationBlock& animation, double delay = 0,
                            Completion completion = {});
    // Staggered `step` seconds apart (reverse: last view first); only the view started last
    // reports completion. An empty list reports true at once.
    static void animateViews(const QList<QWidget*>& views, const ViewAnimationBlock& animation, double delay = 0,
                             bool reverse = false, Completion completion = {}, double step = 0.05);

    static void animateViewWithBounce(QWidget* view);
    static void animateViewWithShake(QWidget* view, int times = 2, int direction = 1, int currentTimes = 0,
                                     double delta = 1.0, double speed = 0.12);

    // A keyframe animation sampled from an easing function at 60 values a second (each held for
    // 1/60 s, the last, at (N - 1) / N, kept after the end) on one property of the view, about an
    // anchor point (unit coordinates) that is put back, without moving the view, when it ends.
    enum class KeyPath { Scale, ScaleX, ScaleY, Rotation, Opacity };
    static void animateViewWithKeyframes(QWidget* view, const std::function<double(double)>& easing, KeyPath keyPath,
                                         QPointF anchor, double duration, Completion completion = {});

    // The image-transition switch (on at start).
    static void animateImageTransitions(bool on);
    static bool imageTransitionsAnimated();
};

// Runs a block every frame until finished (the animation observer).
class AnimationObserver {
public:
    explicit AnimationObserver(std::function<void()> block);
    ~AnimationObserver();
    void finishObservingAnimation();

private:
    DisplayLink* link_;
};

}  // namespace ui
