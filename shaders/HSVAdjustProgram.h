// The per-layer hue, saturation and value change: reads the colour already in the target
// (framebuffer fetch), converts it to HSV (all components 0 to 1, hue a fraction of the circle),
// changes each component by its method, converts back and keeps alpha.
//
// Method codes: 0 exponential (c = c^amount), 1 inverse exponential (c = 1 - (1 - c)^amount),
// 2 translate (hue wraps around the circle, saturation and value are clamped), 4 literal
// (the clamped amount). Hue knows only 2 and 4; any other hue code translates. Amounts are the
// uniforms "uHue", "uSaturation", "uValue" (0 when built). The power's base is kept at least
// 1e-7 so that an amount of 0 on a component of 0 gives 1 instead of the undefined pow(0, 0).
#pragma once

#include "graphics/TypedProgram.h"
#include "shaders/ShaderText.h"

namespace shaders {

// The colour change program: the three amounts.
class HSVAdjustProgram final : public HM::Graphics::CTypedProgram {
public:
    using CTypedProgram::CTypedProgram;
    Uniform1f hue{*this, "uHue"};
    Uniform1f saturation{*this, "uSaturation"};
    Uniform1f value{*this, "uValue"};
};

ProgramTexts hsvAdjustProgramTexts(int hueMethod, int saturationMethod, int valueMethod, int budget,
                                   Precision precision);
HSVAdjustProgram* buildHSVAdjustProgram(ProgramSlot* slot, int hueMethod, int saturationMethod,
                                        int valueMethod, int budget, Precision precision);

}  // namespace shaders
