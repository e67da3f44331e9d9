#include "app/EditSession.h"

#include "parameters/AdjustmentAnimation.h"
#include "parameters/AdjustmentController.h"
#include "parameters/AdjustmentObject.h"
#include "parameters/AdjustmentStyle.h"
#include "render_view/widgets/GraphicsContentView.h"

namespace app {

EditSession EditSession::forProcess() {
    EditSession session;
    session.adjustments = &parameters::AdjustmentController::shared();
    session.styles = &parameters::AdjustmentStyleController::shared();
    session.animations = &parameters::AdjustmentAnimationController::shared();
    session.objects = &parameters::AdjustmentObjectController::shared();
    session.graphicsView = new render_view::GraphicsContentView;
    return session;
}

}  // namespace app
