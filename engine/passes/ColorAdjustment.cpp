/*
 * Turns a stage's settings into a shader program, its uniform values and its texture bindings.
 * Building loads the tone map's image if needed, picks the key by whether that worked, and writes
 * the uniforms of the adjustments in effect; drawing finds the program under the same entry and
 * binds the extra inputs. The stage's toneMapTexture pointer links these steps, since the uniform
 * mask and the binding both depend on it. The texture belongs to the lookups' slot for the stage's
 * index, so loading and destroying change owner and pointer together.
 */
#include "engine/passes/ColorAdjustment.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineRecords.h"
#include "engine/EngineConstants.h"
#include "engine/FullScreenPass.h"
#include "engine/LookupImages.h"
#include "graphics/Owned.h"
#include "shaders/ColorConversions.h"
#include "shaders/ShadowsHighlights.h"

using namespace HM::Graphics;

namespace engine::passes {

namespace {

// Effect strengths within 0.000001 of 1 count as exactly 1, so rounding noise does not cause the
// extra texture bind.
constexpr float kNeutralTolerance = 1e-6f;

}  // namespace

shaders::ColorAdjustmentOptions colorAdjustmentKey(const ColorAdjustmentStage& stage, bool toneMapLoaded,
                                                   shaders::Precision precision) {
    shaders::ColorAdjustmentOptions options = colorAdjustmentOptions(stage, precision);
    // This can switch the option off but not on: a loaded image does not add a tone map that the
    // settings leave out.
    if (!toneMapLoaded) options.toneMap = false;
    return options;
}

void buildStageProgram(ColorAdjustmentStage& s) {
    if (s.programs == nullptr) return;
    ProgramCache& cache = s.programs->programCache;
    // Leaving here, before the image load and the build, means a neutral stage triggers neither.
    if (!colorAdjustmentOptions(s, cache.precision).any()) return;
    // Without its lookup image the tone map cannot be drawn: the rest of the stage still is.
    const bool toneMapLoaded = !toneMapActive(s) || loadToneMapTexture(s);
    shaders::ColorAdjustmentProgram* program =
        cache.build(s.programEntry(), &shaders::buildColorAdjustmentProgram,
                    colorAdjustmentKey(s, toneMapLoaded, cache.precision));
    if (program == nullptr) return;
    unsigned uniforms = activeStageUniforms(s);
    // The setting can be active while its image is missing. The program was then built without the
    // tone map, so the strength is masked out too.
    if (s.toneMapTexture == nullptr) uniforms &= ~static_cast<unsigned>(kUniformToneMap);
    // A stage that has programs must have its geometry set as well, because the split line is
    // worked out here even when the split bit is off.
    writeStageUniforms(s, program, uniforms, splitLine(s, *s.geometry));
}

void buildColorAdjustmentPrograms(const ProgramBuild& build) {
    // Each stage's program holds only its adjustments in effect; a neutral stage has none.
    buildStageProgram(build.caPre);
    buildStageProgram(build.caPost);
}

void writeStageUniforms(const ColorAdjustmentStage& s, shaders::ColorAdjustmentProgram* program, unsigned u,
                        const CVector4& split) {
    if (program == nullptr) return;
    shaders::ColorAdjustmentProgram& p = *program;
    // The photo filter and the tone map share this factor, so one setting fades both together; the
    // other strengths are sent unscaled by it.
    const float multiplier = s.photoFilterToneMapStrengthMultiplier;
    if (u & kUniformTemperature) p.temperature.set(s.temperature);
    if (u & kUniformPhotoFilterStrength) p.photoFilterStrength.set(multiplier * s.photoFilterStrength);
    if (u & kUniformPhotoFilterColor) p.photoFilterColor.set(s.photoFilterColor());
    if (u & kUniformShadows)
        p.shadowsStrength.set(shaders::shadowsStrengthValue({s.shadowsStrength, s.shadowsWidth}));
    if (u & kUniformHighlights)
        p.highlightsStrength.set(shaders::highlightsStrengthValue({s.highlightsStrength, s.highlightsWidth}));
    if (u & kUniformYuanShadows) p.yuanShadowsStrength.set(shaders::yuanStrengthValue(s.yuanShadowsStrength));
    if (u & kUniformYuanHighlights)
        p.yuanHighlightsStrength.set(shaders::yuanStrengthValue(s.yuanHighlightsStrength));
    if (u & kUniformExposure) p.exposure.set(s.exposure);
    if (u & kUniformExponentialBrightness) {
        // At most 1 the strength multiplies; above 1 it becomes an exponent below 1.
        const float strength = s.exponentialBrightnessStrength;
        const bool exponent = strength > 1.0f;
        p.exponentialBrightness.set(exponent ? 1.0f : 0.0f);
        // A strength of 2 gives 1 / (4 - 1 + 0.001), about 0.333. Just above 1 the exponent is
        // about 0.999, nearly no change, so the two modes meet at strength 1 without a visible
        // jump.
        p.exponentialBrightnessStrength.set(
            exponent ? static_cast<float>(1.0 / (2.0 * strength - 1.0 + 0.001)) : strength);
    }
    if (u & kUniformLuminanceContrast) p.luminanceContrastStrength.set(s.luminanceContrastStrength);
    if (u & kUniformSaturation) p.saturationStrength.set(s.saturationStrength);
    // A strength of 2 is sent as 0.5. The floor of 0.001 keeps zero or negative strengths from
    // dividing by zero or flipping the sign, and limits the value sent to about 1000.
    if (u & kUniformExponentialSaturation)
        p.exponentialSaturationStrength.set(1.0f / std::max(s.exponentialSaturationStrength, 0.001f));
    if (u & kUniformColorContrast) p.colorContrastStrength.set(s.colorContrastStrength);
    if (u & kUniformVibrancy) p.vibrancyStrength.set(s.vibrancyStrength);
    if (u & kUniformEffect) {
        // The program receives the strength after the linear-to-nonlinear conversion, while the
        // neutral test in bindStageInputs looks at the raw setting.
        float encoded = 0.0f;
        shaders::convertLinearToNonlinear(false, encoded, s.effectStrength);
        p.effectStrength.set(encoded);
    }
    if (u & kUniformToneMap) p.toneMapStrength.set(multiplier * s.toneMapStrength);
    if (u & kUniformPouliExponent) p.pouliSaturationExponent.set(s.pouliSaturationExponent);
    if (u & kUniformVignetteRange) p.vignetteRange.set(s.vignetteRange());
    if (u & kUniformVignetteTexture) p.vignetteTexture.set(s.vignetteTexture);
    if (u & kUniformSplit) p.split.set(split);
}

void bindStageInputs(IDevice& device, const ColorAdjustmentStage& stage, bool post, ITexture2D* picture) {
    // Unit 1 keeps its earlier texture when none of the three readers applies. The pre stage does
    // not enter this branch, which is why its caller can pass a null picture.
    if (post && (std::fabs(stage.effectStrength - 1.0f) > kNeutralTolerance || stage.compareShowing ||
                 stage.pouliColorCorrectionOn))
        device.texture()->bind(1, picture);
    if (toneMapActive(stage) && stage.toneMapTexture != nullptr)
        device.texture()->bind(2, stage.toneMapTexture);
}

bool drawPreStage(IDevice& device, const ProgramCache& cache, const ColorAdjustmentStage& pre,
                  IVertexArrayObject* quad) {
    auto* program = cache.programAs<shaders::ColorAdjustmentProgram>(pre.programEntry());
    // A stage that was neutral when the programs were built has none, so this is an ordinary
    // outcome and not an error.
    if (program == nullptr) return false;
    bindStageInputs(device, pre, false, nullptr);
    drawQuad(device, program, quad);
    return true;
}

CVector4 splitLine(const ColorAdjustmentStage& s, const InputGeometry& e) {
    // The split point arrives in view pixels; the program compares it with the fragment position
    // in the pixels of level 0, which is what the stage draws into (not the input buffer).
    const int width = e.levelWidths.empty() ? e.imageWidth : e.levelWidths[0];
    const int height = e.levelHeights.empty() ? e.imageHeight : e.levelHeights[0];
    // A viewport side of zero counts as one pixel, which keeps the divisions below finite.
    const float vw = static_cast<float>(std::max(e.cameraViewport.width, 1));
    const float vh = static_cast<float>(std::max(e.cameraViewport.height, 1));
    // A split at x = 300 in a view 600 pixels wide, over a level 0 that is 1200 wide, becomes 300
    // × 1200 / 600 = 600. The angle is passed on unscaled, as its cosine and sine.
    return {s.splitPointX * static_cast<float>(width) / vw, s.splitPointY * static_cast<float>(height) / vh,
            std::cos(s.splitAngle), std::sin(s.splitAngle)};
}

namespace {

// The engine owns each stage's tone-map picture; the stage's field is the view the passes read
// (the stage is a plain record, copied as a snapshot of its settings). None without an engine.
OwnedTexture* toneMapOwner(const ColorAdjustmentStage& s) {
    // The stage index selects the slot in the tone-map array, so a stage numbered other than 0 or
    // 1 has no owner there.
    if (s.lookups == nullptr || s.stageIndex < 0 || s.stageIndex > 1) return nullptr;
    return &s.lookups->toneMapTextures[static_cast<std::size_t>(s.stageIndex)];
}

}  // namespace

void destroyToneMapTexture(ColorAdjustmentStage& s) {
    // Both are cleared together: a pointer left in the stage would make loadToneMapTexture report
    // success for a texture its owner has let go.
    if (OwnedTexture* owner = toneMapOwner(s)) *owner = nullptr;
    s.toneMapTexture = nullptr;
}

bool loadToneMapTexture(ColorAdjustmentStage& s) {
    // A texture already present is accepted without comparing it with the current tone map, so
    // switching to another one needs destroyToneMapTexture first.
    if (s.toneMapTexture != nullptr) return true;
    if (!toneMapActive(s)) return false;
    OwnedTexture* owner = toneMapOwner(s);
    IDevice* device = currentDevice();
    if (owner == nullptr || device == nullptr) return false;
    const std::optional<LookupImage> image = loadLookupImage(toneMapFileName(s.toneMap));
    if (!image) return false;
    // A channel count of 4 means colour; any other count is uploaded as a single red byte per
    // pixel, and the pixel data has to match that.
    const bool color = image->channels == 4;
    owner->reset(device->texture()->createTexture2D(
        color ? nearestClampTemplate() : linearClampTemplate(), image->width, image->height,
        color ? TextureFormat::RGBA : TextureFormat::R8, color ? PixelFormat::RGBA : PixelFormat::RED,
        PixelType::UNSIGNED_BYTE, 1, false, false, image->pixels.data()));
    s.toneMapTexture = owner->get();
    return s.toneMapTexture != nullptr;
}

}  // namespace engine::passes
