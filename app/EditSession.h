// What the edit screen works with, handed to it when it is made: the looks, the line-boil
// animations, the adjustments by name and the latest-only render queue's switch, and the render
// view's container it shows. The program makes one over the process's controllers
// (`forProcess`); the gallery and the tests make theirs the same way.
#pragma once

namespace parameters {
class AdjustmentController;
class AdjustmentAnimationController;
class AdjustmentObjectController;
class AdjustmentStyleController;
}  // namespace parameters
namespace render_view {
class GraphicsContentView;
}

namespace app {

struct EditSession {
    parameters::AdjustmentController* adjustments = nullptr;
    parameters::AdjustmentStyleController* styles = nullptr;
    parameters::AdjustmentAnimationController* animations = nullptr;
    parameters::AdjustmentObjectController* objects = nullptr;
    // Made without a parent; the edit screen given the session takes it as its child.
    render_view::GraphicsContentView* graphicsView = nullptr;

    // The process's controllers and a new render view.
    static EditSession forProcess();
};

}  // namespace app
