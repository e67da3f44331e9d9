#include "parameters/ParameterId.h"

#include <array>
#include <vector>

namespace parameters {

namespace {

// Where each row of each scope, in each layer and channel, sits in catalogue order (-1: nowhere).
struct Places {
    std::vector<int> globals;
    std::vector<std::array<int, kLayerCount>> layers;
    std::vector<std::array<std::array<int, kChannelCount>, kLayerCount>> channels;
};

const Places& places() {
    static const Places table = [] {
        Places p;
        p.globals.assign(globalDefinitions().size(), -1);
        std::array<int, kLayerCount> noLayer;
        noLayer.fill(-1);
        p.layers.assign(layerDefinitions().size(), noLayer);
        std::array<std::array<int, kChannelCount>, kLayerCount> noChannel;
        for (auto& layer : noChannel) layer.fill(-1);
        p.channels.assign(channelDefinitions().size(), noChannel);
        const std::vector<Parameter>& all = vocabulary();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Parameter& parameter = all[i];
            const auto at = static_cast<std::size_t>(parameter.definitionIndex);
            switch (parameter.definition->scope) {
                case Scope::Global:
                    p.globals[at] = static_cast<int>(i);
                    break;
                case Scope::Layer:
                    p.layers[at][static_cast<std::size_t>(parameter.layer)] = static_cast<int>(i);
                    break;
                case Scope::Channel:
                    p.channels[at][static_cast<std::size_t>(parameter.layer)]
                              [static_cast<std::size_t>(parameter.channel)] = static_cast<int>(i);
                    break;
            }
        }
        return p;
    }();
    return table;
}

std::optional<ParameterId> idOf(int place) {
    if (place < 0) return std::nullopt;
    return static_cast<ParameterId>(place);
}

}  // namespace

ParameterId parameterId(GlobalKey key) {
    return static_cast<ParameterId>(places().globals[static_cast<std::size_t>(key)]);
}

std::optional<ParameterId> parameterId(LayerKey key, int layer) {
    if (layer < 0 || layer >= kLayerCount) return std::nullopt;
    return idOf(places().layers[static_cast<std::size_t>(key)][static_cast<std::size_t>(layer)]);
}

std::optional<ParameterId> parameterId(ChannelKey key, int layer, Channel channel) {
    if (layer < 0 || layer >= kLayerCount) return std::nullopt;
    return idOf(places().channels[static_cast<std::size_t>(key)][static_cast<std::size_t>(layer)]
                                 [static_cast<std::size_t>(channel)]);
}

std::optional<ParameterId> parameterId(std::string_view key) {
    const Parameter* found = findParameter(key);
    if (found == nullptr) return std::nullopt;
    return static_cast<ParameterId>(found - vocabulary().data());
}

const Parameter& parameter(ParameterId id) {
    return vocabulary()[index(id)];
}

}  // namespace parameters
