// Jump flooding on packed pixel coordinates: the seed program marks the pixels of a gray image
// that pass a test against the level "uGray" and writes their own coordinate; each step program
// pass gives every pixel the nearest seed coordinate among itself and eight neighbours one step
// away; the distance program writes the distance to the nearest seed, divided by the maximum
// absolute distance D, into all four channels (0 on seed pixels).
//
// Packed coordinate (ordinary RGBA8 texture, each byte b stored as b / 255): x and y of 14 bits
// each (0 to 16383, every coordinate of the largest texture the device can make):
//   red   = bits 11..4 of x,
//   green = bits 3..0 of x (high nibble) and bits 11..8 of y (low nibble),
//   blue  = bits 7..0 of y,
//   alpha = 128 + 4 * (x >> 12) + (y >> 12) for a seed; a texel without a seed is all zero.
// For coordinates below 4096 the red, green and blue bytes are the 12 + 12 bit layout
// (N = 4096 x + y) and alpha is 128 / 255. A texel counts as a seed when its alpha is at least
// 0.5; an all-zero texel decodes to (0, 0).
//
// Seed tests (g the sampled gray, epsilon 2/255): 0 g <= uGray + epsilon; 1 |g - uGray| <=
// epsilon; 2 g >= uGray - epsilon.
//
// Uniforms the engine sets: "uTextureDimensions" = (width, height) of the target (seed, step and
// distance programs), "uGray" (seed and distance), and per step "uInvTextureDimensions" = the
// step length in texels times (1/width, 1/height). The coordinate textures must be sampled
// nearest, at texel centres.
#pragma once

#include "graphics/TypedProgram.h"
#include "shaders/ShaderText.h"

#include <string>

namespace shaders {

// "vec4 encodeFragCoord(vec2 fragCoord)": the packed texel (alpha marks the seed) of floor(p).
const std::string& encodeFragCoordSource();
// "vec2 decodeFragCoord(vec4 encodedFragCoord)": the coordinate of a packed texel.
const std::string& decodeFragCoordSource();

// The text of seed test `index` (0 to 2) in the seed program ("a" the gray) or in the distance
// program ("c0"); any other index is read as 0.
std::string seedTestSource(int index, bool distanceProgram);

ProgramTexts jumpFloodSeedProgramTexts(int seedTest, Precision precision);
// The seed program and the seed distance program: img0 (and img1 for the distance), the picture
// size, the gray of the level.
class JumpFloodSeedProgram final : public HM::Graphics::CTypedProgram {
public:
    JumpFloodSeedProgram(bool targetReadsByCopy, bool distance)
        : CTypedProgram(targetReadsByCopy),
          images(*this, distance ? Images::bitsOf({0, 1}) : Images::bitsOf({0})) {}
    Images images;
    Uniform2f textureDimensions{*this, "uTextureDimensions"};
    Uniform1f gray{*this, "uGray"};
};

// First values: uTextureDimensions (0, 0), img0 on unit 0, uGray 0.
JumpFloodSeedProgram* buildJumpFloodSeedProgram(ProgramSlot* slot, int seedTest, Precision precision);

// The step's texts for a given largest float L of the precision (the initial nearest distance).
ProgramTexts jumpFloodStepProgramTexts(Precision precision, float largestFloat);
// Builds nothing (the slot stays empty) unless the precision is medium or high and m * m fits in
// the largest float of that precision on the current device. First values: uInvTextureDimensions
// and uTextureDimensions (0, 0), img0 on unit 0.
class JumpFloodStepProgram final : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Images images{*this, {0}};
    Uniform2f inverseTextureDimensions{*this, "uInvTextureDimensions"};
    Uniform2f textureDimensions{*this, "uTextureDimensions"};
};
JumpFloodStepProgram* buildJumpFloodStepProgram(ProgramSlot* slot, Precision precision,
                                                float largestDistance);

ProgramTexts seedDistanceProgramTexts(int seedTest, float maximumAbsoluteDistance, Precision precision);
// img0 the final coordinate texture, img1 the gray source. First values: uTextureDimensions (0, 0),
// img0 0, img1 1, uGray 0.
JumpFloodSeedProgram* buildSeedDistanceProgram(ProgramSlot* slot, int seedTest, float maximumAbsoluteDistance,
                                               Precision precision);

}  // namespace shaders
