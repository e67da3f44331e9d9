// The colour-adjustment stages' changes carried out on the engine: a decision of
// ColorAdjustmentStage.h written into the stage's built program or left to the next rebuild, and
// the compare split.
#pragma once

#include "engine/ColorAdjustmentStage.h"

namespace engine {

// Carries a decision out on the stage's engine (nothing without one).
void carryOutStageChange(ColorAdjustmentStage& stage, const StageChange& change);
// Both: the stage setter.
StageChange setStageSetting(ColorAdjustmentStage& stage, StageSetting setting, float x);

// The compare split (view pixels, radians): stored when it differs; while the split is showing
// "uSplit" is written.
void setSplitPointX(ColorAdjustmentStage& stage, float x);
void setSplitPointY(ColorAdjustmentStage& stage, float y);
void setSplitAngle(ColorAdjustmentStage& stage, float angle);

}  // namespace engine
