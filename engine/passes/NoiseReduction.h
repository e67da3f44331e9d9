// The noise reductions "NR Type" chooses: the bilateral filter along the flow (its major direction,
// then its minor one, over the frame's own flow field at level 1) and the self-guided filter on
// the lightness with the shade restoration after it.
#pragma once

#include "engine/LayerPass.h"
#include "engine/PassRunners.h"
#include "engine/passes/ProgramBuild.h"
#include "shaders/GuidedFilter.h"
#include "shaders/StreamlinePrograms.h"

namespace engine::passes {

// The bilateral pass along the major direction (minor false, writing (v, 1)) or the minor one
// (writing (v, luma of v)). "NR Dimension" 3, 5, 7 or 11 is the tap count at the size slot, any
// other value 9.
shaders::FlowBilateralOptions bilateralKey(const EngineParameters& params, const SizeSlot& slot, int budget,
                                           shaders::Precision precision, bool minor);
// The guided filter's application along one axis; the horizontal pass iterates "NR Guided
// Iterations" times, the vertical one once.
shaders::GuidedFilterApplyOptions guidedApplyKey(const EngineParameters& params, const SizeSlot& slot,
                                                 int budget, shaders::Precision precision, bool vertical);

// The bilateral pair and the guided filter's five programs, each when "NR Type" uses it; the
// horizontal coefficients pass gets "NR Guided Epsilon".
void buildNoiseReductionPrograms(const ProgramBuild& build);

// The guided filter's five passes over the pair; the last writes `target` (in place, without a
// clear, when the target is the source).
struct GuidedFilterPrograms {
    HM::Graphics::IShaderProgram* input = nullptr;
    SeparablePrograms coefficients{};
    SeparablePrograms apply{};
};
void runGuidedFilter(const PassContext& pass, const GuidedFilterPrograms& programs,
                     const CVector2<float>& inverseDimensions, const TexturePair& pair,
                     HM::Graphics::ITexture2D* source, HM::Graphics::ITexture2D* extra,
                     HM::Graphics::ITexture2D* target);

// The bilateral pair over the level-0 input, in place.
void reduceNoiseBilateral(const LayerPass& e);
// The guided filter of the level-0 input, then the shade restoration back into it.
void reduceNoiseGuided(const LayerPass& e);

}  // namespace engine::passes
