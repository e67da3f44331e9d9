// Parameter identifiers: the rows of the parameter table (ParameterTable.def) as enumerations, one
// for each scope, named after the record field each row binds (a colour-adjustment stage's fields
// carry the stage: caPre_shadowsStrength), and the dense identifier of one of
// the parameters (its place in catalogue order) that a row, a layer and a channel make. Code that
// keeps parameter values keys them by ParameterId rather than by their text keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "parameters/ParameterTableCounts.h"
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


inline constexpr std::size_t kParameterCount =
    static_cast<std::size_t>(kTableCounts.globalRows + kLayerCount * kTableCounts.perLayer());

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
