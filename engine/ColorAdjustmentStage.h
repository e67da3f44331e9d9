// The colour-adjustment stages ("CA Pre" on the input picture, "CA Post" on the finished one):
// their setters, the tone-map table and lookup images, and the options of each stage's program
// (its program step and draws: engine/passes/ColorAdjustment.h).
//
// A setter first stores and decides (`changeStageSetting`, which touches nothing but the stage
// record), then the decision is carried out on the engine (`carryOutStageChange`, engine/ColorAdjustmentChanges.h): a setting that
// is only a uniform is written into the built program, while a change that switches an
// adjustment between neutral and active asks for a rebuild, which finds the stage another program
// (the program text holds only the adjustments in effect). `setStageSetting` does both.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/EngineParameters.h"
#include "graphics/Graphics.h"
#include "shaders/ColorAdjustmentProgram.h"

namespace engine {

// The settings of a stage that have a parameter key (the key without "CA Pre " / "CA Post ").
enum class StageSetting {
    PhotoFilterR,
    PhotoFilterG,
    PhotoFilterB,
    VignetteBegin,
    VignetteEnd,
    ShadowsStrength,
    ShadowsWidth,
    HighlightsStrength,
    HighlightsWidth,
    Temperature,
    PhotoFilterStrength,
    Exposure,
    ExponentialBrightnessStrength,
    SaturationStrength,
    ExponentialSaturationStrength,
    ColorContrastStrength,
    LuminanceContrastStrength,
    VibrancyStrength,
    EffectStrength,
    ToneMapStrength,
    PhotoFilterToneMapStrengthMultiplier,
    PouliSaturationExponent,
    YuanShadowsStrength,
    YuanHighlightsStrength,
    ToneMap,
    Grayscale,
    GrayscaleAtEnd,
    Vignette,
    VignetteBlack,
    PhotoFilter,
    PouliColorCorrection,
};

// The setting of a key suffix ("Temperature", "Vignette On/Off", ...); none for other text.
std::optional<StageSetting> stageSettingForKey(std::string_view suffix);

// Uniform groups of the stage program, as bits.
enum StageUniform : unsigned {
    kUniformEffect = 1u << 0,
    kUniformToneMap = 1u << 1,
    kUniformTemperature = 1u << 2,
    kUniformPhotoFilterStrength = 1u << 3,
    kUniformPhotoFilterColor = 1u << 4,
    kUniformShadows = 1u << 5,
    kUniformHighlights = 1u << 6,
    kUniformYuanShadows = 1u << 7,
    kUniformYuanHighlights = 1u << 8,
    kUniformExposure = 1u << 9,
    kUniformExponentialBrightness = 1u << 10,
    kUniformLuminanceContrast = 1u << 11,
    kUniformSaturation = 1u << 12,
    kUniformExponentialSaturation = 1u << 13,
    kUniformColorContrast = 1u << 14,
    kUniformVibrancy = 1u << 15,
    kUniformPouliExponent = 1u << 16,
    kUniformVignetteRange = 1u << 17,
    kUniformVignetteTexture = 1u << 18,
    kUniformSplit = 1u << 19,
};

// What a setter asks of the engine after storing.
struct StageChange {
    bool stored = false;          // the value changed
    bool release = false;         // the program text changes: the next rebuild finds another
    bool mark = false;            // "CA Pre" only: hue clusters and tone table are stale
    bool destroyToneMap = false;  // the tone-map lookup image must be loaded again
    unsigned uniforms = 0;        // StageUniform bits to write into the built program
    bool operator==(const StageChange&) const = default;
};

// What follows from a change of one setting, the stage's records before and after it (for a
// caller that stores the value itself).
StageChange decideStageChange(const ColorAdjustmentStage& before, const ColorAdjustmentStage& after,
                              StageSetting setting);
// Stores the normalised value x (0 to 1) by the setting's form and decides what follows.
StageChange changeStageSetting(ColorAdjustmentStage& stage, StageSetting setting, float x);
// Carrying a decision out on the engine, and the compare split: engine/ColorAdjustmentChanges.h.

// ---- Tone maps ----
inline constexpr int kToneMapCount = 65;
struct ToneMapRow {
    const char* name;
    bool perChannel;
};
// Row 0 "None" to row 64.
const std::array<ToneMapRow, kToneMapCount>& toneMapTable();
// "toneMap" + the name with each word capitalised and the blanks removed + ".png"; empty for row 0
// and rows outside the table.
std::string toneMapFileName(int row);
shaders::ToneMapKind toneMapKind(int row);

// ---- Activity (every comparison with 1e-6 on the absolute value) ----
bool toneMapActive(const ColorAdjustmentStage& stage);
bool photoFilterActive(const ColorAdjustmentStage& stage);
// The program options of the stage's current settings ("CA Pre" in framebuffer-fetch form).
shaders::ColorAdjustmentOptions colorAdjustmentOptions(const ColorAdjustmentStage& stage,
                                                       shaders::Precision precision);
// The uniform groups in effect.
unsigned activeStageUniforms(const ColorAdjustmentStage& stage);

// Loading and dropping a stage's tone-map texture: engine/passes/ColorAdjustment.h.

}  // namespace engine
