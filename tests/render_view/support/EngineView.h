// A small render view on the engine for the tests, on a manual 60 Hz clock with its own
// adjustment queue and animation settings.
#pragma once

#include <functional>
#include <memory>

#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "render_view/FrameClock.h"
#include "render_view/GraphicsView.h"

namespace render_view_test {

// Mixed into a fixture: makeView() in SetUp, dropView() in TearDown.
class EngineView {
protected:
    // A 64 × 48 view; a fatal test failure when there is no OpenGL ES 3 context.
    void makeView();
    // Ends the view, then runs what its renderer handed to the main queue on the way.
    void dropView();

    std::shared_ptr<render_view::ManualFrameClock> clock;
    std::unique_ptr<parameters::AdjustmentController> queue;
    std::unique_ptr<parameters::AdjustmentAnimationController> settings;
    std::unique_ptr<render_view::GraphicsView> view;
    // The output image view makeView gives the view (the headless one when null).
    std::function<std::unique_ptr<render_view::OutputImageView>()> outputFactory;
};

}  // namespace render_view_test
