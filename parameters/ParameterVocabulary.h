// The engine's parameter vocabulary: every parameter key in catalogue order, each with its kind,
// range, change test, default, text form, option list, category path and setter effect, expanded
// from the one table in ParameterTable.def. Built once on first use (thread-safe) and kept for the
// life of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parameters {

// How a normalised value maps to the stored value (and back).
enum class Kind : std::uint8_t { Flag, Choice, Integer, Step2, Real, Unit };
enum class ChangeTest : std::uint8_t { No, Yes, YesNormalized };
enum class TextForm : std::uint8_t { None, Option, Integer, IntegerLead, Step2, Step2Lead, Real, Unit };
enum class Scope : std::uint8_t { Global, Layer, Channel };

// What a setter does besides storing; see ParameterAccess.cpp for each.
enum class Effect : std::uint8_t {
    None,
    // global
    SquiggleBase,
    PhaseTable,
    FeatureMask,
    FeatureMaskInvert,
    HueQuantMapType,
    HueMapIfMapType,
    HueQuantNormalize,
    HueMap,
    ToneTable,
    ToneTableAutoLevels,
    GradientMapType,
    GradientIfValue1,
    Gradient,
    AutoLevels,
    AutoLevelsGradient,
    GradientIfMapType1,
    GradientColor,
    NrType,
    NrWhileType,
    NrGuidedDimension,
    NrGuidedIterations,
    NrGuidedEpsilon,
    SkExposure,
    SkToneCurveStrength,
    SkStrength,
    ColorAdjustment,
    // channel
    Analyses,
    AnalysesShock0,
    AnalysesShock1,
    SaturationExponent,
    ThreeToneSwitch,
    SquiggleType,
    ColorChangeValue,
};

// Setters that the engine owns (its own conversion and change test): the seventh setter kind.
bool isEngineSetter(Effect effect);

enum class OptionListId : std::uint8_t {
    NoOptions,
#define QP_OPTIONS(id, first, ...) id,
#include "parameters/ParameterOptions.def"
#undef QP_OPTIONS
};

// An ordered list of option names with consecutive indices from `first`.
struct OptionList {
    int first;
    std::span<const std::string_view> names;

    int last() const { return first + static_cast<int>(names.size()) - 1; }
    // Empty for an index without a name.
    std::optional<std::string_view> name(int index) const;
    // Exact comparison (case and blanks count).
    std::optional<int> index(std::string_view name) const;
};
const OptionList* optionList(OptionListId id);

inline constexpr int kLayerCount = 6;
inline constexpr int kChannelCount = 3;  // Color 0, Edge 1, Mask 2
inline constexpr std::string_view kChannelWords[kChannelCount] = {"Color", "Edge", "Mask"};

struct Range {
    float min;
    float max;
    int row;  // row of adjustmentRanges, -1 for a local range
};

// One row of the table.
struct Definition {
    std::string_view name;  // the whole key for a global row, the suffix otherwise
    Scope scope;
    std::uint8_t channels;  // bit c set when the suffix exists in channel c (channel rows)
    Kind kind;
    Range range;
    ChangeTest test;
    float defaults[kChannelCount];  // own units; globals and layers use [0]
    bool layer0Only;                // the default holds in Layer0 only, other layers start at 0
    TextForm text;
    OptionListId options;
    std::string_view path;  // '|'-separated
    Effect effect;
    std::uint32_t aux;
};

std::span<const Definition> globalDefinitions();
std::span<const Definition> layerDefinitions();
std::span<const Definition> channelDefinitions();

// One of the parameters.
struct Parameter {
    std::string key;
    const Definition* definition;
    int definitionIndex;  // index into the scope's definitions (the setter and getter bindings)
    int layer;            // -1 for a global key
    int channel;          // -1 unless a channel key
    std::vector<std::string> path;

    Kind kind() const { return definition->kind; }
    const Range& range() const { return definition->range; }
    TextForm text() const { return definition->text; }
    Effect effect() const { return definition->effect; }
    const OptionList* options() const { return optionList(definition->options); }
    // The default in own units (what a new engine stores).
    float defaultValue() const;
    // The default as the getter reads it.
    float defaultNormalized() const;
};

// The parameters in catalogue order (kParameterCount of them, ParameterId.h).
const std::vector<Parameter>& vocabulary();
// The parameter of a key (exact text), or null.
const Parameter* findParameter(std::string_view key);

// The catalogue: every key with its category path of one to four words, in catalogue order.
// Built anew on each call; the caller owns it.
std::vector<std::pair<std::string, std::vector<std::string>>> catalogue();

}  // namespace parameters
