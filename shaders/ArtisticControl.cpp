/*
 * Writes the shader text for two passes, one measuring local contrast along a direction field and
 * one deriving a saturation-weighted luminance, and builds their programs. Each text function
 * appends in the order GLSL needs: precision, samplers and uniforms, helper functions, then
 * main(). The build functions pass that text to a slot and then set starting uniform values, which
 * they do only for a newly filled slot.
 */
#include "shaders/ArtisticControl.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/ColorSpaceSources.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/ToneCurveSnippets.h"

#include <algorithm>

namespace shaders {

namespace {

std::string sample(int i, const char* at) {
    return "    float c" + integerText(i) + " = texture2D(img0, " + at + ").a;\n";
}

}  // namespace

ProgramTexts artisticControlProgramTexts(const ArtisticControlOptions& options) {
    // At least one sample is taken. With n = 5, h is 2: c1 and c2 lie behind the pixel, c3 and c4
    // ahead, and c0 on it. With n = 4 there are two behind and one ahead.
    const int n = std::max(options.samples, 1);
    const int h = n / 2;
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(options.precision));
    std::string& fs = texts.fragment;
    fs += builder::precisionLine(precisionIndexOf(options.precision));
    fs += builder::samplerLine(0, precisionQualifier(options.img0Precision));
    fs += builder::samplerLine(1, options.fromTensor ? "mediump" : "lowp");
    fs += "uniform vec2 uInvTextureDimensions;\n";
    fs += "uniform float uArtisticControl;\n";
    declareTapVaryings1D(1, false, options.budget, fs);
    if (options.fromTensor) fs += "\n" + structureTensorToMinorEigenvectorSource(false);
    fs += "\n" + readEigenvectorSource(false, options.fromTensor, options.maxNorm, "", "img1", "vTexture0");
    fs += "\nvoid main()\n{\n";
    fs += "    vec2 e = readMajorEigenvector();\n";
    fs += sample(0, "vTexture0");
    // The direction is in texels until here. While uInvTextureDimensions is still 0, 0, the taps
    // all land on the pixel itself and the deviation is 0.
    fs += "    e *= uInvTextureDimensions;\n";
    int count = 1;  // samples written so far: c0 ... c(count - 1)
    if (n > 1) {
        fs += "    vec2 t = vTexture0 - e;\n";
        fs += sample(1, "t");
        count = 2;
        if (n > 3)
            for (int i = 2; i <= std::max(h, 2); ++i) {
                fs += "    t -= e;\n";
                fs += sample(i, "t");
                count = i + 1;
            }
        if (h + 1 <= n - 1) {
            // The walk restarts from the centre for the forward side, since t now stands at the
            // farthest backward tap.
            fs += "    t = vTexture0 + e;\n";
            fs += sample(h + 1, "t");
            count = h + 2;
            for (int j = h + 2; j <= n - 1; ++j) {
                fs += "    t += e;\n";
                fs += sample(j, "t");
                count = j + 1;
            }
        }
    }
    // For three samples these become "(c0 * c0) + (c1 * c1) + (c2 * c2)" and "c0 + c1 + c2".
    std::string squares, sum;
    for (int i = 0; i < count; ++i) {
        const std::string c = "c" + integerText(i);
        squares += (i ? " + (" : "(") + c + " * " + c + ")";
        sum += (i ? " + " : "") + c;
    }
    const std::string inverse = floatLiteral(1.0f / static_cast<float>(count));
    fs += "    float temp0 = (" + squares + ") * " + inverse + ";\n";
    fs += "    float temp1 = (" + sum + ") * " + inverse + ";\n";
    // Variance is the mean of the squares minus the square of the mean; abs() keeps a tiny
    // negative rounding result out of sqrt(). Samples 0.2 and 0.4 give 0.1 - 0.09 = 0.01, so a
    // deviation of 0.1, or 0.3 at strength 3.
    fs += "    float standardDeviation = abs(temp0 - temp1 * temp1);\n";
    fs += "    standardDeviation = uArtisticControl * sqrt(standardDeviation);\n";
    if (options.clampResult) fs += "    standardDeviation = clamp(standardDeviation, 0.0, 1.0);\n";
    fs += "    gl_FragColor = vec4(standardDeviation);\n";
    fs += "}\n";
    return texts;
}

ArtisticControlProgram* buildArtisticControlProgram(ProgramSlot* slot,
                                                    const ArtisticControlOptions& options) {
    // typedProgramInSlot() would return the program a filled slot holds; refusing here keeps the
    // starting values below from resetting uniforms already in use.
    if (!slot || *slot) return nullptr;
    auto* program =
        builder::typedProgramInSlot<ArtisticControlProgram>(slot, artisticControlProgramTexts(options));
    if (!program) return nullptr;
    program->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    program->artisticControl.set(3.0f);
    return program;
}

// With an exponent uniform of 1, gray 0.5 stays 0.5 at saturation 1 and falls to 0.25 at
// saturation 0, so dull colours come out darker. The exponent form reads uSaturationExponent,
// which the surrounding text must declare first.
std::string xDoGSaturationSource(bool exponent) {
    std::string text = "float xDoGSaturation(float gray, float saturation)\n{\n";
    text += exponent ? "    return pow(gray, pow(2.0 - saturation, uSaturationExponent));\n"
                     : "    return pow(gray, 2.0 - saturation);\n";
    text += "}\n";
    return text;
}

ProgramTexts xDoGSaturationProgramTexts(int budget, Precision img0Precision, Precision precision) {
    const int img0PrecisionIndex = precisionIndexOf(img0Precision);
    const int precisionIndex = precisionIndexOf(precision);
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndex);
    std::string& fs = texts.fragment;
    fs += builder::precisionLine(precisionIndex);
    fs += builder::samplerLine(0, precisionQualifier(img0PrecisionIndex));
    fs += "uniform float uSaturationExponent;\n";
    declareTapVaryings1D(1, false, budget, fs);
    fs += "\n" + nonlinearToLinearToneCurveVec3Source(false, true);
    fs += "\n" + rgbToLinearYSource(0, false, WhitePoint::D65);
    fs += "\n" + xDoGSaturationSource(true);
    fs += "\n" + rgbToIPTSource(false);
    fs += "\nvoid main()\n{\n";
    fs += "    vec4 c0;\n";
    fs += "    c0.rgb = texture2D(img0, vTexture0).rgb;\n";
    // Both the luminance and the IPT conversion below take linear light, so decoding comes first.
    fs += "    c0.rgb = nonlinearToLinearToneCurve(c0.rgb);\n";
    fs += "    vec3 ipt = rgbToIPT(c0.rgb);\n";
    fs += "    c0.a = rgbToLinearY(c0.rgb);\n";
    // The saturation is C / sqrt(I^2 + C^2), written as one inverse square root: I = 0.4 and C =
    // 0.3 give 0.25 / 0.09, hence 0.6. The floor under chromaSquared avoids dividing by zero on
    // grays; I = 0.5 without chroma gives 0.002.
    fs += "    float chromaSquared = ipt.y * ipt.y + ipt.z * ipt.z;\n";
    // Black has no intensity and no chroma: the ratio's numerator is kept above zero so that it
    // gives saturation 1 (like the limit) rather than inversesqrt(0).
    fs +=
        "    float saturation = clamp(inversesqrt(max(ipt.x * ipt.x + chromaSquared, 1.0e-12) / "
        "max(chromaSquared, 0.000001)), 0.0, 1.0);\n";
    fs += "    saturation = xDoGSaturation(c0.a, saturation);\n";
    fs += "    gl_FragColor = vec4(c0.a, saturation, 0.0, 0.0);\n";
    fs += "}\n";
    return texts;
}

XDoGSaturationProgram* buildXDoGSaturationProgram(ProgramSlot* slot, int budget, Precision img0Precision,
                                                  Precision precision) {
    if (!slot || *slot) return nullptr;
    auto* program = builder::typedProgramInSlot<XDoGSaturationProgram>(
        slot, xDoGSaturationProgramTexts(budget, img0Precision, precision));
    if (program) program->saturationExponent.set(1.0f);
    return program;
}

}  // namespace shaders
