/*
 * Takes a setting from its stored field to the engine: setStageSetting has changeStageSetting
 * store the value and decide what follows, then carryOutStageChange marks caches dirty or writes
 * uniforms into the built program. The split setters need no such decision and share
 * setSplitField. While s.programs is null, values are still stored but nothing reaches the engine.
 */
#include "engine/ColorAdjustmentChanges.h"

#include "engine/EngineRecords.h"
#include "engine/passes/ColorAdjustment.h"

namespace engine {

void carryOutStageChange(ColorAdjustmentStage& s, const StageChange& c) {
    if (s.programs == nullptr || !c.stored) return;
    if (c.mark && s.stageIndex != 1 && s.derived != nullptr) {  // "CA Pre" only
        s.derived->hueClustersDirty = true;
        s.derived->toneTableDirty = true;
    }
    // Comes before the release branch, which returns: placed after it, a switch of tone map would
    // leave the old image in place.
    if (c.destroyToneMap) passes::destroyToneMapTexture(s);
    if (c.release) {
        // The stage's program is written from other options now: the next rebuild finds it.
        s.programs->programCache.markDirty();
        return;
    }
    if (c.uniforms != 0) {
        if (auto* program =
                s.programs->programCache.programAs<shaders::ColorAdjustmentProgram>(s.programEntry()))
            passes::writeStageUniforms(s, program, c.uniforms, passes::splitLine(s, *s.geometry));
    }
}

StageChange setStageSetting(ColorAdjustmentStage& stage, StageSetting setting, float x) {
    const StageChange change = changeStageSetting(stage, setting, x);
    carryOutStageChange(stage, change);
    return change;
}

namespace {

void setSplitField(ColorAdjustmentStage& s, float& field, float value) {
    if (field == value) return;
    field = value;
    // A hidden split keeps the new value but writes no uniform.
    if (!s.compareShowing || s.programs == nullptr) return;
    if (auto* program = s.programs->programCache.programAs<shaders::ColorAdjustmentProgram>(s.programEntry()))
        passes::writeStageUniforms(s, program, kUniformSplit, passes::splitLine(s, *s.geometry));
}

}  // namespace

void setSplitPointX(ColorAdjustmentStage& s, float x) {
    setSplitField(s, s.splitPointX, x);
}
void setSplitPointY(ColorAdjustmentStage& s, float y) {
    setSplitField(s, s.splitPointY, y);
}
void setSplitAngle(ColorAdjustmentStage& s, float angle) {
    setSplitField(s, s.splitAngle, angle);
}

}  // namespace engine
