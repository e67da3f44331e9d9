// What the edit screen works with, handed to it when it is made: the looks, the line-boil
// animations, the adjustments by name and the latest-only render queue, and the render view's
// container it shows. A session owns its controllers and hands its own render view to them, so
// what it applies reaches that view alone, however many render views the process has made since.
// The program makes one session for its edit screen; the gallery and the tests make theirs the
// same way.
#pragma once

#include <memory>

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
    // Shared by the copies of the session (the edit screen keeps one).
    std::shared_ptr<parameters::AdjustmentController> adjustments;
    std::shared_ptr<parameters::AdjustmentAnimationController> animations;
    std::shared_ptr<parameters::AdjustmentStyleController> styles;
    std::shared_ptr<parameters::AdjustmentObjectController> objects;
    // Made without a parent; the edit screen given the session takes it as its child, and deletes it
    // before it lets go of the controllers.
    render_view::GraphicsContentView* graphicsView = nullptr;

    // New controllers over one queue, and a new render view that works with them and that they
    // write into.
    static EditSession create();
};

}  // namespace app
