// Screen transitions: animators that move from one screen to another. An animator gets a
// transition context (container, from and to screens, frames, cancellation) and ends by completing
// it exactly once. The app's screen stack runs one as a change's transition (animatedTransition).
#pragma once

#include "ui/ContentView.h"
#include "ui/Screen.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

namespace ui {

class TransitionContext {
public:
    // A context for a move from `from` to `to` in `container` (its initial frame `from`'s, its final
    // frame the container's); `complete` hears the first completion.
    static std::shared_ptr<TransitionContext> make(QWidget* container, QWidget* from, QWidget* to,
                                                   std::function<void(bool finished)> complete,
                                                   bool cancelled = false);

    QWidget* containerView() const { return container_; }
    QWidget* fromView() const { return from_; }
    QWidget* toView() const { return to_; }
    QRect initialFrame() const { return initial_; }
    QRect finalFrame() const { return final_; }
    bool transitionWasCancelled() const { return cancelled_; }
    void setCancelled(bool cancelled) { cancelled_ = cancelled; }
    // Whether the destination shows a navigation bar (a screen without one counts as shown).
    bool destinationNavigationBarHidden() const { return destinationBarHidden_; }
    // Settles the stack; later calls are ignored (and counted).
    void completeTransition(bool finished);
    int completionCount() const { return completions_; }

private:
    QPointer<QWidget> container_, from_, to_;
    QRect initial_, final_;
    bool cancelled_ = false;
    bool destinationBarHidden_ = false;
    int completions_ = 0;
    std::function<void(bool)> complete_;
};

class TransitionAnimationController {
public:
    virtual ~TransitionAnimationController() = default;
    bool reverse = false;
    double duration = 0.4;
    virtual double transitionDuration(const TransitionContext&) const { return duration; }
    void animateTransition(std::shared_ptr<TransitionContext> context);

protected:
    virtual void animateTransition(QWidget* from, QWidget* to) { context_->completeTransition(true); }
    // The container lowered under the navigation bar (when the destination shows one and the
    // container starts at y 0).
    QRect contentFrame(double barHeight) const;
    std::shared_ptr<TransitionContext> context_;
};

// Plain cross-fade: the destination behind, the source fading away.
class FadeAnimationController : public TransitionAnimationController {
protected:
    void animateTransition(QWidget* from, QWidget* to) override;
};

// Present: the destination springs up from one height below; dismiss: the source slides down.
class BounceAnimationController : public TransitionAnimationController {
protected:
    void animateTransition(QWidget* from, QWidget* to) override;
};

// The source tips back in perspective while the destination slides up over it.
class ZoomAnimationController : public TransitionAnimationController {
public:
    static QTransform firstTransform();
    static QTransform secondTransform();

protected:
    void animateTransition(QWidget* from, QWidget* to) override;
};

// Square tiles flip from the source to the destination in a diagonal sweep.
class TileAnimationController : public TransitionAnimationController {
public:
    struct Board {
        double side;
        int columns, rows;
    };
    static Board boardFor(QSize size);
    // Each tile's flip: duration and delay for a tile whose corner offset projects to q on a sweep
    // of length L, with T the transition duration.
    static double tileDuration(double T, double L) { return 3 * T * 160 / (L + 160); }
    static double tileDelay(double T, double q, double L) { return 3 * T * q / (L + 160); }

protected:
    void animateTransition(QWidget* from, QWidget* to) override;
};

// The destination shows through a rising liquid (coming down from the top when going forward).
class FluidAnimationController : public TransitionAnimationController {
protected:
    void animateTransition(QWidget* from, QWidget* to) override;
};

// What the edit transition needs of the edit screen.
class EditScreen {
public:
    virtual ~EditScreen() = default;
    virtual QImage displayImage() const = 0;
    // The zoomable container of the render view.
    virtual ContentView* graphicsView() const = 0;
    // Where that container rests once the screen's layout has settled (a panel the screen opens
    // with moved in), in its parent's coordinates: where the flown picture lands. By default
    // where the container is now.
    virtual QRect restingGraphicsFrame() const;
    virtual double relativeCornerRadius() const { return 0; }
    // Calls `loaded` on the main thread once the picture is loaded in the editor (at once when it
    // already is). Never a wait: the transition continues from the callback.
    virtual void whenImageLoaded(std::function<void()> loaded) { loaded(); }
    // The busy indicator over the flight: begun in the transition's container at the top right of
    // the picture's target rectangle (container coordinates) as a picture flies in; the edit
    // screen ends it.
    virtual void beginWaveAnimation(QWidget* container, const QRectF& rect) {}
};

// The picture flies from a source image view to the editor's fitted picture and back.
class EditViewAnimationController : public TransitionAnimationController {
public:
    EditScreen* editScreen = nullptr;
    virtual QWidget* fromImageView() const { return nullptr; }
    virtual QWidget* toImageView() const { return nullptr; }
    virtual QRect fromImageViewFrame() const { return fromImageView() ? fromImageView()->geometry() : QRect(); }
    virtual QRect toImageViewFrame() const { return toImageView() ? toImageView()->geometry() : QRect(); }
    virtual QImage image() const { return editScreen ? editScreen->displayImage() : QImage(); }
    // The image fitted (aspect fit) and centred in the view's bounds, in the view's coordinates.
    static QRectF rectForImage(const QImage& image, const QWidget* view);
    // The same within `frame`, in the coordinates `frame` is given in.
    static QRectF rectForImage(const QImage& image, const QRect& frame);

protected:
    void animateTransition(QWidget* from, QWidget* to) override;
};

// Between a library screen's selected image view and the edit screen's content view.
class PhotoEditViewAnimationController : public EditViewAnimationController {
public:
    QPointer<QWidget> librarySelectedImageView;
    QWidget* fromImageView() const override {
        return reverse ? static_cast<QWidget*>(editorContent()) : librarySelectedImageView.data();
    }
    QWidget* toImageView() const override {
        return reverse ? librarySelectedImageView.data() : static_cast<QWidget*>(editorContent());
    }

private:
    QWidget* editorContent() const {
        return editScreen && editScreen->graphicsView() ? editScreen->graphicsView()->contentView() : nullptr;
    }
};

// Whether a screen shows a navigation bar, for the animators' content frame (a screen never told
// counts as showing one).
void setNavigationBarHidden(QWidget* screen, bool hidden);
bool navigationBarHidden(const QWidget* screen);

// The transition a screen host runs with an animator. When the change runs, `screens` names the
// screen leaving and the one arriving; the animator moves them over a context made for the move in
// `container`, and the host's change ends when the animator completes it, the arriving screen then
// filling the container. Nothing else need keep the animator: the transition holds it until the
// event loop's next turn after it completed.
ScreenHost::Transition animatedTransition(std::shared_ptr<TransitionAnimationController> animator,
                                          QWidget* container,
                                          std::function<std::pair<QWidget*, QWidget*>()> screens);

}  // namespace ui
