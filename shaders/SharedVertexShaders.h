// Vertex shader texts shared by the engine's own programs and some generators, the feature-mask
// coordinate function, and small setters of uniform groups that several passes need.
//
// Each vertex text exists in a "highp" and a "mediump" form: precision index 1 gives "mediump",
// any other index "highp". They differ in how the texture coordinate is formed:
// - defaultVertexShader: vTexture0 = vaPosition.xy (follows the quad, whatever the matrix);
// - dualTextureVertexShader: vTexture0 = 0.5 * gl_Position.xy + 0.5 (follows the screen
//   position) and vTexture1 = vaPosition.xy;
// - textureMatrixVertexShader: vTexture0 = 0.5 * (uModelViewProjectionTextureMatrix *
//   gl_Position).xy + 0.5.
#pragma once

#include "graphics/Matrix.h"
#include "graphics/TypedProgram.h"
#include "graphics/Vector.h"

#include <string>

namespace HM::Graphics {
class IShaderProgram;
}

namespace shaders {

const std::string& defaultVertexShader(int precisionIndex);
const std::string& dualTextureVertexShader(int precisionIndex);
const std::string& textureMatrixVertexShader(int precisionIndex);

// "vec2 recomputeTextureCoordinateAroundCenterCoordinate(vec2 t)": maps t so that uCenter lands
// on (0.5, 0.5), each side scaled linearly. Its user declares "uniform vec2 uCenter;".
const std::string& sharedFeatureMaskShaderFunction();

// "uEdges" = the pair in ascending order, as the anisotropic tensor smoothing takes its edges.
// Nothing on an empty entry.
void setEdgesUniform(HM::Graphics::IShaderProgram* entry, CVector2<float> edges);

// The squiggle wave: a function of one or two texture coordinates that the vertex shader computes
// through texture matrices. The values are those of the "Global Squiggle Based On" setting; a value
// outside them has no text.
enum class SquiggleWave : int {
    Noise = 0,         // snoise(t)
    DoubleNoise = 1,   // snoise((v, v)) with v = snoise(t)
    TiledNoise = 2,    // psrnoise(t, (2, 2), 0)
    Cos = 3,           // cos(t.x) cos(t.y)
    CosNoise = 4,      // cosine mixed with noise, on two wave coordinates
    FlowCos = 5,       // oriented tiles of cos along the stroke direction
    FlowSawtooth = 6,  // oriented tiles of the triangle wave along the stroke direction
};
// The wave the setting's integer names (kept as it is: a value outside the waves has no text).
constexpr SquiggleWave squiggleWaveOf(int basedOn) {
    return static_cast<SquiggleWave>(basedOn);
}
// Whether the wave reads a second texture coordinate (the cosine's, through the second matrix).
constexpr bool hasCosineCoordinate(SquiggleWave wave) {
    return wave == SquiggleWave::CosNoise;
}
// The texture matrices the wave's vertex stage takes: a second one for the cosine's coordinate.
constexpr int waveMatrixCount(SquiggleWave wave) {
    return hasCosineCoordinate(wave) ? 2 : 1;
}
// Whether the wave follows a stroke direction (and is shifted by "uShift" instead of translated).
constexpr bool followsStroke(SquiggleWave wave) {
    return wave == SquiggleWave::FlowCos || wave == SquiggleWave::FlowSawtooth;
}

// The line boil's wave texture for one picture. The defaults move nothing (amplitude 0).
struct SquiggleTexture {
    SquiggleWave waveType = SquiggleWave::Noise;
    float width = 0.0f;
    float height = 0.0f;
    float frequency = 1.0f;
    float shift = 0.0f;
    float amplitude = 0.0f;
    float cosineFrequencyMultiplier = 1.0f;  // wave type 4
    float cosineNoiseMix = 0.0f;             // wave type 4
};

// The squiggle wave's uniforms of a program written for wave kind `kind` (none when `declared` is
// false): the texture matrices (the second one for CosNoise), "uAmplitude", "uShift" (FlowCos and
// FlowSawtooth), "uCosineNoiseMix" (CosNoise).
struct SquiggleWaveUniforms {
    SquiggleWaveUniforms(HM::Graphics::CShaderProgram& p, SquiggleWave kind, bool declared = true);
    // The values a program is built with: identity matrices, amplitude 1, shift 0, mix 0.5.
    void setInitial();
    // The wave texture for one picture: the texture matrix T(0.5, 0.5) R S(f, f) A T(-0.5, -0.5)
    // (and, for CosNoise, the same with the cosine frequency multiplier as the second matrix), the
    // amplitude, the shift (FlowCos, FlowSawtooth) and the cosine noise mix (CosNoise). f is the frequency,
    // times 1.25 for wave type 2 and times 6 for wave types 3 to 6; R translates by the shift except
    // for wave types 5 and 6; A scales the shorter side of a width x height picture by the aspect
    // ratio. The texture's wave type is the kind the program was written for.
    void set(const SquiggleTexture& texture);

    HM::Graphics::CTypedProgram::Matrix4 textureMatrix0;
    HM::Graphics::CTypedProgram::Matrix4 textureMatrix1;
    HM::Graphics::CTypedProgram::Uniform1f amplitude;
    HM::Graphics::CTypedProgram::Uniform1f shift;
    HM::Graphics::CTypedProgram::Uniform1f cosineNoiseMix;
};
// The matrix set as "uModelViewProjectionTextureMatrix0" for a frequency already adjusted to
// the wave type.
CMatrix4 squiggleTextureMatrix(SquiggleWave waveType, float width, float height, float effectiveFrequency,
                               float shift);

// a * (1 - t) + b * t, component-wise.
CVector3 mixVector3(const CVector3& a, const CVector3& b, float t);

// Hermite step t^2 (3 - 2t) of t = clamp((x - edge0) / (edge1 - edge0), 0, 1). Equal edges
// give a hard step at the edge (0 below it, 1 from it on) instead of a division by zero.
float smoothstepValue(float edge0, float edge1, float x);

}  // namespace shaders
