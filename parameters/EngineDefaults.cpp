// The engine's parameter records start at the defaults of the parameter table. The records carry
// their defaults as member initialisers and the Color sub-layer's constructor (the engine builds
// without this library); this file holds every one against its row of the table at compile time,
// so the two cannot drift apart.
#include "engine/ColorAdjustmentStage.h"
#include "engine/EngineParameters.h"

namespace parameters {
namespace {

constexpr EngineParameters kParams{};
constexpr ColorAdjustmentStage kStage{};
constexpr Layer kLayer{};  // any layer but Layer0, whose Color and Edge the engine switches on

// A record field holds the table's default (in the field's own type).
template <class T>
constexpr bool holds(T field, double tableDefault) {
    return field == static_cast<T>(tableDefault);
}

struct ChannelDefaults {
    float values[3];
    bool layer0Only;
};
constexpr ChannelDefaults Each(float color, float edge, float mask) {
    return {{color, edge, mask}, false};
}
// Switches that start on in Layer0 only: every other layer starts with them off.
constexpr ChannelDefaults Layer0Only(float, float, float) {
    return {{0.0f, 0.0f, 0.0f}, true};
}

constexpr std::uint8_t C = 1, E = 2, M = 4;

// Each sub-layer in `channels` holds its default; `read` gives the field of a sub-layer record or
// nothing when that record has no such field.
template <class Read>
constexpr bool channelsHold(std::uint8_t channels, ChannelDefaults defaults, Read read) {
    const bool color = !(channels & C) || read(kLayer.color, defaults.values[0]);
    const bool edge = !(channels & E) || read(kLayer.edge, defaults.values[1]);
    const bool mask = !(channels & M) || read(kLayer.mask, defaults.values[2]);
    return color && edge && mask;
}

#define QP_GLOBAL_SPLIT
#define QP_LAYER_SPLIT

// A binding becomes a check of its field against the row's default.
#define Field(name) [](double d) { return holds(kParams.name, d); }
#define Stage(stage, setter, name) [](double d) { return holds(kStage.name, d); }
#define QP_GLOBAL(key, kind, range, test, def, text, options, path, effect, aux, binding) \
    static_assert((binding)(def), "the engine's default of \"" key "\" differs from the table");
#define QP_LAYER(...)
#define QP_CHANNEL(...)
#include "parameters/ParameterTable.def"
#undef QP_GLOBAL
#undef QP_LAYER
#undef QP_CHANNEL
#undef Field
#undef Stage

#define Field(name) [](double d) { return holds(kLayer.name, d); }
#define QP_GLOBAL(...)
#define QP_LAYER(key, kind, range, test, def, text, options, path, effect, aux, binding) \
    static_assert((binding)(def), "the engine's default of layer \"" key "\" differs from the table");
#define QP_CHANNEL(...)
#include "parameters/ParameterTable.def"
#undef QP_GLOBAL
#undef QP_LAYER
#undef QP_CHANNEL
#undef Field

#define Field(name)                                                       \
    [](const auto& sub, float value) {                                    \
        if constexpr (requires { sub.name; }) return holds(sub.name, value); \
        return true;                                                      \
    }
#define QP_GLOBAL(...)
#define QP_LAYER(...)
#define QP_CHANNEL(key, channels, kind, range, test, defaults, text, options, path, effect, aux, binding) \
    static_assert(channelsHold(channels, defaults, binding),                                             \
                  "the engine's default of sub-layer \"" key "\" differs from the table");
#include "parameters/ParameterTable.def"
#undef QP_GLOBAL
#undef QP_LAYER
#undef QP_CHANNEL
#undef Field

#undef QP_GLOBAL_SPLIT
#undef QP_LAYER_SPLIT

}  // namespace
}  // namespace parameters
