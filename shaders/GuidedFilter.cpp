#include "shaders/GuidedFilter.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/GaussianBlur.h"
#include "shaders/GeneratorText.h"
#include "shaders/Kernels.h"

namespace shaders {

namespace {

struct BoxPass {
    std::vector<double> weights;
    std::vector<double> offsets;
    LinearTapLayout layout;
    bool vTexture0Varying = false;
};

BoxPass boxPass(double boxWidth, double scale, int budget, bool needsVTexture0) {
    BoxPass pass;
    linearSampledKernelFromWeights(pass.weights, pass.offsets, boxWidth, scale);
    // A box of one texel or less has no pair of fetches to place; it reads the centre as it is.
    padToInnermostPair(pass.weights, pass.offsets);
    pass.layout = linearTapLayout(static_cast<int>(pass.weights.size()), budget);
    pass.vTexture0Varying = pass.layout.hasCentre || budget < pass.layout.coordinates || needsVTexture0;
    return pass;
}

// The vertex shader of a box pass and the fragment lines up to the sum of the taps into
// "vec2 <sumName>"; the caller writes the head declarations between the two parts.
std::string boxVertexShader(const BoxPass& pass, bool vertical, int budget, int precision) {
    const int m = pass.layout.coordinates;
    std::string vs = axisStepVertexHead(precision);
    declareTapVaryings(m, pass.vTexture0Varying, false, false, budget, vs);
    writeLinearTapVertexMain(m, pass.offsets, vertical, pass.vTexture0Varying, budget, vs);
    return vs;
}

std::string boxSum(const BoxPass& pass, bool vertical, int budget, const std::string& sumName) {
    const int m = pass.layout.coordinates;
    std::string fs;
    if (pass.layout.hasCentre) fs += "    vec2 c0 = texture2D(img0, vTexture0).rg;\n";
    fs += "    vec2 c1 = texture2D(img0, vTexture1).rg;\n";
    fs += "    vec2 c2 = texture2D(img0, vTexture2).rg;\n";
    writeLinearTapSamples(
        {.coordinates = m, .vertical = vertical, .type = "vec2", .swizzle = ".rg", .budget = budget},
        pass.offsets, fs);
    fs += "    vec2 " + sumName + " = " + linearTapSum(pass.weights, m, pass.layout.hasCentre) + ";\n";
    return fs;
}

}  // namespace

ProgramTexts guidedFilterInputProgramTexts(int budget, Precision precision) {
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(precision));
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLine(0, "lowp");
    declareTapVaryings1D(1, false, budget, fs);
    fs += "\nvoid main()\n{\n";
    fs += "    vec3 c0 = texture2D(img0, vTexture0).rgb;\n";
    fs += "    float g = dot(c0, vec3(0.299, 0.587, 0.114));\n";
    fs += "    gl_FragColor = vec4(g, g * g, 0.0, 0.0);\n";
    fs += "}\n";
    return texts;
}

GuidedFilterInputProgram* buildGuidedFilterInputProgram(ProgramSlot* slot, int budget, Precision precision) {
    if (!slot || *slot) return slot ? static_cast<GuidedFilterInputProgram*>(*slot) : nullptr;
    return builder::typedProgramInSlot<GuidedFilterInputProgram>(
        slot, guidedFilterInputProgramTexts(budget, precision));
}

ProgramTexts guidedFilterCoefficientsProgramTexts(bool vertical, const std::vector<int>& /*channels*/,
                                                  Precision img0Precision, int budget, Precision precision,
                                                  double boxWidth, double scale) {
    const BoxPass pass = boxPass(boxWidth, scale, budget, false);
    ProgramTexts texts;
    texts.vertex = boxVertexShader(pass, vertical, budget, precisionIndexOf(precision));
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLineOfIndex(0, precisionIndexOf(img0Precision));
    if (!vertical) fs += "uniform float uEpsilon;\n";
    declareTapVaryings(pass.layout.coordinates, pass.vTexture0Varying, true, false, budget, fs);
    fs += "\nvoid main()\n{\n";
    fs += boxSum(pass, vertical, budget, "averageAndSquardedAverage");
    if (vertical) {
        fs += "    gl_FragColor = vec4(averageAndSquardedAverage, 0.0, 0.0);\n";
    } else {
        fs +=
            "    float variance = averageAndSquardedAverage.g - averageAndSquardedAverage.r * "
            "averageAndSquardedAverage.r;\n";
        fs += "    float a = clamp(variance / (variance + uEpsilon), 0.0, 1.0);\n";
        fs += "    float b = averageAndSquardedAverage.r * (1.0 - a);\n";
        fs += "    gl_FragColor = vec4(a, b, 0.0, 0.0);\n";
    }
    fs += "}\n";
    return texts;
}

GuidedFilterCoefficientsProgram* buildGuidedFilterCoefficientsProgram(ProgramSlot* slot, bool vertical,
                                                                      const std::vector<int>& channels,
                                                                      Precision img0Precision, int budget,
                                                                      Precision precision, double boxWidth,
                                                                      double scale) {
    if (!slot || *slot) return slot ? static_cast<GuidedFilterCoefficientsProgram*>(*slot) : nullptr;
    const ProgramTexts texts = guidedFilterCoefficientsProgramTexts(vertical, channels, img0Precision, budget,
                                                                    precision, boxWidth, scale);
    GuidedFilterCoefficientsProgram* program = nullptr;
    if (vertical) {
        program = builder::typedProgramInSlot<GuidedFilterCoefficientsProgram>(slot, texts);
    } else if (auto* regularised =
                   builder::typedProgramInSlot<GuidedFilterRegularisedCoefficientsProgram>(slot, texts)) {
        regularised->epsilon.set(0.0f);
        program = regularised;
    }
    if (program) program->inverseTextureDimension.set(0.0f);
    return program;
}

ProgramTexts guidedFilterApplyProgramTexts(const GuidedFilterApplyOptions& options) {
    const BoxPass pass = boxPass(options.boxWidth, options.scale, options.budget, !options.vertical);
    ProgramTexts texts;
    texts.vertex =
        boxVertexShader(pass, options.vertical, options.budget, precisionIndexOf(options.precision));
    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(options.precision));
    fs += samplerLineOfIndex(0, precisionIndexOf(options.img0Precision));
    if (!options.vertical) fs += samplerLineOfIndex(1, precisionIndexOf(options.img1Precision));
    declareTapVaryings(pass.layout.coordinates, pass.vTexture0Varying, true, false, options.budget, fs);
    fs += "\nvoid main()\n{\n";
    fs += boxSum(pass, options.vertical, options.budget, "v");
    if (options.vertical) {
        fs += "    gl_FragColor = vec4(v, 0.0, 0.0);\n";
    } else {
        fs += "    float I = texture2D(img1, vTexture0).r;\n";
        for (int i = 0; i < options.iterations; ++i) fs += "    I = (v.r * I) + v.g;\n";
        fs += "    gl_FragColor = vec4(0.0);\n";
        fs += "    gl_FragColor.r = I;\n";
    }
    fs += "}\n";
    return texts;
}

GuidedFilterApplyProgram* buildGuidedFilterApplyProgram(ProgramSlot* slot,
                                                        const GuidedFilterApplyOptions& options) {
    if (!slot || *slot) return slot ? static_cast<GuidedFilterApplyProgram*>(*slot) : nullptr;
    auto* program =
        builder::typedProgramInSlot<GuidedFilterApplyProgram>(slot, guidedFilterApplyProgramTexts(options));
    if (!program) return nullptr;
    program->inverseTextureDimension.set(0.0f);
    if (!options.vertical) program->setUniformSampler("img1", 1);
    return program;
}

}  // namespace shaders
