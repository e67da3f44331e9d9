// The darken/brighten pass, which strengthens contrast across edges with a one-dimensional
// difference-of-Gaussians kernel laid along the major eigenvector of the flow, and four small
// colour texts other generators splice in.
#pragma once

#include "graphics/Enums.h"
#include "shaders/ShaderText.h"
#include "shaders/StepPrograms.h"

#include <string>

namespace shaders {

// "vec3 rgbToHSV(vec3 rgb)" and "vec3 hsvToRGB(vec3 hsv)", all components in 0 to 1, written
// without if statements.
const std::string& rgbToHSVSource();
const std::string& hsvToRGBSource();

// "vec3(0.299, 0.587, 0.114)".
const std::string& rec601LumaWeightsSource();

// One statement changing the saturation of the vec3 variable `name` in place (s = 1 keeps it,
// 0 gives grey, above 1 more saturated).
std::string saturationStatementSource(const std::string& name, float s);

// How the pass steps along the eigenvector; the values are the builder's step mode codes (any
// other value steps as read).
enum class EigenvectorStep : int {
    AsRead = 0,
    UnitMaximumNorm = 2,
};

// Options: taps N (odd, at least 3); format ALPHA (with alphaOnly the centre's colour is kept),
// RGB or RGBA; luminanceInAlpha (RGB, RGBA); strength declares
// "uDarkenBrightenStrength" (x darkening, y brightening, first value (1, 1)); tensor: img1 holds
// the structure tensor ("mediump"), else packed eigenvectors ("lowp"); the kernel is
// (1 + p) G(sigma) - p G(k sigma) at the scale; saturation that of the result (RGB, RGBA);
// stepMode UnitMaximumNorm rescales the eigenvector to maximum norm 1. The engine sets
// "uInvTextureDimensions".
struct DarkenBrightenOptions {
    int taps = 3;
    HM::Graphics::TextureFormat format = HM::Graphics::TextureFormat::RGBA;
    bool luminanceInAlpha = false;
    bool strength = false;
    bool alphaOnly = false;
    bool tensor = true;
    int budget = 8;
    double sigma = 1.0;
    double k = 1.6;
    double scale = 1.0;
    float p = 0.0f;
    float saturation = 1.0f;
    Precision precision = Precision::High;
    EigenvectorStep stepMode = EigenvectorStep::AsRead;
};
// The picture in img0, the flow (or tensor) in img1; the strength form also has
// "uDarkenBrightenStrength", set by name.
class DarkenBrightenProgram final : public TexelStepProgram {
public:
    using TexelStepProgram::TexelStepProgram;
    Sampler image{*this, "img0", 0};
    Sampler flow{*this, "img1", 1};
};
ProgramTexts darkenBrightenProgramTexts(const DarkenBrightenOptions& options);
DarkenBrightenProgram* buildDarkenBrightenProgram(ProgramSlot* slot, const DarkenBrightenOptions& options);

}  // namespace shaders
