// The per-layer hue, saturation and value change: reads the colour already in the target
// (framebuffer fetch), converts it to HSV (all components 0 to 1, hue a fraction of the circle),
// changes each component by its method, converts back and keeps alpha.
//
// Methods (HSVChange): exponential (c = c^amount), inverse exponential (c = 1 - (1 - c)^amount),
// translate (hue wraps around the circle, saturation and value are clamped), literal (the clamped
// amount). Hue knows only translate and literal; any other hue method translates. Amounts are the
// uniforms "uHue", "uSaturation", "uValue" (0 when built). The power's base is kept at least
// 1e-7 so that an amount of 0 on a component of 0 gives 1 instead of the undefined pow(0, 0).
#pragma once

#include "graphics/TypedProgram.h"
#include "shaders/ShaderText.h"

namespace shaders {

// How the program changes one component. The values are the program's own codes (3 is none of
// them: it translates), not those of the colour-change settings.
enum class HSVChange : int {
    Exponential = 0,
    InverseExponential = 1,
    Translate = 2,
    Literal = 4,
};

// The colour change program: the three amounts.
class HSVAdjustProgram final : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Uniform1f hue{*this, "uHue"};
    Uniform1f saturation{*this, "uSaturation"};
    Uniform1f value{*this, "uValue"};
};

ProgramTexts hsvAdjustProgramTexts(HSVChange hueMethod, HSVChange saturationMethod, HSVChange valueMethod,
                                   int budget, Precision precision);
HSVAdjustProgram* buildHSVAdjustProgram(ProgramSlot* slot, HSVChange hueMethod, HSVChange saturationMethod,
                                        HSVChange valueMethod, int budget, Precision precision);

}  // namespace shaders
