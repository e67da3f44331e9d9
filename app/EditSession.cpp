/*
 * Wires one edit session together: the controllers are made in order of dependency, then the
 * render view that reads from them, and last the link back from the adjustments to that view.
 */
#include "app/EditSession.h"

#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentStyle.h"
#include "render_view/widgets/GraphicsContentView.h"

namespace app {

EditSession EditSession::create() {
    EditSession session;
    session.adjustments = std::make_shared<parameters::AdjustmentController>();
    // The controllers and the view's options take plain pointers, so the session's shared pointers
    // are what keeps these objects alive.
    session.animations = std::make_shared<parameters::AdjustmentAnimationController>(session.adjustments.get());
    session.styles = std::make_shared<parameters::AdjustmentStyleController>(session.adjustments.get());
    session.objects = std::make_shared<parameters::AdjustmentObjectController>(session.animations.get());
    render_view::GraphicsView::Options options;
    options.animationSettings = session.animations.get();
    options.updateQueue = session.adjustments.get();
    session.graphicsView = new render_view::GraphicsContentView(nullptr, std::move(options));
    // Has to come last, since the target exists only once the view is made.
    session.adjustments->setTarget(&session.graphicsView->graphicsView()->view());
    return session;
}

}  // namespace app
