// The line step of the rebuild: the xDoG and shock families' programs of every line sub-layer, in
// one fixed order. Above both families, so that neither unit needs the other.
#pragma once

#include "engine/passes/ProgramBuild.h"

namespace engine::passes {

// The line programs of every enabled sub-layer of every active layer in their fixed order: the
// GPU4 chains' Gaussian pairs (kinds 12 and 13), then per layer the Color sub-layer's shock pair
// and GPU4 chain, and the Edge and Mask sub-layers' xDoG, shock pair and GPU4 chain.
void buildLinePrograms(const ProgramBuild& build);

}  // namespace engine::passes
