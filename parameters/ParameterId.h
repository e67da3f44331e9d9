// Parameter identifiers: the rows of the parameter table (ParameterTable.def) as enumerations, one
// for each scope, named after the record field each row binds (a colour-adjustment stage's fields
// carry the stage: caPre_shadowsStrength), the table's counts, and the dense identifier of one of
// the parameters (its place in catalogue order) that a row, a layer and a channel make. Code that
// keeps parameter values keys them by ParameterId rather than by their text keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "parameters/ParameterVocabulary.h"

namespace parameters {

#define QP_GLOBAL_SPLIT
#define QP_LAYER_SPLIT
#define Field(name) name,
#define Stage(stage, setter, name) ca##stage##_##name,

#define QP_GLOBAL(key, kind, range, test, def, text, options, path, effect, aux, binding) binding
#define QP_LAYER(...)
#define QP_CHANNEL(...)
enum class GlobalKey : std::uint16_t {
#include "parameters/ParameterTable.def"
};
#undef QP_GLOBAL
#undef QP_LAYER

#define QP_GLOBAL(...)
#define QP_LAYER(key, kind, range, test, def, text, options, path, effect, aux, binding) binding
enum class LayerKey : std::uint16_t {
#include "parameters/ParameterTable.def"
};
#undef QP_LAYER
#undef QP_CHANNEL

#define QP_LAYER(...)
#define QP_CHANNEL(key, channels, kind, range, test, defaults, text, options, path, effect, aux, binding) binding
enum class ChannelKey : std::uint16_t {
#include "parameters/ParameterTable.def"
};
#undef QP_GLOBAL
#undef QP_LAYER
#undef QP_CHANNEL
#undef Field
#undef Stage
#undef QP_GLOBAL_SPLIT
#undef QP_LAYER_SPLIT

enum class Channel : std::uint8_t { Color = 0, Edge = 1, Mask = 2 };

// One of the parameters: its index in catalogue order (vocabulary()).
enum class ParameterId : std::uint16_t {};

// The table's counts, counted from its rows: the global rows (and those before the layers in the
// catalogue), the layer rows (and those before the channels), the channel rows and the keys those
// give one layer (a row counts once for each channel it names).
struct TableCounts {
    int globalRows = 0, globalsBeforeLayers = 0;
    int layerRows = 0, layersBeforeChannels = 0;
    int channelRows = 0, channelKeys = 0;

    // The keys of one layer, and of the whole catalogue.
    constexpr int perLayer() const { return layerRows + channelKeys; }
    constexpr int parameters() const { return globalRows + kLayerCount * perLayer(); }
};

constexpr TableCounts countTable() {
    constexpr unsigned C = 1, E = 2, M = 4;
    TableCounts n;
    bool layersPassed = false, channelsPassed = false;
#define QP_GLOBAL(...)                              \
    ++n.globalRows;                                 \
    if (!layersPassed) ++n.globalsBeforeLayers;
#define QP_GLOBAL_SPLIT layersPassed = true;
#define QP_LAYER(...)                               \
    ++n.layerRows;                                  \
    if (!channelsPassed) ++n.layersBeforeChannels;
#define QP_LAYER_SPLIT channelsPassed = true;
#define QP_CHANNEL(key, channels, ...) \
    ++n.channelRows;                   \
    n.channelKeys += (((channels) & C) != 0) + (((channels) & E) != 0) + (((channels) & M) != 0);
#include "parameters/ParameterTable.def"
#undef QP_GLOBAL
#undef QP_GLOBAL_SPLIT
#undef QP_LAYER
#undef QP_LAYER_SPLIT
#undef QP_CHANNEL
    return n;
}
inline constexpr TableCounts kTableCounts = countTable();

inline constexpr std::size_t kParameterCount = static_cast<std::size_t>(kTableCounts.parameters());

constexpr std::size_t index(ParameterId id) {
    return static_cast<std::size_t>(id);
}

// The identifier of a global row; of a layer row in a layer (0..5); of a channel row in a layer
// and a channel. Empty for a layer out of range or a channel that lacks the row.
ParameterId parameterId(GlobalKey key);
std::optional<ParameterId> parameterId(LayerKey key, int layer);
std::optional<ParameterId> parameterId(ChannelKey key, int layer, Channel channel);
// The identifier of a text key (exact text), or empty.
std::optional<ParameterId> parameterId(std::string_view key);

// The parameter an identifier names.
const Parameter& parameter(ParameterId id);

}  // namespace parameters
