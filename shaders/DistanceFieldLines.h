// Distance-field line programs: after the distance pass has written, for one level, the
// normalised distance d of every pixel to that level's seeds (0 on the seeds, 1 at the maximum
// absolute distance D or beyond) into img0, a line program paints the level's gray "uGray" into
// the green channel of its target (read through framebuffer fetch) where the coverage
// DistanceFieldD(d) is low, keeping the target's red and writing blue and alpha 0:
//   output = (target.r, mix(uGray, target.g, coverage), 0, 0).
//
// Variants: plain; "squiggle" (the distance perturbed by a wave of the position, in pixels
// uAmplitude, turned into units of D by uInvMaximumAbsoluteDistance); "eigen squiggle" (the
// distance looked up at a point displaced along the major or minor eigenvector of img2, the
// structure tensor (mediump) or a packed minor-eigenvector texture (lowp)).
//
// Vary types (img1's channel of `channels` is a second gray image that changes the band):
// 0 none, 1 width, 2 offset, 3 offset with minimum; with a vary type the programs declare
// "uVaryEdges" (first (0, 1)) and "uExponent" (1). "uEdges" (first (0.5, 0.5)) comes from
// distanceFieldEdges. The antialias flag widens the smoothstep by 0.7 times the screen-space
// gradient of the distance (GL_OES_standard_derivatives).
//
// The waves FlowCos and FlowSawtooth follow a stroke direction. The eigen variant takes it from its flow input;
// the plain squiggle variant has none and runs those waves unrotated (minorEigenvector (0, 1):
// the identity rotation, so the tiles blend seamlessly into a plain cos or triangle wave of the
// second wave coordinate).
//
// Guards against undefined results: the vary range's smoothstep never gets equal edges, a zero
// base of the vary exponent gives 0 (1 for an exponent of 0 or less) instead of pow(0, e), and
// the offset vary type keeps edge1 at least 1/255 above edge0 like the other types.
#pragma once

#include "graphics/Vector.h"
#include "shaders/ShaderText.h"
#include "shaders/SharedVertexShaders.h"

#include <string>
#include <vector>

namespace shaders {

// How img1's gray changes the band: the values of the "DF Vary Type" setting.
enum class DistanceFieldVary : int {
    None = 0,
    Width = 1,
    Offset = 2,
    OffsetWithMinimum = 3,
};
// Whether the programs read the gray image and declare the vary uniforms.
constexpr bool readsGray(DistanceFieldVary vary) {
    return vary != DistanceFieldVary::None;
}

// "float DistanceFieldD(float d)" (vary type 0) or "float DistanceFieldD(float d, float gray)".
std::string distanceFieldDSource(DistanceFieldVary varyType, bool antialias);

// The "uEdges" pair for a vary type, maximum absolute distance D (texels), edge offset and edge
// width (texels): (o / D, o / D + w / D) for types 0 and 2, (o / D, w / D) for types 1 and 3; a
// negative width (or a zero width with type 0) gives (o / D, o / D).
CVector2<float> distanceFieldEdges(DistanceFieldVary varyType, float maximumAbsoluteDistance,
                                   float edgeOffset, float edgeWidth);

// The distance-field line program of the three forms (plain, squiggled along the distance,
// squiggled along the eigenvectors): img0 the distances, img1 the gray (vary types other than 0),
// img2 the eigenvectors (eigen form), the gray, the edge pair, the vary edges and exponent (vary
// types other than 0), the inverse maximum distance (squiggle form), the texel size (eigen form),
// the wave (squiggle forms).
class DistanceFieldLineProgram final : public HM::Graphics::CTypedProgram {
public:
    enum class Form { Plain, Squiggle, EigenSquiggle };
    DistanceFieldLineProgram(bool targetReadsByCopy, DistanceFieldVary varyType, Form form,
                             SquiggleWave waveKind);
    Images images;
    Uniform1f gray;
    Uniform2f edges;
    Uniform2f varyEdges;
    Uniform1f exponent;
    Uniform1f inverseMaximumAbsoluteDistance;
    Uniform2f inverseTextureDimensions;
    SquiggleWaveUniforms wave;
};

ProgramTexts distanceFieldLineProgramTexts(DistanceFieldVary varyType, bool antialias,
                                           const std::vector<int>& channels, Precision precision);
DistanceFieldLineProgram* buildDistanceFieldLineProgram(ProgramSlot* slot, DistanceFieldVary varyType,
                                                        bool antialias, const std::vector<int>& channels,
                                                        Precision precision);

ProgramTexts distanceFieldSquiggleProgramTexts(DistanceFieldVary varyType, bool antialias,
                                               const std::vector<int>& channels, SquiggleWave waveKind,
                                               int budget, Precision precision);
// First values also: identity texture matrices, uAmplitude 1, uInvMaximumAbsoluteDistance 1, the
// wave's uniform.
DistanceFieldLineProgram* buildDistanceFieldSquiggleProgram(ProgramSlot* slot, DistanceFieldVary varyType,
                                                            bool antialias, const std::vector<int>& channels,
                                                            SquiggleWave waveKind, int budget,
                                                            Precision precision);

struct DistanceFieldEigenSquiggleOptions {
    DistanceFieldVary varyType = DistanceFieldVary::None;
    bool antialias = false;
    std::vector<int> channels{0};
    bool tensorInput = true;
    bool minor = false;
    SquiggleWave waveKind = SquiggleWave::Noise;
    int budget = 8;
    Precision precision = Precision::High;
};
ProgramTexts distanceFieldEigenSquiggleProgramTexts(const DistanceFieldEigenSquiggleOptions& options);
// First values also: identity texture matrices, uAmplitude 1, uInvTextureDimensions (0, 0), the
// wave's uniform; img2 on unit 2.
DistanceFieldLineProgram* buildDistanceFieldEigenSquiggleProgram(
    ProgramSlot* slot, const DistanceFieldEigenSquiggleOptions& options);

}  // namespace shaders
