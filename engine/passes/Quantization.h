// Tone quantisation, thresholds and hue quantisation: the keys of their programs (the tone
// quantisation per table channel, its shaded form, the three thresholds, the hue composition with
// and without a hue map, the hue map), the program step, and the draws of the quantised tones, the
// tone and hue composition, the hue-mapped picture and the shaded tones.
#pragma once

#include <string>
#include <vector>

#include "engine/EngineParameters.h"
#include "engine/LayerPass.h"
#include "engine/passes/ProgramBuild.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"
#include "shaders/QuantizationPrograms.h"
#include "shaders/ShaderText.h"

namespace engine::passes {

// The arguments of the tone quantisation's builder.
struct ToneQuantizationKey {
    shaders::ToneOutput outputMode = shaders::ToneOutput::Gray;
    bool readByFetch = false;
    int colorSpace = 0;
    int tableChannel = 0;
    bool alphaOne = false;
    int budget = 8;
    shaders::Precision precision = shaders::Precision::High;
    bool operator==(const ToneQuantizationKey&) const = default;
};
// The tone quantisation into the quantised tones, for grayscale quantisation type `type` (0-3: the
// table channel it reads).
ToneQuantizationKey toneQuantizationKey(int type, int budget, shaders::Precision precision);
// The shaded tones drawn in place over the layer colour, for type 1-3.
ToneQuantizationKey shadedToneQuantizationKey(int type, int budget, shaders::Precision precision);

// The arguments of the threshold's builder.
struct ThresholdKey {
    std::vector<int> inputChannels;
    std::vector<int> outputChannels;
    std::string otherChannels;
    bool readByFetch = false;
    int budget = 8;
    shaders::Precision samplerPrecision = shaders::Precision::Low;
    shaders::Precision precision = shaders::Precision::High;
    bool operator==(const ThresholdKey&) const = default;
};
enum class ThresholdForm {
    IntoRed,        // the alpha's threshold into red, the rest (1, 0, 0): the seeds of vector lines
    Plain,          // the alpha's threshold into every channel
    OfLastIntoRed,  // the target's red thresholded in place into red: the seeds drawn again
};
ThresholdKey thresholdKey(ThresholdForm form, int budget, shaders::Precision precision);

// The tone and hue composition into the layer colour, with or without the hue map.
shaders::HueQuantizationOptions hueQuantizationKey(const EngineParameters& params, bool hueMap, int budget,
                                                   shaders::Precision precision);

// The arguments of the hue map's builder.
struct HueMapKey {
    int colorSpace = 3;
    bool normalise = false;
    int hueBins = 256;
    bool alphaOne = true;
    int budget = 8;
    shaders::Precision precision = shaders::Precision::High;
    bool operator==(const HueMapKey&) const = default;
};
HueMapKey hueMapKey(const EngineParameters& params, int budget, shaders::Precision precision);

// The tone quantisations, the hue composition and hue map, then the thresholds.
void buildQuantizationPrograms(const ProgramBuild& build);

// The quantised tones of `base` (its L* in alpha) into `tones` through the tone lookup, for
// grayscale quantisation type `type`; outside the layer the background gray of the type's level.
void drawToneQuantization(const LayerPass& pass, HM::Graphics::IDevice& device, int type,
                          const std::vector<float>& levels, HM::Graphics::ITexture2D* base,
                          HM::Graphics::ITexture2D* tones, const CMatrix4& layerMatrix);
// The base picture's hues over the quantised tones into the layer colour (hue-mapped when
// `hueMap`).
void drawToneAndHueComposition(const LayerPass& pass, HM::Graphics::IDevice& device, bool hueMap,
                               HM::Graphics::ITexture2D* base, HM::Graphics::ITexture2D* tones,
                               const CMatrix4& layerMatrix);
// The base picture into the layer colour, hue-mapped when `hueMap` (else copied).
void drawHueMappedPicture(const LayerPass& pass, HM::Graphics::IDevice& device, bool hueMap,
                          HM::Graphics::ITexture2D* base);
// The shaded tones of type 1-3 in place over the layer colour.
void drawShadedTones(const LayerPass& pass, HM::Graphics::IDevice& device, int type,
                     const CMatrix4& layerMatrix);

}  // namespace engine::passes
