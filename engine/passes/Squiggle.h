// The squiggle family: the displacement of a picture along its flow by the wave ("Squiggle
// Original" and the line boil), its one-pass blend onto the composite, the feature mask that
// scales it, the feature bulge of the layer blend and the noise masks of the sub-layers' noise
// input. The keys follow the wave kind, the feature inversion, the varying budget and the
// precision; the draws set the wave from the parameters and the derived animation.
#pragma once

#include <vector>

#include "engine/passes/ProgramBuild.h"
#include "shaders/SquigglePrograms.h"

namespace engine {
struct LayerPass;
}

namespace engine::passes {

// The displacement of all four channels by the tensor's major direction with the "Global
// Squiggle Based On" wave, scaled by the feature mask with `featureMask`.
shaders::SquiggleOptions squiggleKey(const EngineParameters& params, bool featureMask, int budget,
                                     shaders::Precision precision);
// The arguments of the squiggle blend's builder.
struct SquiggleBlendKey {
    std::vector<int> channels;
    bool img1IsTensor;
    bool minor;
    shaders::SquiggleWave kind;
    int budget;
    shaders::Precision img0Precision;
    shaders::Precision precision;
    bool operator==(const SquiggleBlendKey&) const = default;
};
SquiggleBlendKey squiggleBlendKey(const EngineParameters& params, int budget, shaders::Precision precision);
// What the squiggle's feature mask text is written from.
struct FeatureMaskKey {
    shaders::Precision precision;
    bool invert;  // "Squiggle Original Invert Features On/Off"
    bool operator==(const FeatureMaskKey&) const = default;
};
FeatureMaskKey featureMaskKey(const EngineParameters& params, shaders::Precision precision);

// Squiggle, SquiggleBlend, SquiggleWithFeatureMask and SquiggleFeatureMask (its matrix and
// centre set).
void buildSquigglePrograms(const ProgramBuild& build);
// FeatureBulge, NoiseMask and NoiseMaskThreshold (they follow the precision alone).
void buildFeatureBulgeAndNoiseMaskPrograms(const ProgramBuild& build);

// The displacement program: with the feature mask when `features`.
shaders::SquiggleProgram* displacementProgram(const ProgramCache& cache, bool features);
// The displacement uniforms for layer index k (with the feature-mask range when features): the
// texel size of level 0, the wave with the animated or set frequency and amplitude (times the
// pass count for "Squiggle Original Multiply Method" 2) and the layer's shift.
void setLineBoilUniforms(const ParameterState& parameters, const DerivedData& derived,
                         const InputGeometry& chain, shaders::SquiggleProgram* program, bool features,
                         int passCount, int layerIndex);
// Repaints the single-channel feature mask when it is stale: the features stamped onto a clear
// target (or carved out of a filled one with inverted features).
void drawFaceFeatureMask(const LayerPass& e);
// The noise mask of a sub-layer's noise input with the sub-layer's frequency, shift and step, its
// texture matrix keeping the noise square on a width x height picture. Nothing on a null program.
void setNoiseMaskUniforms(shaders::NoiseMaskProgram* mask, const LineSubLayer& sub, float width,
                          float height);

}  // namespace engine::passes
