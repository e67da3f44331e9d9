// Small pieces shared by the colour, quantisation, distance-field and squiggle generators: the
// header lines of a fragment shader and the step that turns finished texts into the program of
// a slot with its samplers on their units.
#pragma once

#include "shaders/ShaderText.h"

#include <initializer_list>
#include <string>

namespace shaders::builder {

// "#extension GL_EXT_shader_framebuffer_fetch : require\n".
const std::string& framebufferFetchLine();
// "#extension GL_OES_standard_derivatives : enable\n".
const std::string& standardDerivativesLine();

// "precision <word of index> float;\n" (fragment shader; any index outside 0 to 2 is highp).
std::string precisionLine(int precisionIndex);
// "uniform <word> sampler2D img<unit>;\n".
std::string samplerLine(int unit, const std::string& precisionWord);

// Fills an empty slot with the linked texts and sets each listed sampler "img" + N to unit N.
// Returns the new program, or null when the slot was filled already (or no device is current).
HM::Graphics::IShaderProgram* buildInSlot(ProgramSlot* slot, const ProgramTexts& texts,
                                          std::initializer_list<int> samplerUnits);

}  // namespace shaders::builder
