// The morphology of the seeds of the vector lines: the 3-tap minimum and maximum filters along each
// axis and the thinning sub-iterations, each writing red and completing the colour.
#pragma once

#include "engine/PassRunners.h"
#include "engine/passes/ProgramBuild.h"

namespace shaders {
class ThinningProgram;
}

namespace engine::passes {

// The four 3-tap minimum/maximum filters and the thinning program (entries 491 to 495).
void buildMorphologyPrograms(const ProgramBuild& build);

// `count` separable pairs with the first programs, then `count` with the second ones (4 x count
// passes; nothing for count <= 0).
void runMinMaxIterations(const PassContext& pass, int count, const SeparablePrograms& first,
                         const SeparablePrograms& second, HM::Graphics::ITexture2D* texture,
                         const CVector2<float>& inverseDimensions, HM::Graphics::ITexture2D* scratch);

// One thinning iteration: texture -> scratch ("uSubiteration" 0), scratch -> texture (1).
void runThinningIteration(const PassContext& pass, shaders::ThinningProgram* program,
                          HM::Graphics::ITexture2D* texture, const CVector2<float>& inverseDimensions,
                          HM::Graphics::ITexture2D* scratch);

}  // namespace engine::passes
