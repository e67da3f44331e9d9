// Distance-field lines: the jump-flood seeds and step, each sub-layer's seed distance and line
// program (plain, squiggled along the distance, squiggled along the eigenvectors), their keys and
// program step, the jump-flood runner, the distance-field run over seed grays, and the vector lines
// of an Edge or Mask sub-layer (seeds from its response, morphology and thinning, the strokes).
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "engine/EngineParameters.h"
#include "engine/LayerPass.h"
#include "engine/LevelPasses.h"
#include "engine/PassRunners.h"
#include "engine/passes/ProgramBuild.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"
#include "graphics/Vector.h"
#include "shaders/DistanceFieldLines.h"
#include "shaders/ShaderText.h"

namespace shaders {
class JumpFloodSeedProgram;
class JumpFloodStepProgram;
}  // namespace shaders

namespace engine::passes {

// How a sub-layer's line is squiggled: the values of the "DF Squiggle Type" setting.
enum class DistanceFieldSquiggle : int {
    None = 0,   // the plain line
    Width = 1,  // the distance perturbed by the wave
    Major = 2,  // the distance looked up along the major eigenvector
    Minor = 3,  // along the minor eigenvector
};

// The distance-field settings of one sub-layer (the Color sub-layer has no vary settings).
struct DistanceFieldSettings {
    float squiggleFrequency = 30.0f;
    float squiggleShift = 0.0f;
    float squiggleAmplitude = 1.0f;
    DistanceFieldSquiggle squiggleType = DistanceFieldSquiggle::None;
    float varyEdge0 = 0.0f;
    float varyEdge1 = 1.0f;
    float varyExponent = 1.0f;
    shaders::DistanceFieldVary varyType = shaders::DistanceFieldVary::None;
    float maximumAbsoluteDistance = 8.0f;
    float edgeOffset = 1.0f;
    float edgeWidth = 1.0f;
    int smoothingIterations = 0;
    bool smoothingFlowFieldOn = false;
};
DistanceFieldSettings distanceFieldSettings(const ColorSubLayer& color);
DistanceFieldSettings distanceFieldSettings(const LineSubLayer& line);

// The arguments of the jump-flood seed's builder: the seed test (0 the red of line seeds, 2 a
// quantised tone's gray).
struct JumpFloodSeedKey {
    int seedTest = 0;
    shaders::Precision precision = shaders::Precision::High;
    bool operator==(const JumpFloodSeedKey&) const = default;
};
JumpFloodSeedKey jumpFloodSeedKey(bool colorSeeds, shaders::Precision precision);

// The arguments of the jump-flood step's builder: the largest distance it must represent.
struct JumpFloodStepKey {
    shaders::Precision precision = shaders::Precision::High;
    float largestDistance = 16.0f;
    bool operator==(const JumpFloodStepKey&) const = default;
};
JumpFloodStepKey jumpFloodStepKey(shaders::Precision precision);

// The arguments of a sub-layer's seed distance builder (sub-layer 0 the Color sub-layer).
struct SeedDistanceKey {
    int seedTest = 0;
    float maximumDistance = 8.0f;
    shaders::Precision precision = shaders::Precision::High;
    bool operator==(const SeedDistanceKey&) const = default;
};
SeedDistanceKey seedDistanceKey(int subLayer, const DistanceFieldSettings& settings,
                                shaders::Precision precision);

// A sub-layer's line program: its form by the squiggle type (plain, along the distance, along the
// major or the minor eigenvector) and the arguments of that form's builder.
struct DistanceFieldLineKey {
    shaders::DistanceFieldLineProgram::Form form = shaders::DistanceFieldLineProgram::Form::Plain;
    shaders::DistanceFieldVary varyType = shaders::DistanceFieldVary::None;
    bool antialias = true;
    std::vector<int> channels{3};
    bool minor = false;  // the eigen form
    shaders::SquiggleWave waveKind = shaders::SquiggleWave::Noise;  // the squiggle forms
    int budget = 8;                                                 // the squiggle forms
    shaders::Precision precision = shaders::Precision::High;
    bool operator==(const DistanceFieldLineKey&) const = default;
};
DistanceFieldLineKey distanceFieldLineKey(const DistanceFieldSettings& settings,
                                          const EngineParameters& params, int budget,
                                          shaders::Precision precision);

// The jump-flood seeds and step, then per active layer and distance-field sub-layer that is on its
// seed distance and line programs.
void buildDistanceFieldPrograms(const ProgramBuild& build);

// The number of jump-flooding passes for a pair of width x height and a maximum distance in
// texels: the halvings, rounding up, that bring M = min(max(width, height), ceil(distance)) down
// to 1 (0 for M below 2), so that the steps 2^(n-1) ... 1 together reach M.
int jumpFloodStepCount(int width, int height, float maximumDistance);

// Jump flooding with steps 2^(n-1) ... 1 texels: each pass writes pair[writeIndex] from the
// other texture and flips writeIndex at once. The latest result is in pair[1 - writeIndex].
// "uTextureDimensions" is set even when no pass runs. Returns the number of passes.
int runJumpFloodSteps(const PassContext& pass, shaders::JumpFloodStepProgram* program,
                      const CVector2<float>& inverseDimensions, const TexturePair& pair,
                      float maximumDistance, int& writeIndex);

// The programs of one distance-field run.
struct DistanceFieldPrograms {
    ProgramEntry seedEntry = ProgramEntry::JumpFloodSeedLines;
    shaders::JumpFloodSeedProgram* seedDistance = nullptr;
    HM::Graphics::IShaderProgram* firstSmoothing = nullptr;
    HM::Graphics::IShaderProgram* secondSmoothing = nullptr;
    shaders::DistanceFieldLineProgram* line = nullptr;
};
// The programs of sub-layer `subLayer` of `layer` (0 Color, 1 Edge, 2 Mask) with the given seeds.
DistanceFieldPrograms distanceFieldPrograms(const ProgramCache& cache, ProgramEntry seedEntry, int layer,
                                            int subLayer);

// The distance-field lines of seed levels first .. last (grays[k]) drawn in place into the
// engine's quantised tone texture. Draws nothing for an empty range but still sets the uniforms.
void drawDistanceFieldLines(const LayerPass& pass, const std::vector<float>& grays, int first, int last,
                            const DistanceFieldSettings& settings, const DistanceFieldPrograms& programs,
                            const CMatrix4& layerMatrix, HM::Graphics::ITexture2D* graySource, bool threeTone,
                            HM::Graphics::ITexture2D* flow, bool secondRun);

// What the vector lines of an Edge or Mask sub-layer draw over.
struct VectorLineRun {
    int layer = 0;
    int subLayer = 1;
    const LineSubLayer& sub;
    const CMatrix4& layerMatrix;
    HM::Graphics::ITexture2D* response = nullptr;  // the xDoG response at level 0
    HM::Graphics::ITexture2D* tones = nullptr;     // the quantised tones: the seeds and the lines
    // A level-0 texture for the morphology passes, leased when they first need it.
    std::function<HM::Graphics::ITexture2D*()> scratch;
    HM::Graphics::ITexture2D* flow = nullptr;  // the flow field the squiggled lines follow
    float midtone = 0.0f;                      // the three-tone midtone level in use
};
// Seeds from the response, morphology and thinning, then the distance-field strokes (twice when
// asked); leaves the tones bound on unit 0 and the level-0 viewport.
void drawVectorLines(const LayerPass& pass, LevelPasses& passes, const VectorLineRun& run);

}  // namespace engine::passes
