#include "shaders/MorphologyPrograms.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/GaussianBlur.h"
#include "shaders/GeneratorText.h"

namespace shaders {

ProgramTexts thinningProgramTexts(const std::vector<int>& channels, const std::string& outputSuffix,
                                  int budget, Precision img0Precision, Precision precision) {
    std::string type, swizzle;
    channelTypeAndSwizzle(channels, false, type, swizzle);

    ProgramTexts texts;
    std::string& vs = texts.vertex;
    vs += vertexPrecisionLine(precisionIndexOf(precision));
    vs += "uniform mat4 uModelViewProjectionMatrix;\n";
    vs += "uniform vec2 uInvTextureDimensions;\n";
    vs += "attribute vec3 vaPosition;\n";
    declareTapVaryings(9, true, false, true, budget, vs);
    vs += "\nvoid main()\n{\n";
    vs += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    vs += "    vec2 s = uInvTextureDimensions;\n";
    vs += "    vTexture0 = vaPosition.xy;\n";
    // North, north-east, east, south-east, south, south-west, west, north-west (north is +y).
    const char* const offsets[8] = {"vec2(0.0, s.y)",  "vec2(s.x, s.y)",  "vec2(s.x, 0.0)",
                                    "vec2(s.x, -s.y)", "vec2(0.0, -s.y)", "vec2(-s.x, -s.y)",
                                    "vec2(-s.x, 0.0)", "vec2(-s.x, s.y)"};
    for (int i = 0; i < 8; ++i)
        vs += "    vTexture" + integerText(i + 1) + " = vaPosition.xy + " + offsets[i] + ";\n";
    vs += "}\n";

    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLineOfIndex(0, precisionIndexOf(img0Precision));
    fs += "uniform float uSubiteration;\n";
    declareTapVaryings(9, true, true, true, budget, fs);
    fs += "\nvoid main()\n{\n";
    for (int i = 0; i < 9; ++i)
        fs += "    float P" + integerText(i + 1) + " = step(texture2D(img0, vTexture" + integerText(i) +
              ")." + swizzle + ", 0.5);\n";
    fs += "    float B = P2 + P3 + P4 + P5 + P6 + P7 + P8 + P9;\n";
    fs += "    float A = (1.0 - P2) * P3 + (1.0 - P3) * P4 + (1.0 - P4) * P5 + (1.0 - P5) * P6 +\n";
    fs += "              (1.0 - P6) * P7 + (1.0 - P7) * P8 + (1.0 - P8) * P9 + (1.0 - P9) * P2;\n";
    fs += "    float C = P2 * P4 * mix(P6, P8, uSubiteration);\n";
    fs += "    float D = P6 * P8 * mix(P4, P2, uSubiteration);\n";
    fs += "    float v = 1.0 - P1;\n";
    fs += "    if (B >= 2.0 && B <= 6.0 && A == 1.0 && C == 0.0 && D == 0.0) v = 1.0;\n";
    fs += "    gl_FragColor" + outputSuffix + ";\n";
    fs += "    gl_FragColor." + swizzle + " = v;\n";
    fs += "}\n";
    return texts;
}

ThinningProgram* buildThinningProgram(ProgramSlot* slot, const std::vector<int>& channels,
                                      const std::string& outputSuffix, int budget, Precision img0Precision,
                                      Precision precision) {
    if (!slot || *slot) return slot ? static_cast<ThinningProgram*>(*slot) : nullptr;
    const ProgramTexts texts = thinningProgramTexts(channels, outputSuffix, budget, img0Precision, precision);
    auto* program = builder::typedProgramInSlot<ThinningProgram>(slot, texts);
    if (!program) return nullptr;
    program->inverseTextureDimensions.set(CVector2<float>(0.0f, 0.0f));
    program->subiteration.set(0.0f);
    return program;
}

ProgramTexts minMaxFilterProgramTexts(int taps, bool minimum, bool vertical, const std::vector<int>& channels,
                                      const std::string& outputSuffix, int budget, Precision precision) {
    int n = oddTapCount(taps);
    if (n < 3) n = 3;
    std::string type, swizzle;
    channelTypeAndSwizzle(channels, true, type, swizzle);

    ProgramTexts texts;
    std::string& vs = texts.vertex;
    vs = axisStepVertexHead(precisionIndexOf(precision));
    declareTapVaryings1D(n, false, budget, vs);
    vs += "\nvoid main()\n{\n";
    vs += "    gl_Position = uModelViewProjectionMatrix * vec4(vaPosition, 1.0);\n";
    vs += "    vTexture0 = 0.5 * gl_Position.xy + 0.5;\n";
    vs += "    float k = uInvTextureDimension;\n";
    vs += "    vTexture1 = vTexture0 + " + axisOffsetText(vertical, true) + ";\n";
    vs += "    vTexture2 = vTexture0 + " + axisOffsetText(vertical, false) + ";\n";
    writeUnitTapCoordinates(n, vertical, budget, vs);
    vs += "}\n";

    std::string& fs = texts.fragment;
    fs += fragmentPrecisionLine(precisionIndexOf(precision));
    fs += samplerLine(0, "lowp");
    declareTapVaryings1D(n, true, budget, fs);
    fs += "\nvoid main()\n{\n";
    for (int i = 0; i < 3; ++i)
        fs += "    " + type + " c" + integerText(i) + " = texture2D(img0, vTexture" + integerText(i) + ")" +
              swizzle + ";\n";
    writeUnitTapSamples(
        {.coordinates = n, .vertical = vertical, .type = type, .swizzle = swizzle, .budget = budget}, fs);
    const char* f = minimum ? "min" : "max";
    std::string v = "c0";
    for (int i = 1; i < n; ++i) v = std::string(f) + "(" + v + ", c" + integerText(i) + ")";
    fs += "    " + type + " v = " + v + ";\n";
    fs += "    gl_FragColor" + outputSuffix + ";\n";
    fs += "    gl_FragColor" + swizzle + " = v;\n";
    fs += "}\n";
    return texts;
}

MinMaxFilterProgram* buildMinMaxFilterProgram(ProgramSlot* slot, int taps, bool minimum, bool vertical,
                                              const std::vector<int>& channels,
                                              const std::string& outputSuffix, int budget,
                                              Precision precision) {
    if (!slot || *slot) return slot ? static_cast<MinMaxFilterProgram*>(*slot) : nullptr;
    const ProgramTexts texts =
        minMaxFilterProgramTexts(taps, minimum, vertical, channels, outputSuffix, budget, precision);
    auto* program = builder::typedProgramInSlot<MinMaxFilterProgram>(slot, texts);
    if (program) program->inverseTextureDimension.set(0.0f);
    return program;
}

}  // namespace shaders
