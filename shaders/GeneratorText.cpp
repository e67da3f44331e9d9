#include "shaders/GeneratorText.h"

#include "graphics/Graphics.h"
#include "shaders/Kernels.h"

#include <algorithm>
#include <cassert>

namespace shaders {

const char* const kFramebufferFetchLine = "#extension GL_EXT_shader_framebuffer_fetch : require\n";

std::string fragmentPrecisionLine(int precisionIndex) {
    return "precision " + std::string(precisionQualifier(precisionIndex)) + " float;\n";
}

std::string vertexPrecisionLine(int precisionIndex) {
    return "precision " + std::string(vertexPrecisionQualifier(precisionIndex)) + " float;\n";
}

std::string samplerLine(int unit, const char* precisionWord) {
    return "uniform " + std::string(precisionWord) + " sampler2D img" + integerText(unit) + ";\n";
}

std::string samplerLineOfIndex(int unit, int precisionIndex) {
    return samplerLine(unit, precisionQualifier(precisionIndex));
}

int oddTapCount(int taps) {
    assert(taps >= 1 && taps % 2 == 1 && "tap counts of written kernels are odd");
    if (taps < 1) return 1;
    return taps % 2 == 0 ? taps + 1 : taps;
}

std::vector<double> untrimmedGaussianWeights(int n, double sigma, double scale) {
    std::vector<double> weights;
    // A cutoff below every weight keeps all n taps, even those that underflow to zero.
    gaussianKernelWeights(n, true, weights, sigma, scale, -1.0);
    return weights;
}

std::string axisOffsetText(bool vertical, bool negative) {
    const std::string d = negative ? "-k" : "k";
    return vertical ? "vec2(0.0, " + d + ")" : "vec2(" + d + ", 0.0)";
}

void padToInnermostPair(std::vector<double>& weights, std::vector<double>& offsets) {
    if (weights.size() >= 2) return;
    weights = {0.5, 0.5};
    offsets = {0.0, 0.0};
}

std::string linearTapSum(const std::vector<double>& weights, int coordinates, bool centre) {
    const int n = static_cast<int>(weights.size());
    std::string sum;
    if (centre) sum = floatLiteral(static_cast<float>(weights[static_cast<std::size_t>(n / 2)])) + " * c0";
    for (int p = 1; 2 * p < coordinates && n / 2 - p >= 0; ++p) {
        if (!sum.empty()) sum += " + ";
        sum += floatLiteral(static_cast<float>(weights[static_cast<std::size_t>(n / 2 - p)])) + " * (c" +
               integerText(2 * p - 1) + " + c" + integerText(2 * p) + ")";
    }
    return sum;
}

void writeDirectedPassHead(std::string& fs, bool tensorInput, int budget, int precisionIndex,
                           const std::string& extraUniforms) {
    fs += fragmentPrecisionLine(precisionIndex);
    fs += samplerLine(0, "lowp");
    fs += samplerLine(1, tensorInput ? "mediump" : "lowp");
    fs += "uniform vec2 uInvTextureDimensions;\n";
    fs += extraUniforms;
    declareTapVaryings1D(1, false, budget, fs);
}

void setSamplerUnits(HM::Graphics::IShaderProgram* program, int count) {
    if (!program) return;
    for (int i = 0; i < count; ++i) program->setUniformSampler("img" + integerText(i), i);
}

HM::Graphics::IShaderProgram* createProgramWithSamplers(ProgramSlot* slot, const ProgramTexts& texts,
                                                        int count) {
    HM::Graphics::IShaderProgram* program = createProgramInSlot(slot, texts.vertex, texts.fragment);
    setSamplerUnits(program, count);
    return program;
}

const std::string& halfTowardZeroSource() {
    static const std::string text =
        "vec3 halfTowardZero(vec3 x)\n"
        "{\n"
        "    vec3 a = abs(x);\n"
        "    vec3 cut = uintBitsToFloat(floatBitsToUint(x) & 0xffffe000u);\n"
        "    vec3 tiny = uintBitsToFloat((floatBitsToUint(x) & 0x80000000u) |\n"
        "                                floatBitsToUint(floor(a * 16777216.0) * 5.9604644775390625e-08));\n"
        "    vec3 largest = uintBitsToFloat((floatBitsToUint(x) & 0x80000000u) | floatBitsToUint(65504.0));\n"
        "    cut = mix(cut, largest, greaterThan(a, vec3(65504.0)));\n"
        "    cut = mix(cut, x, isinf(x));\n"
        "    return mix(cut, tiny, lessThan(a, vec3(6.103515625e-05)));\n"
        "}\n";
    return text;
}

// An OpenGL ES 1.00 text of the engine's builders as OpenGL ES 3.00, which has the bit operations
// the cut to half floats takes: the same statements, the stage's inputs and outputs renamed.
std::string asVersion300(const std::string& text, bool fragment) {
    std::string out = "#version 300 es\n";
    if (fragment) out += "out highp vec4 fragColor;\n";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        const auto replaceAll = [&line](const std::string& from, const std::string& to) {
            for (std::size_t p = line.find(from); p != std::string::npos; p = line.find(from, p + to.size()))
                line.replace(p, from.size(), to);
        };
        if (line.rfind("attribute ", 0) == 0) line = "in " + line.substr(10);
        if (line.rfind("varying ", 0) == 0) line = (fragment ? "in " : "out ") + line.substr(8);
        replaceAll("texture2D(", "texture(");
        replaceAll("gl_FragColor", "fragColor");
        out += line;
        if (end < text.size()) out += "\n";
        at = end + 1;
    }
    return out;
}

}  // namespace shaders
