#include "shaders/StreamlinePrograms.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/GeneratorText.h"
#include "shaders/ToneCurveSnippets.h"

#include <vector>

namespace shaders {

namespace {

template <class P>
P* finishFlowProgram(ProgramSlot* slot, const ProgramTexts& texts) {
    P* program = builder::typedProgramInSlot<P>(slot, texts);
    if (program) program->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    return program;
}

}  // namespace

ProgramTexts streamlineIntegrationProgramTexts(const StreamlineIntegrationOptions& options) {
    const bool all = options.outputType == StreamlineOutput::All;
    const std::string type = all ? "vec4" : "float";
    const std::string swizzle = all ? "" : (options.outputType == StreamlineOutput::Red ? ".r" : ".a");

    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(options.precision));
    std::string& fs = texts.fragment;
    writeDirectedPassHead(fs, options.tensorInput, options.budget, precisionIndexOf(options.precision));
    if (options.tensorInput) fs += "\n" + structureTensorToMinorEigenvectorSource(false);
    fs += "\n" + readEigenvectorSource(options.minor, options.tensorInput, false, "", "img1", "");
    if (options.curvatureLimited) fs += "\n" + acosineSource(1);
    fs += "\n" + readNextEigenvectorSource(options.minor, options.integrationOrder, options.curvatureLimited,
                                           options.step);
    fs += "\n" + streamlineIntegrationSource(options.minor, options.taps, options.curvatureLimited, type,
                                             swizzle, options.sigma, options.scale, options.step, options.walk);
    fs += "\nvoid main()\n{\n";
    fs += all ? "    gl_FragColor = streamlineIntegration();\n"
              : "    gl_FragColor = vec4(streamlineIntegration());\n";
    fs += "}\n";
    return texts;
}

StreamlineIntegrationProgram* buildStreamlineIntegrationProgram(ProgramSlot* slot,
                                                                const StreamlineIntegrationOptions& options) {
    if (!slot || *slot) return slot ? static_cast<StreamlineIntegrationProgram*>(*slot) : nullptr;
    auto* program = finishFlowProgram<StreamlineIntegrationProgram>(slot, streamlineIntegrationProgramTexts(options));
    if (program && options.curvatureLimited)
        setStreamlineWalk(*program, streamlineWalkValues(options.taps, options.sigma, options.scale, options.step),
                          options.walk);
    return program;
}

ProgramTexts flowBilateralProgramTexts(const FlowBilateralOptions& options) {
    int n = oddTapCount(options.taps);
    if (n < 3) n = 3;
    const int half = n / 2;
    const std::vector<double> w = untrimmedGaussianWeights(n, options.sigmaS, options.scale);
    auto weight = [&](int i) { return floatLiteral(static_cast<float>(w[static_cast<std::size_t>(i)])); };
    const double sr = static_cast<double>(options.sigmaR);
    const float invTwoSigmaRSquared = static_cast<float>(1.0 / (2.0 * sr * sr * 0.693147180559945));
    const std::string centre = "c" + integerText(half);

    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(options.precision));
    std::string& fs = texts.fragment;
    writeDirectedPassHead(fs, options.tensorInput, options.budget, precisionIndexOf(options.precision));
    if (options.tensorInput) fs += "\n" + structureTensorToMinorEigenvectorSource(false);
    fs += "\n" + readEigenvectorSource(options.minor, options.tensorInput,
                                       options.precision == Precision::High, "", "img1", "vTexture0");
    fs += "\nvoid main()\n{\n";
    fs +=
        std::string("    vec2 eigenvector = read") + (options.minor ? "Minor" : "Major") + "Eigenvector();\n";
    fs += "    vec3 " + centre + " = texture2D(img0, vTexture0).rgb;\n";
    fs += "    eigenvector *= uInvTextureDimensions;\n";
    fs += "    vec3 v = " + centre + " * " + weight(half) + ";\n";
    fs += "    float weight = " + weight(half) + ";\n";
    fs += "    vec2 tn = vTexture0 - eigenvector;\n";
    fs += "    vec2 tp = vTexture0 + eigenvector;\n";
    fs += "    vec3 difference;\n";
    fs += "    float lengthSquared;\n";
    fs += "    float weight0;\n";
    fs += "    float weight1;\n";
    const std::string rangeFactor = floatLiteral(invTwoSigmaRSquared);
    for (int j = half - 1; j >= 0; --j) {
        const std::string c = "c" + integerText(j);
        fs += "    vec3 " + c + "_0 = texture2D(img0, tn).rgb;\n";
        fs += "    vec3 " + c + "_1 = texture2D(img0, tp).rgb;\n";
        if (j > 0) {
            fs += "    tn -= eigenvector;\n";
            fs += "    tp += eigenvector;\n";
        }
        for (int side = 0; side < 2; ++side) {
            const std::string sample = c + "_" + integerText(side);
            fs += "    difference = " + sample + " - " + centre + ";\n";
            fs += "    lengthSquared = dot(difference, difference);\n";
            fs += "    weight" + integerText(side) + " = " + weight(j) + " * exp2(-lengthSquared * " +
                  rangeFactor + ");\n";
        }
        fs += "    weight += weight0 + weight1;\n";
        fs += "    v += " + c + "_0 * weight0 + " + c + "_1 * weight1;\n";
    }
    fs += "    v *= 1.0 / weight;\n";
    if (options.outputKind == OutputKind::RgbLuminance) {
        fs += luminanceExpressionSource(0, 0, WhitePoint::D65, "v.rgb", "float a");
        fs += "    gl_FragColor = vec4(v, a);\n";
    } else {
        fs += "    gl_FragColor = vec4(v, 1.0);\n";
    }
    fs += "}\n";
    return texts;
}

FlowBilateralProgram* buildFlowBilateralProgram(ProgramSlot* slot, const FlowBilateralOptions& options) {
    if (!slot || *slot) return slot ? static_cast<FlowBilateralProgram*>(*slot) : nullptr;
    return finishFlowProgram<FlowBilateralProgram>(slot, flowBilateralProgramTexts(options));
}

}  // namespace shaders
