// The colour-space library of the fragment shaders: sRGB transfer curves, the linear RGB / XYZ
// matrices, CIE Luv (values divided by 100, L from 0 to 1) and IPT (exponent 0.43, sign kept),
// all for sRGB primaries and the D65 white (0.95047, 1.0, 1.08883), and the position-only vertex
// shader of passes that read only the colour already in their target.
//
// Builders splice the texts into a fragment shader, each after an empty line. rgbToLuv, luvToRGB,
// rgbToIPT (linearising) and iptToRGB call the vec3 decoding curve nonlinearToLinearToneCurve
// (ToneCurveSnippets.h; splice its sign-preserving form, which never takes a power of a negative
// number) and the vec3 encoding curve of this file.
//
// Constant matrices are local "const mat3" declarations holding the conventional matrix row by
// row and applied with the colour on the left ("rgb * linearRGBToXYZ"), which computes the
// conventional matrix times the column vector.
//
// No function here lets a NaN through for finite input: every power has a non-negative base,
// rgbToLuv returns black for a colour without luminance, and luvToRGB returns black for L <= 0,
// keeps the chromaticity it divides by away from zero and clamps its result to 0 to 1.
#pragma once

#include <string>

namespace shaders {

// "precision highp float;" (mediump for index 1), the matrix uniform, "vaPosition" and a main
// that only writes gl_Position: no varying.
const std::string& positionOnlyVertexShaderSource(int precisionIndex);

// "vec3 linearToNonlinearToneCurve(vec3 linear)": the sRGB encoding curve (12.92 x below
// 0.0031308, 1.055 x^0.416667 - 0.055 above); a negative component stays on the linear part.
const std::string& linearToNonlinearToneCurveVec3Source();
// "float nonlinearToLinearToneCurve(float nonlinear)": the sRGB decoding curve.
const std::string& nonlinearToLinearToneCurveFloatSource();

// The local constant declarations "linearRGBToXYZ" and "xyzToLinearRGB" (four lines each,
// indented by four blanks), for use inside a function body.
const std::string& linearRGBToXYZSource();
const std::string& xyzToLinearRGBSource();

// "vec3 xyzToXYZWithModifiedY(vec3 xyz, float modifiedY)": the same chromaticity at luminance
// modifiedY; a colour without luminance becomes the reference white times modifiedY.
const std::string& xyzToXYZWithModifiedYSource();

// "vec3 rgbToLuv(vec3 rgb)" of an encoded colour and "vec3 luvToRGB(vec3 luv)" back to an
// encoded colour in 0 to 1.
const std::string& rgbToLuvSource();
const std::string& luvToRGBSource();

// "vec3 rgbToIPT(vec3 rgb)" (of a linear colour, or with linearise of an encoded one) and
// "vec3 iptToRGB(vec3 ipt)" (an encoded colour, not clamped).
const std::string& rgbToIPTSource(bool linearise);
const std::string& iptToRGBSource();

// The chromaticity (u', v') of the reference white as written into the Luv texts.
float referenceWhiteUPrime();
float referenceWhiteVPrime();

// The statement "    float <variable> = <angle of (x, y)>;\n": atan(y, x), or 0 where both are
// zero (there atan is undefined and may give NaN).
std::string hueAngleStatement(const std::string& variable, const std::string& y, const std::string& x);

}  // namespace shaders
