#include "shaders/DistanceFieldLines.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/EigenvectorSnippets.h"
#include "shaders/SquigglePrograms.h"

namespace shaders {

namespace {

using builder::framebufferFetchLine;
using builder::precisionLine;
using builder::samplerLine;
using builder::standardDerivativesLine;

// A variant's own parts of the fragment text: declarations, functions and `distance` (statements
// leaving the distance in "float d").
struct VariantParts {
    std::string samplers{};
    std::string uniforms{};
    std::string varyings{};
    std::string functions{};
    std::string distance{};
};

// The parts of the fragment text all three variants share, around the variant's own.
std::string fragmentText(DistanceFieldVary varyType, bool antialias, const std::vector<int>& channels,
                         int precisionIndex, const VariantParts& parts) {
    std::string type, swizzle;
    channelTypeAndSwizzle(channels, true, type, swizzle);
    std::string fs;
    if (antialias) fs += standardDerivativesLine();
    fs += framebufferFetchLine();
    fs += precisionLine(precisionIndex);
    fs += samplerLine(0, "lowp");
    if (readsGray(varyType)) fs += samplerLine(1, "lowp");
    fs += parts.samplers;
    fs += parts.uniforms;
    if (readsGray(varyType)) fs += "uniform vec2 uVaryEdges;\nuniform float uExponent;\n";
    fs += parts.varyings;
    fs += "\n" + distanceFieldDSource(varyType, antialias);
    fs += parts.functions;
    fs += "\nvoid main()\n{\n";
    fs += parts.distance;
    if (readsGray(varyType)) {
        fs += "    float gray = texture2D(img1, vTexture0)" + swizzle + ";\n";
        fs += "    d = DistanceFieldD(d, gray);\n";
    } else {
        fs += "    d = DistanceFieldD(d);\n";
    }
    fs += "    float g = mix(uGray, gl_LastFragData[0].g, d);\n";
    fs += "    gl_FragColor = vec4(gl_LastFragData[0].r, g, 0.0, 0.0);\n";
    fs += "}\n";
    return fs;
}

void setFirstUniforms(DistanceFieldLineProgram& program) {
    program.gray.set(0.0f);
    program.edges.set(CVector2<float>(0.5f, 0.5f));
    program.varyEdges.set(CVector2<float>(0.0f, 1.0f));
    program.exponent.set(1.0f);
    program.wave.setInitial();
    program.inverseMaximumAbsoluteDistance.set(1.0f);
    program.inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
}

DistanceFieldLineProgram* buildLineProgram(ProgramSlot* slot, const ProgramTexts& texts,
                                           DistanceFieldVary varyType, DistanceFieldLineProgram::Form form,
                                           SquiggleWave waveKind) {
    if (!slot || *slot) return nullptr;
    auto* program =
        builder::typedProgramInSlot<DistanceFieldLineProgram>(slot, texts, varyType, form, waveKind);
    if (program) setFirstUniforms(*program);
    return program;
}

std::string squiggleVaryings(SquiggleWave waveKind, int budget) {
    std::string varyings;
    declareTapVaryings(waveMatrixCount(waveKind) + 1, true, false, false, budget, varyings);
    return varyings;
}

}  // namespace

std::string distanceFieldDSource(DistanceFieldVary varyType, bool antialias) {
    std::string s;
    if (!readsGray(varyType)) {
        s += "float DistanceFieldD(float d)\n{\n";
        s += "    float edge0 = uEdges.x;\n";
        s += "    float edge1 = max(uEdges.y, edge0 + 1.0 / 255.0);\n";
        if (antialias) {
            s += "    float h = 0.7 * length(vec2(dFdx(d), dFdy(d)));\n";
            s += "    return smoothstep(edge0 - h, edge1 + h, d);\n";
        } else {
            s += "    return smoothstep(edge0, edge1, d);\n";
        }
        s += "}\n";
        return s;
    }
    s += "float DistanceFieldD(float d, float gray)\n{\n";
    s += "    float invGray = 1.0 - smoothstep(uVaryEdges.x, max(uVaryEdges.y, uVaryEdges.x + 1.0e-6), "
         "gray);\n";
    s += "    invGray = invGray > 0.0 ? pow(invGray, uExponent) : (uExponent > 0.0 ? 0.0 : 1.0);\n";
    switch (varyType) {
        case DistanceFieldVary::Width:
            s += "    float edge0 = uEdges.x;\n";
            s += "    float edge1 = edge0 + max(uEdges.y * invGray, 1.0 / 255.0);\n";
            break;
        case DistanceFieldVary::Offset:
            s += "    float edge0 = uEdges.x * invGray;\n";
            s += "    float edge1 = max(uEdges.y * invGray, 1.0 / 255.0);\n";
            s += "    edge1 = max(edge1, edge0 + 1.0 / 255.0);\n";
            break;
        default:
            s += "    float edge0 = uEdges.x + (uEdges.y * invGray);\n";
            s += "    float edge1 = edge0 + (1.0 / 255.0);\n";
            break;
    }
    if (antialias) {
        s += "    float aaD = d + uEdges.y * (1.0 - invGray);\n";
        s += "    float h = 0.7 * length(vec2(dFdx(aaD), dFdy(aaD)));\n";
        s += "    return smoothstep(edge0 - h, edge1 + h, d);\n";
    } else {
        s += "    return smoothstep(edge0, edge1, d);\n";
    }
    s += "}\n";
    return s;
}

CVector2<float> distanceFieldEdges(DistanceFieldVary varyType, float maximumAbsoluteDistance,
                                   float edgeOffset, float edgeWidth) {
    const float edge0 = edgeOffset / maximumAbsoluteDistance;
    if (edgeWidth > 0.0f || (edgeWidth == 0.0f && readsGray(varyType))) {
        const float v = edgeWidth / maximumAbsoluteDistance;
        if (varyType == DistanceFieldVary::Width || varyType == DistanceFieldVary::OffsetWithMinimum)
            return {edge0, v};
        return {edge0, edge0 + v};
    }
    return {edge0, edge0};
}

ProgramTexts distanceFieldLineProgramTexts(DistanceFieldVary varyType, bool antialias,
                                           const std::vector<int>& channels, Precision precision) {
    const int precisionIndex = precisionIndexOf(precision);
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndex);
    texts.fragment = fragmentText(varyType, antialias, channels, precisionIndex,
                                  {.uniforms = "uniform float uGray;\nuniform vec2 uEdges;\n",
                                   .varyings = "varying vec2 vTexture0;\n",
                                   .distance = "    float d = texture2D(img0, vTexture0).r;\n"});
    return texts;
}

DistanceFieldLineProgram::DistanceFieldLineProgram(bool targetReadsByCopy, DistanceFieldVary varyType,
                                                   Form form, SquiggleWave waveKind)
    : CTypedProgram(targetReadsByCopy),
      images(*this, Images::bitsOf({0}) | (readsGray(varyType) ? Images::bitsOf({1}) : 0u) |
                        (form == Form::EigenSquiggle ? Images::bitsOf({2}) : 0u)),
      gray(*this, "uGray"),
      edges(*this, "uEdges"),
      varyEdges(*this, "uVaryEdges", readsGray(varyType)),
      exponent(*this, "uExponent", readsGray(varyType)),
      inverseMaximumAbsoluteDistance(*this, "uInvMaximumAbsoluteDistance", form == Form::Squiggle),
      inverseTextureDimensions(*this, "uInvTextureDimensions", form == Form::EigenSquiggle),
      wave(*this, waveKind, form != Form::Plain) {}

DistanceFieldLineProgram* buildDistanceFieldLineProgram(ProgramSlot* slot, DistanceFieldVary varyType,
                                                        bool antialias, const std::vector<int>& channels,
                                                        Precision precision) {
    return buildLineProgram(slot, distanceFieldLineProgramTexts(varyType, antialias, channels, precision),
                            varyType, DistanceFieldLineProgram::Form::Plain, SquiggleWave::Noise);
}

ProgramTexts distanceFieldSquiggleProgramTexts(DistanceFieldVary varyType, bool antialias,
                                               const std::vector<int>& channels, SquiggleWave waveKind,
                                               int budget, Precision precision) {
    const int precisionIndex = precisionIndexOf(precision);
    ProgramTexts texts;
    texts.vertex = squiggleVertexShaderSource(precisionIndex, waveMatrixCount(waveKind), budget);
    std::string uniforms = "uniform float uGray;\nuniform float uAmplitude;\n";
    uniforms += squiggleUniformsSource(waveKind);
    uniforms += "uniform float uInvMaximumAbsoluteDistance;\nuniform vec2 uEdges;\n";
    std::string distance = "    float d = texture2D(img0, vTexture0).r;\n";
    // No flow input here: the oriented waves run unrotated.
    if (followsStroke(waveKind)) distance += "    vec2 minorEigenvector = vec2(0.0, 1.0);\n";
    distance += "    float squiggleValue = " + squiggleCallSource(waveKind) + ";\n";
    distance += "    d += uInvMaximumAbsoluteDistance * uAmplitude * squiggleValue;\n";
    texts.fragment = fragmentText(varyType, antialias, channels, precisionIndex,
                                  {.uniforms = uniforms,
                                   .varyings = squiggleVaryings(waveKind, budget),
                                   .functions = "\n" + squiggleSource(waveKind, 2.0f),
                                   .distance = distance});
    return texts;
}

DistanceFieldLineProgram* buildDistanceFieldSquiggleProgram(ProgramSlot* slot, DistanceFieldVary varyType,
                                                            bool antialias, const std::vector<int>& channels,
                                                            SquiggleWave waveKind, int budget,
                                                            Precision precision) {
    return buildLineProgram(
        slot, distanceFieldSquiggleProgramTexts(varyType, antialias, channels, waveKind, budget, precision),
        varyType, DistanceFieldLineProgram::Form::Squiggle, waveKind);
}

ProgramTexts distanceFieldEigenSquiggleProgramTexts(const DistanceFieldEigenSquiggleOptions& options) {
    ProgramTexts texts;
    texts.vertex = squiggleVertexShaderSource(precisionIndexOf(options.precision),
                                              waveMatrixCount(options.waveKind), options.budget);
    const std::string samplers = samplerLine(2, options.tensorInput ? "mediump" : "lowp");
    std::string uniforms =
        "uniform vec2 uInvTextureDimensions;\nuniform float uGray;\nuniform float uAmplitude;\n";
    uniforms += squiggleUniformsSource(options.waveKind);
    uniforms += "uniform vec2 uEdges;\n";
    std::string functions;
    if (options.tensorInput) functions += "\n" + structureTensorToMinorEigenvectorSource(false);
    functions +=
        "\n" + readEigenvectorSource(options.minor, options.tensorInput, false, "", "img2", "vTexture0");
    functions += "\n" + squiggleStrengthSource();
    functions += "\n" + squiggleSource(options.waveKind, 2.0f);
    std::string distance = options.minor ? "    vec2 eigenvector = readMinorEigenvector();\n"
                                         : "    vec2 eigenvector = readMajorEigenvector();\n";
    distance += squiggleMinorEigenvectorSource(options.waveKind, options.minor);
    distance += "    float strength = squiggleStrength(eigenvector);\n";
    distance += "    eigenvector *= uInvTextureDimensions;\n";
    distance += "    float squiggleValue = strength * " + squiggleCallSource(options.waveKind) + ";\n";
    distance += "    float d = texture2D(img0, vTexture0 + uAmplitude * squiggleValue * eigenvector).r;\n";
    texts.fragment = fragmentText(options.varyType, options.antialias, options.channels,
                                  precisionIndexOf(options.precision),
                                  {.samplers = samplers,
                                   .uniforms = uniforms,
                                   .varyings = squiggleVaryings(options.waveKind, options.budget),
                                   .functions = functions,
                                   .distance = distance});
    return texts;
}

DistanceFieldLineProgram* buildDistanceFieldEigenSquiggleProgram(
    ProgramSlot* slot, const DistanceFieldEigenSquiggleOptions& options) {
    return buildLineProgram(slot, distanceFieldEigenSquiggleProgramTexts(options), options.varyType,
                            DistanceFieldLineProgram::Form::EigenSquiggle, options.waveKind);
}

}  // namespace shaders
