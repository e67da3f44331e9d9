// Shader functions that convert between stored (gamma-encoded) colour and linear light, and
// reduce a colour to one luminance value. Builders splice the function texts into their
// fragment shaders and use the luminance statement inside main.
//
// Colour space index: 0 sRGB primaries (functions named with "rgb"), 1 Display P3 primaries
// (named with "displayP3"); any other index gives empty text. White: D50 or D65 (WhitePoint).
// A program that calls rgbToNonlinearY needs linearToNonlinearToneCurve (and, with the
// linearise flag, nonlinearToLinearToneCurve); rgbToLinearY and rgbToLXX with the linearise
// flag need nonlinearToLinearToneCurve.
#pragma once

#include <string>

#include "shaders/ShaderText.h"

namespace shaders {

// "vec3 nonlinearToLinearToneCurve(vec3 nonlinear)": the sRGB transfer curve (or the power 2.2
// with gamma22); the sign-preserving form maps a negative component to the negated curve of its
// magnitude.
const std::string& nonlinearToLinearToneCurveVec3Source(bool gamma22, bool signPreserving);

// "float linearToNonlinearToneCurve(float linear)": the inverse sRGB curve (or the power 1/2.2).
const std::string& linearToNonlinearToneCurveFloatSource(bool gamma22);

// The luminance weights (the Y row of the space's RGB-to-XYZ matrix) as a vec3 constant.
const std::string& luminanceWeightsSource(int colorSpace, WhitePoint white);

// "float rgbToNonlinearY(vec3 rgb)" / "float displayP3ToNonlinearY(vec3 displayP3)": the
// gamma-encoded luminance, clamped to 0 to 1.
std::string rgbToNonlinearYSource(int colorSpace, bool linearise, WhitePoint white);
// "float rgbToLinearY(vec3 rgb)" / "float displayP3ToLinearY(vec3 displayP3)": the linear
// luminance, clamped to 0 to 1.
std::string rgbToLinearYSource(int colorSpace, bool linearise, WhitePoint white);
// "float rgbToLXX(vec3 rgb)": CIE lightness divided by 100 (not clamped), for either space.
std::string rgbToLXXSource(int colorSpace, bool linearise, WhitePoint white);

// Luminance of `argument` (any vec3 expression) by type: 0 Rec. 601 luma, 1 nonlinear Y,
// 2 linear Y, 3 weighted sum without linearisation, 4 L* / 100. With a variable name the
// statement "    name = expression;\n", else the bare expression. Empty for a type above 4 or
// a colour space whose functions do not exist.
std::string luminanceExpressionSource(int type, int colorSpace, WhitePoint white, const std::string& argument,
                                      const std::string& variable);

}  // namespace shaders
