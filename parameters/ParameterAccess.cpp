#include "parameters/ParameterAccess.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "engine/ColorAdjustmentChanges.h"
#include "engine/EngineModes.h"
#include "parameters/ParameterId.h"
#include "parameters/ParameterMath.h"

namespace parameters {

namespace {

constexpr float kChangeEpsilon = 0.000001f;

// A reference to one field of the records, whatever its type.
struct FieldRef {
    enum class Type { None, Bool, Int, Float, Double } type = Type::None;
    void* pointer = nullptr;

    float load() const {
        switch (type) {
            case Type::Bool:
                return *static_cast<bool*>(pointer) ? 1.0f : 0.0f;
            case Type::Int:
                return static_cast<float>(*static_cast<int*>(pointer));
            case Type::Float:
                return *static_cast<float*>(pointer);
            case Type::Double:
                return static_cast<float>(*static_cast<double*>(pointer));
            case Type::None:
                break;
        }
        return 0.0f;
    }
    int loadInt() const {
        switch (type) {
            case Type::Bool:
                return *static_cast<bool*>(pointer) ? 1 : 0;
            case Type::Int:
                return *static_cast<int*>(pointer);
            default:
                return truncLimited(load(), -2147483647 - 1, 2147483647);
        }
    }
    void storeFlag(bool v) const {
        if (type == Type::Bool) *static_cast<bool*>(pointer) = v;
    }
    void storeInt(int v) const {
        if (type == Type::Int) *static_cast<int*>(pointer) = v;
    }
    void storeFloat(float v) const {
        if (type == Type::Float) *static_cast<float*>(pointer) = v;
        if (type == Type::Double) *static_cast<double*>(pointer) = v;
    }
};

FieldRef fieldRef(bool& v) {
    return {FieldRef::Type::Bool, &v};
}
FieldRef fieldRef(int& v) {
    return {FieldRef::Type::Int, &v};
}
FieldRef fieldRef(float& v) {
    return {FieldRef::Type::Float, &v};
}
FieldRef fieldRef(double& v) {
    return {FieldRef::Type::Double, &v};
}

template <class F>
FieldRef onChannel(Layer& layer, int channel, F locate) {
    switch (channel) {
        case 0:
            return locate(layer.color);
        case 1:
            return locate(layer.edge);
        case 2:
            return locate(layer.mask);
    }
    return {};
}

// The field bindings of the table, one locator per row.
using GlobalLocator = FieldRef (*)(const ParameterRecords&);
using LayerLocator = FieldRef (*)(Layer&);
using ChannelLocator = FieldRef (*)(Layer&, int);

#define QP_GLOBAL_SPLIT
#define QP_LAYER_SPLIT
#define Field(name) return fieldRef(r.params.name);
#define Stage(stage, setter, name) return fieldRef(r.ca##stage.name);
#define QP_GLOBAL(key, kind, range, test, def, text, options, path, effect, aux, binding) \
    [](const ParameterRecords& r) -> FieldRef { binding },
#define QP_LAYER(...)
#define QP_CHANNEL(...)
const GlobalLocator kGlobalFields[] = {
#include "parameters/ParameterTable.def"
};
#undef Field
#undef Stage
#undef QP_GLOBAL
#undef QP_LAYER

#define Field(name) return fieldRef(l.name);
#define QP_GLOBAL(...)
#define QP_LAYER(key, kind, range, test, def, text, options, path, effect, aux, binding) \
    [](Layer& l) -> FieldRef { binding },
const LayerLocator kLayerFields[] = {
#include "parameters/ParameterTable.def"
};
#undef Field
#undef QP_LAYER
#undef QP_CHANNEL

// A channel row's field exists in the records of the channels that have the suffix.
#define Field(name)                       \
    if constexpr (requires { s.name; }) { \
        return fieldRef(s.name);          \
    } else {                              \
        return FieldRef{};                \
    }
#define QP_LAYER(...)
#define QP_CHANNEL(key, channels, kind, range, test, defaults, text, options, path, effect, aux, binding) \
    [](Layer& l, int channel) -> FieldRef {                                                               \
        return onChannel(l, channel, [](auto& s) -> FieldRef { binding });                                \
    },
const ChannelLocator kChannelFields[] = {
#include "parameters/ParameterTable.def"
};
#undef Field
#undef QP_GLOBAL
#undef QP_LAYER
#undef QP_CHANNEL
#undef QP_GLOBAL_SPLIT
#undef QP_LAYER_SPLIT

static_assert(static_cast<int>(std::size(kGlobalFields)) == kTableCounts.globalRows &&
              static_cast<int>(std::size(kLayerFields)) == kTableCounts.layerRows &&
              static_cast<int>(std::size(kChannelFields)) == kTableCounts.channelRows);

FieldRef locate(const Parameter& p, const ParameterRecords& records) {
    switch (p.definition->scope) {
        case Scope::Global:
            return kGlobalFields[p.definitionIndex](records);
        case Scope::Layer:
            return kLayerFields[p.definitionIndex](records.layers[p.layer]);
        case Scope::Channel:
            return kChannelFields[p.definitionIndex](records.layers[p.layer], p.channel);
    }
    return {};
}

// The stored value in the normalised form of the parameter's kind.
float normalizedOf(const Parameter& p, const FieldRef& field) {
    const Range& r = p.range();
    switch (p.kind()) {
        case Kind::Flag:
            return field.loadInt() != 0 ? 1.0f : 0.0f;
        case Kind::Choice:
        case Kind::Integer:
            return normalizedFromInteger(static_cast<float>(field.loadInt()), r.min, r.max);
        case Kind::Step2:
            return normalizedFromStep2(static_cast<float>(field.loadInt()), r.min, r.max);
        case Kind::Real:
            return normalizedFromReal(field.load(), r.min, r.max);
        case Kind::Unit:
            return field.load();
    }
    return 0.0f;
}

// The kind's conversion and change test; stores and returns true when the value is to be taken.
// A real or unit value within the test is not stored here: the engine-owned setters rely on that
// (storeSetting below takes it for the table's own setters).
bool convertTestAndStore(const Parameter& p, const FieldRef& field, float x, bool testing) {
    const Range& r = p.range();
    // A setting put back to its default (a look resetting what it does not name) takes the default
    // itself. The default's normalised value taken back to own units can miss it by an ulp, and a
    // value an earlier look left within the change test's reach would stay: the same look then drew
    // with other numbers, so other programs, after one look than after another or alone.
    if (testing && (p.kind() == Kind::Real || p.kind() == Kind::Unit) && x == p.defaultNormalized()) {
        const float own = p.defaultValue();
        if (field.load() == own) return false;
        field.storeFloat(own);
        return true;
    }
    switch (p.kind()) {
        case Kind::Flag: {
            bool on = x > 0.5f;
            if (testing && on == (field.loadInt() != 0)) return false;
            field.storeFlag(on);
            return true;
        }
        case Kind::Choice:
        case Kind::Integer: {
            int c = integerFromNormalized(x, r.min, r.max);
            if (testing && c == field.loadInt()) return false;
            field.storeInt(c);
            return true;
        }
        case Kind::Step2: {
            int c = step2FromNormalized(x, r.min, r.max);
            if (testing) {
                if (p.definition->test == ChangeTest::YesNormalized) {
                    if (!(std::fabs(normalizedOf(p, field) - x) > kChangeEpsilon)) return false;
                } else if (c == field.loadInt()) {
                    return false;
                }
            }
            field.storeInt(c);
            return true;
        }
        case Kind::Real:
            if (testing && !(std::fabs(normalizedOf(p, field) - x) > kChangeEpsilon)) return false;
            field.storeFloat(realFromNormalized(x, r.min, r.max));
            return true;
        case Kind::Unit:
            if (testing && !(std::fabs(field.load() - x) > kChangeEpsilon)) return false;
            field.storeFloat(x);
            return true;
    }
    return false;
}

// What a change-testing real or unit setting holds after x, whatever it held before: what it holds
// after x on fresh records. Within the change test of the default's normalised value that is the
// default itself (fresh records keep it), else x in own units.
float ownValueAfter(const Parameter& p, float x) {
    if (!(std::fabs(x - p.defaultNormalized()) > kChangeEpsilon)) return p.defaultValue();
    const Range& r = p.range();
    return p.kind() == Kind::Unit ? x : realFromNormalized(x, r.min, r.max);
}

// The store of a setting the parameter table owns (the engine-owned setters convert and test on
// their own terms). A real or unit change within the test asks nothing of the engine, but the value
// is still taken: a look names each value it draws with, and one left by the look before
// (36.2000120 where the look says 36.2000010) would make it draw with other programs than it draws
// with alone. A value that already reads back as x stays as it is, so that setting what a getter
// read changes nothing. True when the value changed past the test (or was stored untested).
bool storeSetting(const Parameter& p, const FieldRef& field, float x, bool testing) {
    if (!testing || (p.kind() != Kind::Real && p.kind() != Kind::Unit))
        return convertTestAndStore(p, field, x, testing);
    const float now = normalizedOf(p, field);
    if (now == x) return false;
    field.storeFloat(ownValueAfter(p, x));
    return std::fabs(now - x) > kChangeEpsilon;
}

void markNoiseReductionAnalyses(ParameterEffects& effects) {
    effects.markToneTable();
    effects.setHueClustersDirty(true);
    effects.markThreeToneLevels();
}

// The line boil: the squiggle wave and phases, the face-feature mask. False for the other effects.
bool lineBoilEffect(const Parameter& p, const ParameterRecords& rec, ParameterEffects& effects,
                    const FieldRef& field) {
    switch (p.effect()) {
        case Effect::SquiggleBase:
            effects.markSquiggleSettings();
            break;
        case Effect::PhaseTable:
            effects.markSquiggleSettings();
            break;
        case Effect::FeatureMask:
            effects.markFeatureMask();
            break;
        case Effect::FeatureMaskInvert:
            effects.markFeatureMask();
            break;
        default:
            return false;
    }
    return true;
}

// Marks of the analyses: hue clusters, tone table, three-tone levels and gradient. False for the other
// effects.
bool analysisEffect(const Parameter& p, const ParameterRecords& rec, ParameterEffects& effects,
                    const FieldRef& field) {
    const EngineParameters& params = rec.params;
    switch (p.effect()) {
        case Effect::HueMapIfMapType:
            effects.setHueClustersDirty(params.hueQuantMapType != 0);
            break;
        case Effect::HueMap:
            effects.setHueClustersDirty(true);
            break;
        case Effect::ToneTable:
            effects.markToneTable();
            break;
        case Effect::ToneTableAutoLevels:
            effects.markToneTable();
            effects.markThreeToneLevels();
            break;
        case Effect::GradientIfValue1:
            if (field.loadInt() == 1) effects.markThreeToneGradient();
            break;
        case Effect::Gradient:
            effects.markThreeToneGradient();
            break;
        case Effect::AutoLevels:
            effects.markThreeToneLevels();
            break;
        case Effect::AutoLevelsGradient:
            effects.markThreeToneLevels();
            effects.markThreeToneGradient();
            break;
        case Effect::GradientIfMapType1:
            if (params.gradientMapType == 1) effects.markThreeToneGradient();
            break;
        default:
            return false;
    }
    return true;
}

// The noise reduction: the analyses that read its result. The sketch's amounts and the guided
// filter's regularisation are uniforms, which the next frame's rebuild sets from the records. False
// for the other effects.
bool noiseReductionOrSketchEffect(const Parameter& p, ParameterEffects& effects) {
    switch (p.effect()) {
        case Effect::NrType:
        case Effect::NrWhileType:
        case Effect::NrGuidedDimension:
        case Effect::NrGuidedIterations:
        case Effect::NrGuidedEpsilon:
            markNoiseReductionAnalyses(effects);
            break;
        case Effect::SkExposure:
        case Effect::SkToneCurveStrength:
        case Effect::SkStrength:
            break;
        default:
            return false;
    }
    return true;
}

// Everything after the store of a global key.
void globalEffect(const Parameter& p, const ParameterRecords& rec, ParameterEffects& effects,
                  const FieldRef& field) {
    if (lineBoilEffect(p, rec, effects, field)) return;
    if (analysisEffect(p, rec, effects, field)) return;
    noiseReductionOrSketchEffect(p, effects);
}

// Marks the analyses that depend on a sub-layer: the tone table and hue clusters for Color, the
// automatic three-tone levels for Edge and Mask.
void markAnalyses(ParameterEffects& effects, int channel) {
    if (channel == 0) {
        effects.markToneTable();
        effects.setHueClustersDirty(true);
    } else {
        effects.markThreeToneLevels();
    }
}

template <class Sub>
void subLayerEffect(const Parameter& p, const ParameterRecords& rec, ParameterEffects& effects, const Sub& s,
                    const FieldRef& field) {
    const int layer = p.layer, channel = p.channel;
    switch (p.effect()) {
        case Effect::Analyses:
            markAnalyses(effects, channel);
            break;
        case Effect::AnalysesShock0:
        case Effect::AnalysesShock1:
            if (s.shockType == (p.effect() == Effect::AnalysesShock0 ? 0 : 1)) markAnalyses(effects, channel);
            break;
        case Effect::SaturationExponent:
            if (s.xDoGSaturationOn) markAnalyses(effects, channel);
            break;
        case Effect::ThreeToneSwitch:
            if constexpr (requires { s.threeToneOn; }) {
                const Layer& l = rec.layers[layer];
                if (effects.isLayerActive(layer) && l.edge.on && l.edge.threeToneOn &&
                    rec.params.gradientMapType == 1) {
                    effects.markThreeToneGradient();
                }
            }
            break;
        default:
            break;
    }
}

// The engine-owned setters ("Hue Quant Map Type", "Hue Quant Normalize On/Off", "Gradient Map
// Type", the gradient colours, the colour-adjustment stages, "DF Squiggle Type"): each converts
// and tests on its own terms, then stores and marks what the engine needs.
void engineSetter(const Parameter& p, const ParameterRecords& rec, ParameterEffects& effects,
                  const FieldRef& field, float x) {
    switch (p.effect()) {
        case Effect::HueQuantMapType:
            if (!convertTestAndStore(p, field, x, true)) return;
            effects.setHueClustersDirty(rec.params.hueQuantMapType != 0);
            return;
        case Effect::HueQuantNormalize:
            if (!convertTestAndStore(p, field, x, true)) return;
            effects.setHueClustersDirty(rec.params.hueQuantMapType != 0);
            return;
        case Effect::GradientMapType:
            if (!convertTestAndStore(p, field, x, true)) return;
            if (rec.params.gradientMapType == 1) effects.markThreeToneGradient();
            return;
        case Effect::GradientColor:
            if (!convertTestAndStore(p, field, x, true)) return;
            if (rec.params.gradientMapType == 1) effects.markThreeToneGradient();
            return;
        case Effect::SquiggleType:
            convertTestAndStore(p, field, x, true);
            return;
        case Effect::ColorAdjustment: {
            // The stage's own rule decides between a uniform and a new program; the value is
            // stored by the key's row like every other key.
            const bool pre = p.key.starts_with("CA Pre ");
            ColorAdjustmentStage& stage = pre ? rec.caPre : rec.caPost;
            const ColorAdjustmentStage before = stage;
            if (!convertTestAndStore(p, field, x, true)) return;
            const std::string_view suffix = std::string_view(p.key).substr(pre ? 7 : 8);
            if (const std::optional<engine::StageSetting> setting = engine::stageSettingForKey(suffix)) {
                effects.carryOutStageChange(stage, engine::decideStageChange(before, stage, *setting));
            }
            return;
        }
        default:
            return;
    }
}

// The ten hue, saturation and value amounts of a Color channel: stored when changed. Turning the
// change on or off is a change of program and a new amount a uniform; the next frame's rebuild
// finds both.
void colorChangeValueSetter(const Parameter& p, const FieldRef& field, float x) {
    storeSetting(p, field, x, true);
}

const Definition* photoFilterSwitch() {
    static const Definition* const definition = findParameter("CA Post Photo Filter On/Off")->definition;
    return definition;
}

}  // namespace

void applySetter(const Parameter& p, const ParameterRecords& records, ParameterEffects& effects, float x) {
    const FieldRef field = locate(p, records);
    if (field.type == FieldRef::Type::None) return;
    if (isEngineSetter(p.effect())) {
        engineSetter(p, records, effects, field, x);
        return;
    }
    if (p.effect() == Effect::ColorChangeValue) {
        colorChangeValueSetter(p, field, x);
        return;
    }
    const bool testing = p.definition->test != ChangeTest::No;
    if (!storeSetting(p, field, x, testing) || !testing) return;
    switch (p.definition->scope) {
        case Scope::Global:
            globalEffect(p, records, effects, field);
            break;
        case Scope::Layer:
            break;
        case Scope::Channel: {
            Layer& l = records.layers[p.layer];
            if (p.channel == 0) {
                subLayerEffect(p, records, effects, l.color, field);
            } else {
                subLayerEffect(p, records, effects, p.channel == 1 ? l.edge : l.mask, field);
            }
            break;
        }
    }
}

float readGetter(const Parameter& p, const ParameterRecords& records) {
    const FieldRef field = locate(p, records);
    if (field.type == FieldRef::Type::None) return 0.0f;
    if (p.definition == photoFilterSwitch()) {
        // Reports whether the photo filter is in effect, not only its switch.
        const ColorAdjustmentStage& stage = records.caPost;
        const bool inEffect = stage.photoFilterOn && std::fabs(stage.photoFilterStrength) > kChangeEpsilon &&
                              std::fabs(stage.photoFilterToneMapStrengthMultiplier) > kChangeEpsilon;
        return inEffect ? 1.0f : 0.0f;
    }
    return normalizedOf(p, field);
}

}  // namespace parameters
