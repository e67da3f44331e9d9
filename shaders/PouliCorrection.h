// Saturation correction after tone mapping: in IPT, keep the tone-mapped intensity, take the hue
// of the colour before tone mapping and choose the chroma so that chroma / |(I, chroma)| equals
// that colour's. Both arguments and the result are encoded sRGB colours.
#pragma once

#include <string>

namespace shaders {

// rgbToIPT (linearising) and iptToRGB, each followed by an empty line, then
// "vec3 colorCorrectionMethodPouli(vec3 rgbOriginal, vec3 rgbTMO)". With the exponent flag the
// chroma is raised to "uPouliSaturationExponent", which the calling program declares and sets.
// The caller also splices the vec3 decoding curve (ToneCurveSnippets.h) and the vec3 encoding
// curve (ColorSpaceSources.h) before this text.
//
// The chroma r * C' (r the ratio of the two saturations, C' the tone-mapped chroma at the original
// intensity) is computed in the equal form s * |(I_t, C')|, s the original saturation: it does
// not divide by C', so a neutral tone-mapped colour gets the original saturation at its own
// intensity, and a black tone-mapped colour (I_t = 0) stays black instead of giving 0/0. A neutral
// original colour keeps chroma 0 (no hue to give).
std::string colorCorrectionMethodPouliSource(bool exponent);

}  // namespace shaders
