// The colour-adjustment program of one stage: a fragment shader that holds only the adjustments in
// effect, each as a small function called from main in a fixed order. Which adjustments are in
// effect (and the two logistic widths, which are written into the text) is all the text depends
// on; their amounts are uniforms the engine sets after building.
//
// Samplers: "img0" the picture (sampling form only; the framebuffer-fetch form reads the target),
// "img1" the unadjusted picture (the output stage, when the effect strength, the compare split or
// the Pouli correction needs it), "img2" the tone-map lookup image.
#pragma once

#include <string>

#include "graphics/TypedProgram.h"
#include "shaders/ShaderText.h"

namespace shaders {

// The lookup kinds of a tone map.
enum class ToneMapKind {
    PerChannel,  // each channel through its own curve, read at (value, 0.5)
    Gotham,      // each channel read at (value, gray)
    Inkwell,     // the gray value through the red curve
    Willow,      // per channel, then reduced to gray
};

struct ColorAdjustmentOptions {
    bool post = false;              // the output stage ("img1" is its unadjusted picture)
    bool framebufferFetch = false;  // read the colour from the target instead of "img0"
    Precision precision = Precision::High;

    bool effect = false;
    bool toneMap = false;
    ToneMapKind toneMapKind = ToneMapKind::PerChannel;
    bool temperature = false;
    bool photoFilter = false;
    bool shadows = false;
    bool highlights = false;
    bool yuanShadows = false;
    bool yuanHighlights = false;
    bool exposure = false;
    bool exponentialBrightness = false;
    bool luminanceContrast = false;
    bool saturation = false;
    bool exponentialSaturation = false;
    bool colorContrast = false;
    bool vibrancy = false;
    bool pouli = false;
    bool pouliExponent = false;  // only with pouli
    bool grayscale = false;
    bool grayscaleAtEnd = false;
    bool vignette = false;
    bool vignetteBlack = true;
    bool split = false;
    float shadowsWidth = 0.85f;
    float highlightsWidth = 0.85f;

    // Whether any adjustment is in effect: without one there is no program.
    bool any() const;
    // The luminance is adjusted on its own and put back into the colour.
    bool grayPath() const;
    // The unadjusted colour is read.
    bool sourceNeeded() const;
};

// The fragment text; empty when no adjustment is in effect.
std::string colorAdjustmentFragmentSource(const ColorAdjustmentOptions& options);

// Builds the program into an empty slot (nothing when the slot is filled or no adjustment is in
// effect): the fragment text, the shared full-screen vertex shader, the standard matrix, "img0"
// on unit 0 (sampling form), "img1" on unit 1 and "img2" on unit 2 when declared.
// The stage program: a uniform is declared when the adjustment that reads it is in effect.
class ColorAdjustmentProgram final : public HM::Graphics::CTypedProgram {
public:
    ColorAdjustmentProgram(bool targetReadsByCopy, const ColorAdjustmentOptions& o);

    Images images;
    Uniform1f effectStrength;
    Uniform1f toneMapStrength;
    Uniform1f temperature;
    Uniform1f photoFilterStrength;
    Uniform3f photoFilterColor;
    Uniform2f shadowsStrength;
    Uniform2f highlightsStrength;
    Uniform1f yuanShadowsStrength;
    Uniform1f yuanHighlightsStrength;
    Uniform1f exposure;
    Uniform1f exponentialBrightness;
    Uniform1f exponentialBrightnessStrength;
    Uniform1f luminanceContrastStrength;
    Uniform1f saturationStrength;
    Uniform1f exponentialSaturationStrength;
    Uniform1f colorContrastStrength;
    Uniform1f vibrancyStrength;
    Uniform1f pouliSaturationExponent;
    Uniform2f vignetteRange;
    Uniform4f vignetteTexture;
    Uniform4f split;
};

ColorAdjustmentProgram* buildColorAdjustmentProgram(ProgramSlot* slot, const ColorAdjustmentOptions& options);

}  // namespace shaders
