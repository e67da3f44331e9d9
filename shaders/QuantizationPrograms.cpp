#include "shaders/QuantizationPrograms.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/ColorSpaceSources.h"
#include "shaders/ToneCurveSnippets.h"

#include <numbers>

namespace shaders {

namespace {

using builder::framebufferFetchLine;
using builder::precisionLine;
using builder::samplerLine;

// The curves and Luv conversions, each after an empty line. The decoding curve is the
// sign-preserving form: equal on 0 to 1, and never a power of a negative number.
std::string luvFunctions() {
    std::string text;
    text += "\n" + nonlinearToLinearToneCurveVec3Source(false, true);
    text += "\n" + linearToNonlinearToneCurveVec3Source();
    text += "\n" + rgbToLuvSource();
    text += "\n" + luvToRGBSource();
    return text;
}

std::string channelLetter(int channel) {
    return channel >= 0 && channel <= 3 ? std::string(1, "rgba"[channel]) : std::string("r");
}

}  // namespace

std::string hueTextureCoordinateSource(const std::string& variableName) {
    return "(" + variableName + " * " + floatLiteral(static_cast<float>(0.5 / std::numbers::pi)) + ") + 0.5";
}

namespace {

// The hue lookup shared by the quantisation programs: the pixel's hue angle (replaced by the hue
// of the map at it when the map is on, `hue` then holding the map's vector), as a table
// coordinate, and the maximum chroma at that hue and `lightness`.
std::string hueMapStatements(const std::string& mapSampler, const std::string& tableSampler,
                             const std::string& lightness, bool hueMapOn) {
    std::string s;
    s += hueAngleStatement("hueAngle", "luv.z", "luv.y");
    s += "    hueAngle = " + hueTextureCoordinateSource("hueAngle") + ";\n";
    if (hueMapOn) {
        s += "    vec2 hue = texture2D(" + mapSampler + ", vec2(hueAngle, 0.5)).xy;\n";
        s += "    hueAngle = (hue.x == 0.0 && hue.y == 0.0) ? 0.0 : atan(hue.y, hue.x);\n";
        s += "    hueAngle = " + hueTextureCoordinateSource("hueAngle") + ";\n";
    }
    s += "    float maxChroma = texture2D(" + tableSampler + ", vec2(hueAngle, " + lightness + ")).r;\n";
    return s;
}

// Lightness set to qc, chroma clamped to the maximum at the pixel's hue.
const char* const kLightnessAndChromaClamp =
    "    float chroma = length(luv.yz);\n"
    "    luv.x = qc;\n"
    "    if (chroma > maxChroma)\n"
    "        luv.yz *= maxChroma / chroma;\n";

}  // namespace

ProgramTexts toneQuantizationProgramTexts(ToneOutput outputMode, bool readByFetch, int colorSpace,
                                          int tableChannel, bool alphaOne, int budget, Precision precision) {
    const int precisionIndex = precisionIndexOf(precision);
    const bool colour = outputMode == ToneOutput::Colour;
    const bool luv = colour || colorSpace == 3;
    const std::string table = channelLetter(tableChannel);
    ProgramTexts texts;
    texts.vertex = readByFetch ? positionOnlyVertexShaderSource(precisionIndex)
                               : defaultVertexShaderSource(precisionIndex);
    std::string& fs = texts.fragment;
    if (readByFetch) fs += framebufferFetchLine();
    fs += precisionLine(precisionIndex);
    fs += samplerLine(0, "lowp");
    if (!readByFetch) fs += samplerLine(1, "lowp");
    if (luv) fs += samplerLine(2, "mediump");
    if (!colour) fs += "uniform float uBackgroundGray;\n";
    if (!readByFetch) declareTapVaryings1D(1, false, budget, fs);
    if (colour) fs += luvFunctions();
    fs += "\nvoid main()\n{\n";
    fs += readByFetch ? "    vec4 c = gl_LastFragData[0];\n" : "    vec4 c = texture2D(img1, vTexture0);\n";
    if (!colour) {
        fs += "    float qc = texture2D(img0, vec2(c.a, 0.0))." + table + ";\n";
        fs += "    gl_FragColor = vec4(qc, uBackgroundGray, 0.0, 0.0);\n";
    } else {
        fs += "    vec3 luv = rgbToLuv(c.rgb);\n";
        fs += "    float qc = texture2D(img0, vec2(luv.x, 0.0))." + table + ";\n";
        fs += hueMapStatements("", "img2", "qc", false);
        fs += kLightnessAndChromaClamp;
        fs += alphaOne ? "    gl_FragColor = vec4(luvToRGB(luv), 1.0);\n"
                       : "    gl_FragColor = vec4(luvToRGB(luv), qc);\n";
    }
    fs += "}\n";
    return texts;
}

ToneQuantizationProgram* buildToneQuantizationProgram(ProgramSlot* slot, ToneOutput outputMode,
                                                      bool readByFetch, int colorSpace, int tableChannel,
                                                      bool alphaOne, int budget, Precision precision) {
    if (!slot || *slot) return nullptr;
    const bool colour = outputMode == ToneOutput::Colour;
    const bool luv = colour || colorSpace == 3;
    auto* program = builder::typedProgramInSlot<ToneQuantizationProgram>(
        slot,
        toneQuantizationProgramTexts(outputMode, readByFetch, colorSpace, tableChannel, alphaOne, budget,
                                     precision),
        readByFetch, luv, colour);
    if (program) program->backgroundGray.set(0.0f);
    return program;
}

ProgramTexts thresholdProgramTexts(const std::vector<int>& inputChannels,
                                   const std::vector<int>& outputChannels, const std::string& otherChannels,
                                   bool readByFetch, int budget, Precision samplerPrecision,
                                   Precision precision) {
    const int precisionIndex = precisionIndexOf(precision);
    const int samplerPrecisionIndex = precisionIndexOf(samplerPrecision);
    std::string inputType, inputSwizzle, outputType, outputSwizzle;
    channelTypeAndSwizzle(inputChannels, true, inputType, inputSwizzle);
    channelTypeAndSwizzle(outputChannels, true, outputType, outputSwizzle);
    ProgramTexts texts;
    texts.vertex = readByFetch ? positionOnlyVertexShaderSource(precisionIndex)
                               : defaultVertexShaderSource(precisionIndex);
    std::string& fs = texts.fragment;
    if (readByFetch) fs += framebufferFetchLine();
    fs += precisionLine(precisionIndex);
    if (!readByFetch) fs += samplerLine(0, precisionQualifier(samplerPrecisionIndex));
    fs += "uniform float uEdge;\n";
    if (!readByFetch) declareTapVaryings1D(1, false, budget, fs);
    fs += "\nvoid main()\n{\n";
    const std::string input = readByFetch ? "gl_LastFragData[0]" : "texture2D(img0, vTexture0)";
    fs += "    " + inputType + " qc = step(uEdge, " + input + inputSwizzle + ");\n";
    if (outputSwizzle.size() <= 1) {
        fs += "    gl_FragColor = vec4(qc);\n";
    } else {
        if (!otherChannels.empty()) fs += "    gl_FragColor" + otherChannels + ";\n";
        fs += "    gl_FragColor" + outputSwizzle + " = qc;\n";
    }
    fs += "}\n";
    return texts;
}

ThresholdProgram* buildThresholdProgram(ProgramSlot* slot, const std::vector<int>& inputChannels,
                                        const std::vector<int>& outputChannels,
                                        const std::string& otherChannels, bool readByFetch, int budget,
                                        Precision samplerPrecision, Precision precision) {
    if (!slot || *slot) return nullptr;
    auto* program = builder::typedProgramInSlot<ThresholdProgram>(
        slot,
        thresholdProgramTexts(inputChannels, outputChannels, otherChannels, readByFetch, budget,
                              samplerPrecision, precision),
        readByFetch);
    if (program) program->edge.set(0.5f);
    return program;
}

ProgramTexts hueQuantizationProgramTexts(const HueQuantizationOptions& options) {
    // Luv is the only colour space these programs know: options.colorSpace is not read.
    const std::string samplerWord = precisionQualifier(options.samplerPrecision);
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndexOf(options.precision));
    std::string& fs = texts.fragment;
    if (options.readByFetch) fs += framebufferFetchLine();
    fs += precisionLine(precisionIndexOf(options.precision));
    fs += samplerLine(0, samplerWord);
    if (!options.readByFetch) fs += samplerLine(1, samplerWord);
    if (options.hueMap) fs += samplerLine(2, "mediump");
    fs += samplerLine(3, "mediump");
    declareTapVaryings1D(1, false, options.budget, fs);
    fs += luvFunctions();
    fs += "\nvoid main()\n{\n";
    fs += "    vec3 c0 = texture2D(img0, vTexture0).rgb;\n";
    fs += options.readByFetch ? "    float qc = gl_LastFragData[0].g;\n"
                              : "    float qc = texture2D(img1, vTexture0).g;\n";
    fs += "    vec3 luv = rgbToLuv(c0);\n";
    fs += hueMapStatements("img2", "img3", "qc", options.hueMap);
    if (!options.hueMap) {
        fs += kLightnessAndChromaClamp;
    } else if (!options.normalise) {
        fs += "    hue *= maxChroma;\n";
        fs += "    luv.x = qc;\n";
        fs += "    luv.yz = hue;\n";
    } else {
        fs += "    float chroma = length(luv.yz);\n";
        fs += "    luv.x = qc;\n";
        fs += "    luv.yz = hue * min(chroma, maxChroma);\n";
    }
    fs += "    c0 = luvToRGB(luv);\n";
    fs += options.alphaOne ? "    gl_FragColor = vec4(c0, 1.0);\n" : "    gl_FragColor = vec4(c0, qc);\n";
    fs += "}\n";
    return texts;
}

void buildHueQuantizationProgram(ProgramSlot* slot, const HueQuantizationOptions& options) {
    if (!slot || *slot) return;
    using Images = HM::Graphics::CTypedProgram::Images;
    builder::typedProgramInSlot<builder::ImagesProgram>(slot, hueQuantizationProgramTexts(options),
                                                        Images::bitsOf({0, 3}) |
                                                            (options.readByFetch ? 0u : Images::bitsOf({1})) |
                                                            (options.hueMap ? Images::bitsOf({2}) : 0u));
}

ProgramTexts hueMapProgramTexts(int colorSpace, bool normalise, int hueBins, bool alphaOne, int budget,
                                Precision precision) {
    const int precisionIndex = precisionIndexOf(precision);
    (void)colorSpace;
    (void)hueBins;
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndex);
    std::string& fs = texts.fragment;
    fs += precisionLine(precisionIndex);
    fs += samplerLine(0, "lowp");
    fs += samplerLine(1, "mediump");
    fs += samplerLine(2, "mediump");
    declareTapVaryings1D(1, false, budget, fs);
    fs += luvFunctions();
    fs += "\nvoid main()\n{\n";
    fs += "    vec3 c0 = texture2D(img0, vTexture0).rgb;\n";
    fs += "    vec3 luv = rgbToLuv(c0);\n";
    fs += hueMapStatements("img1", "img2", "luv.x", true);
    if (!normalise) {
        fs += "    hue *= maxChroma;\n";
        fs += "    luv.yz = hue;\n";
    } else {
        fs += "    float chroma = length(luv.yz);\n";
        fs += "    luv.yz = hue * min(chroma, maxChroma);\n";
    }
    fs += alphaOne ? "    gl_FragColor = vec4(luvToRGB(luv), 1.0);\n"
                   : "    gl_FragColor = vec4(luvToRGB(luv), luv.x);\n";
    fs += "}\n";
    return texts;
}

void buildHueMapProgram(ProgramSlot* slot, int colorSpace, bool normalise, int hueBins, bool alphaOne,
                        int budget, Precision precision) {
    if (!slot || *slot) return;
    builder::typedProgramInSlot<builder::ImagesProgram>(
        slot, hueMapProgramTexts(colorSpace, normalise, hueBins, alphaOne, budget, precision),
        HM::Graphics::CTypedProgram::Images::bitsOf({0, 1, 2}));
}

}  // namespace shaders
