#include "shaders/DarkenBrighten.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/GaussianBlur.h"
#include "shaders/GeneratorText.h"

#include <vector>

namespace shaders {

const std::string& rgbToHSVSource() {
    static const std::string text =
        "vec3 rgbToHSV(vec3 rgb)\n"
        "{\n"
        "    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
        "    vec4 p = rgb.b > rgb.g ? vec4(rgb.b, rgb.g, K.w, K.z) : vec4(rgb.g, rgb.b, K.x, K.y);\n"
        "    vec4 q = p.x > rgb.r ? vec4(p.x, p.y, p.w, rgb.r) : vec4(rgb.r, p.y, p.z, p.x);\n"
        "    float d = q.x - min(q.w, q.y);\n"
        "    float e = 1.0e-10;\n"
        "    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n"
        "}\n";
    return text;
}

const std::string& hsvToRGBSource() {
    static const std::string text =
        "vec3 hsvToRGB(vec3 hsv)\n"
        "{\n"
        "    vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n"
        "    vec3 p = abs(fract(hsv.xxx + K.xyz) * 6.0 - K.www);\n"
        "    return hsv.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), hsv.y);\n"
        "}\n";
    return text;
}

const std::string& rec601LumaWeightsSource() {
    static const std::string text = "vec3(0.299, 0.587, 0.114)";
    return text;
}

std::string saturationStatementSource(const std::string& name, float s) {
    const float l[3] = {0.3086f, 0.6094f, 0.082f};
    const float a[3] = {(1.0f - s) * l[0], (1.0f - s) * l[1], (1.0f - s) * l[2]};
    std::string text = "    " + name + " = vec3(";
    for (int row = 0; row < 3; ++row) {
        text += "\n        dot(vec3(";
        for (int col = 0; col < 3; ++col) {
            if (col > 0) text += ", ";
            text += floatLiteral(col == row ? a[col] + s : a[col]);
        }
        text += "), " + name + ")";
        text += row < 2 ? "," : ");\n";
    }
    return text;
}

ProgramTexts darkenBrightenProgramTexts(const DarkenBrightenOptions& options) {
    int n = oddTapCount(options.taps);
    if (n < 3) n = 3;
    const int h = (n - 1) / 2;
    const std::vector<double> a = untrimmedGaussianWeights(n, options.sigma, options.scale);
    const std::vector<double> b = untrimmedGaussianWeights(n, options.k * options.sigma, options.scale);
    std::vector<double> w(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = (1.0 + options.p) * a[i] - options.p * b[i];
    auto weight = [&](int i) { return floatLiteral(static_cast<float>(w[static_cast<std::size_t>(i)])); };

    std::string type, swizzle;
    formatTypeAndSwizzle(static_cast<int>(options.format), type, swizzle);
    if (type.empty()) {
        type = "vec4";  // formats the pass does not know are read whole
        swizzle = "";
    }
    const bool alpha = options.format == HM::Graphics::TextureFormat::ALPHA;
    const std::string tapType = alpha ? "float" : type;
    const std::string tapSwizzle = alpha ? ".a" : swizzle;
    const std::string centre = "c" + integerText(h);

    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(options.precision));
    std::string& fs = texts.fragment;
    writeDirectedPassHead(fs, options.tensor, options.budget, precisionIndexOf(options.precision),
                          options.strength ? "uniform vec2 uDarkenBrightenStrength;\n" : "");
    if (options.tensor) fs += "\n" + structureTensorToMinorEigenvectorSource(false);
    fs += "\n" + readEigenvectorSource(false, options.tensor,
                                       options.stepMode == EigenvectorStep::UnitMaximumNorm, "", "img1",
                                       "vTexture0");
    fs += "\nvoid main()\n{\n";
    fs += "    vec2 majorEigenvector = readMajorEigenvector();\n";
    if (alpha && options.alphaOnly)
        fs += "    vec4 " + centre + " = texture2D(img0, vTexture0);\n";
    else
        fs += "    " + tapType + " " + centre + " = texture2D(img0, vTexture0)" + tapSwizzle + ";\n";
    const std::string centreValue = alpha && options.alphaOnly ? centre + ".a" : centre;
    fs += "    majorEigenvector *= uInvTextureDimensions;\n";
    fs += "    " + tapType + " difference = " + centreValue + " * " + weight(h) + ";\n";
    fs += "    vec2 tn = vTexture0 - majorEigenvector;\n";
    fs += "    vec2 tp = vTexture0 + majorEigenvector;\n";
    for (int i = h - 1; i >= 0; --i) {
        const std::string c = "c" + integerText(i);
        fs += "    " + tapType + " " + c + "_0 = texture2D(img0, tn)" + tapSwizzle + ";\n";
        fs += "    " + tapType + " " + c + "_1 = texture2D(img0, tp)" + tapSwizzle + ";\n";
        if (i > 0) {
            fs += "    tn -= majorEigenvector;\n";
            fs += "    tp += majorEigenvector;\n";
        }
        fs += "    difference += (" + c + "_0 + " + c + "_1) * " + weight(i) + ";\n";
    }

    auto blend = [&](const std::string& component) {
        const std::string d = "difference" + component;
        const std::string c = centreValue + component;
        fs += "    " + d + " = " + c + " + (" + d + " < " + c +
              " ? uDarkenBrightenStrength.x : uDarkenBrightenStrength.y) * (" + d + " - " + c + ");\n";
    };
    const std::string luma = "dot(difference.rgb, " + rec601LumaWeightsSource() + ")";
    if (alpha) {
        if (options.strength) {
            fs += "    float delta = difference - " + centreValue + ";\n";
            fs +=
                "    float blendFactor = delta < 0.0 ? uDarkenBrightenStrength.x : "
                "uDarkenBrightenStrength.y;\n";
            fs += "    difference = " + centreValue + " + blendFactor * delta;\n";
        }
        fs += options.alphaOnly ? "    gl_FragColor = vec4(" + centre + ".rgb, difference);\n"
                                : "    gl_FragColor = vec4(difference);\n";
    } else if (options.format == HM::Graphics::TextureFormat::RGBA || tapType == "vec4") {
        if (options.saturation != 1.0f) fs += saturationStatementSource("difference.rgb", options.saturation);
        if (options.strength)
            for (const char* component : {".r", ".g", ".b", ".a"}) blend(component);
        if (options.luminanceInAlpha) fs += "    difference.a = " + luma + ";\n";
        fs += "    gl_FragColor = difference;\n";
    } else {
        if (options.saturation != 1.0f) fs += saturationStatementSource("difference", options.saturation);
        if (options.strength)
            for (const char* component : {".r", ".g", ".b"}) blend(component);
        fs += options.luminanceInAlpha ? "    gl_FragColor = vec4(difference, " + luma + ");\n"
                                       : "    gl_FragColor = vec4(difference, 1.0);\n";
    }
    fs += "}\n";
    return texts;
}

DarkenBrightenProgram* buildDarkenBrightenProgram(ProgramSlot* slot, const DarkenBrightenOptions& options) {
    if (!slot || *slot) return slot ? static_cast<DarkenBrightenProgram*>(*slot) : nullptr;
    auto* program =
        builder::typedProgramInSlot<DarkenBrightenProgram>(slot, darkenBrightenProgramTexts(options));
    if (!program) return nullptr;
    program->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    if (options.strength) program->setUniform2f("uDarkenBrightenStrength", CVector2<float>(1.0f, 1.0f));
    return program;
}

}  // namespace shaders
