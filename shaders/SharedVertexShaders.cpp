/*
 * Supplies vertex shader texts, each built once per precision and then shared, along with the
 * values that wave textures and edge uniforms need. For a wave texture, the constructor of
 * SquiggleWaveUniforms declares only the uniforms its kind uses, while setInitial and set write
 * all five members whatever the kind. The matrices set writes come from squiggleTextureValues,
 * which scales the frequency by wave type before squiggleTextureMatrix composes the transform. Two
 * small helpers reproduce GLSL's mix and smoothstep on the CPU.
 */
#include "shaders/SharedVertexShaders.h"

#include "graphics/Graphics.h"

#include <algorithm>

namespace shaders {

namespace {

// The snippets bring their own line ends. The statements must follow the gl_Position assignment,
// because some of them read it.
std::string vertexText(const char* precision, const char* uniforms, const char* varyings,
                       const char* statements) {
    std::string text = "precision " + std::string(precision) + " float;\n";
    text += "uniform mat4 uModelViewProjectionMatrix;\n";
    text += uniforms;
    text += "attribute vec3 vaPosition;\n";
    text += varyings;
    text += "\nvoid main()\n{\n";
    text += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    text += statements;
    text += "}\n";
    return text;
}

const std::string& pick(int precisionIndex, const std::string& highp, const std::string& mediump) {
    return precisionIndex == 1 ? mediump : highp;
}

}  // namespace

const std::string& defaultVertexShader(int precisionIndex) {
    static const char* const varyings = "varying vec2 vTexture0;\n";
    // The coordinate is the quad's own position, so the matrix moves the drawn quad without
    // changing what it samples.
    static const char* const statements = "    vTexture0 = vaPosition.xy;\n";
    static const std::string highp = vertexText("highp", "", varyings, statements);
    static const std::string mediump = vertexText("mediump", "", varyings, statements);
    return pick(precisionIndex, highp, mediump);
}

const std::string& dualTextureVertexShader(int precisionIndex) {
    static const char* const varyings = "varying vec2 vTexture0;\nvarying vec2 vTexture1;\n";
    // vTexture0 is the place in the render target and vTexture1 the place within the quad; they
    // differ once the matrix is not the plain unit-square mapping.
    static const char* const statements =
        "    vTexture0 = (0.5 * gl_Position.xy) + 0.5;\n"
        "    vTexture1 = vaPosition.xy;\n";
    static const std::string highp = vertexText("highp", "", varyings, statements);
    static const std::string mediump = vertexText("mediump", "", varyings, statements);
    return pick(precisionIndex, highp, mediump);
}

const std::string& textureMatrixVertexShader(int precisionIndex) {
    static const char* const uniforms = "uniform mat4 uModelViewProjectionTextureMatrix;\n";
    static const char* const varyings = "varying vec2 vTexture0;\n";
    // The texture matrix acts on clip-space coordinates from -1 to 1, before the change to 0 to 1.
    // There is no division by w, so both matrices are expected to be affine.
    static const char* const statements =
        "    vTexture0 = (0.5 * (uModelViewProjectionTextureMatrix * gl_Position).xy) + 0.5;\n";
    static const std::string highp = vertexText("highp", uniforms, varyings, statements);
    static const std::string mediump = vertexText("mediump", uniforms, varyings, statements);
    return pick(precisionIndex, highp, mediump);
}

// Remaps each axis in two linear pieces so that uCenter lands on 0.5 while 0 and 1 stay put. With
// a centre of 0.25, t = 0.125 gives 0.25 and t = 0.625 gives 0.75. The including shader must
// declare uCenter before this text, with components strictly between 0 and 1, as both pieces
// divide by it or its complement.
const std::string& sharedFeatureMaskShaderFunction() {
    static const std::string text =
        "vec2 recomputeTextureCoordinateAroundCenterCoordinate(vec2 t)\n"
        "{\n"
        "    t = clamp(t, 0.0, 1.0);\n"
        "    vec2 a = step(uCenter, t);\n"
        "    vec2 invDoubleCenter = 0.5 / uCenter;\n"
        "    vec2 tn0 = t * invDoubleCenter;\n"
        "    vec2 invOneMCenter = 1.0 / vec2(1.0 - uCenter);\n"
        "    vec2 tn1 = 0.5 * (1.0 + ((t - uCenter) * invOneMCenter));\n"
        "    return mix(tn0, tn1, a);\n"
        "}\n";
    return text;
}

void setEdgesUniform(HM::Graphics::IShaderProgram* entry, CVector2<float> edges) {
    if (!entry) return;
    // The smaller edge goes first, so (0.8, 0.2) is sent as (0.2, 0.8).
    if (edges.x <= edges.y)
        entry->setUniform2f("uEdges", edges);
    else
        entry->setUniform2f("uEdges", CVector2<float>(edges.y, edges.x));
}

CMatrix4 squiggleTextureMatrix(SquiggleWave waveType, float width, float height, float effectiveFrequency,
                               float shift) {
    const CMatrix4 r =
        followsStroke(waveType) ? CMatrix4::identity() : CMatrix4::translation(shift, shift, 0.0f);
    CMatrix4 a = CMatrix4::identity();
    if (width > 0.0f && height > 0.0f)  // an empty picture keeps its texture coordinates square
        a = width < height ? CMatrix4::scale(width / height, 1.0f, 1.0f)
                           : CMatrix4::scale(1.0f, height / width, 1.0f);
    // Read from right to left: centre on the origin, correct the aspect, scale by frequency,
    // shift, move back. The shift comes after the scaling, so frequency does not multiply it. For
    // 200 x 100 at frequency 6 without shift, (1, 1) goes through (0.5, 0.25) and (3, 1.5) to
    // (3.5, 2).
    return CMatrix4::translation(0.5f, 0.5f, 0.0f) * r *
           CMatrix4::scale(effectiveFrequency, effectiveFrequency, 1.0f) * a *
           CMatrix4::translation(-0.5f, -0.5f, 0.0f);
}

namespace {

// The texture matrices of a wave texture.
struct SquiggleTextureValues {
    CMatrix4 m0;
    CMatrix4 m1;  // wave type 4
};

SquiggleTextureValues squiggleTextureValues(const SquiggleTexture& texture) {
    const SquiggleWave waveType = texture.waveType;
    float f = texture.frequency;
    // A frequency of 2 becomes 2.5 for tiled noise and 12 from Cos to FlowSawtooth; other types
    // keep it. The range test depends on the order of the enumerators.
    if (waveType == SquiggleWave::TiledNoise)
        f = texture.frequency * 1.25f;
    else if (waveType >= SquiggleWave::Cos && waveType <= SquiggleWave::FlowSawtooth)
        f = texture.frequency * 6.0f;
    SquiggleTextureValues v{squiggleTextureMatrix(waveType, texture.width, texture.height, f, texture.shift),
                            CMatrix4::identity()};
    // The multiplier applies to the already scaled f. Other wave types leave m1 as the identity.
    if (hasCosineCoordinate(waveType))
        v.m1 = squiggleTextureMatrix(waveType, texture.width, texture.height,
                                     f * texture.cosineFrequencyMultiplier, texture.shift);
    return v;
}

}  // namespace

SquiggleWaveUniforms::SquiggleWaveUniforms(HM::Graphics::CShaderProgram& p, SquiggleWave kind, bool declared)
    : textureMatrix0(p, "uModelViewProjectionTextureMatrix0", declared),
      textureMatrix1(p, "uModelViewProjectionTextureMatrix1", declared && hasCosineCoordinate(kind)),
      amplitude(p, "uAmplitude", declared),
      shift(p, "uShift", declared && followsStroke(kind)),
      cosineNoiseMix(p, "uCosineNoiseMix", declared && hasCosineCoordinate(kind)) {}

void SquiggleWaveUniforms::setInitial() {
    const CMatrix4 identity = CMatrix4::identity();
    textureMatrix0.set(identity);
    textureMatrix1.set(identity);
    amplitude.set(1.0f);
    cosineNoiseMix.set(0.5f);
    shift.set(0.0f);
}

void SquiggleWaveUniforms::set(const SquiggleTexture& texture) {
    const SquiggleTextureValues v = squiggleTextureValues(texture);
    textureMatrix0.set(v.m0);
    textureMatrix1.set(v.m1);
    amplitude.set(texture.amplitude);
    // The shift acts through this uniform when followsStroke holds, and through the matrices
    // otherwise; squiggleTextureMatrix leaves it out in the first case so that it does not count
    // twice.
    shift.set(texture.shift);
    cosineNoiseMix.set(texture.cosineNoiseMix);
}

CVector3 mixVector3(const CVector3& a, const CVector3& b, float t) {
    // This form returns exactly b at t = 1 for finite inputs, which a + (b - a) * t may miss by
    // rounding. t is not clamped.
    return {a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t, a.z * (1.0f - t) + b.z * t};
}

float smoothstepValue(float edge0, float edge1, float x) {
    // Equal edges become a hard step, which avoids dividing by zero.
    if (edge0 == edge1) return x < edge0 ? 0.0f : 1.0f;
    float t = (x - edge0) / (edge1 - edge0);
    // Written as a negation so that NaN also becomes 0. Edges 0.2 and 0.6 with x = 0.3 give t =
    // 0.25 and a result of 0.15625. Reversed edges give a falling curve.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace shaders
