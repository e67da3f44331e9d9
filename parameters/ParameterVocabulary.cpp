/*
 * Expands the parameter table into constant definition arrays and, on first use, multiplies the
 * layer and channel rows out into one flat list of parameters with an index by key. A Parameter
 * points back to its definition for range, defaults and text form, and adds its own key, path,
 * layer and channel. Lookup by key, access by position and the catalogue share that list, so its
 * order and addresses have to stay fixed once built.
 */
#include "parameters/ParameterVocabulary.h"

#include <array>
#include <unordered_map>

#include "engine/ProgramEntries.h"
#include "parameters/AdjustmentRanges.h"
#include "parameters/ParameterMath.h"
#include "parameters/ParameterTableCounts.h"

namespace parameters {

bool isEngineSetter(Effect effect) {
    switch (effect) {
        case Effect::HueQuantMapType:
        case Effect::HueQuantNormalize:
        case Effect::GradientMapType:
        case Effect::GradientColor:
        case Effect::ColorAdjustment:
        case Effect::SquiggleType:
            return true;
        default:
            return false;
    }
}

namespace {

#define QP_OPTIONS(id, first, ...) constexpr std::string_view kOptions##id[] = {__VA_ARGS__};
#include "parameters/ParameterOptions.def"
#undef QP_OPTIONS

// The id serves as the index, so the entry at 0 holds the place of NoOptions and the enumerators
// have to follow the order of ParameterOptions.def.
const OptionList kOptionLists[] = {
    {0, {}},
#define QP_OPTIONS(id, first, ...) {first, kOptions##id},
#include "parameters/ParameterOptions.def"
#undef QP_OPTIONS
};

// The third field keeps the row number; ranges without a row carry -1. In the constexpr tables
// below, a row beyond the array fails to compile.
constexpr Range Row(int row) {
    return {adjustmentRanges[row].min, adjustmentRanges[row].max, row};
}
constexpr Range Local(int min, int max) {
    return {float(min), float(max), -1};
}
constexpr Range Identity() {
    return {0.0f, 1.0f, -1};
}

// Bit n stands for channel n, in the order of Defaults::values: C | M is 5, which takes channels 0
// and 2 and skips 1. countTable has its own copies of these values, which have to stay the same.
constexpr std::uint8_t C = 1, E = 2, M = 4;

struct Defaults {
    float values[kChannelCount];
    bool layer0Only;
};
constexpr Defaults Each(float color, float edge, float mask) {
    return {{color, edge, mask}, false};
}
// The flag makes defaultValue give 0 on the other layers: Layer0Only(1, 0.5, 0) reads 0.5 for
// channel 1 of layer 0, but 0 for channel 1 of layer 1.
constexpr Defaults Layer0Only(float color, float edge, float mask) {
    return {{color, edge, mask}, true};
}

constexpr Definition makeDefinition(std::string_view name, Scope scope, std::uint8_t channels, Kind kind,
                                    Range range, ChangeTest test, Defaults defaults, TextForm text,
                                    OptionListId options, std::string_view path, Effect effect,
                                    std::uint32_t aux) {
    return {name,
            scope,
            channels,
            kind,
            range,
            test,
            {defaults.values[0], defaults.values[1], defaults.values[2]},
            defaults.layer0Only,
            text,
            options,
            path,
            effect,
            aux};
}

#define QP_GLOBAL_SPLIT
#define QP_LAYER_SPLIT
// The table is included three times, with the other two row macros empty, so one file fills three
// arrays. A single default goes into slot 0, where defaultValue reads it for global and layer
// parameters.
#define QP_GLOBAL(key, kind, range, test, def, text, options, path, effect, aux, binding)       \
    makeDefinition(key, Scope::Global, 0, Kind::kind, range, ChangeTest::test, Each(def, 0, 0), \
                   TextForm::text, OptionListId::options, path, Effect::effect, aux),
#define QP_LAYER(...)
#define QP_CHANNEL(...)
constexpr Definition kGlobals[] = {
#include "parameters/ParameterTable.def"
};
#undef QP_LAYER
#undef QP_CHANNEL
#undef QP_GLOBAL

#define QP_GLOBAL(...)
#define QP_CHANNEL(...)
#define QP_LAYER(key, kind, range, test, def, text, options, path, effect, aux, binding)       \
    makeDefinition(key, Scope::Layer, 0, Kind::kind, range, ChangeTest::test, Each(def, 0, 0), \
                   TextForm::text, OptionListId::options, path, Effect::effect, aux),
constexpr Definition kLayers[] = {
#include "parameters/ParameterTable.def"
};
#undef QP_LAYER
#undef QP_CHANNEL
#undef QP_GLOBAL

#define QP_GLOBAL(...)
#define QP_LAYER(...)
#define QP_CHANNEL(key, channels, kind, range, test, defaults, text, options, path, effect, aux, binding) \
    makeDefinition(key, Scope::Channel, channels, Kind::kind, range, ChangeTest::test, defaults,          \
                   TextForm::text, OptionListId::options, path, Effect::effect, aux),
constexpr Definition kChannels[] = {
#include "parameters/ParameterTable.def"
};
#undef QP_LAYER
#undef QP_CHANNEL
#undef QP_GLOBAL
#undef QP_GLOBAL_SPLIT
#undef QP_LAYER_SPLIT

// Where the catalogue interleaves the layers: after this many global rows, and after this many
// layer rows within each layer (counted from the table, as the definitions are made from it).
constexpr int kGlobalsBeforeLayers = kTableCounts.globalsBeforeLayers;
constexpr int kLayersBeforeChannels = kTableCounts.layersBeforeChannels;
static_assert(static_cast<int>(std::size(kGlobals)) == kTableCounts.globalRows &&
              static_cast<int>(std::size(kLayers)) == kTableCounts.layerRows &&
              static_cast<int>(std::size(kChannels)) == kTableCounts.channelRows);

// "A|B" gives A and B, "A||B" keeps an empty word between them, and "A|" gives only A because
// nothing is left after the bar. An empty path gives no words.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> words;
    while (!path.empty()) {
        std::size_t bar = path.find('|');
        words.emplace_back(path.substr(0, bar));
        if (bar == std::string_view::npos) break;
        path.remove_prefix(bar + 1);
    }
    return words;
}

// byKey holds views of the key strings and pointers to the elements of parameters. Moving a
// Vocabulary keeps the vector's buffer and so the index; a copy's index would still refer to the
// source's elements.
struct Vocabulary {
    std::vector<Parameter> parameters;
    std::unordered_map<std::string_view, const Parameter*> byKey;
};

Vocabulary buildVocabulary() {
    Vocabulary v;
    v.parameters.reserve(
        static_cast<std::size_t>(kTableCounts.globalRows + kLayerCount * kTableCounts.perLayer()));
    auto addGlobal = [&](int i) {
        std::vector<std::string> path = splitPath(kGlobals[i].path);
        v.parameters.push_back({std::string(kGlobals[i].name), &kGlobals[i], i, -1, -1, std::move(path)});
    };
    auto addLayer = [&](int layer, int i) {
        std::string prefix = "Layer" + std::to_string(layer);
        std::vector<std::string> path{prefix};
        for (auto& word : splitPath(kLayers[i].path)) path.push_back(std::move(word));
        v.parameters.push_back(
            {prefix + " " + std::string(kLayers[i].name), &kLayers[i], i, layer, -1, std::move(path)});
    };
    // This order fixes the position that VocabularyRegistry::set takes as its index, so moving a
    // row or a split in the table shifts the indices after it.
    for (int i = 0; i < kGlobalsBeforeLayers; ++i) addGlobal(i);
    for (int layer = 0; layer < kLayerCount; ++layer) {
        for (int i = 0; i < kLayersBeforeChannels; ++i) addLayer(layer, i);
        for (int channel = 0; channel < kChannelCount; ++channel) {
            std::string prefix = "Layer" + std::to_string(layer) + " " + std::string(kChannelWords[channel]);
            for (int i = 0; i < static_cast<int>(std::size(kChannels)); ++i) {
                const Definition& d = kChannels[i];
                if (!(d.channels & (1u << channel))) continue;
                std::vector<std::string> path{"Layer" + std::to_string(layer),
                                              std::string(kChannelWords[channel])};
                for (auto& word : splitPath(d.path)) path.push_back(std::move(word));
                v.parameters.push_back(
                    {prefix + " " + std::string(d.name), &d, i, layer, channel, std::move(path)});
            }
        }
        for (int i = kLayersBeforeChannels; i < static_cast<int>(std::size(kLayers)); ++i) addLayer(layer, i);
    }
    for (int i = kGlobalsBeforeLayers; i < static_cast<int>(std::size(kGlobals)); ++i) addGlobal(i);
    // Filled after the last push_back, when no element moves again. emplace keeps the first entry
    // of a repeated key, so a later one would be reachable by position only.
    for (const Parameter& p : v.parameters) v.byKey.emplace(p.key, &p);
    return v;
}

const Vocabulary& theVocabulary() {
    // C++ runs this initialisation once and makes other threads arriving meanwhile wait; later
    // reads need no lock because nothing changes the list.
    static const Vocabulary vocabulary = buildVocabulary();
    return vocabulary;
}

}  // namespace

// Indices count from first, not from 0: with first at 1, index 3 reads names[2].
std::optional<std::string_view> OptionList::name(int index) const {
    if (index < first || index > last()) return std::nullopt;
    return names[index - first];
}

std::optional<int> OptionList::index(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return first + static_cast<int>(i);
    }
    return std::nullopt;
}

// Describing and parsing use the list without a null test, so a row with TextForm::Option has to
// name one.
const OptionList* optionList(OptionListId id) {
    if (id == OptionListId::NoOptions) return nullptr;
    return &kOptionLists[static_cast<int>(id)];
}

std::span<const Definition> globalDefinitions() {
    return kGlobals;
}
std::span<const Definition> layerDefinitions() {
    return kLayers;
}
std::span<const Definition> channelDefinitions() {
    return kChannels;
}

float Parameter::defaultValue() const {
    const Definition& d = *definition;
    if (d.scope != Scope::Channel) return d.defaults[0];
    if (d.layer0Only && layer != 0) return 0.0f;
    return d.defaults[channel];
}

// Turns the default from own units into the 0..1 form that the setters take. An integer lands in
// the middle of its band, away from the truncation edges: in a range of 0..3, the value 2 gives
// 0.625, and the setter reads trunc(4 * 0.625) = 2 again. A Unit default is already normalised.
float Parameter::defaultNormalized() const {
    const Range& r = range();
    float v = defaultValue();
    switch (kind()) {
        case Kind::Flag:
            return v != 0.0f ? 1.0f : 0.0f;
        case Kind::Choice:
        case Kind::Integer:
            return normalizedFromInteger(v, r.min, r.max);
        case Kind::Step2:
            return normalizedFromStep2(v, r.min, r.max);
        case Kind::Real:
            return normalizedFromReal(v, r.min, r.max);
        case Kind::Unit:
            return v;
    }
    return 0.0f;
}

const std::vector<Parameter>& vocabulary() {
    return theVocabulary().parameters;
}

// The match is exact, and null means an unknown key. The pointer refers into the shared list, so
// callers can keep it while the program runs.
const Parameter* findParameter(std::string_view key) {
    const auto& byKey = theVocabulary().byKey;
    auto it = byKey.find(key);
    return it == byKey.end() ? nullptr : it->second;
}

std::vector<std::pair<std::string, std::vector<std::string>>> catalogue() {
    std::vector<std::pair<std::string, std::vector<std::string>>> list;
    list.reserve(vocabulary().size());
    for (const Parameter& p : vocabulary()) list.emplace_back(p.key, p.path);
    return list;
}

}  // namespace parameters
