// Shader functions that read a direction per pixel from the structure tensor (E, G, F in xyz)
// or from a packed minor-eigenvector texture (0.5 v + 0.5 in xy), step from pixel to pixel along
// that direction field, and integrate an image along the resulting streamline (line integral
// convolution with Gaussian weights).
//
// The minor eigenvector runs along an edge (the flow); the major one, the minor turned by a
// quarter turn (-v.y, v.x), runs across it. Eigenvectors have no sign: every step flips the new
// vector when it points against the previous one.
//
// A program splices each function after the ones it calls: the tensor conversion, the reader,
// the arc cosine (curvature-limited integration), the next-step reader, the integration.
#pragma once

#include <string>

namespace HM::Graphics {
class IShaderProgram;
}

namespace shaders {

// The two texts a curvature-limited walk is written as; both sum the same steps in the same order
// and draw the same bytes. The loop is one text for every length (its steps a uniform), whose code
// llvmpipe makes quickly but which pays for the loop's bookkeeping at every step of every pixel;
// written out, the walk is branch-free step by step, one text per step count, faster to draw but
// several times slower to make code for (the shock streamline about 0.6 s a variant against 0.1 s).
// Walks longer than the longest written out loop in either form.
enum class WalkForm : int { Loop = 0, WrittenOut = 1 };

// "vec2 structureTensorToMinorEigenvector(vec3 egf)": the unit minor eigenvector of the tensor,
// (0, 1) for a zero, isotropic or negative-trace tensor; with pack mapped to 0.5 v + 0.5.
std::string structureTensorToMinorEigenvectorSource(bool pack);

// A reader returning a vec2 eigenvector, named `name` or, when empty, "readMinorEigenvector" /
// "readMajorEigenvector". With a coordinate text (e.g. "vTexture0") it takes no parameter and
// reads `sampler` there; with an empty one it takes "vec2 coord". fromTensor converts a tensor
// texel (the unpacked structureTensorToMinorEigenvector must be in the program); otherwise the
// texel is a packed eigenvector. maxNorm rescales to max(|x|, |y|) = 1 (one texel per step along
// the dominant axis).
std::string readEigenvectorSource(bool minor, bool fromTensor, bool maxNorm, const std::string& name,
                                  const std::string& sampler, const std::string& coordinate);

// "vec2 readNextMinorEigenvector(vec2 textureCoordinate, vec2 previousEigenvector[, out float
// cosTheta])" (or ...Major...): the eigenvector at the coordinate, aligned with the previous one.
// Order 1 reads once; any other order takes the midpoint step, reading again half a step (of
// `step` texels) ahead. Needs the reader of the same kind with a coordinate parameter and
// "uInvTextureDimensions".
std::string readNextEigenvectorSource(bool minor, int integrationOrder, bool withCosTheta, float step);

// "float acosine(float inX)": a polynomial arc cosine of order 1, 2 or 3 (any other: 1).
const std::string& acosineSource(int order);

// "<type> streamlineIntegration()": the Gaussian-weighted mean of img0's channels `swizzle`
// (with its leading point) along the streamline through vTexture0. Fixed form: `taps` samples
// (odd; 1 reads the texel alone), weights of a Gaussian of sigma * scale. Curvature-limited form:
// at most taps/2 - 1 samples per side, each turn of the flow spending part of the length budget,
// written in the form `walk`.
// Needs img0, vTexture0, uInvTextureDimensions, the reader and next-step reader of the same kind
// (with cosTheta exactly when curvature-limited) and, curvature-limited, acosine.
std::string streamlineIntegrationSource(bool minor, int taps, bool curvatureLimited, const std::string& type,
                                        const std::string& swizzle, double sigma, double scale, float step,
                                        WalkForm walk = WalkForm::Loop);

// The curvature-limited walk's values, which its text takes as uniforms: the Gaussian's factor
// (exp2 of it times the squared distance), the length budget, the turn's weight and the steps
// per side (a walk written out holds its steps in its text instead). setStreamlineWalk sets them on
// a program that walks in the form `walk`.
struct StreamlineWalkValues {
    float gaussian = 0.0f;
    float limit = 0.0f;
    float turn = 0.0f;
    float steps = 0.0f;
};
StreamlineWalkValues streamlineWalkValues(int taps, double sigma, double scale, float step);
void setStreamlineWalk(HM::Graphics::IShaderProgram& program, const StreamlineWalkValues& values,
                       WalkForm walk = WalkForm::Loop);
// Whether a walk of `steps` per side is written out step by step in the form `walk`.
bool walkWrittenOut(WalkForm walk, float steps);

}  // namespace shaders
