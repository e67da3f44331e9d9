// Small text pieces shared by the orientation, line and smoothing generators: header lines,
// sampler declarations, the odd tap-count rule and the first linear-sampled tap pair.
#pragma once

#include "shaders/ShaderText.h"

#include <string>
#include <vector>

namespace shaders {

// "#extension GL_EXT_shader_framebuffer_fetch : require\n": the pass reads the colour already in
// its target through gl_LastFragData[0].
extern const char* const kFramebufferFetchLine;

// "precision <word> float;\n" for a fragment shader of the given precision index.
std::string fragmentPrecisionLine(int precisionIndex);
// "precision <word> float;\n" for a vertex shader ("mediump" for index 1, else "highp").
std::string vertexPrecisionLine(int precisionIndex);

// "uniform <word> sampler2D img<unit>;\n".
std::string samplerLine(int unit, const char* precisionWord);
std::string samplerLineOfIndex(int unit, int precisionIndex);

// Kernels whose weights are written tap by tap exist only for odd tap counts. The engine only
// ever asks for odd counts (asserted in debug builds); any other count is read as the next odd
// count (at least 1), so a generator never indexes an empty or short weight list.
int oddTapCount(int taps);

// The weights of an n-tap Gaussian, normalised, with no tap dropped (n must be odd).
std::vector<double> untrimmedGaussianWeights(int n, double sigma, double scale);

// "vec2(-k, 0.0)" / "vec2(0.0, k)": a tap offset along one axis.
std::string axisOffsetText(bool vertical, bool negative);

// A kernel of fewer than two merged fetches has no innermost pair to place: it is replaced by
// two fetches of weight 0.5 at offset 0, which reads the centre unchanged.
void padToInnermostPair(std::vector<double>& weights, std::vector<double>& offsets);

// The weighted sum of linear-sampled taps named c0 (centre, when the kernel has one), c1 + c2
// (pair 1), c3 + c4 (pair 2) ...: "w * c0 + w1 * (c1 + c2) + ...".
std::string linearTapSum(const std::vector<double>& weights, int coordinates, bool centre);

// The fragment head of a one-tap pass that walks along the direction read from img1: precision,
// img0 (lowp), img1 (mediump when it holds the structure tensor, else lowp),
// "uInvTextureDimensions", the given extra uniform lines and the centre varying.
void writeDirectedPassHead(std::string& fs, bool tensorInput, int budget, int precisionIndex,
                           const std::string& extraUniforms = "");

// The uniforms every builder sets after the link besides the matrix: samplers img0 ... on their
// units. Null-safe.
void setSamplerUnits(HM::Graphics::IShaderProgram* program, int count);

// "vec3 halfTowardZero(vec3 x)" (OpenGL ES 3.00): each channel cut to a half float toward zero,
// as llvmpipe stores it: 11 significant bits from the smallest normal half (2^-14) up, multiples
// of 2^-24 below it, 65504 for a larger finite value; the sign of a zero, infinities and NaNs kept.
const std::string& halfTowardZeroSource();
// A stage's OpenGL ES 1.00 text as written by the builders, as OpenGL ES 3.00 (which has the bit
// operations halfTowardZero takes): the same statements, the stage's inputs and outputs renamed
// (a fragment text writes "fragColor"). Not for texts with extensions or a version line.
std::string asVersion300(const std::string& text, bool fragment);

// Fills an empty slot with the linked texts and sets samplers img0 ... img(count - 1) on their
// units; the new program, or null when none was made.
HM::Graphics::IShaderProgram* createProgramWithSamplers(ProgramSlot* slot, const ProgramTexts& texts,
                                                        int count);

}  // namespace shaders
