/*
 * Flies a picture from one frame to another inside a container view, optionally dissolving a
 * second view as it takes off. animateImage places the picture and either starts the move itself
 * or hands it to the caller's imageTransition to start later. The move applies the caller's
 * change, springs to the end frame, then cleans up and reports completion. The view-to-view calls
 * share one template that also hides the destination meanwhile.
 */
#include "ui/ImageTransitions.h"

#include "ui/AnimatedSnapshot.h"
#include "ui/Animation.h"
#include "ui/AnimationUtility.h"

#include "foundation/AppConstants.h"

#include <QPointer>

namespace ui {

namespace {
// Runs `change` under a cross-dissolve of `view` over `duration`: a picture of the view as it was
// fades out over the changed view.
void crossDissolve(QWidget* view, double duration, const std::function<void()>& change) {
    // Without a view, a parent or a duration the change still happens, just undissolved.
    if (!view || !view->parentWidget() || duration <= 0) {
        if (change) change();
        return;
    }
    // The picture has to be taken before the change. It is a sibling above the view, so changes
    // inside the view do not touch it.
    auto* before = new ImageView(view->grab().toImage(), view->parentWidget());
    before->setGeometry(view->geometry());
    before->show();
    before->raise();
    if (change) change();
    QPointer<ImageView> b(before);
    ViewAnimation::run(view->parentWidget(), duration, 0, TimingCurves::defaultCurve(),
                       [b](double t) {
                           if (b) AnimatedSnapshot::setOpacity(b, 1 - t);
                       },
                       [b](bool) { delete b.data(); });
}

// pos() is in the parent's coordinates, so the mapping starts there; inView must be that parent or
// an ancestor of it. No view or parent gives an empty rectangle.
QRectF frameIn(QWidget* view, QWidget* inView) {
    if (!view || !view->parentWidget()) return {};
    return QRectF(QRect(view->parentWidget()->mapTo(inView, view->pos()), view->size()));
}
}  // namespace

void ImageTransitions::animateImage(const Path& path, Flight flight) {
    const QImage& image = path.image;
    const QRectF& frame = path.frame;
    const ContentMode mode = path.mode;
    const std::function<QRectF()> toFrame = path.toFrame;
    const ContentMode toMode = path.toMode;
    QWidget* const inView = flight.inView;
    const std::function<void()> withTransition = std::move(flight.withTransition);
    const std::function<void(ImageView*, Continue)> imageTransition = std::move(flight.imageTransition);
    QWidget* const dissolveView = flight.dissolveView;
    const std::function<void(ImageView*)> start = std::move(flight.start);
    const std::function<void(bool)> completion = std::move(flight.completion);
    const double m = AnimationUtility::imageTransitionsAnimated() ? 1 : 0;
    foundation::ApplicationUtility::beginIgnoringInteractionEvents();
    auto* flying = new ImageView(image);
    flying->setContentMode(mode);
    QRectF startFrame = frame;
    // Shrinks the frame to the visible picture, so a later switch to a filling mode does not make
    // it jump. A 400 x 200 image in a 100 x 100 frame at the origin starts as 100 x 50 at y = 25.
    if (mode == ContentMode::AspectFit) {
        const QSizeF fitted = aspectFitSize(QSizeF(image.size()), frame.size());
        startFrame = QRectF(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
    }
    flying->setGeometry(startFrame.toRect());
    QPointer<ImageView> fly(flying);
    QPointer<QWidget> dissolve(dissolveView);

    // Holds copies of the callbacks, as it may run long after animateImage returns. An
    // imageTransition must call it exactly once: the end of its spring deletes the picture and
    // balances beginIgnoringInteractionEvents.
    auto move = [=](bool) {
        crossDissolve(dissolve, 0.2 * m, withTransition);
        // Asked for after the change, so it can measure the layout the change produced.
        const QRectF end = toFrame ? toFrame() : startFrame;
        if (fly) fly->setContentMode(toMode);
        ViewAnimation::spring(inView, 0.6 * m, 0, 0.7, 1,
                              [fly, startFrame, end](double t) {
                                  if (fly) fly->setGeometry(lerpRect(startFrame, end, t).toRect());
                              },
                              [fly, completion](bool finished) {
                                  delete fly.data();
                                  foundation::ApplicationUtility::endIgnoringInteractionEvents();
                                  if (completion) completion(finished);
                              });
    };
    // Placing the flying picture (at once: a dissolve of no length changes nothing on screen).
    if (start) start(flying);
    flying->setParent(inView);
    flying->show();
    flying->raise();
    if (imageTransition)
        imageTransition(flying, move);
    else
        move(true);
}

namespace {
// From one view showing an image to another: the to view is hidden while the picture flies and
// shown again before the completion.
template <typename View>
void animateBetween(View* from, View* to, ImageTransitions::Flight flight) {
    QPointer<View> target(to);
    QWidget* const inView = flight.inView;
    // The capture moves the caller's callback out before the wrapper takes its place. The target
    // is hidden before the flying picture is shown.
    flight.start = [target, start = std::move(flight.start)](ImageView* flying) {
        if (target) AnimatedSnapshot::setOpacity(target, 0);
        if (start) start(flying);
    };
    flight.completion = [target, completion = std::move(flight.completion)](bool finished) {
        if (target) AnimatedSnapshot::setOpacity(target, 1);
        if (completion) completion(finished);
    };
    // Both views are read at once and must not be null. The end frame is worked out only at
    // take-off, through the guarded pointer, and is empty if the target has gone.
    ImageTransitions::animateImage({.image = from->image(),
                                    .frame = frameIn(from, inView),
                                    .mode = from->contentMode(),
                                    .toFrame = [target, inView] { return frameIn(target, inView); },
                                    .toMode = to->contentMode()},
                                   std::move(flight));
}
}  // namespace

void ImageTransitions::animateImageView(ImageView* from, ImageView* to, Flight flight) {
    animateBetween(from, to, std::move(flight));
}

void ImageTransitions::animateImageContentView(ImageContentView* from, ImageContentView* to, Flight flight) {
    animateBetween(from, to, std::move(flight));
}

}  // namespace ui
