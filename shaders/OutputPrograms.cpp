#include "shaders/OutputPrograms.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/ToneCurveSnippets.h"

#include <algorithm>
#include <numbers>

namespace shaders {

namespace {

std::string precisionLine(const char* word) {
    return "precision " + std::string(word) + " float;\n";
}

// The luminance functions a program needs for luminance type 1, 2 or 4, each after an empty line.
std::string luminanceFunctions(int type, int colorSpace, bool linearise, bool signPreserving,
                               WhitePoint white) {
    std::string text;
    if (type != 1 && type != 2 && type != 4) return text;
    if (linearise) text += "\n" + nonlinearToLinearToneCurveVec3Source(false, signPreserving);
    text += "\n";
    if (type == 4) {
        text += rgbToLXXSource(colorSpace, linearise, white);
    } else if (type == 2) {
        text += rgbToLinearYSource(colorSpace, linearise, white);
    } else {
        text += linearToNonlinearToneCurveFloatSource(false);
        text += "\n" + rgbToNonlinearYSource(colorSpace, linearise, white);
    }
    return text;
}

// The resamplers' vertex shader: vTexture0 in texels of the source.
std::string resamplerVertexShader(bool textureMatrix, int budget, int floatPrecision) {
    std::string vs = precisionLine(vertexPrecisionQualifier(floatPrecision));
    vs += "uniform mat4 uModelViewProjectionMatrix;\n";
    if (textureMatrix) vs += "uniform mat4 uModelViewProjectionTextureMatrix;\n";
    vs += "uniform vec2 uTextureDimensions;\n";
    vs += "attribute vec3 vaPosition;\n";
    declareTapVaryings(1, true, false, false, budget, vs);
    vs += "\nvoid main()\n{\n";
    vs += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    if (textureMatrix)
        vs +=
            "    vTexture0 = (uModelViewProjectionTextureMatrix * vec4(vaPosition, 1.0)).xy * "
            "uTextureDimensions;\n";
    else
        vs += "    vTexture0 = (0.5 * gl_Position.xy + 0.5) * uTextureDimensions;\n";
    vs += "}\n";
    return vs;
}

std::string resamplerFragmentHead(int luminanceType, int colorSpace, bool linearise, bool signPreserving,
                                  WhitePoint white, int budget, int img0Precision, int floatPrecision) {
    std::string fs = precisionLine(precisionQualifier(floatPrecision));
    fs += "uniform " + std::string(precisionQualifier(img0Precision)) + " sampler2D img0;\n";
    fs += "uniform vec2 uInvTextureDimensions;\n";
    declareTapVaryings(1, true, true, false, budget, fs);
    fs += luminanceFunctions(luminanceType, colorSpace, linearise, signPreserving, white);
    return fs;
}

struct FilteredValue {
    const char* type;     // type of the filtered value c
    const char* swizzle;  // channels of each fetch
};

FilteredValue filteredValue(OutputKind kind) {
    switch (kind) {
        case OutputKind::Alpha:
        case OutputKind::AlphaOnly:
            return {"float", ".a"};
        case OutputKind::Red:
            return {"float", ".r"};
        case OutputKind::RgbLuminance:
        case OutputKind::RgbOpaque:
            return {"vec3", ".rgb"};
        default:
            return {"vec4", ""};
    }
}

// The output statement of a resampler for the filtered value c.
std::string resamplerOutput(OutputKind kind, int luminanceType, int colorSpace, WhitePoint white) {
    switch (kind) {
        case OutputKind::Alpha:
        case OutputKind::Red:
            return "    gl_FragColor = vec4(c);\n";
        case OutputKind::RgbLuminance:
            return "    gl_FragColor = vec4(c, " +
                   luminanceExpressionSource(luminanceType, colorSpace, white, "c", "") + ");\n";
        case OutputKind::RgbOpaque:
            return "    gl_FragColor = vec4(c, 1.0);\n";
        case OutputKind::Rgba:
            return "    gl_FragColor = c;\n";
        case OutputKind::AlphaOnly:
            return "    gl_FragColor = vec4(0.0, 0.0, 0.0, c);\n";
        default:
            return {};
    }
}

ResampleProgram* buildResampler(ProgramSlot* slot, const ProgramTexts& texts, bool textureMatrix) {
    auto* program = builder::typedProgramInSlot<ResampleProgram>(slot, texts, textureMatrix);
    if (!program) return nullptr;
    program->textureMatrix.set(CMatrix4::identity());
    program->textureDimensions.set(CVector2<float>(1.0f, 1.0f));
    program->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    return program;
}

}  // namespace

std::string outputCopyVertexShaderSource(bool textureMatrix, bool framebufferFetch, int budget,
                                         int floatPrecision) {
    std::string vs = precisionLine(vertexPrecisionQualifier(floatPrecision));
    vs += "uniform mat4 uModelViewProjectionMatrix;\n";
    if (textureMatrix) vs += "uniform mat4 uModelViewProjectionTextureMatrix;\n";
    vs += "attribute vec3 vaPosition;\n";
    if (!framebufferFetch) declareTapVaryings(1, true, false, false, budget, vs);
    vs += "\nvoid main()\n{\n";
    vs += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    if (!framebufferFetch) {
        vs += textureMatrix
                  ? "    vTexture0 = (uModelViewProjectionTextureMatrix * vec4(vaPosition, 1.0)).xy;\n"
                  : "    vTexture0 = 0.5 * gl_Position.xy + 0.5;\n";
    }
    vs += "}\n";
    return vs;
}

ProgramTexts outputCopyProgramTexts(const OutputCopyOptions& options) {
    ProgramTexts texts;
    texts.vertex = outputCopyVertexShaderSource(options.textureMatrix, options.framebufferFetch,
                                                options.budget, precisionIndexOf(options.floatPrecision));
    std::string& fs = texts.fragment;
    if (options.framebufferFetch) fs += "#extension GL_EXT_shader_framebuffer_fetch : require\n";
    fs += precisionLine(precisionQualifier(options.floatPrecision));
    if (!options.framebufferFetch) {
        fs += "uniform " + std::string(precisionQualifier(options.img0Precision)) + " sampler2D img0;\n";
        declareTapVaryings(1, true, true, false, options.budget, fs);
    }
    fs += luminanceFunctions(options.alphaMode, options.colorSpace, options.linearise, options.signPreserving,
                             options.white);
    fs += "\nvoid main()\n{\n";
    fs += options.framebufferFetch ? "    vec4 src = gl_LastFragData[0];\n"
                                   : "    vec4 src = texture2D(img0, vTexture0);\n";
    if (options.swapRedBlue) fs += "    src = src.bgra;\n";
    if (options.alphaMode == 9) {
        fs += "    gl_FragColor = src;\n";
    } else if (options.alphaMode == 5) {
        fs += "    gl_FragColor = vec4(src.rgb, 1.0);\n";
    } else if (options.alphaMode >= 0 && options.alphaMode <= 4) {
        const std::string luminance =
            luminanceExpressionSource(options.alphaMode, options.colorSpace, options.white, "src.rgb", "");
        if (!luminance.empty()) fs += "    gl_FragColor = vec4(src.rgb, " + luminance + ");\n";
    }
    fs += "}\n";
    return texts;
}

OutputCopyProgram* buildOutputCopyProgram(ProgramSlot* slot, const OutputCopyOptions& options) {
    if (!slot || *slot) return nullptr;
    auto* program =
        builder::typedProgramInSlot<OutputCopyProgram>(slot, outputCopyProgramTexts(options), options);
    if (program) program->textureMatrix.set(CMatrix4::identity());
    return program;
}

ProgramTexts bicubicResampleProgramTexts(const BicubicResampleOptions& options) {
    ProgramTexts texts;
    texts.vertex = resamplerVertexShader(options.textureMatrix, options.budget,
                                         precisionIndexOf(options.floatPrecision));
    std::string& fs = texts.fragment;
    fs = resamplerFragmentHead(
        options.luminanceType, options.colorSpace, options.linearise, options.signPreserving, options.white,
        options.budget, precisionIndexOf(options.img0Precision), precisionIndexOf(options.floatPrecision));
    const FilteredValue kind = filteredValue(options.outputKind);
    const std::string type = kind.type;
    const std::string fetchEnd = std::string(")") + kind.swizzle + ";\n";
    fs += "\nvoid main()\n{\n";
    fs +=
        "    vec2 p = vTexture0;\n"
        "    vec2 t = floor(p - 0.5) + 0.5;\n"
        "    vec2 x = p - t;\n"
        "    vec2 x2 = x * x;\n"
        "    vec2 x3 = x2 * x;\n"
        "    vec2 w0 = -x3 + 3.0 * (x2 - x) + 1.0;\n"
        "    vec2 w1 = 3.0 * (x3 - 2.0 * x2) + 4.0;\n"
        "    vec2 w2 = 3.0 * (-x3 + x2 + x) + 1.0;\n"
        "    vec2 w3 = x3;\n"
        "    vec2 g0 = (w0 + w1) * 0.16666666666667;\n"
        "    vec2 g1 = (w2 + w3) * 0.16666666666667;\n"
        "    vec2 f0 = w1 / (w0 + w1);\n"
        "    vec2 f1 = w3 / (w2 + w3);\n"
        "    vec2 a = (t - 1.0 + f0) * uInvTextureDimensions;\n"
        "    vec2 b = (t + 1.0 + f1) * uInvTextureDimensions;\n";
    fs += "    " + type + " s0 = texture2D(img0, a" + fetchEnd;
    fs += "    " + type + " s1 = texture2D(img0, vec2(b.x, a.y)" + fetchEnd;
    fs += "    " + type + " s2 = texture2D(img0, vec2(a.x, b.y)" + fetchEnd;
    fs += "    " + type + " s3 = texture2D(img0, b" + fetchEnd;
    fs += "    " + type + " c = (s0 * g0.x + s1 * g1.x) * g0.y + (s2 * g0.x + s3 * g1.x) * g1.y;\n";
    fs += resamplerOutput(options.outputKind, options.luminanceType, options.colorSpace, options.white);
    fs += "}\n";
    return texts;
}

ResampleProgram* buildBicubicResampleProgram(ProgramSlot* slot, const BicubicResampleOptions& options) {
    if (!slot || *slot) return nullptr;
    return buildResampler(slot, bicubicResampleProgramTexts(options), options.textureMatrix);
}

ProgramTexts lanczosResampleProgramTexts(const LanczosResampleOptions& options) {
    const int n = std::max(options.tapsPerSide, 2);
    ProgramTexts texts;
    texts.vertex = resamplerVertexShader(options.textureMatrix, options.budget,
                                         precisionIndexOf(options.floatPrecision));
    std::string& fs = texts.fragment;
    fs = resamplerFragmentHead(
        options.luminanceType, options.colorSpace, options.linearise, options.signPreserving, options.white,
        options.budget, precisionIndexOf(options.img0Precision), precisionIndexOf(options.floatPrecision));

    // sinc(x) * sinc(x / n): the first factor an odd Taylor polynomial of sin(pi v) / pi over x
    // folded into [-1, 1), the second the even Taylor polynomial of sin(pi x / n) / (pi x / n).
    const double M = (std::numbers::pi / n) * (std::numbers::pi / n);
    const std::string c10 = floatLiteral(static_cast<float>(M / 6.0));
    const std::string c11 = floatLiteral(static_cast<float>(M * M / 120.0));
    const std::string c12 = floatLiteral(static_cast<float>(M * M * M / 5040.0));
    const std::string c13 = floatLiteral(static_cast<float>(M * M * M * M / 362880.0));
    fs += "\nfloat lanczosKernel(float x)\n{\n";
    fs += "    float v = mod(x - 1.0, 2.0) - 1.0;\n";
    fs += "    float v2 = v * v;\n";
    fs +=
        "    float e00 = v * (1.0 - v2 * (1.64493406685 - v2 * (0.811742425283 - v2 * (0.190751824122 - v2 * "
        "0.0261478478177))));\n";
    fs += "    float x2 = x * x;\n";
    fs += "    float e11 = 1.0 - x2 * (" + c10 + " - x2 * (" + c11 + " - x2 * (" + c12 + " - x2 * " + c13 +
          ")));\n";
    fs += "    return e00 * e11 / x;\n";
    fs += "}\n";

    const FilteredValue kind = filteredValue(options.outputKind);
    const std::string type = kind.type;
    const std::string d = options.vertical ? "y" : "x";
    const std::string fetch = "texture2D(img0, t)" + std::string(kind.swizzle);
    const std::string step = "    t." + d + " += uInvTextureDimensions." + d + ";\n";
    auto tap = [&](const std::string& weight, bool first) {
        std::string text = "    " + std::string(first ? "float w = " : "w = ") + weight + ";\n";
        text += first ? "    float total = w;\n" : "    total += w;\n";
        text += first ? "    " + type + " c = w * " + fetch + ";\n" : "    c += w * " + fetch + ";\n";
        return text;
    };

    fs += "\nvoid main()\n{\n";
    fs += "    vec2 t = vTexture0;\n";
    fs += "    t." + d + " = floor(vTexture0." + d + " - 0.5) + 0.5;\n";
    fs += "    float f = vTexture0." + d + " - t." + d + ";\n";
    fs += "    t." + d + " -= " + floatLiteral(static_cast<float>(n - 1)) + ";\n";
    fs += "    t *= uInvTextureDimensions;\n";
    fs += tap("lanczosKernel(f + " + floatLiteral(static_cast<float>(n - 1)) + ")", true);
    fs += step;
    for (int k = n - 2; k >= 1; --k) {
        fs += tap("lanczosKernel(f + " + floatLiteral(static_cast<float>(k)) + ")", false);
        fs += step;
    }
    fs += tap("f != 0.0 ? lanczosKernel(f) : 1.0", false);
    fs += step;
    for (int i = 1; i <= n; ++i) {
        fs += tap("lanczosKernel(" + floatLiteral(static_cast<float>(i)) + " - f)", false);
        if (i != n) fs += step;
    }
    fs += "    c *= 1.0 / total;\n";
    fs += resamplerOutput(options.outputKind, options.luminanceType, options.colorSpace, options.white);
    fs += "}\n";
    return texts;
}

ResampleProgram* buildLanczosResampleProgram(ProgramSlot* slot, const LanczosResampleOptions& options) {
    if (!slot || *slot) return nullptr;
    return buildResampler(slot, lanczosResampleProgramTexts(options), options.textureMatrix);
}

}  // namespace shaders
