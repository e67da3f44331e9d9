// The colour work of a layer: the Color sub-layer's run over its stages (the passes of its
// families and their processor-side analyses are in engine/passes/; the tone and hue lookup
// textures in LookupTextures.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineParameters.h"
#include "engine/LayerPass.h"
#include "engine/LookupTextures.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"
#include "graphics/Vector.h"
#include "shaders/ToneQuantization.h"

class ProgramCache;

namespace engine {

// The Color passes of layer L into the layer colour texture.
void drawColorSubLayer(const LayerPass& pass, int layer, const CMatrix4& layerMatrix);
// The Color passes of a layer whose colour comes from a colour-save slot.
void drawSavedColorSubLayer(const LayerPass& pass, int layer, const CMatrix4& layerMatrix);

}  // namespace engine
