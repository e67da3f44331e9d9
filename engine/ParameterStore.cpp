// The parameter store: the registry's setters and getters over the parameter records, the vignette
// control, the layer activity the parameters decide, the hue quantisation and gradient map settings,
// and the line boil's frame update.
#include "engine/ColorAdjustmentChanges.h"
#include "engine/ParameterStore.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/GradientMap.h"
#include "engine/LayerPass.h"
#include "engine/LineBoil.h"
#include "shaders/SharedVertexShaders.h"

namespace engine {
namespace {

// The vignette control moves vignetteBegin between these two bounds: full strength puts it at the
// inner one, zero strength at the outer one. vignetteAdjustments and vignetteOf share them, so a
// change to either bound keeps the two conversions inverse to each other.
constexpr float kVignetteInner = 0.116f;
constexpr float kVignetteOuter = 0.707107f;
// Tolerance of setGradientMapColor: a colour component has to move by more than this to count as a
// change.
constexpr float kEpsilon = 1e-6f;

// The squiggle fields a frame update writes, for either kind of sub-layer.
struct SquiggleFields {
    // These point straight into the Layer they were taken from, so a write through them changes
    // the stored parameters, and they are valid as long as that Layer is.
    int* type;
    float* frequency;
    float* shift;
    float* amplitude;
    bool* twice;  // none for Color
};

// Sub-layers are numbered 0 colour, 1 edge, 2 mask throughout this file. The number is not checked
// here: anything other than 0 or 1 yields the mask, so callers keep to 0 to 2.
SquiggleFields squiggleFields(Layer& layer, int subLayer) {
    if (subLayer == 0) {
        ColorSubLayer& c = layer.color;
        return {&c.dfSquiggleType, &c.dfSquiggleFrequency, &c.dfSquiggleShift, &c.dfSquiggleAmplitude,
                nullptr};
    }
    LineSubLayer& s = subLayer == 1 ? layer.edge : layer.mask;
    return {&s.dfSquiggleType, &s.dfSquiggleFrequency, &s.dfSquiggleShift, &s.dfSquiggleAmplitude,
            &s.dfTwiceOn};
}

bool subLayerOn(const Layer& layer, int subLayer) {
    return subLayer == 0 ? layer.color.on : (subLayer == 1 ? layer.edge.on : layer.mask.on);
}

void copyWhenDifferent(float& field, float value) {
    if (field != value) field = value;
}

}  // namespace

// What a parameter change asks of this engine: its derived-data flags and its colour stages' programs.
class ParameterStore::Effects final : public ParameterEffects {
public:
    // Holds a reference to the store and is built on the stack for one setter call or one batch,
    // so a registry must not keep the effects after its set returns.
    explicit Effects(ParameterStore& engine) : engine_(engine) {}

    // The one mark that takes a value: a setter can withdraw it as well as raise it, while the
    // marks below can be raised but not cleared from here.
    void setHueClustersDirty(bool dirty) override { engine_.derived_.hueClustersDirty = dirty; }
    void markToneTable() override { engine_.derived_.toneTableDirty = true; }
    void markThreeToneLevels() override { engine_.derived_.threeToneLevelsDirty = true; }
    void markThreeToneGradient() override { engine_.derived_.threeToneGradientDirty = true; }
    void markSquiggleSettings() override { engine_.derived_.squiggleSettingsDirty = true; }
    void markFeatureMask() override { engine_.derived_.featureMaskDirty = true; }
    bool isLayerActive(int layer) const override { return engine_.isLayerActive(layer); }
    bool isColorChangeActive(const ColorSubLayer& color) const override {
        return ParameterStore::isColorChangeActive(color);
    }
    // The engine:: qualifier matters: without it the name would find this member again, with the
    // same arguments, and the call would recurse without end.
    void carryOutStageChange(ColorAdjustmentStage& stage, const engine::StageChange& change) override {
        engine::carryOutStageChange(stage, change);
    }

private:
    ParameterStore& engine_;
};



bool ParameterStore::isLayerActive(int index) const {
    return engine::isLayerActive(parameters_, faces_, index);
}


// Hue is active under method 1 whatever its amounts, and under method 0 when the translation is
// not 0; any other hue method counts as no change. One active channel out of the three is enough.
bool ParameterStore::isColorChangeActive(const ColorSubLayer& c) {
    // Floats are compared exactly: any value other than the neutral one draws the change.
    const bool hue = c.hueChangeMethod == 1 || (c.hueChangeMethod == 0 && c.translateHue != 0.0f);
    // Saturation and value share one rule per method. The neutral amount is 0 for a translation
    // and 1 for either exponent, and method 1 has no neutral amount. An exponent of 1 under method
    // 2 is therefore inactive, while 1.01 is active. The amounts of the methods not chosen are
    // ignored.
    auto channel = [](int method, float translate, float exponential, float inverseExponential) {
        switch (method) {
            case 0:
                return translate != 0.0f;
            case 1:
                return true;
            case 2:
                return exponential != 1.0f;
            case 3:
                return inverseExponential != 1.0f;
            default:
                return false;
        }
    };
    const bool saturation = channel(c.saturationChangeMethod, c.translateSaturation, c.exponentialSaturation,
                                    c.inverseExponentialSaturation);
    const bool value =
        channel(c.valueChangeMethod, c.translateValue, c.exponentialValue, c.inverseExponentialValue);
    return hue || saturation || value;
}


// Bit 3 * layer + sub-layer stands for one sub-layer that is on in an active layer; the edge of
// layer 2 is bit 7. The layout has to match that of builtSubLayerMask_, which
// layerActivityMayHaveChanged compares with it bit by bit.
std::uint32_t ParameterStore::activeSubLayerMask() const {
    std::uint32_t mask = 0;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if (!isLayerActive(layer)) continue;
        const bool on[3] = {parameters_.layers[layer].color.on, parameters_.layers[layer].edge.on,
                            parameters_.layers[layer].mask.on};
        for (int s = 0; s < 3; ++s)
            if (on[s]) mask |= 1u << (3 * layer + s);
    }
    return mask;
}


// Looks for newly active sub-layers alone. If the built mask is 0b011 and the active one 0b110,
// the difference is 0b100 and the programs are marked; a sub-layer that merely went inactive
// leaves no bit and asks for no rebuild.
void ParameterStore::layerActivityMayHaveChanged() {
    // A sub-layer that is active now but was not at the last rebuild has no programs yet.
    if ((activeSubLayerMask() & ~programs_.builtSubLayerMask_) != 0) programs_.programCache.dirty = true;
}


// A view made of references, not a copy: what a registry setter writes through it lands directly
// in this store. The layers go in as a span of fixed length kParameterLayerCount, so the layer
// array must have that length.
engine::ParameterRecords ParameterStore::parameterRecords() {
    return {parameters_.params, parameters_.caPre, parameters_.caPost, parameters_.layers};
}


// The registry's answer is dropped, so an unknown key, or no installed registry, stores nothing
// and reports nothing to the caller.
void ParameterStore::setAdjustment(const std::string& key, bool markForRender, float value) {
    if (const engine::ParameterRegistry* registry = engine::parameterRegistry()) {
        Effects effects(*this);
        registry->set(parameterRecords(), effects, key, value);
    }
    // Whether or not it asks for a frame, a parameter may change what the next frame prepares.
    ++modes_.preparationEpoch;
    if (markForRender) modes_.frameDirty = true;  // whether or not the key was known
}


// Applies the settings in the order given, so of two entries with the same index the later one is
// applied last. An index the registry refuses does not stop the rest.
void ParameterStore::setAdjustments(std::span<const engine::ParameterSetting> settings,
                                             bool markForRender) {
    if (const engine::ParameterRegistry* registry = engine::parameterRegistry()) {
        Effects effects(*this);
        const engine::ParameterRecords records = parameterRecords();
        for (const engine::ParameterSetting& setting : settings)
            registry->set(records, effects, setting.index, setting.value);
    }
    // One step for the whole batch, however many settings it holds; the same settings sent through
    // setAdjustment would take one step each.
    ++modes_.preparationEpoch;
    if (markForRender) modes_.frameDirty = true;
}


// An unknown key and a missing registry both read as 0, which a caller cannot tell from a
// parameter whose value is 0.
float ParameterStore::getAdjustment(const std::string& key) const {
    const engine::ParameterRegistry* registry = engine::parameterRegistry();
    // The getters only read; the records view is shared with the setters.
    return registry ? registry->get(const_cast<ParameterStore&>(*this).parameterRecords(), key)
                          .value_or(0.0f)
                    : 0.0f;
}


std::optional<std::string> ParameterStore::adjustmentValueDescription(const std::string& key,
                                                                               float value) const {
    const engine::ParameterRegistry* registry = engine::parameterRegistry();
    return registry ? registry->describe(key, value) : std::nullopt;
}


float ParameterStore::adjustmentValueForDescription(const std::string& key,
                                                             const std::string& text) const {
    const engine::ParameterRegistry* registry = engine::parameterRegistry();
    return registry ? registry->parse(key, text) : 0.0f;
}


std::vector<std::pair<std::string, std::vector<std::string>>> ParameterStore::adjustmentCatalog() {
    const engine::ParameterRegistry* registry = engine::parameterRegistry();
    return registry ? registry->catalogue() : engine::ParameterCatalogue{};
}


void ParameterStore::setVignette(float value, bool markForRender) {
    // The control's three settings go through the registry like any parameter, without asking for
    // a frame each; one request at the end covers them all.
    const VignetteAdjustments settings = vignetteAdjustments(value);
    // All three are sent on every call, so settings left by an earlier position of the control,
    // such as black, are overwritten and not carried over.
    setAdjustment("CA Post Vignette Begin", false, settings.beginNormalized);
    setAdjustment("CA Post Vignette On/Off", false, settings.on ? 1.0f : 0.0f);
    setAdjustment("CA Post Vignette Black On/Off", false, settings.black ? 1.0f : 0.0f);
    if (markForRender) modes_.frameDirty = true;
}


// The control's centre, 0.5, means no vignette; below it the vignette is black, above it not, and
// strength grows towards both ends. For 0.25 the strength is 0.5 and begin is 0.116 + 0.5 *
// 0.591107 = 0.41155, returned as 0.582 of the outer bound. Strengths up to 0.04, about 0.48 to
// 0.52 on the control, switch the vignette off.
VignetteAdjustments ParameterStore::vignetteAdjustments(float value) {
    const float v = std::clamp(value, 0.0f, 1.0f);
    const bool black = v < 0.5f;
    const float strength = v >= 0.5f ? (v - 0.5f) * 2.0f : (0.5f - v) * 2.0f;
    const float begin = kVignetteInner + (1.0f - strength) * (kVignetteOuter - kVignetteInner);
    return {begin / kVignetteOuter, strength > 0.04f, black};
}


float ParameterStore::vignetteOf(const ColorAdjustmentStage& post) {
    const float strength = 1.0f - (post.vignetteBegin - kVignetteInner) / (kVignetteOuter - kVignetteInner);
    const float value = post.vignetteBlackOn ? 0.5f - strength / 2.0f : 0.5f + strength / 2.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

bool isLayerActive(const ParameterState& parameters, const FaceRecords& faces, int index) {
    if (index < 0 || index >= kEngineLayerCount) return false;
    const Layer& layer = parameters.layers[index];
    // Written as a negated comparison so that a strength that is not a number also counts as
    // inactive.
    if (!(layer.strength > 0.0f)) return false;
    // A mask that is on does not by itself make the layer draw; it also needs useColorSaveOn. The
    // colour, the edge and the background colour each suffice alone.
    const bool draws = layer.color.on || layer.edge.on || layer.useBackgroundColorOn ||
                       (layer.mask.on && layer.mask.useColorSaveOn);
    if (!draws) return false;
    if (!layer.faceOn && !layer.eyesOn && !layer.mouthOn) return true;
    // Reached when the layer is tied to at least one kind of feature. With faceOn and no face
    // found, the layer stays active if the features are inverted or do not mask it; otherwise it
    // drops out until a face is found. Eyes that were found do not help a layer that asks for
    // faces alone.
    const bool featureFound = (layer.faceOn && !faces.facePlacements.empty()) ||
                              (layer.eyesOn && !faces.eyePlacements.empty()) ||
                              (layer.mouthOn && !faces.mouthPlacements.empty());
    return featureFound || layer.invertFeaturesOn || !layer.maskFeaturesOn;
}

// ---- Face features in the layer activity ----

bool ParameterStore::layerUsesFeatures(int layer) const {
    return engine::layerUsesFeatures(parameters_, faces_, layer);
}

bool ParameterStore::lineBoilUsesFeatures() const {
    return engine::lineBoilUsesFeatures(parameters_, faces_);
}

// ---- Hue quantisation settings and the gradient map ----

void ParameterStore::setHueQuantMapType(float x) {
    // Splits 0 to 1 into three equal bands: 0.5 gives 1.5 and so type 1. The min is for x = 1,
    // where 3 would be one past the last type.
    const int type = std::min(static_cast<int>(std::clamp(3.0f * x, 0.0f, 3.0f)), 2);
    if (type == parameters_.params.hueQuantMapType) return;
    parameters_.params.hueQuantMapType = type;
    // Changing between types 1 and 2 marks the clusters too, while type 0 withdraws a pending
    // mark.
    derived_.hueClustersDirty = type != 0;
}

void ParameterStore::setHueQuantNormalize(float x) {
    const bool on = x > 0.5f;
    if (on == parameters_.params.hueQuantNormalizeOn) return;
    parameters_.params.hueQuantNormalizeOn = on;
    // Under map type 0 no clusters are asked for. The change is not lost: leaving type 0 later
    // sets the mark in setHueQuantMapType.
    derived_.hueClustersDirty = parameters_.params.hueQuantMapType != 0;
    programs_.programCache.markDirty();
}

void ParameterStore::setGradientMapType(float x) {
    const int type = std::min(static_cast<int>(std::clamp(3.0f * x, 0.0f, 3.0f)), 2);
    if (type == parameters_.params.gradientMapType) return;
    parameters_.params.gradientMapType = type;
    // Type 1 is the one that needs the three-tone table. Colours changed under another type are
    // stored without a mark, and this switch picks them up.
    if (type == 1) derived_.threeToneGradientDirty = true;
}

void ParameterStore::setGradientMapColor(int which, const CVector3& color) {
    float* fields[3][3] = {
        {&parameters_.params.threeToneGradientMapShadowR, &parameters_.params.threeToneGradientMapShadowG,
         &parameters_.params.threeToneGradientMapShadowB},
        {&parameters_.params.threeToneGradientMapMidtoneR, &parameters_.params.threeToneGradientMapMidtoneG,
         &parameters_.params.threeToneGradientMapMidtoneB},
        {&parameters_.params.threeToneGradientMapHighlightR,
         &parameters_.params.threeToneGradientMapHighlightG,
         &parameters_.params.threeToneGradientMapHighlightB}};
    if (which < 0 || which > 2) return;
    float** f = fields[which];
    const float values[3] = {color.x, color.y, color.z};
    bool changed = false;
    // One component beyond the tolerance is enough, and then all three are stored. A call that
    // repeats the current colour thus costs no rebuild of the table.
    for (int c = 0; c < 3; ++c) changed = changed || std::fabs(*f[c] - values[c]) > kEpsilon;
    if (!changed) return;
    for (int c = 0; c < 3; ++c) *f[c] = values[c];
    if (parameters_.params.gradientMapType == 1) derived_.threeToneGradientDirty = true;
}

// Turns the stops into one row of kGradientEntries texels of four bytes and uploads it over the
// lookup texture's contents. Without a texture or a current device it does nothing.
void ParameterStore::setEffectColors(const std::vector<CVector4>& stops) {
    if (lookups_.gradientLookupTexture == nullptr) return;
    HM::Graphics::IDevice* device = HM::Graphics::currentDevice();
    if (device == nullptr) return;
    std::array<std::uint8_t, 4 * engine::kGradientEntries> bytes{};
    engine::gradientLookupFromStops(stops, bytes);
    device->texture()->upload(lookups_.gradientLookupTexture, 0, 0, engine::kGradientEntries, 1, 1,
                              bytes.data());
}

bool ParameterStore::anyActiveThreeToneEdge() const {
    for (int l = 0; l < kLayerCount; ++l)
        if (isLayerActive(l) && parameters_.layers[l].edge.on && parameters_.layers[l].edge.threeToneOn)
            return true;
    return false;
}

void ParameterStore::rebuildThreeToneGradient() {
    // The automatic midtone is unset (the largest float) until the levels stage has run; the
    // manual midtone stands in for it then, so the stops always lie on the table.
    float midtone = parameters_.params.manualThreeToneMidtone;
    // The automatic level applies when threeToneType is not 0 and the level lies in 0 to 1. With a
    // manual midtone of 0.4, a level of 0.55 gives 0.55, while an unset level leaves 0.4.
    if (parameters_.params.threeToneType != 0 && derived_.threeToneLevels[2] >= 0.0f &&
        derived_.threeToneLevels[2] <= 1.0f)
        midtone = derived_.threeToneLevels[2];
    setEffectColors(engine::threeToneStops(
        parameters_.params.threeToneGradientThresholdingFunction, parameters_.params.threeToneShadowColor(),
        parameters_.params.threeToneMidtoneColor(), parameters_.params.threeToneHighlightColor(), midtone));
    derived_.threeToneGradientDirty = false;
}

// ---- Line boil ----

void ParameterStore::setSubLayerSquiggleType(int layer, int subLayer, float x) {
    if (layer < 0 || layer >= kLayerCount || subLayer < 0 || subLayer > 2) return;
    // Four bands this time: 0.625 gives 2.5 and so type 2, and x = 1 is held at type 3.
    const int type = std::min(static_cast<int>(std::clamp(4.0f * x, 0.0f, 4.0f)), 3);
    int& field = *squiggleFields(parameters_.layers[layer], subLayer).type;
    // setSquiggleFrameNumber comes through here for each sub-layer on every update; without this
    // return each of those frames would mark the programs for a rebuild.
    if (field == type) return;
    field = type;
    programs_.programCache.markDirty();
}

// Works in two passes over the active sub-layers: the first settles type, amplitude and frequency,
// the second hands out this frame's shift according to the types just set. Returns the animated
// amplitude.
float ParameterStore::setSquiggleFrameNumber(int frameNumber) {
    // In these two cache states every sub-layer gets type 0, so the second pass gives none of them
    // a shift; the shift still reaches squiggleOriginalShift.
    const bool layerDisplacement = modes_.squiggleCacheState == LineBoilCache::Reuse ||
                                   modes_.squiggleCacheState == LineBoilCache::Refresh;
    for (int l = 0; l < kLayerCount; ++l) {
        if (!isLayerActive(l)) continue;
        for (int s = 0; s < 3; ++s) {
            if (!subLayerOn(parameters_.layers[l], s)) continue;
            const SquiggleFields f = squiggleFields(parameters_.layers[l], s);
            if (f.twice != nullptr) *f.twice = true;
            const bool strokes = (s != 0 || parameters_.params.updateSquiggleColorOn) && !layerDisplacement;
            const int type = strokes ? parameters_.params.updateSquiggleType : 0;
            // setSubLayerSquiggleType takes a normalised value, so the type is sent as the middle
            // of its band, away from the rounding at the edges: type 2 becomes 0.625 and comes
            // back as 2.
            setSubLayerSquiggleType(l, s, (static_cast<float>(type) + 0.5f) / 4.0f);
            copyWhenDifferent(*f.amplitude, parameters_.params.updateSquiggleAmplitude);
            copyWhenDifferent(*f.frequency, parameters_.params.updateSquiggleFrequency);
        }
    }
    // These copies must come before the animated values are worked out below, which take them as
    // their base.
    copyWhenDifferent(parameters_.params.squiggleOriginalAmplitude,
                      parameters_.params.updateSquiggleAmplitude);
    copyWhenDifferent(parameters_.params.squiggleOriginalFrequency,
                      parameters_.params.updateSquiggleFrequency);

    // A period of 0 or less becomes 1, so the table looked up below is not asked for with no
    // entries.
    const int period = std::max(parameters_.params.updateSquigglePeriod, 1);
    // The size check catches a changed period even when nobody raised the mark. The shift scale is
    // written together with the table, so the two always belong to the same settings.
    if (derived_.squiggleSettingsDirty ||
        derived_.squiggleShiftTable.size() != static_cast<std::size_t>(period)) {
        derived_.squiggleShiftTable = engine::squiggleShiftTable(
            period, parameters_.params.updateSquiggleOscillateOn,
            shaders::squiggleWaveOf(parameters_.params.globalSquiggleBasedOn), &derived_.squiggleShiftScale);
        derived_.squiggleSettingsDirty = false;
    }
    const int index = engine::squiggleFrameIndex(frameNumber, period);
    const float shift = derived_.squiggleShiftTable[static_cast<std::size_t>(index)];

    for (int l = 0; l < kLayerCount; ++l) {
        if (!isLayerActive(l)) continue;
        for (int s = 0; s < 3; ++s) {
            if (!subLayerOn(parameters_.layers[l], s) ||
                (s == 0 && !parameters_.params.updateSquiggleColorOn))
                continue;
            const SquiggleFields f = squiggleFields(parameters_.layers[l], s);
            if (*f.type != 0) copyWhenDifferent(*f.shift, shift);
        }
    }
    copyWhenDifferent(parameters_.params.squiggleOriginalShift, shift);

    derived_.animatedFrequency = engine::animatedSquiggleValue(
        index, period,
        {.mode = parameters_.params.squiggleOriginalAnimFrequencyMode,
         .base = parameters_.params.squiggleOriginalFrequency,
         .rangeMin = parameters_.params.squiggleOriginalAnimFrequencyRangeMin,
         .rangeMax = parameters_.params.squiggleOriginalAnimFrequencyRangeMax,
         .exponent = parameters_.params.squiggleOriginalAnimFrequencySmoothstepExp,
         .lo = 0.0f,
         .hi = 90.0f});
    derived_.animatedAmplitude = engine::animatedSquiggleValue(
        index, period,
        {.mode = parameters_.params.squiggleOriginalAnimAmplitudeMode,
         .base = parameters_.params.squiggleOriginalAmplitude,
         .rangeMin = parameters_.params.squiggleOriginalAnimAmplitudeRangeMin,
         .rangeMax = parameters_.params.squiggleOriginalAnimAmplitudeRangeMax,
         .exponent = parameters_.params.squiggleOriginalAnimAmplitudeSmoothstepExp,
         .lo = 0.0f,
         .hi = 4.0f});
    modes_.frameDirty = true;
    return derived_.animatedAmplitude;
}

}  // namespace engine
