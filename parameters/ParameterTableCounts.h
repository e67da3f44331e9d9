// The parameter table's counts, counted from its rows (ParameterTable.def) at compile time, so
// that code sized by the table follows it when a row is added.
#pragma once

namespace parameters {

// The table's counts, counted from its rows: the global rows (and those before the layers in the
// catalogue), the layer rows (and those before the channels), the channel rows and the keys those
// give one layer (a row counts once for each channel it names).
struct TableCounts {
    int globalRows = 0, globalsBeforeLayers = 0;
    int layerRows = 0, layersBeforeChannels = 0;
    int channelRows = 0, channelKeys = 0;

    // The keys of one layer.
    constexpr int perLayer() const { return layerRows + channelKeys; }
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

}  // namespace parameters
