// One direction of a separable Gaussian blur of chosen channels, and the linear-sampled tap
// layout it shares with the other separable passes.
//
// Tap layout of a linear-sampled kernel of n merged taps (shaders/Kernels.h): m = n coordinates
// when n is odd, n + 1 when even. Coordinate 0 is the centre (also when the kernel has no
// centre tap); coordinate 2p - 1 is pair p's negative side, 2p its positive side (pair 1 is the
// nearest to the centre, with offset o[n/2 - 1]). Coordinates below the varying budget B are
// computed per vertex (vTexture0 ... vTexture(B - 1)); the others per fragment from vTexture0
// and "uInvTextureDimension". B must be even and at least 8.
#pragma once

#include "shaders/ShaderText.h"
#include "shaders/StepPrograms.h"

#include <string>
#include <vector>

namespace shaders {

// Type word and swizzle of a texture format the shaders read (TextureFormat values): ALPHA
// "float" ".a", RGB "vec3" ".rgb", RGBA "vec4" "", R8 "float" ".r", RG8 "vec2" ".rg". Other
// codes leave both texts unchanged.
void formatTypeAndSwizzle(int formatCode, std::string& type, std::string& swizzle);

struct LinearTapLayout {
    bool hasCentre = false;         // the merged tap count is odd
    int coordinates = 0;            // m
    bool vTexture0Varying = false;  // budget < m, or a centre tap
};
LinearTapLayout linearTapLayout(int mergedTaps, int budget);

// declareTapVaryings in one direction; fragmentSide asks for the uniform of computed taps.
std::string& declareLinearTapVaryings(int taps, bool declareVTexture0, bool fragmentSide, int budget,
                                      std::string& out);

// The head of a vertex shader that steps along one axis: precision, the matrix,
// "uInvTextureDimension" and the position attribute (the caller declares the varyings next).
std::string axisStepVertexHead(int precisionIndex);

// The vertex main of one direction of a linear-sampled pass, from "void main()" to its closing
// brace: the position, the centre (the varying vTexture0, or a local "textureCenter" when
// vTexture0 is no varying), the innermost pair vTexture1 / vTexture2 and the further pairs.
// The offsets hold at least one pair.
void writeLinearTapVertexMain(int coordinates, const std::vector<double>& offsets, bool vertical,
                              bool centreVarying, int budget, std::string& out);

// Vertex statements for pairs 2 and further (the caller has declared "float k" and written
// vTexture1 and vTexture2 around `centre`). When the budget falls inside a pair, the negative
// side of that pair is written too.
void writeLinearTapCoordinates(int coordinates, const std::vector<double>& offsets, bool vertical,
                               const std::string& centre, int budget, std::string& out);

// Fragment reads of coordinates 3 and further: prefix + i of the given type, read from
// img<sampler> and swizzled; taps beyond the budget are read at positions computed from
// vTexture0. An empty type or swizzle is taken from formatTypeAndSwizzle(formatCode).
struct TapReads {
    int coordinates = 0;
    int sampler = 0;
    std::string prefix = "c";
    bool vertical = false;
    std::string type{};
    std::string swizzle{};
    int formatCode = -1;
    int budget = 8;
};
void writeLinearTapSamples(TapReads reads, const std::vector<double>& offsets, std::string& out);

// The same layout for taps one texel apart. The caller has written
// "float k = uInvTextureDimension;" and the first pair (vertex side); each further pair adds one
// texel. The centre is vTexture0.
void writeUnitTapCoordinates(int coordinates, bool vertical, int budget, std::string& out);
void writeUnitTapSamples(TapReads reads, std::string& out);

// The texts of one direction of the blur: kernelSize is the odd tap count of the unmerged
// kernel (normalised, cutoff 1/510), channels one to four distinct indices (0 red ... 3 alpha).
// keepRGBA keeps the unblurred channels of the centre; edge multiplies the result by the alpha
// of img1 at the centre. A kernel of fewer than three merged taps (kernel size 3 or less, an
// even size, sigma 0) copies the picture unchanged.
struct GaussianBlurOptions {
    int kernelSize = 3;
    std::vector<int> channels{0};
    bool keepRGBA = false;
    bool vertical = false;
    bool edge = false;
    Precision img0Precision = Precision::Medium;
    int budget = 8;
    double sigma = 1.0;
    double scale = 1.0;
    Precision floatPrecision = Precision::High;
    // Three channels (0, 1, 2) without an edge only: what is written is cut to half floats toward
    // zero (halfTowardZeroSource), the program written in OpenGL ES 3.00; the tensor's last
    // smoothing into a 32-bit float flow field.
    bool cutToHalf = false;
};
ProgramTexts gaussianBlurProgramTexts(const GaussianBlurOptions& options);

// One direction of the blur.
class GaussianBlurProgram final : public AxisStepProgram {
public:
    using AxisStepProgram::AxisStepProgram;
    Sampler image{*this, "img0", 0};
};

// Fills an empty slot with the blur program: img0 on unit 0 (img1 on unit 1 with edge),
// "uInvTextureDimension" 0 until the engine sets it (1 / the input's extent along the axis).
GaussianBlurProgram* buildGaussianBlurProgram(ProgramSlot* slot, const GaussianBlurOptions& options);

}  // namespace shaders
