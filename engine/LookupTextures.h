// The tone and hue lookup textures: the tone quantisation table turned into the level list and
// the two tone lookups, and the hue clusters of a read-back picture turned into the hue map.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EngineParameters.h"
#include "engine/EngineRecords.h"
#include "shaders/ToneQuantization.h"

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

}  // namespace engine
