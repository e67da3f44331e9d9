/*
 * Builds a render view over a clock, queue and settings that the fixture owns, and later ends the
 * view alone, leaving those three in place.
 */
#include "tests/render_view/support/EngineView.h"

#include <gtest/gtest.h>

#include "tests/render_view/support/Pictures.h"

namespace render_view_test {

void EngineView::makeView() {
    clock = std::make_shared<render_view::ManualFrameClock>(60);
    queue = std::make_unique<parameters::AdjustmentController>();
    // Takes the raw queue pointer, so the queue must exist first.
    settings = std::make_unique<parameters::AdjustmentAnimationController>(queue.get());
    render_view::GraphicsView::Options options;
    options.frame = {0, 0, 64, 48};
    options.clock = clock;
    options.animationSettings = settings.get();
    options.updateQueue = queue.get();
    options.outputImageViewFactory = outputFactory;
    view = std::make_unique<render_view::GraphicsView>(options);
    // A fatal assertion only returns from this function, so a caller that goes on must test the
    // device itself, as SegmentView::make does.
    ASSERT_TRUE(view->renderer().hasDevice()) << "no OpenGL ES 3 context";
}

void EngineView::dropView() {
    view.reset();
    pumpMainQueue();
}

}  // namespace render_view_test
