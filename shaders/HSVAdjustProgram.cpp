#include "shaders/HSVAdjustProgram.h"

#include "graphics/Graphics.h"
#include "shaders/BuilderText.h"
#include "shaders/DarkenBrighten.h"

namespace shaders {

namespace {

// The statement changing component `c` ("g" or "b") by `uniform` with a method.
std::string componentLine(HSVChange method, const std::string& c, const std::string& uniform) {
    switch (method) {
        case HSVChange::Exponential:
            return "    c." + c + " = pow(max(c." + c + ", 1.0e-7), " + uniform + ");\n";
        case HSVChange::InverseExponential:
            return "    c." + c + " = 1.0 - pow(max(1.0 - c." + c + ", 1.0e-7), " + uniform + ");\n";
        case HSVChange::Literal:
            return "    c." + c + " = clamp(" + uniform + ", 0.0, 1.0);\n";
        default:
            return "    c." + c + " = clamp(c." + c + " + " + uniform + ", 0.0, 1.0);\n";
    }
}

}  // namespace

ProgramTexts hsvAdjustProgramTexts(HSVChange hueMethod, HSVChange saturationMethod, HSVChange valueMethod,
                                   int budget, Precision precision) {
    const int precisionIndex = precisionIndexOf(precision);
    ProgramTexts texts;
    texts.vertex = defaultVertexShaderSource(precisionIndex);
    std::string& fs = texts.fragment;
    fs += builder::framebufferFetchLine();
    fs += builder::precisionLine(precisionIndex);
    fs += "uniform float uHue;\nuniform float uSaturation;\nuniform float uValue;\n";
    declareTapVaryings1D(1, false, budget, fs);
    fs += "\n" + rgbToHSVSource();
    fs += "\n" + hsvToRGBSource();
    fs += "\nvoid main()\n{\n";
    fs += "    vec4 c = gl_LastFragData[0];\n";
    fs += "    c.rgb = rgbToHSV(c.rgb);\n";
    fs += hueMethod == HSVChange::Literal ? "    c.r = clamp(uHue, 0.0, 1.0);\n"
                                          : "    c.r = fract(c.r + uHue);\n";
    fs += componentLine(saturationMethod, "g", "uSaturation");
    fs += componentLine(valueMethod, "b", "uValue");
    fs += "    c.rgb = hsvToRGB(c.rgb);\n";
    fs += "    gl_FragColor = c;\n";
    fs += "}\n";
    return texts;
}

HSVAdjustProgram* buildHSVAdjustProgram(ProgramSlot* slot, HSVChange hueMethod, HSVChange saturationMethod,
                                        HSVChange valueMethod, int budget, Precision precision) {
    if (!slot || *slot) return slot ? static_cast<HSVAdjustProgram*>(*slot) : nullptr;
    auto* program = builder::typedProgramInSlot<HSVAdjustProgram>(
        slot, hsvAdjustProgramTexts(hueMethod, saturationMethod, valueMethod, budget, precision));
    if (!program) return nullptr;
    program->hue.set(0.0f);
    program->saturation.set(0.0f);
    program->value.set(0.0f);
    return program;
}

}  // namespace shaders
