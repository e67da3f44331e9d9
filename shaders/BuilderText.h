// Small pieces shared by the colour, quantisation, distance-field and squiggle generators: the
// header lines of a fragment shader and the step that turns finished texts into the program of
// a slot with its samplers on their units.
#pragma once

#include "graphics/TypedProgram.h"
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

// A program whose only uniforms are its samplers "img0".. (bit N of `images`: "imgN" on unit N).
class ImagesProgram final : public HM::Graphics::CTypedProgram {
public:
    ImagesProgram(bool targetReadsByCopy, unsigned imageBits)
        : CTypedProgram(targetReadsByCopy), images(*this, imageBits) {}
    Images images;
};

// A program whose text its caller writes as a literal (the engine's copies, compositing and
// conversion programs): the samplers "img0".. it declares and the few uniforms such texts use.
class LiteralTextProgram final : public HM::Graphics::CTypedProgram {
public:
    struct Declares {
        unsigned images = 0;  // bit N: "imgN" on unit N
        bool layerStrength = false;
        bool backgroundGray = false;
        bool center = false;
    };
    LiteralTextProgram(bool targetReadsByCopy, const Declares& d)
        : CTypedProgram(targetReadsByCopy),
          images(*this, d.images),
          layerStrength(*this, "uLayerStrength", d.layerStrength),
          backgroundGray(*this, "uBackgroundGray", d.backgroundGray),
          center(*this, "uCenter", d.center) {}
    Images images;
    Uniform1f layerStrength;
    Uniform1f backgroundGray;
    Uniform2f center;
};

// The shader manager of the calling thread's device (null when no device is current).
HM::Graphics::IShader* currentShaderManager();
// Links the texts with "vaPosition" at location 0 (deferred when the thread defers linking).
void linkTexts(HM::Graphics::IShaderProgram& program, const ProgramTexts& texts);

// The typed form of createProgramInSlot: fills an empty slot with a new program of the type P
// (a HM::Graphics::CTypedProgram, graphics/TypedProgram.h, constructed with `args` after the
// shader manager's target-copy flag), links the texts and sets its matrix to the orthographic one. Returns
// the slot's program as a P: the new one, or the one the slot held (a slot is filled by one builder, so by
// one type), or null when no device is current.
template <class P, class... A>
P* typedProgramInSlot(ProgramSlot* slot, const ProgramTexts& texts, const A&... args) {
    if (!slot) return nullptr;
    if (*slot) return static_cast<P*>(*slot);
    HM::Graphics::IShader* shader = currentShaderManager();
    if (!shader) return nullptr;
    auto* program = new P(shader->targetReadsByCopy(), args...);
    *slot = program;
    linkTexts(*program, texts);
    program->modelViewProjection.set(orthographicMatrix());
    return program;
}

}  // namespace shaders::builder
