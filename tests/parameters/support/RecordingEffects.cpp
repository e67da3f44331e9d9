#include "tests/parameters/support/RecordingEffects.h"

#include "engine/MoxelGraphicsController.h"

#include <algorithm>

using engine::MoxelGraphicsController;

namespace testing_support {

Records::Records() {
    layers[0].color.on = true;
    layers[0].edge.on = true;
    caPre.stageIndex = 0;
    caPost.stageIndex = 1;
}

bool RecordingEffects::isLayerActive(int layer) const {
    const Layer& l = records_.layers[layer];
    return l.strength > 0.0f &&
           (l.color.on || l.edge.on || l.useBackgroundColorOn || (l.mask.on && l.mask.useColorSaveOn));
}

bool RecordingEffects::isColorChangeActive(const ColorSubLayer& c) const {
    // The engine's own test: it reads only the sub-layer's settings.
    return MoxelGraphicsController::isColorChangeActive(c);
}

std::string RecordingEffects::summary() const {
    std::vector<std::string> parts;
    parts.insert(parts.end(), events.begin(), events.end());
    std::string line;
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? "; " : "") + parts[i];
    return line;
}

void RecordingEffects::clear() {
    events.clear();
}

}  // namespace testing_support
