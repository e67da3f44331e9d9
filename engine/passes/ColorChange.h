// The colour change of a layer: its hue/saturation/value program keyed by the three change
// methods, the program step (which also builds the xDoG saturation program, next in the rebuild's
// order), and the draw in place over the layer colour.
#pragma once

#include "engine/EngineParameters.h"
#include "engine/LayerPass.h"
#include "engine/passes/ProgramBuild.h"
#include "graphics/Graphics.h"
#include "graphics/Matrix.h"
#include "graphics/Vector.h"
#include "shaders/HSVAdjustProgram.h"
#include "shaders/ShaderText.h"

namespace engine::passes {

// The arguments of the colour change's builder: the hue, saturation and value changes of the
// program's text.
struct ColorChangeKey {
    shaders::HSVChange hueMethod = shaders::HSVChange::Translate;
    shaders::HSVChange saturationMethod = shaders::HSVChange::Translate;
    shaders::HSVChange valueMethod = shaders::HSVChange::Translate;
    int budget = 8;
    shaders::Precision precision = shaders::Precision::High;
    bool operator==(const ColorChangeKey&) const = default;
};
// The key of a layer's colour change. A hue method the program cannot draw (exponential or inverse
// exponential) is drawn as translate.
ColorChangeKey colorChangeKey(const ColorSubLayer& color, int budget, shaders::Precision precision);
// The hue method is one the program cannot draw.
bool colorChangeHueUnsupported(const ColorSubLayer& color);
// The (hue, saturation, value) amounts of a layer's colour change for its methods.
CVector3 colorChangeValues(const ColorSubLayer& color);

// The arguments of the xDoG saturation program's builder.
struct XDoGSaturationKey {
    int budget = 8;
    shaders::Precision samplerPrecision = shaders::Precision::Low;
    shaders::Precision precision = shaders::Precision::High;
    bool operator==(const XDoGSaturationKey&) const = default;
};
XDoGSaturationKey xDoGSaturationKey(int budget, shaders::Precision precision);

// The colour change of every layer whose change is not neutral, then the xDoG saturation; the
// amounts are set on the colour-change programs.
void buildColorChangePrograms(const ProgramBuild& build);

// The three amounts of a colour-change program (nothing on an empty entry).
void setColorChangeUniforms(shaders::HSVAdjustProgram* program, const ColorSubLayer& color);

// The layer's colour change in place over the layer colour (nothing when the change is neutral).
void drawColorChange(const LayerPass& pass, HM::Graphics::IDevice& device, int layer,
                     const CMatrix4& layerMatrix);

}  // namespace engine::passes
