// The common form of every shader program generator: precision words, float constants, tap
// varyings, channel swizzles, the shared full-screen vertex shader, and the steps that turn a
// vertex and a fragment text into a linked program in an engine program slot.
//
// Names shared by the engine and the generated shaders: attribute "vaPosition" (location 0),
// varyings "vTexture0" ... "vTextureN", samplers "img0" ... "img3" on units 0 ... 3, uniforms
// "uModelViewProjectionMatrix", "uModelViewProjectionTextureMatrix", "uInvTextureDimension",
// "uInvTextureDimensions", "uTextureDimensions" and "uImg0HalfInvTextureDimensions".
//
// Text is built in std::string; every number goes through std::to_chars, so the process locale
// never changes a program.
#pragma once

#include "graphics/Matrix.h"

#include <string>
#include <vector>

namespace HM::Graphics {
class IShaderProgram;
}

namespace shaders {

// The vertex and fragment texts of one program.
struct ProgramTexts {
    std::string vertex;
    std::string fragment;
};

// One entry of the engine's program cache: empty (null) until a builder fills it.
using ProgramSlot = HM::Graphics::IShaderProgram*;

// The float precision a program is written at. The values are the precision indices the
// positional builders take (0 lowp, 1 mediump, 2 highp).
enum class Precision : int { Low = 0, Medium = 1, High = 2 };

// The reference white the colour texts are written for: the builders' white index.
enum class WhitePoint : int { D50 = 0, D65 = 1 };
// The white of an index as the engine keeps it (1 for D65), the value kept as it is.
constexpr WhitePoint whitePointOf(int index) {
    return static_cast<WhitePoint>(index);
}

// What a filter writes for its filtered value c: the builders' output kind codes.
enum class OutputKind : int {
    Alpha = 0,         // the alpha filtered, written to all four channels
    Red = 1,           // the red filtered, written to all four channels
    RgbLuminance = 3,  // the colour filtered, with its luminance in alpha
    RgbOpaque = 4,     // the colour filtered, with alpha 1
    Rgba = 5,          // all four channels filtered
    AlphaOnly = 7,     // the alpha filtered, into alpha alone (0, 0, 0, c)
};

// The precision index of a precision (0, 1 or 2).
constexpr int precisionIndexOf(Precision precision) {
    return static_cast<int>(precision);
}

// "lowp", "mediump" or "highp" for the precision index 0, 1 or 2 (any other index: "highp").
const char* precisionQualifier(int index);
const char* precisionQualifier(Precision precision);

// The precision word of a vertex shader: "mediump" for index 1, "highp" for any other index
// (a vertex shader is never written at lowp).
const char* vertexPrecisionQualifier(int index);

// A float as a shader constant: six significant digits as printf's "%g" would write them,
// with ".0" appended when the text has neither a point nor an exponent (30 -> "30.0",
// 1234567 -> "1.23457e+06"). A negative value is parenthesised ("(-0.5)") so that it can follow
// any operator, "k -" included, without forming "--". Infinities are written as the largest
// finite float of their sign and NaN as 0.0: the text is always a valid finite constant.
std::string floatLiteral(float x);

// An integer as decimal text.
std::string integerText(long long value);

// The shared full-screen vertex shader: vTexture0 = 0.5 * gl_Position.xy + 0.5, which with the
// orthographic matrix equals vaPosition.xy.
const std::string& defaultVertexShaderSource(int precisionIndex);

// Appends the varying declarations of a pattern of `taps` texture coordinates: vTexture0 (when
// declareFirst is set), then vTexture1 ... up to the smaller of taps and budget. When taps
// exceeds budget and computeExtraTaps is set, the fragment shader computes the remaining
// coordinates itself and gets "uniform vec2 uInvTextureDimensions;" (twoDimensional) or
// "uniform float uInvTextureDimension;". Returns out.
std::string& declareTapVaryings(int taps, bool declareFirst, bool computeExtraTaps, bool twoDimensional,
                                int budget, std::string& out);
// declareTapVaryings with vTexture0 declared and one direction.
std::string& declareTapVaryings1D(int taps, bool computeExtraTaps, int budget, std::string& out);

// The type word ("float", "vec2", "vec3", "vec4") and swizzle ("rb", or ".rb" with
// leadingPoint) of a value holding the given channels (0 red, 1 green, 2 blue, 3 alpha),
// taken in increasing order. Indices outside 0 to 3 are ignored.
void channelTypeAndSwizzle(const std::vector<int>& channels, bool leadingPoint, std::string& type,
                           std::string& swizzle);

// The matrix that maps the unit square to clip space: x' = 2x - 1, y' = 2y - 1, z' = -z.
const CMatrix4& orthographicMatrix();

// Builder steps after the texts are written: ask the calling thread's device for a new program,
// store it in the slot, link the two texts with "vaPosition" at location 0, and set
// "uModelViewProjectionMatrix" to the orthographic matrix. Returns the program (the slot's),
// or null when the slot is null or filled already, or no device is current. The link result
// is not examined: a program that failed to link stays in the slot and draws nothing.
HM::Graphics::IShaderProgram* createProgramInSlot(ProgramSlot* slot, const std::string& vertex,
                                                  const std::string& fragment);

}  // namespace shaders
