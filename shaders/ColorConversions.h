// Colour conversions on the processor, with the same constants as the shaders' colour-space
// library so that a colour analysed here and one converted on the graphics processor agree.
// All values are 32-bit floats; CVector3 components are in the order r, g, b (or X, Y, Z;
// L, u, v; I, P, T). Lab and Luv are the CIE values divided by 100 (L from 0 to 1).
//
// Flags: gamma selects the pure power curve with exponent 2.2 instead of the sRGB curve;
// extended lets values leave 0 to 1 (the transfer curves act on |x| and keep the sign, and no
// result is clamped); d65 selects the sRGB primaries with the D65 white instead of the same
// primaries adapted to D50. "RGB" without "Linear" means the encoded (nonlinear) values.
//
// The constant tables are built once, thread-safely; every function may be called from any
// thread.
#pragma once

#include "graphics/Vector.h"

namespace shaders {

// Transfer curves.
void convertNonlinearToLinearRGB(bool gamma, bool extended, const CVector3& in, CVector3& out);
void convertLinearToNonlinearRGB(bool gamma, bool extended, const CVector3& in, CVector3& out);
void convertLinearToNonlinear(bool gamma, float& out, float x);

// Luminance weights: Rec. 601 when rec601 is set, otherwise the Y row of the D65 or D50 matrix.
CVector3 luminanceWeights(bool rec601, bool d65);
// Encoded RGB to linear luminance Y (clamped to 0 to 1 unless extended).
void convertRGBToLinearY(bool gamma, bool extended, bool d65, const CVector3& in, float& out);
// Linear RGB to encoded luminance (Y clamped unless extended, then encoded).
void convertLinearRGBToNonlinearY(bool gamma, bool extended, bool d65, const CVector3& in, float& out);
// CIE lightness L*/100 (D65 weights, never below 0).
void convertLinearRGBToLightness(const CVector3& in, float& out);
void convertRGBToLightness(bool gamma, bool extended, const CVector3& in, float& out);

// Colour spaces.
void convertLinearRGBToXYZ(bool d65, const CVector3& in, CVector3& out);
void convertXYZToLinearRGB(bool extended, bool d65, const CVector3& in, CVector3& out);
void convertXYZToLab(bool d65, const CVector3& in, CVector3& out);
void convertLinearRGBToLab(bool d65, const CVector3& in, CVector3& out);
void convertRGBToLab(bool extended, bool gamma, bool d65, const CVector3& in,
                     CVector3& out);  // note the flag order
void convertXYZToLuv(bool d65, const CVector3& in, CVector3& out);
void convertLuvToXYZ(bool d65, const CVector3& in, CVector3& out);
void convertLinearRGBToLuv(bool d65, const CVector3& in, CVector3& out);
void convertLuvToLinearRGB(bool extended, bool d65, const CVector3& in, CVector3& out);
void convertRGBToLuv(bool gamma, bool extended, bool d65, const CVector3& in, CVector3& out);
void convertLuvToRGB(bool gamma, bool extended, bool d65, const CVector3& in, CVector3& out);
void convertLinearRGBToIPT(bool d65, const CVector3& in, CVector3& out);
void convertRGBToIPT(bool gamma, bool extended, bool d65, const CVector3& in, CVector3& out);

// The largest chroma, on the same 0 to 1 scale, that an sRGB colour of the lightness and hue of
// the Luv colour in can have.
float maxChromaOfLuv(const CVector3& in);

}  // namespace shaders
