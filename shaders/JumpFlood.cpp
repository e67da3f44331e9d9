#include "shaders/JumpFlood.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"

namespace shaders {

namespace {

using builder::framebufferFetchLine;
using builder::precisionLine;
using builder::samplerLine;

std::string floodVertexHead(int precisionIndex, bool inverseDimensions) {
    std::string vs = "precision " + std::string(vertexPrecisionQualifier(precisionIndex)) + " float;\n";
    vs += "uniform mat4 uModelViewProjectionMatrix;\n";
    if (inverseDimensions) vs += "uniform vec2 uInvTextureDimensions;\n";
    vs += "uniform vec2 uTextureDimensions;\n";
    vs += "attribute vec3 vaPosition;\n";
    return vs;
}

const char* const kCentreAndFragCoordVaryings = "varying vec2 vTexture0;\nvarying vec2 vFragCoord0;\n";

// The vertex shader of the one-tap passes: the centre vTexture0 and the pixel position
// vFragCoord0, given as the expression that computes it.
std::string centreAndFragCoordVertexShader(int precisionIndex, const char* fragCoord) {
    std::string vs = floodVertexHead(precisionIndex, false);
    vs += kCentreAndFragCoordVaryings;
    vs += "\nvoid main()\n{\n";
    vs += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    vs += "    vTexture0 = 0.5 * gl_Position.xy + 0.5;\n";
    vs += "    vFragCoord0 = " + std::string(fragCoord) + ";\n";
    vs += "}\n";
    return vs;
}

const char* const kStepOffsets[8] = {"vec2(-s.x, s.y)", "vec2(0.0, s.y)", "vec2(s.x, s.y)",
                                     "vec2(-s.x, 0.0)", "vec2(s.x, 0.0)", "vec2(-s.x, -s.y)",
                                     "vec2(0.0, -s.y)", "vec2(s.x, -s.y)"};

}  // namespace

// Every operation is exact in highp: powers of two scale, floor cuts, and the values stay far
// below 2^24.
const std::string& encodeFragCoordSource() {
    static const std::string text =
        "vec4 encodeFragCoord(vec2 fragCoord)\n"
        "{\n"
        "    vec2 p = clamp(floor(fragCoord), 0.0, 16383.0);\n"
        "    vec2 high = floor(p * (1.0 / 4096.0));\n"
        "    vec2 low = p - high * 4096.0;\n"
        "    float xHigh = floor(low.x * (1.0 / 16.0));\n"
        "    float yHigh = floor(low.y * (1.0 / 256.0));\n"
        "    vec4 bytes = vec4(xHigh, (low.x - xHigh * 16.0) * 16.0 + yHigh, low.y - yHigh * 256.0,\n"
        "                      128.0 + high.x * 4.0 + high.y);\n"
        "    return bytes / 255.0;\n"
        "}\n";
    return text;
}

const std::string& decodeFragCoordSource() {
    static const std::string text =
        "vec2 decodeFragCoord(vec4 encodedFragCoord)\n"
        "{\n"
        "    vec4 e = floor(encodedFragCoord * 255.0 + 0.5);\n"
        "    float high = max(e.w - 128.0, 0.0);\n"
        "    float highX = floor(high * 0.25);\n"
        "    float highY = high - highX * 4.0;\n"
        "    float xLow = floor(e.y * 0.0625);\n"
        "    float yHigh = e.y - xLow * 16.0;\n"
        "    return vec2((highX * 256.0 + e.x) * 16.0 + xLow, (highY * 16.0 + yHigh) * 256.0 + e.z);\n"
        "}\n";
    return text;
}

std::string seedTestSource(int index, bool distanceProgram) {
    if (distanceProgram) {
        switch (index) {
            case 1:
                return "step(abs(c0 - uGray), epsilon)";
            case 2:
                return "step(uGray - epsilon, c0)";
            default:
                return "step(c0, uGray + epsilon)";
        }
    }
    switch (index) {
        case 1:
            return "(step(abs(a - uGray), epsilon) == 1.0)";
        case 2:
            return "(step(uGray - epsilon, a) == 1.0)";
        default:
            return "(step(a, uGray + epsilon) == 1.0)";
    }
}

ProgramTexts jumpFloodSeedProgramTexts(int seedTest, Precision precision) {
    const int precisionIndex = precisionIndexOf(precision);
    ProgramTexts texts;
    texts.vertex = centreAndFragCoordVertexShader(precisionIndex, "vaPosition.xy * uTextureDimensions");
    std::string& fs = texts.fragment;
    fs += precisionLine(precisionIndex);
    fs += samplerLine(0, "lowp");
    fs += "uniform float uGray;\n";
    fs += kCentreAndFragCoordVaryings;
    fs += "\n" + encodeFragCoordSource();
    fs += "\nvoid main()\n{\n";
    fs += "    float a = texture2D(img0, vTexture0).r;\n";
    fs += "    float epsilon = 2.0 / 255.0;\n";
    fs += "    gl_FragColor = " + seedTestSource(seedTest, false) +
          " ? encodeFragCoord(vFragCoord0) : vec4(0.0);\n";
    fs += "}\n";
    return texts;
}

JumpFloodSeedProgram* buildJumpFloodSeedProgram(ProgramSlot* slot, int seedTest, Precision precision) {
    if (!slot || *slot) return nullptr;
    auto* program = builder::typedProgramInSlot<JumpFloodSeedProgram>(
        slot, jumpFloodSeedProgramTexts(seedTest, precision), false);
    if (!program) return nullptr;
    program->textureDimensions.set(CVector2<float>(0.0f, 0.0f));
    program->gray.set(0.0f);
    return program;
}

ProgramTexts jumpFloodStepProgramTexts(Precision precision, float largestFloat) {
    const int precisionIndex = precisionIndexOf(precision);
    ProgramTexts texts;
    std::string& vs = texts.vertex;
    vs = floodVertexHead(precisionIndex, true);
    std::string varyings;
    for (int i = 0; i <= 8; ++i) varyings += "varying vec2 vTexture" + integerText(i) + ";\n";
    varyings += "varying vec2 vFragCoord0;\n";
    vs += varyings;
    vs += "\nvoid main()\n{\n";
    vs += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    vs += "    vTexture0 = 0.5 * gl_Position.xy + 0.5;\n";
    vs += "    vec2 s = uInvTextureDimensions;\n";
    for (int i = 0; i < 8; ++i)
        vs += "    vTexture" + integerText(i + 1) + " = vTexture0 + " + kStepOffsets[i] + ";\n";
    vs += "    vFragCoord0 = vTexture0 * uTextureDimensions - 0.5;\n";
    vs += "}\n";
    std::string& fs = texts.fragment;
    fs += precisionLine(precisionIndex);
    fs += samplerLine(0, "lowp");
    fs += varyings;
    fs += "\n" + decodeFragCoordSource();
    fs +=
        "\nfloat magnitudeSquared(vec2 a, vec2 b)\n"
        "{\n"
        "    vec2 d = a - b;\n"
        "    return dot(d, d);\n"
        "}\n";
    fs += "\nvoid main()\n{\n";
    fs += "    float minMagnitudeSquared = " + floatLiteral(largestFloat) + ";\n";
    fs += "    vec4 closest = vec4(0.0);\n";
    fs += "    vec4 c;\n";
    fs += "    float t;\n";
    // The centre first, then the neighbours: a tie keeps the earlier tap.
    for (int i = 0; i <= 8; ++i) {
        fs += "    c = texture2D(img0, vTexture" + integerText(i) + ");\n";
        fs += "    t = magnitudeSquared(decodeFragCoord(c), vFragCoord0);\n";
        fs += "    if (c.a >= 0.5 && t < minMagnitudeSquared)\n";
        fs += "    {\n";
        fs += "        minMagnitudeSquared = t;\n";
        fs += "        closest = c;\n";
        fs += "    }\n";
    }
    fs += "    gl_FragColor = closest;\n";
    fs += "}\n";
    return texts;
}

JumpFloodStepProgram* buildJumpFloodStepProgram(ProgramSlot* slot, Precision precision,
                                                float largestDistance) {
    if (!slot || *slot) return nullptr;
    if (precision != Precision::Medium && precision != Precision::High) return nullptr;
    HM::Graphics::IDevice* device = HM::Graphics::currentDevice();
    if (!device || !device->shader()) return nullptr;
    const float largest = precision == Precision::High ? device->shader()->highFloatMaximum()
                                                       : device->shader()->mediumFloatMaximum();
    if (!(largestDistance * largestDistance <= largest)) return nullptr;
    auto* program = builder::typedProgramInSlot<JumpFloodStepProgram>(
        slot, jumpFloodStepProgramTexts(precision, largest));
    if (!program) return nullptr;
    program->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    program->textureDimensions.set(CVector2<float>(0.0f, 0.0f));
    return program;
}

ProgramTexts seedDistanceProgramTexts(int seedTest, float maximumAbsoluteDistance, Precision precision) {
    const int precisionIndex = precisionIndexOf(precision);
    ProgramTexts texts;
    texts.vertex = centreAndFragCoordVertexShader(precisionIndex, "vTexture0 * uTextureDimensions - 0.5");
    std::string& fs = texts.fragment;
    fs += framebufferFetchLine();
    fs += precisionLine(precisionIndex);
    fs += samplerLine(0, "lowp");
    fs += samplerLine(1, "lowp");
    fs += "uniform float uGray;\n";
    fs += kCentreAndFragCoordVaryings;
    fs += "\n" + decodeFragCoordSource();
    fs += "\nvoid main()\n{\n";
    fs += "    float c0 = texture2D(img1, vTexture0).r;\n";
    fs += "    float epsilon = 2.0 / 255.0;\n";
    fs += "    float isGray = " + seedTestSource(seedTest, true) + ";\n";
    fs += "    if (isGray == 0.0)\n";
    fs += "    {\n";
    // A texel whose flood found no seed (alpha 0: the level has none at all) holds no coordinate:
    // decoding it would measure the distance to pixel (0, 0). It is as far as can be (1.0), so the
    // level draws nothing there.
    fs += "        vec4 nearest = texture2D(img0, vTexture0);\n";
    fs += "        vec2 closest = decodeFragCoord(nearest);\n";
    fs += "        float d = nearest.a > 0.5 ? length(closest - vFragCoord0) * " +
          floatLiteral(1.0f / maximumAbsoluteDistance) + " : 1.0;\n";
    fs += "        gl_FragColor = vec4(d);\n";
    fs += "    }\n";
    fs += "    else\n";
    fs += "    {\n";
    fs += "        gl_FragColor = vec4(0.0);\n";
    fs += "    }\n";
    fs += "}\n";
    return texts;
}

JumpFloodSeedProgram* buildSeedDistanceProgram(ProgramSlot* slot, int seedTest, float maximumAbsoluteDistance,
                                               Precision precision) {
    if (!slot || *slot) return nullptr;
    auto* program = builder::typedProgramInSlot<JumpFloodSeedProgram>(
        slot, seedDistanceProgramTexts(seedTest, maximumAbsoluteDistance, precision), true);
    if (!program) return nullptr;
    program->textureDimensions.set(CVector2<float>(0.0f, 0.0f));
    program->gray.set(0.0f);
    return program;
}

}  // namespace shaders
