// Engine constants shared by every pass: the texture templates and the varying budget.
#pragma once

#include "graphics/Graphics.h"

namespace engine {
// Linear filtering, clamped: most intermediate textures.
HM::Graphics::CTextureTemplate linearClampTemplate();
// Nearest filtering, clamped: lookup tables, masks, output and resampling targets.
HM::Graphics::CTextureTemplate nearestClampTemplate();
// The varying budget for a device: the number of two-component varyings it can pass.
int varyingBudgetFor(int maxVaryingComponents);
// Programs that take no tap coordinates in the fragment shader need at least this many.
inline constexpr int kMinimumVaryingBudget = 10;
}  // namespace engine
