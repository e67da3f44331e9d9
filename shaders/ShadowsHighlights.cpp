/*
 * Writes GLSL for the tone curves and computes the uniform values that code reads, so the shader
 * text and the arithmetic here must change together. For a logistic curve the width enters twice,
 * as an exponent in the text and inside the uniform, and both must come from the same width. The
 * highlights curve is also evaluated on the CPU for a byte table, repeating the shader's formula.
 */
#include "shaders/ShadowsHighlights.h"

#include "graphics/Graphics.h"

#include <cmath>
#include <array>

namespace shaders {
namespace {

constexpr float kSteepness = 11.7f;
constexpr float kLog2E = 1.442695f;  // log2(e): the shaders' exp2(k x) is exp(x) for k = log2(e)
constexpr float kLnOfWeightFloor = -5.115996f;  // ln 0.006: the weight at the end of a curve's band
constexpr float kActivityThreshold = 0.000001f;

float logistic(float t) {
    return 1.0f / (1.0f + std::exp(-t));
}

// The exponent that makes the weight of a term fall to 0.006 at the edge of its band.
float bandExponent(float width) {
    // For width 0.5 this is -5.115996 / -0.693147 = 7.381, and 0.5 to that power is 0.006. The
    // width must lie between 0 and 1: at 1 the exponent is 0, and above 1 the logarithm is NaN.
    return kLnOfWeightFloor / std::log(1.0f - width);
}

// The first component stretches the logistic over the band, and the second rescales it so that the
// curve meets the identity at the band's edge. For shadows, L = width gives k0 =
// logistic(steepness) - 0.5, hence k1 = width. Steepness 5.85 and width 0.5 give about (16.88,
// 1.006).
CVector2<float> logisticUniform(float steepness, float width) {
    return {steepness * kLog2E / width, width / (logistic(steepness) - 0.5f)};
}

// The result keeps the sign of the strength, which the shader tests to choose its bump: -0.5 gives
// -0.372.
float yuanUniform(float strength) {
    return strength >= 0.0f ? std::fabs(strength) * 3.1f : std::fabs(strength) * -0.744f;
}

// The statements of one term up to "k1" and "w0", each line prefixed with indent; the term's
// value is then w0 * k1 + (1.0 - w0) * L.
std::string shadowsTerm(const std::string& L, float ws, const std::string& indent) {
    std::string s;
    s += indent + "float k0 = 1.0 / (1.0 + exp2(-" + L + " * uShadowsStrength.x)) - 0.5;\n";
    s += indent + "float k1 = uShadowsStrength.y * k0;\n";
    // The weight is 1 at black, where the curve takes over fully, and fades towards the edge of
    // the band. L must not exceed 1, since GLSL leaves pow undefined for a negative base.
    s += indent + "float w0 = pow(1.0 - " + L + ", " + floatLiteral(bandExponent(ws)) + ");\n";
    return s;
}

std::string highlightsTerm(const std::string& L, float wh, const std::string& indent) {
    std::string s;
    // w is 0 at white, so k0 is 0 and k1 is 1: white stays white. At L = 1 - wh, k1 is 1 - wh, the
    // mirror of the shadows case.
    s += indent + "float w = uHighlightsStrength.x * " + L + " - uHighlightsStrength.x;\n";
    s += indent + "float k0 = 1.0 / (1.0 + exp2(-w)) - 0.5;\n";
    s += indent + "float k1 = uHighlightsStrength.y * k0 + 1.0;\n";
    s += indent + "float w0 = pow(" + L + ", " + floatLiteral(bandExponent(wh)) + ");\n";
    return s;
}

std::string buildYuanSource(bool shadows, bool highlights, bool fixedConstants) {
    // exp2(k x^p) with k = -log2(e) times 14 (wide) or 50 (narrow): exp(-14 x^1.6), exp(-50 x^4.2).
    const char* wide = "vec2(-20.19773057244544, 1.6)";
    const char* narrow = "vec2(-72.134752044448, 4.2)";
    auto term = [&](const std::string& uniform, const std::string& op, const std::string& x) {
        if (fixedConstants) {
            return "    luminance " + op + " " + uniform + " * " + x + " * exp2(-20.19773057244544 * pow(" +
                   x + ", 1.6));\n";
        }
        // The braces give each term its own k2k3, so both can stand in one function.
        return "    {\n        vec2 k2k3 = " + uniform + " >= 0.0 ? " + wide + " : " + narrow + ";\n" +
               "        luminance " + op + " " + uniform + " * " + x + " * exp2(k2k3.x * pow(" + x +
               ", k2k3.y));\n    }\n";
    };
    std::string s = "float yuanShadowsHighlights(float luminance)\n{\n";
    // Taken before the shadows term changes luminance, so the highlights bump is placed by the
    // original value and not by the lifted one.
    if (highlights) s += "    float oneMLuminance = 1.0 - luminance;\n";
    if (shadows) s += term("uYuanShadowsStrength", "+=", "luminance");
    if (highlights) s += term("uYuanHighlightsStrength", "-=", "oneMLuminance");
    s += "    return luminance;\n}\n";
    return s;
}

}  // namespace

std::string shadowsHighlightsSource(bool shadows, bool highlights, const std::string& L, const std::string& T,
                                    const std::string& O, float ws, float wh) {
    const std::string termValue = "w0 * k1 + (1.0 - w0) * " + L;
    std::string s;
    std::string newLuminance;
    if (shadows && highlights) {
        // Both terms declare k0, k1 and w0, hence the separate blocks. A single term is written
        // without braces, so those names must be free in the surrounding shader code.
        s += "    float k5Shadows;\n    {\n" + shadowsTerm(L, ws, "        ");
        s += "        k5Shadows = " + termValue + ";\n    }\n";
        s += "    float k5Highlights;\n    {\n" + highlightsTerm(L, wh, "        ");
        s += "        k5Highlights = " + termValue + ";\n    }\n";
        // Adds the two changes to L: with L = 0.5, shadows 0.56 and highlights 0.48, the result is
        // 0.54.
        newLuminance = "k5Shadows + k5Highlights - " + L;
    } else if (shadows || highlights) {
        s += shadows ? shadowsTerm(L, ws, "    ") : highlightsTerm(L, wh, "    ");
        newLuminance = termValue;
    } else {
        return "    " + O + " = " + T + ";\n";
    }
    if (T == L) {
        s += "    " + O + " = " + newLuminance + ";\n";
    } else {
        // The floor of 0.001 avoids dividing by zero on black. T and L are pasted in as text, so
        // anything more than a name needs its own parentheses to keep the operators in order.
        s += "    " + O + " = (" + newLuminance + ") * (" + T + " / max(" + L + ", 0.001));\n";
    }
    return s;
}

CVector2<float> shadowsStrengthValue(const CVector2<float>& strengthAndWidth) {
    return logisticUniform(kSteepness * strengthAndWidth.x, strengthAndWidth.y);
}

CVector2<float> highlightsStrengthValue(const CVector2<float>& strengthAndWidth) {
    // Highlights are neutral at strength 1, where shadows are neutral at 0, hence the complement.
    return logisticUniform(kSteepness * (1.0f - strengthAndWidth.x), strengthAndWidth.y);
}

float yuanStrengthValue(float strength) {
    return yuanUniform(strength);
}

void setShadowsStrengthUniform(ProgramSlot program, const CVector2<float>& strengthAndWidth) {
    if (!program) return;
    program->setUniform2f("uShadowsStrength", shadowsStrengthValue(strengthAndWidth));
}

void setHighlightsStrengthUniform(ProgramSlot program, const CVector2<float>& strengthAndWidth) {
    if (!program) return;
    program->setUniform2f("uHighlightsStrength", highlightsStrengthValue(strengthAndWidth));
}

const std::string& yuanShadowsHighlightsSource(bool shadows, bool highlights, bool fixedConstants) {
    // Six variants (two forms x shadows, highlights or both); the empty choice shares a slot.
    static const auto texts = [] {
        std::array<std::array<std::string, 4>, 2> made;
        for (int form = 0; form < 2; ++form)
            for (int terms = 0; terms < 4; ++terms)
                made[form][terms] = buildYuanSource((terms & 1) != 0, (terms & 2) != 0, form == 1);
        return made;
    }();
    // Bit 0 selects shadows and bit 1 highlights, matching the loop that filled the table;
    // highlights alone is index 2.
    return texts[fixedConstants ? 1 : 0][(shadows ? 1 : 0) | (highlights ? 2 : 0)];
}

void setYuanShadowsStrengthUniform(ProgramSlot program, float ys) {
    if (!program) return;
    program->setUniform1f("uYuanShadowsStrength", yuanUniform(ys));
}

void setYuanHighlightsStrengthUniform(ProgramSlot program, float yh) {
    if (!program) return;
    program->setUniform1f("uYuanHighlightsStrength", yuanUniform(yh));
}

void highlightsCurveTable(std::vector<std::uint8_t>& list, float xh, float wh) {
    list.resize(256);
    // The negated comparisons also send a NaN strength or width to the identity table.
    if (!(std::fabs(xh - 1.0f) > kActivityThreshold) || !(wh > kActivityThreshold)) {
        for (int i = 0; i < 256; ++i) list[i] = static_cast<std::uint8_t>(i);
        return;
    }
    const CVector2<float> u = logisticUniform(kSteepness * (1.0f - xh), wh);
    const float ux = u.x, uy = u.y;
    const float e = bandExponent(wh);
    for (int i = 0; i < 256; ++i) {
        const float g = static_cast<float>(i) * 0.003921569f;
        // The exponent ux * (1 - g) equals the shader's -w, so this is the same k1 as in
        // highlightsTerm.
        const float k1 = uy * (1.0f / (1.0f + std::exp2(ux * (1.0f - g))) - 0.5f) + 1.0f;
        const float w0 = std::pow(g, e);
        const float v =
            static_cast<float>(static_cast<double>((1.0f - w0) * g) + static_cast<double>(w0 * k1));
        // Clamp in float first; NaN (a width above 1) gives 0.
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        // The cast truncates: 0.5 becomes 127, not 128.
        list[i] = static_cast<std::uint8_t>(255.0f * clamped);
    }
}

}  // namespace shaders
