/*
 * Visits every active layer and hands its enabled sub-layers to the shock and xDoG builders, after
 * one call for the Gaussian programs that the walk does not repeat.
 */
#include "engine/passes/LinePrograms.h"

#include "engine/passes/Shock.h"
#include "engine/passes/XDoG.h"

namespace engine::passes {

void buildLinePrograms(const ProgramBuild& build) {
    buildShockGaussianPrograms(build);
    for (int layer = 0; layer < kEngineLayerCount; ++layer) {
        if (!build.isLayerActive(layer)) continue;
        const Layer& l = build.layers[layer];
        if (l.color.on) {
            buildShockPairPrograms(build, l.color, layer, 0, false);
            buildShockChainPrograms(build, l.color, layer, 0);
        }
        const LineSubLayer* lines[2] = {&l.edge, &l.mask};
        // Color passes index 0 to the builders, so Edge (i = 0) passes 1 and Mask (i = 1) passes
        // 2.
        for (int i = 0; i < 2; ++i) {
            const LineSubLayer& sub = *lines[i];
            if (!sub.on) continue;
            buildLineXDoGPrograms(build, sub, layer, i + 1);
            buildShockPairPrograms(build, sub, layer, i + 1, sub.xDoGMinorEigenvectorOn);
            buildShockChainPrograms(build, sub, layer, i + 1);
        }
    }
}

}  // namespace engine::passes
