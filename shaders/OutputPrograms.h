// Programs that copy a picture into another target (optionally through a texture matrix, with
// red and blue swapped, with a chosen value in alpha) and that resample a picture to another
// size: a bicubic B-spline of four bilinear fetches, and one direction of a separable Lanczos
// filter whose kernel is a polynomial written into the text.
//
// Shared options:
// - alphaMode (output copy): 0 to 4 put the luminance of that type (luminanceExpressionSource)
//   into alpha, 5 writes alpha 1.0, 9 copies all four channels unchanged.
// - luminanceType (resamplers): the luminance type used by output kind 3.
// - colorSpace, linearise, signPreserving, white: passed to the luminance functions (the sRGB
//   curve is always used; signPreserving picks the sign-preserving linearisation).
// - textureMatrix: the vertex shader maps positions through "uModelViewProjectionTextureMatrix".
// - budget: the varying budget; img0Precision, floatPrecision: the sampler and float precisions.
//
// Output kinds of the resamplers (OutputKind: the filtered value c and the output colour):
// Alpha -> (c, c, c, c); Red -> (c, c, c, c); RgbLuminance -> (c, luminance of c); RgbOpaque ->
// (c, 1); Rgba -> c; AlphaOnly -> (0, 0, 0, c). The Lanczos filter knows Red, RgbLuminance,
// RgbOpaque and Rgba.
#pragma once

#include "graphics/TypedProgram.h"
#include "shaders/ShaderText.h"

#include <string>

namespace shaders {

// The output copy's vertex shader. With framebuffer fetch no coordinate is declared or written
// (the copy reads the target itself), also when textureMatrix is set.
std::string outputCopyVertexShaderSource(bool textureMatrix, bool framebufferFetch, int budget,
                                         int floatPrecision);

struct OutputCopyOptions {
    bool swapRedBlue = false;
    int alphaMode = 9;
    int colorSpace = 0;
    bool linearise = false;
    bool signPreserving = false;
    WhitePoint white = WhitePoint::D50;
    bool textureMatrix = false;
    bool framebufferFetch = false;
    int budget = 8;
    Precision img0Precision = Precision::Low;
    Precision floatPrecision = Precision::High;
};
ProgramTexts outputCopyProgramTexts(const OutputCopyOptions& options);
// The output copy: img0 (none when it reads the target), the texture matrix (with textureMatrix).
class OutputCopyProgram final : public HM::Graphics::CTypedProgram {
public:
    OutputCopyProgram(bool targetReadsByCopy, const OutputCopyOptions& o)
        : CTypedProgram(targetReadsByCopy),
          images(*this, o.framebufferFetch ? 0u : Images::bitsOf({0})),
          textureMatrix(*this, "uModelViewProjectionTextureMatrix", o.textureMatrix) {}
    Images images;
    Matrix4 textureMatrix;
};
// Fills an empty slot: "img0" on unit 0 without framebuffer fetch; with textureMatrix,
// "uModelViewProjectionTextureMatrix" = identity until the engine sets it.
OutputCopyProgram* buildOutputCopyProgram(ProgramSlot* slot, const OutputCopyOptions& options);

// The bicubic and Lanczos resamplers: img0, the texture matrix (with textureMatrix), the source's
// size and texel size.
class ResampleProgram final : public HM::Graphics::CTypedProgram {
public:
    ResampleProgram(bool targetReadsByCopy, bool hasTextureMatrix)
        : CTypedProgram(targetReadsByCopy),
          textureMatrix(*this, "uModelViewProjectionTextureMatrix", hasTextureMatrix) {}
    Images images{*this, {0}};
    Matrix4 textureMatrix;
    Uniform2f textureDimensions{*this, "uTextureDimensions"};
    Uniform2f inverseTextureDimensions{*this, "uInvTextureDimensions"};
};

// The resamplers take vTexture0 in texels of the source: the engine sets "uTextureDimensions" to
// the source size and "uInvTextureDimensions" to its reciprocal (first values (1, 1) and (0, 0)).
// img0 must be sampled with linear filtering.
struct BicubicResampleOptions {
    OutputKind outputKind = OutputKind::Rgba;
    int luminanceType = 0;
    int colorSpace = 0;
    bool linearise = false;
    bool signPreserving = false;
    WhitePoint white = WhitePoint::D50;
    bool textureMatrix = false;
    int budget = 8;
    Precision img0Precision = Precision::Low;
    Precision floatPrecision = Precision::High;
};
ProgramTexts bicubicResampleProgramTexts(const BicubicResampleOptions& options);
ResampleProgram* buildBicubicResampleProgram(ProgramSlot* slot, const BicubicResampleOptions& options);

// One direction of the Lanczos filter with tapsPerSide texels on each side (at least 2; the
// engine uses 4): 2n texels read, weighted by sinc(x) sinc(x / n) and divided by the weights'
// sum, so a constant picture stays constant.
struct LanczosResampleOptions {
    int tapsPerSide = 4;
    bool vertical = false;
    OutputKind outputKind = OutputKind::Rgba;
    int luminanceType = 0;
    int colorSpace = 0;
    bool linearise = false;
    bool signPreserving = false;
    WhitePoint white = WhitePoint::D50;
    bool textureMatrix = false;
    int budget = 8;
    Precision img0Precision = Precision::Low;
    Precision floatPrecision = Precision::High;
};
ProgramTexts lanczosResampleProgramTexts(const LanczosResampleOptions& options);
ResampleProgram* buildLanczosResampleProgram(ProgramSlot* slot, const LanczosResampleOptions& options);

}  // namespace shaders
