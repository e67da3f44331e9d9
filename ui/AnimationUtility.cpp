/*
 * Animations are built here as closures that hold their parameters and, once called with a view,
 * start a ViewAnimation whose steps write opacity, scale or a mask through the view's
 * AnimatedSnapshot helper. The animation mostly belongs to the parent widget and can outlive the
 * view, so steps and completions hold the view in a QPointer and test it first. Bounces and shakes
 * chain further runs from completions. The wiggle and AnimationObserver use a DisplayLink instead,
 * which has no end of its own and goes on until it is finished.
 */
#include "ui/AnimationUtility.h"

#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"

#include "foundation/Easing.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ui {

namespace {
bool gImageTransitions = true;

void setAlpha(QWidget* view, double alpha) {
    if (auto* helper = AnimatedSnapshot::of(view)) helper->setOpacity(alpha);
}
double alphaOf(QWidget* view) { return AnimatedSnapshot::opacityOf(view); }
void setScale(QWidget* view, double s) {
    if (auto* helper = AnimatedSnapshot::of(view)) helper->setScale(s, s);
}
// A view without a helper counts as unscaled. Only the x factor is read, so the result stands for
// the whole scale only while both axes are scaled alike.
double scaleOf(QWidget* view) {
    auto* helper = AnimatedSnapshot::existing(view);
    return helper ? helper->scale().x() : 1;
}
// Shows a view that may have been hidden, keeping any helper in charge.
void unhide(QWidget* view) {
    if (!AnimatedSnapshot::existing(view)) view->show();
}
}  // namespace

ViewAnimationBlock AnimationUtility::fadeInToAlpha(double alpha) {
    return [alpha](QWidget* view, double delay, Completion completion) {
        QPointer<QWidget> v(view);
        // Comes before setAlpha because unhide calls show() only while the view has no helper yet.
        unhide(view);
        // Set before the run starts, so the view is already transparent while the delay passes and
        // does not flash at its old opacity.
        setAlpha(view, 0);
        // The view itself owns this run, so no parent is needed; destroying the view ends the fade
        // and the completion gets false.
        ViewAnimation::run(view, 0.2, delay, TimingCurves::defaultCurve(),
                           [v, alpha](double t) {
                               if (v) AnimatedSnapshot::setOpacity(v, lerp(0, alpha, t));
                           },
                           std::move(completion));
    };
}

ViewAnimationBlock AnimationUtility::fadeOutFromAlpha(double alpha) {
    return [alpha](QWidget* view, double delay, Completion completion) {
        QPointer<QWidget> v(view);
        setAlpha(view, alpha);
        // Owned by the parent where there is one, so the run goes on if the view is deleted
        // midway: the steps then do nothing and the completion still arrives at the end.
        ViewAnimation::run(view->parentWidget() ? static_cast<QObject*>(view->parentWidget()) : view, 0.2, delay,
                           TimingCurves::defaultCurve(),
                           [v, alpha](double t) {
                               if (v) AnimatedSnapshot::setOpacity(v, lerp(alpha, 0, t));
                           },
                           [v, completion](bool finished) {
                               // The helper is released before the caller hears of the end, so a
                               // completion that starts another animation on this view does not
                               // have its helper released afterwards.
                               if (v) AnimatedSnapshot::release(v, false);
                               if (completion) completion(finished);
                           });
    };
}

ViewAnimationBlock AnimationUtility::scaleIn() {
    return [](QWidget* view, double delay, Completion completion) {
        QPointer<QWidget> v(view);
        // The start scale is tiny but not 0, since a transform scaled by 0 has no inverse. It is
        // applied before the delay, so the view does not wait at full size.
        setScale(view, 0.001);
        ViewAnimation::run(view->parentWidget(), 0.4, delay, TimingCurves::defaultCurve(),
                           [v](double t) {
                               if (v) AnimatedSnapshot::setScale(v, lerp(0.001, 1, t), lerp(0.001, 1, t));
                           },
                           std::move(completion));
    };
}

// Three runs in a row, each started by the completion of the one before: 0.001 to 1.05 in 0.133 s,
// 1.05 to 0.95 in 0.067 s, then 0.95 to 1 in 0.05 s, 0.25 s in all. The delay applies to the first
// run only, and only the last run is given the caller's completion.
ViewAnimationBlock AnimationUtility::scaleInWithBounce() {
    return [](QWidget* view, double delay, Completion completion) {
        QPointer<QWidget> v(view);
        setScale(view, 0.001);
        auto step = [v](double from, double to) {
            return [v, from, to](double t) {
                if (v) AnimatedSnapshot::setScale(v, lerp(from, to, t), lerp(from, to, t));
            };
        };
        // Tracked weakly because the later runs are started from completions, and a completion
        // also runs after its owner has been destroyed.
        QPointer<QObject> owner(view->parentWidget());
        // A bounce whose owner has gone ends there.
        auto gone = [owner, completion] {
            // True means that the owner has gone and the caller has already been told false, so
            // the calling run must return without starting or reporting anything more. That keeps
            // it to one report for the whole bounce.
            if (owner) return false;
            if (completion) completion(false);
            return true;
        };
        ViewAnimation::run(owner, 0.13333333333333333, delay, TimingCurves::defaultCurve(), step(0.001, 1.05),
                           [owner, step, completion, gone](bool) {
                               if (gone()) return;
                               ViewAnimation::run(owner, 0.2 / 3, 0, TimingCurves::defaultCurve(), step(1.05, 0.95),
                                                  [owner, step, completion, gone](bool) {
                                                      if (gone()) return;
                                                      ViewAnimation::run(owner, 0.05, 0, TimingCurves::defaultCurve(),
                                                                         step(0.95, 1), completion);
                                                  });
                           });
    };
}

ViewAnimationBlock AnimationUtility::scaleOut() {
    return [](QWidget* view, double delay, Completion completion) {
        QPointer<QWidget> v(view);
        // No start scale is applied up front, so the view keeps its present look during the delay;
        // the steps then count down from 1.
        ViewAnimation::run(view->parentWidget(), 0.2, delay, TimingCurves::defaultCurve(),
                           [v](double t) {
                               if (v) AnimatedSnapshot::setScale(v, lerp(1, 0.001, t), lerp(1, 0.001, t));
                           },
                           [v, completion](bool finished) {
                               if (v) AnimatedSnapshot::release(v, false);
                               if (completion) completion(finished);
                           });
    };
}

ViewAnimationBlock AnimationUtility::fadeAndTransform(double scale, bool reverse, double duration, bool fade) {
    return [=](QWidget* view, double delay, Completion completion) {
        QPointer<QWidget> v(view);
        if (reverse) setScale(view, scale);
        // Read after the setScale above, so a reverse run with scale 0.5 goes from 0.5 to 1, while
        // a forward run goes from the view's present scale to 0.5. These values are taken when the
        // block is called, not when the delay ends.
        const double fromScale = scaleOf(view), toScale = reverse ? 1 : scale;
        const double fromAlpha = alphaOf(view), toAlpha = fade ? (reverse ? 1 : 0) : fromAlpha;
        ViewAnimation::spring(view->parentWidget(), duration, delay, 0.8, 1,
                              [=](double t) {
                                  if (!v) return;
                                  if (auto* helper = AnimatedSnapshot::of(v)) {
                                      // The spring's damping of 0.8 lets t pass 1. At t = 1.02 a
                                      // scale going from 0.5 to 1 reaches 1.01, which is the
                                      // wanted overshoot, but an opacity must stay within its two
                                      // ends, so t is clamped for it.
                                      helper->setOpacity(lerp(fromAlpha, toAlpha, std::clamp(t, 0.0, 1.0)));
                                      if (AnimatedSnapshot::existing(v))
                                          AnimatedSnapshot::setScale(v, lerp(fromScale, toScale, t),
                                                                     lerp(fromScale, toScale, t));
                                  }
                              },
                              std::move(completion));
    };
}

ViewAnimationBlock AnimationUtility::reveal(bool circular, bool invert, double duration, double cornerRadius,
                                           QPointF beginScale, QPointF endScale, QPointF anchor) {
    return [=](QWidget* view, double delay, Completion completion) {
        QPointer<QWidget> v(view);
        const QSizeF size = view->size();
        QRectF shape(QPointF(0, 0), size);
        if (circular) {
            // A view of 200 by 100 gets a circle 240 across, which covers its corners at scale 1
            // when centred. A square view's corners are farther out: there a centred circle needs
            // a scale of about 1.18 to reach them.
            const double s = 1.2 * std::max(size.width(), size.height());
            shape = QRectF(0, 0, s, s);
        }
        const QPointF at(anchor.x() * size.width(), anchor.y() * size.height());
        // The shape placed with its anchor point on the view's anchor point, then scaled there.
        const QPointF origin = at - QPointF(anchor.x() * shape.width(), anchor.y() * shape.height());
        // With the anchor at (0.5, 0.5), the 240 circle on a 200 by 100 view has its top left at
        // (-20, -70). Without circular the shape is as large as the view and lands on (0, 0) for
        // any anchor.
        shape.moveTopLeft(origin);
        auto apply = [v, shape, at, circular, cornerRadius, invert](QPointF scale) {
            auto* helper = v ? AnimatedSnapshot::of(v) : nullptr;
            if (!helper) return;
            QPainterPath path;
            // Scales the distance from the anchor point, so that point stays still. In the same
            // example a scale of 0.5 puts the left edge at 100 + (-20 - 100) * 0.5 = 40 and the
            // width at 120, still centred on 100. The corner radius is not scaled.
            const QRectF r(at.x() + (shape.x() - at.x()) * scale.x(), at.y() + (shape.y() - at.y()) * scale.y(),
                           shape.width() * scale.x(), shape.height() * scale.y());
            if (circular)
                path.addEllipse(r);
            else if (cornerRadius != 0)
                path.addRoundedRect(r, cornerRadius, cornerRadius);
            else
                path.addRect(r);
            // A scale of 0 gives a null rectangle, which QPainterPath does not add. An empty path
            // is also what the completion passes to take the mask away, so a speck at the anchor
            // keeps the mask in force.
            if (path.isEmpty()) path.addRect(QRectF(at, QSizeF(1e-3, 1e-3)));
            helper->setMask(path, invert);
        };
        // Masks the view before the delay starts, so it is not seen whole until the first step.
        apply(beginScale);
        ViewAnimation::run(view->parentWidget(), duration, delay, TimingCurves::curve(TimingCurves::easeOut()),
                           [apply, beginScale, endScale](double t) {
                               apply(QPointF(lerp(beginScale.x(), endScale.x(), t), lerp(beginScale.y(), endScale.y(), t)));
                           },
                           [v, completion](bool) {
                               // The mask is removed however the run ended, and the caller is told
                               // true in each case. Only a helper that already exists is touched.
                               if (auto* helper = v ? AnimatedSnapshot::existing(v) : nullptr) helper->setMask({}, false);
                               if (completion) completion(true);
                           });
    };
}

namespace {
// The property holding the running link is the only record that a view wiggles; begin, finish and
// isWiggling all go by it.
const char* const kWiggleProperty = "quilloraWiggle";
}

void AnimationUtility::beginWiggleAnimation(QWidget* view) {
    if (!view || isWiggling(view)) return;
    QPointer<QWidget> v(view);
    const double start = MediaClock::now();
    auto* link = new DisplayLink([v, start] {
        auto* helper = v ? AnimatedSnapshot::of(v) : nullptr;
        if (!helper) return;
        // Auto-reversing: the rotation swings over 0.1 s each way, the jiggle over 0.2 s.
        auto swing = [](double t, double period) {
            // A triangle wave from 1 to -1 and back over two periods. With period 0.1: t = 0 gives
            // 1, 0.05 gives 0, 0.1 gives -1, 0.15 gives 0 and 0.2 gives 1 again.
            const double phase = std::fmod(t / period, 2.0);
            return phase < 1 ? 1 - 2 * phase : -1 + 2 * (phase - 1);
        };
        const double t = MediaClock::now() - start;
        helper->setRotation(0.031415926535897934 * swing(t, 0.1));
        helper->setTranslation(2 * swing(t, 0.2), 0);
    }, view);
    // Stored as a QObject pointer, the type that the readers ask the variant for.
    view->setProperty(kWiggleProperty, QVariant::fromValue(static_cast<QObject*>(link)));
    link->start();
}

void AnimationUtility::finishWiggleAnimation(QWidget* view) {
    if (!view) return;
    // Without a running wiggle the property yields null, and deleting null does nothing. The link
    // goes first, so no later frame can turn the view again after the reset below.
    delete view->property(kWiggleProperty).value<QObject*>();
    // An invalid QVariant removes the dynamic property; left in place, it would hold a dangling
    // pointer that isWiggling reports as running.
    view->setProperty(kWiggleProperty, QVariant());
    if (auto* helper = AnimatedSnapshot::existing(view)) {
        helper->setRotation(0);
        helper->setTranslation(0, 0);
    }
}

bool AnimationUtility::isWiggling(const QWidget* view) {
    return view && view->property(kWiggleProperty).value<QObject*>() != nullptr;
}

void AnimationUtility::animateViewWithKeyframes(QWidget* view, const std::function<double(double)>& easing,
                                                KeyPath keyPath, QPointF anchor, double duration, Completion completion) {
    if (!view || !easing) {
        if (completion) completion(false);
        return;
    }
    const std::vector<double> values = foundation::AnimationEasingUtility::sampleValues(easing, duration);
    if (values.empty() || !view->parentWidget()) {
        // The test doubles as the result: nothing to play counts as finished (true), while samples
        // without a parent to own the run count as not finished (false).
        if (completion) completion(values.empty());
        return;
    }
    auto* existing = AnimatedSnapshot::existing(view);
    // Must be read before the first apply, which overwrites the anchor. Without a helper the
    // centre is what gets restored.
    const QPointF previousAnchor = existing ? existing->anchor() : QPointF(0.5, 0.5);
    QPointer<QWidget> v(view);
    auto apply = [v, keyPath, anchor](double value) {
        auto* h = v ? AnimatedSnapshot::of(v) : nullptr;
        if (!h) return;
        h->setAnchor(anchor);
        switch (keyPath) {
            case KeyPath::Scale: h->setScale(value, value); break;
            // The other axis is read back from the helper, so scaling one axis leaves the other as
            // it was.
            case KeyPath::ScaleX: h->setScale(value, h->scale().y()); break;
            case KeyPath::ScaleY: h->setScale(h->scale().x(), value); break;
            case KeyPath::Rotation: h->setRotation(value); break;
            case KeyPath::Opacity: h->setOpacity(value); break;
        }
    };
    apply(values.front());
    // Discrete: sample i shows from i/N to (i + 1)/N of the duration.
    ViewAnimation::run(view->parentWidget(), duration, 0, TimingCurves::curve(TimingCurves::linear()),
                       [apply, values](double t) {
                           const auto n = values.size();
                           // With 30 samples, t = 0.5 picks sample 15. At t = 1 the product is 30,
                           // one past the end, so it is capped to 29. The run is linear because
                           // the samples already carry the easing.
                           const auto i = std::min(n - 1, static_cast<std::size_t>(std::floor(t * static_cast<double>(n))));
                           apply(values[i]);
                       },
                       [v, previousAnchor, completion](bool finished) {
                           // The last sample, at (N - 1) / N, stays on screen after the end.
                           if (auto* h = v ? AnimatedSnapshot::existing(v) : nullptr) h->setAnchor(previousAnchor);
                           if (completion) completion(finished);
                       });
}

void AnimationUtility::animateView(QWidget* view, const ViewAnimationBlock& animation, double delay,
                                   Completion completion) {
    if (!view || !animation) {
        if (completion) completion(false);
        return;
    }
    // The wrapper is never empty, so a block may call its completion without testing it even if
    // the caller gave none.
    animation(view, delay, [completion](bool finished) {
        if (completion) completion(finished);
    });
}

void AnimationUtility::animateViews(const QList<QWidget*>& views, const ViewAnimationBlock& animation, double delay,
                                    bool reverse, Completion completion, double step) {
    if (!animation) {
        if (completion) completion(false);
        return;
    }
    if (views.isEmpty()) {
        if (completion) completion(true);
        return;
    }
    // A copy, so that reversing leaves the caller's list alone. Entries reach the block unchecked,
    // so the list must hold only views the block accepts.
    QList<QWidget*> list = views;
    if (reverse) std::reverse(list.begin(), list.end());
    double at = delay;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const bool last = i == list.size() - 1;
        animation(list[i], at, last ? Completion([completion](bool finished) {
            if (completion) completion(finished);
        })
                                    : Completion());
        // With delay 0.2 and step 0.05, three views start at 0.2, 0.25 and 0.3 s, and the third
        // one reports.
        at += step;
    }
}

void AnimationUtility::animateViewWithBounce(QWidget* view) {
    if (!view) return;
    QPointer<QWidget> v(view);
    setScale(view, 0.8);
    // Low damping and a high initial velocity make t swing well past 1: t = 1.5 gives a scale of
    // 1.1. The spring lands exactly on 1, so the view ends at its full size.
    ViewAnimation::spring(view->parentWidget(), 2.0, 0, 0.2, 6.0, [v](double t) {
        if (v) AnimatedSnapshot::setScale(v, lerp(0.8, 1, t), lerp(0.8, 1, t));
    });
}

void AnimationUtility::animateViewWithShake(QWidget* view, int times, int direction, int currentTimes, double delta,
                                            double speed) {
    if (!view || !view->parentWidget()) return;
    QPointer<QWidget> v(view);
    auto* helper = AnimatedSnapshot::of(view);
    // Starts from the present offset, so each swing takes over where the last one stopped.
    const double from = helper ? helper->translation().x() : 0;
    const double to = delta * direction;
    ViewAnimation::run(view->parentWidget(), speed, 0, TimingCurves::defaultCurve(),
                       [v, from, to](double t) {
                           if (auto* h = v ? AnimatedSnapshot::of(v) : nullptr) h->setTranslation(lerp(from, to, t), 0);
                       },
                       [=](bool) {
                           // If the parent was destroyed, its child view went with it, so this
                           // test also covers a lost owner.
                           if (!v) return;
                           if (currentTimes < times) {
                               // Each call lowers times and raises currentTimes, so the two meet
                               // halfway. With the defaults (2, 0) the calls are (2, 0) and (1,
                               // 1): the view goes to +1, then to -1, then the run below brings it
                               // back to 0, 0.36 s in all.
                               animateViewWithShake(v, times - 1, -direction, currentTimes + 1, delta, speed);
                               return;
                           }
                           ViewAnimation::run(v->parentWidget(), speed, 0, TimingCurves::defaultCurve(), [v, to](double t) {
                               if (auto* h = v ? AnimatedSnapshot::existing(v) : nullptr) h->setTranslation(lerp(to, 0, t), 0);
                           });
                       });
}

void AnimationUtility::animateImageTransitions(bool on) { gImageTransitions = on; }
bool AnimationUtility::imageTransitionsAnimated() { return gImageTransitions; }

AnimationObserver::AnimationObserver(std::function<void()> block) : link_(new DisplayLink(std::move(block))) {
    link_->start();
}

AnimationObserver::~AnimationObserver() { finishObservingAnimation(); }

void AnimationObserver::finishObservingAnimation() {
    if (!link_) return;
    link_->stop();
    delete link_;
    // Cleared so that a second call, such as the destructor's after an explicit finish, returns at
    // the test above.
    link_ = nullptr;
}

}  // namespace ui
