/*
 * Turns a normalised setting into a stored stage value and works out the cheapest way to show it:
 * a uniform write, a program release or nothing. changeStageSetting copies the stage, lets store
 * convert and compare the value, then hands both states to decideStageChange, which compares what
 * was active before and after. colorAdjustmentOptions and activeStageUniforms use the same
 * activity tests to describe the program and its uniforms, so a test changed for one must change
 * for the others. No engine call is made here; the caller carries the decision out.
 */
#include "engine/ColorAdjustmentStage.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/LookupImages.h"
#include "engine/EngineConstants.h"
#include "shaders/ColorConversions.h"
#include "shaders/ShadowsHighlights.h"

using namespace HM::Graphics;

namespace engine {

namespace {

// Tolerance for both "has it changed" and "is it neutral". A strength of 1.0000005 still counts as
// 1, so rounding in the range conversion does not switch an adjustment on.
constexpr float kEpsilon = 1e-6f;
constexpr float kVignetteBeginMax = 0.70710677f;

// A NaN on either side makes the comparison false, so it reads as no difference and the store
// helpers built on this leave the field alone.
bool differs(float a, float b) {
    return std::fabs(a - b) > kEpsilon;
}
bool nonZero(float a) {
    return std::fabs(a) > kEpsilon;
}

// ---- Activity of each adjustment ----
bool effectActive(const ColorAdjustmentStage& s) {
    return differs(s.effectStrength, 1.0f);
}
// Both parts are needed: with a width of 0, moving the strength leaves the curve inactive on both
// sides, so neither a uniform nor a release follows.
bool shadowsActive(const ColorAdjustmentStage& s) {
    return nonZero(s.shadowsWidth) && nonZero(s.shadowsStrength);
}
// Unlike shadows, the neutral strength here is 1, not 0; the width is still neutral at 0.
bool highlightsActive(const ColorAdjustmentStage& s) {
    return nonZero(s.highlightsWidth) && differs(s.highlightsStrength, 1.0f);
}
// Compared exactly, without the tolerance: an exponent of 1.0000005 is active here.
// decideTextChange makes the same exact comparison, and the two must agree or the built program
// and the uniform written to it would part ways.
bool pouliExponentActive(const ColorAdjustmentStage& s) {
    return s.pouliColorCorrectionOn && s.pouliSaturationExponent != 1.0f;
}
// Stage 1 is the later of the two kinds of stage: it alone gets the vignette and the split in its
// options, and it never marks the analyses.
bool post(const ColorAdjustmentStage& s) {
    return s.stageIndex == 1;
}

// ---- Value forms ----
struct Range {
    float min;
    float max;
};

// A range setting: true (and stored) when x differs from the stored value's normalised form.
bool storeRange(float& field, Range r, float x) {
    const float old = (field - r.min) / (r.max - r.min);
    if (!differs(old, x)) return false;
    field = r.min + x * (r.max - r.min);
    return true;
}
bool storeRaw(float& field, float x) {
    if (!differs(field, x)) return false;
    field = x;
    return true;
}
// Exactly 0.5 is off. Different values on the same side, such as 0.6 and 0.9, count as no change.
bool storeFlag(bool& field, float x) {
    const bool on = x > 0.5f;
    if (on == field) return false;
    field = on;
    return true;
}

// The neutral-crossing rule: both active -> the uniform, one active -> release.
void crossing(StageChange& c, bool before, bool after, unsigned uniform) {
    if (before && after) {
        c.uniforms |= uniform;
    } else if (before != after) {
        c.release = true;
    }
}

// Pairs the text of a setting key with its enumerator; stageSettingForKey compares the whole text,
// so one key may be the beginning of another, as "Tone Map" is of "Tone Map Strength".
struct KeyedSetting {
    std::string_view suffix;
    StageSetting setting;
};

// A setting without a row here cannot be found by key, though it can still be set through its
// enumerator. Row order does not matter as long as no text appears twice.
constexpr KeyedSetting kKeys[] = {
    {"Photo Filter R", StageSetting::PhotoFilterR},
    {"Photo Filter G", StageSetting::PhotoFilterG},
    {"Photo Filter B", StageSetting::PhotoFilterB},
    {"Vignette Begin", StageSetting::VignetteBegin},
    {"Vignette End", StageSetting::VignetteEnd},
    {"Shadows Strength", StageSetting::ShadowsStrength},
    {"Shadows Width", StageSetting::ShadowsWidth},
    {"Highlights Strength", StageSetting::HighlightsStrength},
    {"Highlights Width", StageSetting::HighlightsWidth},
    {"Temperature", StageSetting::Temperature},
    {"Photo Filter Strength", StageSetting::PhotoFilterStrength},
    {"Exposure", StageSetting::Exposure},
    {"Exponential Brightness Strength", StageSetting::ExponentialBrightnessStrength},
    {"Saturation Strength", StageSetting::SaturationStrength},
    {"Exponential Saturation Strength", StageSetting::ExponentialSaturationStrength},
    {"Color Contrast Strength", StageSetting::ColorContrastStrength},
    {"Luminance Contrast Strength", StageSetting::LuminanceContrastStrength},
    {"Vibrancy Strength", StageSetting::VibrancyStrength},
    {"Effect Strength", StageSetting::EffectStrength},
    {"Tone Map Strength", StageSetting::ToneMapStrength},
    {"Photo Filter Tone Map Strength Multiplier", StageSetting::PhotoFilterToneMapStrengthMultiplier},
    {"Pouli Saturation Exponent", StageSetting::PouliSaturationExponent},
    {"Yuan Shadows Strength", StageSetting::YuanShadowsStrength},
    {"Yuan Highlights Strength", StageSetting::YuanHighlightsStrength},
    {"Tone Map", StageSetting::ToneMap},
    {"Grayscale On/Off", StageSetting::Grayscale},
    {"Grayscale At End On/Off", StageSetting::GrayscaleAtEnd},
    {"Vignette On/Off", StageSetting::Vignette},
    {"Vignette Black On/Off", StageSetting::VignetteBlack},
    {"Photo Filter On/Off", StageSetting::PhotoFilter},
    {"Pouli Color Correction On/Off", StageSetting::PouliColorCorrection},
};

// The position of a row is the value kept in toneMap, and toneMapKind picks out rows 1, 9 and 15
// by number. Inserting or moving a row therefore changes what stored indices mean and which
// formula they get; the scale in store also relies on there being 65 rows, 0 to 64.
constexpr std::array<ToneMapRow, kToneMapCount> kToneMaps{{
    {"None", false},
    {"Gotham", false},
    {"Amaro", true},
    {"Mayfair", true},
    {"Rise", true},
    {"Hudson", true},
    {"Valencia", true},
    {"XProII", true},
    {"Sierra", true},
    {"Willow", true},
    {"LoFi", true},
    {"Earlybird", true},
    {"Sutro", true},
    {"Toaster", true},
    {"Brannan", true},
    {"Inkwell", false},
    {"Walden", true},
    {"Hefe", true},
    {"Nashville", true},
    {"1977", true},
    {"Kelvin", true},
    {"CrossProcess", true},
    {"Portra", true},
    {"Provia", true},
    {"Velvia", true},
    {"Afterglow", true},
    {"August March", true},
    {"Aurora", true},
    {"Cold Heart", true},
    {"Electric", true},
    {"Golden Hour", true},
    {"Humming Bees", true},
    {"Midnight Hour", true},
    {"Moth Wings", true},
    {"Rivers and Rain", true},
    {"Snow White", true},
    {"Sparks", true},
    {"Twin Lungs", true},
    {"Wild at Heart", true},
    {"Window Warmth", true},
    {"Alice in Wonderland", true},
    {"Ambers", true},
    {"Blue Poppies", true},
    {"Blue Yellow Field", true},
    {"Carousel", true},
    {"Cold Desert", true},
    {"Digital Film", true},
    {"Documentary", true},
    {"Ghosts in Your Head", true},
    {"Good Luck Charm", true},
    {"Green Envy", true},
    {"Hummingbirds", true},
    {"Kiss Kiss", true},
    {"Left Hand Blues", true},
    {"Light Paradise", true},
    {"Lullabye", true},
    {"Old Postcards I", true},
    {"Old Postcards II", true},
    {"Peacock Feathers", true},
    {"Pistol", true},
    {"Ragdoll", true},
    {"Rose Thorns One", true},
    {"Rose Thorns Two", true},
    {"Set You Free", true},
    {"Toes in the Ocean", true},
}};

}  // namespace

// Matches the exact text, capitals and spaces included; an unknown key gives nullopt instead of a
// default setting.
std::optional<StageSetting> stageSettingForKey(std::string_view suffix) {
    for (const KeyedSetting& k : kKeys)
        if (k.suffix == suffix) return k.setting;
    return std::nullopt;
}

const std::array<ToneMapRow, kToneMapCount>& toneMapTable() {
    return kToneMaps;
}

// Builds the name by joining the words of the row's name with each first letter raised: row 34,
// "Rivers and Rain", gives "toneMapRiversAndRain.png". Row 0 and rows outside the table give an
// empty string, so a caller must check for that before loading.
std::string toneMapFileName(int row) {
    if (row <= 0 || row >= kToneMapCount) return {};
    std::string name = "toneMap";
    bool wordStart = true;
    for (const char* p = kToneMaps[static_cast<std::size_t>(row)].name; *p != '\0'; ++p) {
        if (*p == ' ') {
            wordStart = true;
            continue;
        }
        // Only a small ASCII letter at the start of a word changes; digits and inner capitals pass
        // through, so "1977" gives "toneMap1977.png" and "LoFi" keeps its F.
        name += wordStart && *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
        wordStart = false;
    }
    return name + ".png";
}

// These numbers are rows of kToneMaps: 1 is Gotham, 9 is Willow and 15 is Inkwell. Row 0 falls to
// PerChannel as well, which is harmless because toneMapActive is false there.
shaders::ToneMapKind toneMapKind(int row) {
    switch (row) {
        case 1:
            return shaders::ToneMapKind::Gotham;
        case 9:
            return shaders::ToneMapKind::Willow;
        case 15:
            return shaders::ToneMapKind::Inkwell;
        default:
            return shaders::ToneMapKind::PerChannel;
    }
}

// The multiplier is shared with photoFilterActive, so bringing it to 0 turns off the tone map and
// the photo filter together, whatever their own strengths are.
bool toneMapActive(const ColorAdjustmentStage& s) {
    return s.toneMap != 0 && nonZero(s.toneMapStrength) && nonZero(s.photoFilterToneMapStrengthMultiplier);
}

bool photoFilterActive(const ColorAdjustmentStage& s) {
    return s.photoFilterOn && nonZero(s.photoFilterStrength) &&
           nonZero(s.photoFilterToneMapStrengthMultiplier);
}

namespace {

// The stored field of a setting and its form: a range (min, max), the raw value, or a flag; the
// tone map is a row index.
struct SettingForm {
    float* value = nullptr;
    bool* flag = nullptr;
    std::optional<Range> range;
};

// Each range puts the neutral value at its middle: x = 0.5 gives 0 for -1 to 1 and 1 for 0.5 to
// 1.5. Settings without a range store x as it comes, so their neutral value is 0 or 1 itself.
SettingForm formOf(ColorAdjustmentStage& s, StageSetting setting) {
    switch (setting) {
        case StageSetting::PhotoFilterR:
            return {&s.photoFilterR, nullptr, std::nullopt};
        case StageSetting::PhotoFilterG:
            return {&s.photoFilterG, nullptr, std::nullopt};
        case StageSetting::PhotoFilterB:
            return {&s.photoFilterB, nullptr, std::nullopt};
        case StageSetting::VignetteBegin:
            return {&s.vignetteBegin, nullptr, Range{0.0f, kVignetteBeginMax}};
        case StageSetting::VignetteEnd:
            return {&s.vignetteEnd, nullptr, std::nullopt};
        case StageSetting::ShadowsStrength:
            return {&s.shadowsStrength, nullptr, std::nullopt};
        case StageSetting::ShadowsWidth:
            return {&s.shadowsWidth, nullptr, std::nullopt};
        case StageSetting::HighlightsStrength:
            return {&s.highlightsStrength, nullptr, std::nullopt};
        case StageSetting::HighlightsWidth:
            return {&s.highlightsWidth, nullptr, std::nullopt};
        case StageSetting::Temperature:
            return {&s.temperature, nullptr, Range{-1.0f, 1.0f}};
        case StageSetting::PhotoFilterStrength:
            return {&s.photoFilterStrength, nullptr, std::nullopt};
        case StageSetting::Exposure:
            return {&s.exposure, nullptr, Range{-2.0f, 2.0f}};
        case StageSetting::ExponentialBrightnessStrength:
            return {&s.exponentialBrightnessStrength, nullptr, Range{0.5f, 1.5f}};
        case StageSetting::SaturationStrength:
            return {&s.saturationStrength, nullptr, Range{0.0f, 2.0f}};
        case StageSetting::ExponentialSaturationStrength:
            return {&s.exponentialSaturationStrength, nullptr, Range{0.0f, 2.0f}};
        case StageSetting::ColorContrastStrength:
            return {&s.colorContrastStrength, nullptr, Range{0.5f, 1.5f}};
        case StageSetting::LuminanceContrastStrength:
            return {&s.luminanceContrastStrength, nullptr, Range{0.5f, 1.5f}};
        case StageSetting::VibrancyStrength:
            return {&s.vibrancyStrength, nullptr, Range{-1.0f, 1.0f}};
        case StageSetting::EffectStrength:
            return {&s.effectStrength, nullptr, std::nullopt};
        case StageSetting::ToneMapStrength:
            return {&s.toneMapStrength, nullptr, std::nullopt};
        case StageSetting::PhotoFilterToneMapStrengthMultiplier:
            return {&s.photoFilterToneMapStrengthMultiplier, nullptr, std::nullopt};
        case StageSetting::PouliSaturationExponent:
            return {&s.pouliSaturationExponent, nullptr, Range{0.4f, 1.6f}};
        case StageSetting::YuanShadowsStrength:
            return {&s.yuanShadowsStrength, nullptr, Range{-1.0f, 1.0f}};
        case StageSetting::YuanHighlightsStrength:
            return {&s.yuanHighlightsStrength, nullptr, Range{-1.0f, 1.0f}};
        case StageSetting::Grayscale:
            return {nullptr, &s.grayscaleOn, std::nullopt};
        case StageSetting::GrayscaleAtEnd:
            return {nullptr, &s.grayscaleAtEndOn, std::nullopt};
        case StageSetting::Vignette:
            return {nullptr, &s.vignetteOn, std::nullopt};
        case StageSetting::VignetteBlack:
            return {nullptr, &s.vignetteBlackOn, std::nullopt};
        case StageSetting::PhotoFilter:
            return {nullptr, &s.photoFilterOn, std::nullopt};
        case StageSetting::PouliColorCorrection:
            return {nullptr, &s.pouliColorCorrectionOn, std::nullopt};
        case StageSetting::ToneMap:
            break;
    }
    // An empty form makes store report no change. The tone map never gets this far, as store
    // handles it first; a new enumerator without a case above would be ignored silently.
    return {};
}

// Stores x by the setting's form; true when the stored value changed.
bool store(ColorAdjustmentStage& s, StageSetting setting, float x) {
    if (setting == StageSetting::ToneMap) {
        // Splits 0 to 1 into 65 equal steps and cuts off the fraction: x = 0.5 gives 32.5, so row
        // 32. The clamp keeps values outside 0 to 1 within the table, and the min is for x = 1,
        // where 65 would be one past the last row.
        const int index = std::min(static_cast<int>(std::clamp(65.0f * x, 0.0f, 65.0f)), 64);
        if (index == s.toneMap) return false;
        s.toneMap = index;
        return true;
    }
    // The form is looked up on the stage being changed, so the helpers below write straight into
    // its field through the pointer.
    const SettingForm form = formOf(s, setting);
    if (form.flag != nullptr) return storeFlag(*form.flag, x);
    if (form.value == nullptr) return false;
    return form.range ? storeRange(*form.value, *form.range, x) : storeRaw(*form.value, x);
}

}  // namespace

namespace {

// The adjustments whose program text holds their part only while their strength is away from
// neutral: a crossing releases the program, a change on the same side sets the uniform. False for
// the other settings.
bool decideStrengthCrossing(StageChange& c, const ColorAdjustmentStage& b, const ColorAdjustmentStage& a,
                            StageSetting setting) {
    // b is the stage before the change and a the stage after it. For temperature, going from x =
    // 0.5 to 0.6 stores 0.2 in place of 0 and releases the program; going on to 0.7 stores 0.4 and
    // needs just the uniform.
    switch (setting) {
        case StageSetting::Temperature:
            crossing(c, nonZero(b.temperature), nonZero(a.temperature), kUniformTemperature);
            break;
        case StageSetting::Exposure:
            crossing(c, nonZero(b.exposure), nonZero(a.exposure), kUniformExposure);
            break;
        case StageSetting::ExponentialBrightnessStrength:
            crossing(c, differs(b.exponentialBrightnessStrength, 1.0f),
                     differs(a.exponentialBrightnessStrength, 1.0f), kUniformExponentialBrightness);
            break;
        case StageSetting::SaturationStrength:
            crossing(c, differs(b.saturationStrength, 1.0f), differs(a.saturationStrength, 1.0f),
                     kUniformSaturation);
            break;
        case StageSetting::ExponentialSaturationStrength:
            crossing(c, differs(b.exponentialSaturationStrength, 1.0f),
                     differs(a.exponentialSaturationStrength, 1.0f), kUniformExponentialSaturation);
            break;
        case StageSetting::ColorContrastStrength:
            crossing(c, differs(b.colorContrastStrength, 1.0f), differs(a.colorContrastStrength, 1.0f),
                     kUniformColorContrast);
            break;
        case StageSetting::LuminanceContrastStrength:
            crossing(c, differs(b.luminanceContrastStrength, 1.0f),
                     differs(a.luminanceContrastStrength, 1.0f), kUniformLuminanceContrast);
            break;
        case StageSetting::VibrancyStrength:
            crossing(c, nonZero(b.vibrancyStrength), nonZero(a.vibrancyStrength), kUniformVibrancy);
            break;
        case StageSetting::EffectStrength:
            crossing(c, effectActive(b), effectActive(a), kUniformEffect);
            break;
        // Tested with the width included, so a strength change under a zero width costs no
        // rebuild. The width itself is left to decideTextChange, because it is part of the program
        // text and not a uniform.
        case StageSetting::ShadowsStrength:
            crossing(c, shadowsActive(b), shadowsActive(a), kUniformShadows);
            break;
        case StageSetting::HighlightsStrength:
            crossing(c, highlightsActive(b), highlightsActive(a), kUniformHighlights);
            break;
        case StageSetting::YuanShadowsStrength:
            crossing(c, nonZero(b.yuanShadowsStrength), nonZero(a.yuanShadowsStrength), kUniformYuanShadows);
            break;
        case StageSetting::YuanHighlightsStrength:
            crossing(c, nonZero(b.yuanHighlightsStrength), nonZero(a.yuanHighlightsStrength),
                     kUniformYuanHighlights);
            break;
        default:
            // Tells decideStageChange to ask decideTextChange instead; a setting handled in
            // neither switch would be stored without any effect on the program.
            return false;
    }
    return true;
}

// The other settings: switches and shapes written into the program text, and the uniforms that
// only count while their adjustment is in effect.
void decideTextChange(StageChange& c, const ColorAdjustmentStage& b, const ColorAdjustmentStage& a,
                      StageSetting setting) {
    switch (setting) {
        case StageSetting::PouliColorCorrection:
            // No comparison is needed: store has already established that the switch flipped, and
            // the options carry it whatever the exponent is.
            c.release = true;
            break;
        case StageSetting::PouliSaturationExponent:
            // The exponent appears in the text only when it is not exactly 1.
            if (a.pouliColorCorrectionOn)
                crossing(c, b.pouliSaturationExponent != 1.0f, a.pouliSaturationExponent != 1.0f,
                         kUniformPouliExponent);
            break;
        case StageSetting::ShadowsWidth:
            // The width is written into the text of an active curve.
            c.release = nonZero(a.shadowsStrength) && (nonZero(b.shadowsWidth) || nonZero(a.shadowsWidth));
            break;
        case StageSetting::HighlightsWidth:
            c.release = differs(a.highlightsStrength, 1.0f) &&
                        (nonZero(b.highlightsWidth) || nonZero(a.highlightsWidth));
            break;
        case StageSetting::Grayscale:
        case StageSetting::GrayscaleAtEnd:
        case StageSetting::PhotoFilter:
        case StageSetting::Vignette:
            c.release = true;
            break;
        case StageSetting::VignetteBlack:
            // While the vignette is off its colour does not show, and switching the vignette on
            // releases the program anyway, which then picks up the stored choice.
            c.release = a.vignetteOn;
            break;
        case StageSetting::PhotoFilterStrength:
            // With the filter switched off or the shared multiplier at 0, the strength is stored
            // and waits: whichever of those turns the filter on later causes a release of its own.
            if (a.photoFilterOn && nonZero(a.photoFilterToneMapStrengthMultiplier))
                crossing(c, nonZero(b.photoFilterStrength), nonZero(a.photoFilterStrength),
                         kUniformPhotoFilterStrength);
            break;
        case StageSetting::PhotoFilterR:
        case StageSetting::PhotoFilterG:
        case StageSetting::PhotoFilterB:
            // A colour never decides whether the filter is active, so it needs no crossing; the
            // three channels share one uniform bit.
            if (photoFilterActive(a)) c.uniforms |= kUniformPhotoFilterColor;
            break;
        case StageSetting::ToneMap:
            // A switch between two active maps reloads the image as well.
            c.release = c.destroyToneMap = toneMapActive(b) || toneMapActive(a);
            break;
        case StageSetting::ToneMapStrength:
            if (a.toneMap != 0) crossing(c, toneMapActive(b), toneMapActive(a), kUniformToneMap);
            // The image is dropped exactly when the map comes into or goes out of effect; a plain
            // change of strength keeps it and writes the uniform.
            c.destroyToneMap = c.release;
            break;
        case StageSetting::PhotoFilterToneMapStrengthMultiplier: {
            crossing(c, photoFilterActive(b), photoFilterActive(a), kUniformPhotoFilterStrength);
            // The tone map's crossing is kept apart so that its release can be told from the photo
            // filter's. If the multiplier goes from 0.5 to 0 with an active filter and no tone
            // map, the program is released but no tone map image is dropped. From 0.5 to 0.8 with
            // both active, both uniforms are asked for.
            StageChange tone;
            crossing(tone, toneMapActive(b), toneMapActive(a), kUniformToneMap);
            c.uniforms |= tone.uniforms;
            if (tone.release) c.release = c.destroyToneMap = true;
            break;
        }
        case StageSetting::VignetteBegin:
        case StageSetting::VignetteEnd:
            if (a.vignetteOn) c.uniforms |= kUniformVignetteRange;
            break;
        default:
            break;
    }
}

// Settings that change what the analyses of the input picture see.
bool marksAnalyses(StageSetting setting) {
    switch (setting) {
        case StageSetting::ShadowsStrength:
        case StageSetting::HighlightsStrength:
        case StageSetting::YuanShadowsStrength:
        case StageSetting::YuanHighlightsStrength:
        case StageSetting::PouliColorCorrection:
        case StageSetting::PouliSaturationExponent:
        case StageSetting::ShadowsWidth:
        case StageSetting::HighlightsWidth:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Expects b and a to differ in the given setting alone, and that the change has been stored
// already: stored is set without a check. Several decisions read unchanged fields from a only, and
// would be wrong if other fields had moved too.
StageChange decideStageChange(const ColorAdjustmentStage& b, const ColorAdjustmentStage& a,
                              StageSetting setting) {
    StageChange c;
    c.stored = true;
    if (!decideStrengthCrossing(c, b, a, setting)) decideTextChange(c, b, a, setting);
    // Marking is independent of the program: a shadows strength that moves under a zero width
    // needs neither uniform nor release, yet still marks the analyses on the first stage.
    c.mark = marksAnalyses(setting) && !post(a);
    // Keeps the two outcomes apart: the values are to be written to the program that replaces the
    // released one, not to the old one.
    if (c.release) c.uniforms = 0;
    return c;
}

StageChange changeStageSetting(ColorAdjustmentStage& s, StageSetting setting, float x) {
    // The copy must be taken before store overwrites the field, since the crossing tests need both
    // states. When nothing changed, the empty result makes carryOutStageChange return at once.
    const ColorAdjustmentStage before = s;
    if (!store(s, setting, x)) return {};
    return decideStageChange(before, s, setting);
}

// Describes the program that the current values call for. A strength enters only as active or not,
// which is why it can move without a rebuild, while the two widths enter as numbers and so need
// one whenever an active curve's width changes.
shaders::ColorAdjustmentOptions colorAdjustmentOptions(const ColorAdjustmentStage& s,
                                                       shaders::Precision precision) {
    shaders::ColorAdjustmentOptions o;
    o.post = post(s);
    // The exact opposite of post, so a stage uses one way of reading its input or the other, never
    // both.
    o.framebufferFetch = !o.post;
    o.precision = precision;
    o.effect = effectActive(s);
    o.toneMap = toneMapActive(s);
    o.toneMapKind = toneMapKind(s.toneMap);
    o.temperature = nonZero(s.temperature);
    o.photoFilter = photoFilterActive(s);
    o.shadows = shadowsActive(s);
    o.highlights = highlightsActive(s);
    o.yuanShadows = nonZero(s.yuanShadowsStrength);
    o.yuanHighlights = nonZero(s.yuanHighlightsStrength);
    o.exposure = nonZero(s.exposure);
    o.exponentialBrightness = differs(s.exponentialBrightnessStrength, 1.0f);
    o.luminanceContrast = differs(s.luminanceContrastStrength, 1.0f);
    o.saturation = differs(s.saturationStrength, 1.0f);
    o.exponentialSaturation = differs(s.exponentialSaturationStrength, 1.0f);
    o.colorContrast = differs(s.colorContrastStrength, 1.0f);
    o.vibrancy = nonZero(s.vibrancyStrength);
    o.pouli = s.pouliColorCorrectionOn;
    o.pouliExponent = pouliExponentActive(s);
    o.grayscale = s.grayscaleOn;
    o.grayscaleAtEnd = s.grayscaleAtEndOn;
    // The vignette and the split are held back on any stage but stage 1, even when their switches
    // are on.
    o.vignette = o.post && s.vignetteOn;
    o.vignetteBlack = s.vignetteBlackOn;
    o.split = o.post && s.compareShowing;
    o.shadowsWidth = s.shadowsWidth;
    o.highlightsWidth = s.highlightsWidth;
    return o;
}

// Lists the uniforms a program built from the current values needs, for writing them all at once
// rather than one per change. It goes through the options so that the tests cannot drift from
// those that shaped the program.
unsigned activeStageUniforms(const ColorAdjustmentStage& s) {
    // The precision given here has no influence on the result: it is copied into the options and
    // none of the flags read below depends on it.
    const shaders::ColorAdjustmentOptions o = colorAdjustmentOptions(s, shaders::Precision::High);
    unsigned u = 0;
    if (o.effect) u |= kUniformEffect;
    if (o.toneMap) u |= kUniformToneMap;
    if (o.temperature) u |= kUniformTemperature;
    // One flag can stand for two uniforms, here strength and colour. Grayscale and the Pouli
    // switch add none, as they are choices in the program text without a value to write.
    if (o.photoFilter) u |= kUniformPhotoFilterStrength | kUniformPhotoFilterColor;
    if (o.shadows) u |= kUniformShadows;
    if (o.highlights) u |= kUniformHighlights;
    if (o.yuanShadows) u |= kUniformYuanShadows;
    if (o.yuanHighlights) u |= kUniformYuanHighlights;
    if (o.exposure) u |= kUniformExposure;
    if (o.exponentialBrightness) u |= kUniformExponentialBrightness;
    if (o.luminanceContrast) u |= kUniformLuminanceContrast;
    if (o.saturation) u |= kUniformSaturation;
    if (o.exponentialSaturation) u |= kUniformExponentialSaturation;
    if (o.colorContrast) u |= kUniformColorContrast;
    if (o.vibrancy) u |= kUniformVibrancy;
    if (o.pouliExponent) u |= kUniformPouliExponent;
    if (o.vignette) u |= kUniformVignetteRange | kUniformVignetteTexture;
    if (o.split) u |= kUniformSplit;
    return u;
}

}  // namespace engine
