// The engine's literal programs: the plain copies, the mix of two pictures by a mask, and the
// compositing, masking and conversion programs, whose texts are written here. Their keys are the
// precision, the white point and the varying budget the texts splice in; the compositing draw of
// a layer onto the composite is here too.
#pragma once

#include "engine/passes/ProgramBuild.h"
#include "shaders/ShaderText.h"

namespace HM::Graphics {
class IDevice;
}

namespace engine {
struct LayerPass;
}

namespace engine::passes {

// What a literal text is written from.
struct LiteralKey {
    shaders::Precision precision;
    shaders::WhitePoint white;
    int budget;
    bool operator==(const LiteralKey&) const = default;
};

// The plain copies (and the alpha with the background gray): the precision alone.
LiteralKey copyKey(shaders::Precision precision);
// The mask mix: the precision and the varying budget.
LiteralKey maskMixKey(int budget, shaders::Precision precision);
// The compositing, conversion and display programs: the precision and the white point.
LiteralKey compositeKey(shaders::WhitePoint white, shaders::Precision precision);

// CopyLowp, AlphaWithBackgroundGray (its gray set to 0) and CopyMediump.
void buildCopyPrograms(const ProgramBuild& build);
// MaskMix.
void buildMaskMixProgram(const ProgramBuild& build);
// The compositing and conversion group (the layer blends' strength set to 1) and the display
// group (DisplayColorWithLuma, ShadeRestoration).
void buildCompositePrograms(const ProgramBuild& build);

// Blends the layer colour texture onto the composite with the layer's strength: everywhere
// (unless only its features are masked in), and unless `plainOnly` through the face-feature mask
// (bulged where asked) over each known face, eye and mouth.
void drawLayerBlend(const LayerPass& e, HM::Graphics::IDevice& device, const Layer& layer, bool usesFeatures,
                    bool plainOnly);

}  // namespace engine::passes
