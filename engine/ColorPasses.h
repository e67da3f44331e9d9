// The colour work of a layer: the Color sub-layer passes with their processor-side analysis, the
// tone and hue lookup textures, the distance-field line stage shared with the line sub-layers,
// and the automatic three-tone levels.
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

namespace shaders {
class HSVAdjustProgram;
class JumpFloodSeedProgram;
class DistanceFieldLineProgram;
}  // namespace shaders

namespace engine {

// The (hue, saturation, value) amounts of a layer's colour change for its methods.
CVector3 colorChangeValues(const ColorSubLayer& color);
// The three amounts of a colour-change program (nothing on an empty entry).
void setColorChangeUniforms(shaders::HSVAdjustProgram* program, const ColorSubLayer& color);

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

// The distance-field settings of one sub-layer (the Color sub-layer has no vary settings).
struct DistanceFieldSettings {
    float squiggleFrequency = 30.0f;
    float squiggleShift = 0.0f;
    float squiggleAmplitude = 1.0f;
    int squiggleType = 0;
    float varyEdge0 = 0.0f;
    float varyEdge1 = 1.0f;
    float varyExponent = 1.0f;
    int varyType = 0;
    float maximumAbsoluteDistance = 8.0f;
    float edgeOffset = 1.0f;
    float edgeWidth = 1.0f;
    int smoothingIterations = 0;
    bool smoothingFlowFieldOn = false;
};
DistanceFieldSettings distanceFieldSettings(const ColorSubLayer& color);
DistanceFieldSettings distanceFieldSettings(const LineSubLayer& line);

// The programs of one distance-field run.
struct DistanceFieldPrograms {
    ProgramEntry seedEntry = ProgramEntry::JumpFloodSeedLines;
    shaders::JumpFloodSeedProgram* seedDistance = nullptr;
    HM::Graphics::IShaderProgram* firstSmoothing = nullptr;
    HM::Graphics::IShaderProgram* secondSmoothing = nullptr;
    shaders::DistanceFieldLineProgram* line = nullptr;
};

// The distance-field lines of seed levels first .. last (grays[k]) drawn in place into the
// engine's quantised tone texture. Draws nothing for an empty range but still sets the uniforms.
void drawDistanceFieldLines(const LayerPass& pass, const std::vector<float>& grays, int first, int last,
                            const DistanceFieldSettings& settings, const DistanceFieldPrograms& programs,
                            const CMatrix4& layerMatrix, HM::Graphics::ITexture2D* graySource, bool threeTone,
                            HM::Graphics::ITexture2D* flow, bool secondRun);

// Reduces `source` (level-0 size) to level 1, reads it back and recomputes the automatic
// three-tone levels; clears threeToneLevelsDirty.
void updateAutoThreeToneLevels(const LayerPass& pass, HM::Graphics::ITexture2D* source);

// The Color passes of layer L into the layer colour texture.
void drawColorSubLayer(const LayerPass& pass, int layer, const CMatrix4& layerMatrix);
// The Color passes of a layer whose colour comes from a colour-save slot.
void drawSavedColorSubLayer(const LayerPass& pass, int layer, const CMatrix4& layerMatrix);

}  // namespace engine
