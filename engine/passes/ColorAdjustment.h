// The colour-adjustment stages' programs: each stage's key (the options of the adjustments in
// effect), its program step, the uniforms written into its program, and the inputs its draws bind.
// The stage's settings and what a change of one asks for stay in engine/ColorAdjustmentStage.h.
#pragma once

#include "engine/ColorAdjustmentStage.h"
#include "engine/passes/ProgramBuild.h"
#include "shaders/ColorAdjustmentProgram.h"

namespace engine::passes {

// The program options of the stage's settings; without its lookup image (`toneMapLoaded` false)
// the tone map is left out, the rest of the stage still drawn.
shaders::ColorAdjustmentOptions colorAdjustmentKey(const ColorAdjustmentStage& stage, bool toneMapLoaded,
                                                   shaders::Precision precision);

// Builds the stage's program when some adjustment is in effect (loading the tone map's image when
// it takes part), then writes every uniform in effect into it (also when it was built already).
// Nothing for a stage without an engine.
void buildStageProgram(ColorAdjustmentStage& stage);
// "CA Pre", then "CA Post".
void buildColorAdjustmentPrograms(const ProgramBuild& build);

// Writes the given uniform groups (StageUniform bits) from the stage's fields (the split from
// `split`); nothing on a null program.
// Loads the current tone map's image into the stage's texture when none is loaded and the tone
// map is active: colour images as RGBA with nearest sampling, gray ones as R8 with linear
// sampling. False when there is no texture afterwards (a missing image is logged).
bool loadToneMapTexture(ColorAdjustmentStage& stage);
void destroyToneMapTexture(ColorAdjustmentStage& stage);
// "uSplit" of the engine's current geometry: (point x × W / viewport width, point y × H / viewport
// height, cos angle, sin angle), with W × H the size of level 0 (the pixels the stage draws).
CVector4 splitLine(const ColorAdjustmentStage& stage, const InputGeometry& geometry);
void writeStageUniforms(const ColorAdjustmentStage& stage, shaders::ColorAdjustmentProgram* program,
                        unsigned groups, const CVector4& split);

// Binds what a stage's program reads besides its input: for the post stage the unadjusted picture
// `picture` on unit 1 when the effect strength, the compare split or the colour correction read
// it, and the tone map's image on unit 2 when the tone map takes part.
void bindStageInputs(HM::Graphics::IDevice& device, const ColorAdjustmentStage& stage, bool post,
                     HM::Graphics::ITexture2D* picture);
// Draws "CA Pre" over the bound target (framebuffer fetch: it reads what it draws onto). False,
// nothing drawn, when the stage has no program.
bool drawPreStage(HM::Graphics::IDevice& device, const ProgramCache& cache, const ColorAdjustmentStage& pre,
                  HM::Graphics::IVertexArrayObject* quad);

}  // namespace engine::passes
