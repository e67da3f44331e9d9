// The colour work of a layer: the Color sub-layer's run over its stages (the passes of its
// families and their processor-side analyses are in engine/passes/), and the tone and hue lookup
// textures.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineParameters.h"
#include "engine/LayerPass.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"
#include "graphics/Vector.h"
#include "shaders/ToneQuantization.h"

class MoxelGraphicsController;
class ProgramCache;

namespace engine {

// The tone textures' contents for a table: the level list (0 to 1), the 256 tone-lookup texels
// and the 256 shade-lookup texels, RGBA bytes each.
struct ToneLookupData {
    std::vector<float> levels;
    std::vector<std::uint8_t> tone;
    std::vector<std::uint8_t> shade;
};
ToneLookupData toneLookupData(const shaders::ToneQuantizationTable& table);

// Rewrites the tone level list and uploads both tone lookup textures.
void uploadToneQuantizationTable(std::vector<float>& levels, const LookupTextures& lookups,
                                 const shaders::ToneQuantizationTable& table);
// Clusters the hues of a width x height RGBA picture into `clusterCount` clusters and uploads the
// bin directions into the hue map texture.
void uploadHueClusterMap(const LookupTextures& lookups, const EngineParameters& params,
                         int analysisWhitePointD65, int clusterCount, int width, int height,
                         const std::uint8_t* pixels);

// The Color passes of layer L into the layer colour texture.
void drawColorSubLayer(const LayerPass& pass, int layer, const CMatrix4& layerMatrix);
// The Color passes of a layer whose colour comes from a colour-save slot.
void drawSavedColorSubLayer(const LayerPass& pass, int layer, const CMatrix4& layerMatrix);

}  // namespace engine
