// Shadows and highlights tone curves of a luminance in 0 to 1: the logistic curves (a strength
// and a width for each end of the range) and the Yuan curves (a bump x * exp(-14 x^1.6) added at
// the dark end and its mirror image subtracted at the bright end; a narrower bump for negative
// strengths). Text functions write the shader code, setters turn parameter values into
// uniforms, and the logistic highlights curve also exists as a 256-level table for the tone
// quantisation.
#pragma once

#include "graphics/Vector.h"
#include "shaders/ShaderText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shaders {

// Uniforms: "uShadowsStrength" and "uHighlightsStrength" (vec2), "uYuanShadowsStrength" and
// "uYuanHighlightsStrength" (float). The widths are written into the text as exponents, so a
// width change needs a new program while a strength change only sets a uniform.
//
// A logistic term is active when |xs| > 1e-6 and |ws| > 1e-6 (shadows), or |xh - 1| > 1e-6 and
// |wh| > 1e-6 (highlights); a Yuan term when |strength| > 1e-6. Callers write only active terms
// and set only their uniforms: the formulas divide by zero for an inactive term.

// The statements of the active logistic terms on the luminance named L: the new luminance goes
// to O, or, when T names something other than L, T scaled by the ratio of new to old luminance.
// With both terms each is in its own brace block assigning "k5Shadows" / "k5Highlights". One
// statement per line, indented four blanks. With neither term: "O = T;".
std::string shadowsHighlightsSource(bool shadows, bool highlights, const std::string& L, const std::string& T,
                                    const std::string& O, float ws, float wh);

// The values of "uShadowsStrength", "uHighlightsStrength", "uYuanShadowsStrength" and
// "uYuanHighlightsStrength" (what the setters below write).
CVector2<float> shadowsStrengthValue(const CVector2<float>& strengthAndWidth);
CVector2<float> highlightsStrengthValue(const CVector2<float>& strengthAndWidth);
float yuanStrengthValue(float strength);

// "uShadowsStrength" = (11.7 xs log2(e) / ws, ws / (sigma(11.7 xs) - 0.5)) from (xs, ws);
// nothing happens for an empty slot.
void setShadowsStrengthUniform(ProgramSlot program, const CVector2<float>& strengthAndWidth);
// "uHighlightsStrength" likewise from (xh, wh) with 11.7 (1 - xh).
void setHighlightsStrengthUniform(ProgramSlot program, const CVector2<float>& strengthAndWidth);

// The shader function "float yuanShadowsHighlights(float luminance)" with the chosen terms. The
// fixed form always uses the wide bump; the other form picks, per term, the narrow bump when the
// term's strength uniform is negative. Built once per variant and kept for the process.
const std::string& yuanShadowsHighlightsSource(bool shadows, bool highlights, bool fixedConstants);

// "uYuanShadowsStrength" / "uYuanHighlightsStrength" = 3.1 |y| for y >= 0 and -0.744 |y| below;
// nothing happens for an empty slot.
void setYuanShadowsStrengthUniform(ProgramSlot program, float ys);
void setYuanHighlightsStrengthUniform(ProgramSlot program, float yh);

// Resizes list to 256 entries holding the logistic highlights curve (strength xh, width wh) at
// the levels 0 to 255. An inactive curve (|xh - 1| <= 1e-6 or wh <= 1e-6) is the identity.
void highlightsCurveTable(std::vector<std::uint8_t>& list, float xh, float wh);

}  // namespace shaders
