/*
 * Supplies shared shader header lines and the steps that create and link programs. buildInSlot()
 * serves untyped programs and sets their samplers by name, while currentShaderManager() and
 * linkTexts() are the parts typedProgramInSlot() uses for typed ones.
 */
#include "shaders/BuilderText.h"

#include "graphics/Graphics.h"

namespace shaders::builder {

const std::string& framebufferFetchLine() {
    static const std::string text = "#extension GL_EXT_shader_framebuffer_fetch : require\n";
    return text;
}

const std::string& standardDerivativesLine() {
    static const std::string text = "#extension GL_OES_standard_derivatives : enable\n";
    return text;
}

std::string precisionLine(int precisionIndex) {
    return "precision " + std::string(precisionQualifier(precisionIndex)) + " float;\n";
}

std::string samplerLine(int unit, const std::string& precisionWord) {
    return "uniform " + precisionWord + " sampler2D img" + integerText(unit) + ";\n";
}

HM::Graphics::IShaderProgram* buildInSlot(ProgramSlot* slot, const ProgramTexts& texts,
                                          std::initializer_list<int> samplerUnits) {
    HM::Graphics::IShaderProgram* program = createProgramInSlot(slot, texts.vertex, texts.fragment);
    if (!program) return nullptr;
    // Unit 2 yields "img2", the spelling samplerLine() declares; the two must change together.
    for (int unit : samplerUnits) program->setUniformSampler("img" + integerText(unit), unit);
    return program;
}

HM::Graphics::IShader* currentShaderManager() {
    HM::Graphics::IDevice* device = HM::Graphics::currentDevice();
    // Callers must handle null, as typedProgramInSlot() does before allocating a program.
    return device ? device->shader() : nullptr;
}

void linkTexts(HM::Graphics::IShaderProgram& program, const ProgramTexts& texts) {
    // The attribute list is fixed, so a vertex text linked here must name its position input
    // "vaPosition".
    const std::vector<HM::Graphics::CVertexAttribute> attributes{
        HM::Graphics::CVertexAttribute(0, "vaPosition")};
    program.link(texts.vertex, texts.fragment, attributes);
}

}  // namespace shaders::builder
