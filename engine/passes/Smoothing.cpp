/*
 * Turns the smoothing settings of each active layer into program keys and builds the programs for
 * them. Distance-field smoothing is either a pair of Gaussian passes or a single streamline
 * integration along the flow, chosen per sub-layer; the post-pass smoothing of the line sub-layers
 * is a Gaussian pair. The key functions share one rule for tap counts and take their scale from
 * the size slot, so the keys depend on the cache's current size slot as well as on the settings.
 * Nothing is drawn here.
 */
#include "engine/passes/Smoothing.h"

namespace engine::passes {

namespace {

// One direction of a Gaussian smoothing of one channel at a smoothing-dimension setting.
shaders::GaussianBlurOptions smoothingBlurKey(int dimension, float sigma, int channel, const SizeSlot& slot,
                                              int budget, shaders::Precision precision, bool vertical) {
    // The tap count comes from the dimension setting alone and not from sigma, so a larger sigma
    // flattens the weights within the same kernel without widening it.
    return {.kernelSize = dimensionTaps(slot, dimension),
            .channels = {channel},
            .vertical = vertical,
            .img0Precision = shaders::Precision::Low,
            .budget = budget,
            .sigma = sigma,
            .scale = slot.sigmaScale,
            .floatPrecision = precision};
}

}  // namespace

// Accepts the odd dimensions 5 to 15 and maps everything else to 17. A setting of 7 asks the slot
// for kernelSize(7), while 3, 8, 17 and 21 all end at kernelSize(17). The slot then decides the
// actual count for its size.
int dimensionTaps(const SizeSlot& slot, int dimension) {
    if (dimension >= 5 && dimension <= 15 && dimension % 2 == 1) return slot.kernelSize(dimension);
    return slot.kernelSize(17);
}

// The order Color, Edge, Mask is the sub-layer index 0, 1, 2 that buildSmoothingPrograms passes to
// subLayerEntry, so reordering the rows would store programs under the wrong sub-layer.
std::array<DistanceFieldSmoothing, 3> distanceFieldSmoothing(const Layer& l) {
    return {{
        {l.color.on, l.color.dfSmoothingFlowFieldOn, l.color.dfSmoothingDimension, l.color.dfSmoothingSigma},
        {l.edge.on, l.edge.dfSmoothingFlowFieldOn, l.edge.dfSmoothingDimension, l.edge.dfSmoothingSigma},
        {l.mask.on, l.mask.dfSmoothingFlowFieldOn, l.mask.dfSmoothingDimension, l.mask.dfSmoothingSigma},
    }};
}

shaders::GaussianBlurOptions distanceFieldSmoothingKey(const DistanceFieldSmoothing& smoothing,
                                                       const SizeSlot& slot, int budget,
                                                       shaders::Precision precision, bool vertical) {
    // The distance field is smoothed in channel 0, the same channel the streamline form writes
    // with its Red output.
    return smoothingBlurKey(smoothing.dimension, smoothing.sigma, 0, slot, budget, precision, vertical);
}

shaders::StreamlineIntegrationOptions flowSmoothingKey(const DistanceFieldSmoothing& smoothing,
                                                       const EngineParameters& params, const SizeSlot& slot,
                                                       int budget, shaders::Precision precision) {
    // Uses the same dimension, sigma and scale as the Gaussian form, so switching flow-field
    // smoothing changes the path of the samples and not the strength settings. Integration order
    // and curvature limit are engine-wide parameters, shared by all sub-layers.
    return {.taps = dimensionTaps(slot, smoothing.dimension),
            .integrationOrder = params.nmeOrder,
            .curvatureLimited = params.nmeAdaptiveOn,
            .outputType = shaders::StreamlineOutput::Red,
            .budget = budget,
            .sigma = smoothing.sigma,
            .scale = slot.sigmaScale,
            .precision = precision};
}

shaders::GaussianBlurOptions postPassSmoothingKey(const LineSubLayer& sub, const SizeSlot& slot, int budget,
                                                  shaders::Precision precision, bool vertical) {
    // Works on channel 3, alpha, unlike the distance-field smoothing, which uses channel 0.
    return smoothingBlurKey(sub.xDoGPostPass1SmoothingDimension, sub.xDoGPostPass1SmoothingSigma, 3, slot,
                            budget, precision, vertical);
}

// Runs over the layers twice: first for the Gaussian pairs, then for the streamline integrations.
// The two loops test `flowField` in opposite ways, so an enabled sub-layer has its
// DistanceFieldSmoothing1 entry filled by exactly one of them.
void buildSmoothingPrograms(const ProgramBuild& build) {
    ProgramCache& cache = build.programCache;
    const SizeSlot& slot = cache.sizeSlot;
    const int budget = build.varyingBudget;
    for (int layer = 0; layer < kEngineLayerCount; ++layer) {
        if (!build.isLayerActive(layer)) continue;
        const Layer& l = build.layers[layer];
        // Distance-field smoothing (kinds 19 and 20); with flow-field smoothing kind 19 follows
        // the flow instead and kind 20 stays empty.
        const std::array<DistanceFieldSmoothing, 3> df = distanceFieldSmoothing(l);
        for (int s = 0; s < 3; ++s) {
            if (!df[s].on || df[s].flowField) continue;
            for (SubLayerKind kind :
                 {SubLayerKind::DistanceFieldSmoothing1, SubLayerKind::DistanceFieldSmoothing2}) {
                // The first kind is the vertical direction and the second the horizontal one;
                // apart from that flag their keys are equal.
                cache.build(subLayerEntry(kind, layer, s), &shaders::buildGaussianBlurProgram,
                            distanceFieldSmoothingKey(df[s], slot, budget, cache.precision,
                                                      kind == SubLayerKind::DistanceFieldSmoothing1));
            }
        }
        // xDoG post-pass smoothing of Edge and Mask (kinds 21 and 22), whatever its switch says.
        const LineSubLayer* lines[2] = {&l.edge, &l.mask};
        for (int i = 0; i < 2; ++i) {
            const LineSubLayer& sub = *lines[i];
            if (!sub.on) continue;
            for (SubLayerKind kind :
                 {SubLayerKind::PostPassSmoothingVertical, SubLayerKind::PostPassSmoothingHorizontal}) {
                // The array starts at Edge, so i + 1 turns its positions into the sub-layer
                // indices: 0 becomes 1 for Edge and 1 becomes 2 for Mask.
                cache.build(subLayerEntry(kind, layer, i + 1), &shaders::buildGaussianBlurProgram,
                            postPassSmoothingKey(sub, slot, budget, cache.precision,
                                                 kind == SubLayerKind::PostPassSmoothingVertical));
            }
        }
    }
    for (int layer = 0; layer < kEngineLayerCount; ++layer) {
        if (!build.isLayerActive(layer)) continue;
        const std::array<DistanceFieldSmoothing, 3> df = distanceFieldSmoothing(build.layers[layer]);
        for (int s = 0; s < 3; ++s) {
            if (!df[s].on || !df[s].flowField) continue;
            // One program does the whole smoothing here, so only the first kind is built. Its key
            // also passes through inWalkForm with the cache's walk form, which the Gaussian keys
            // do not.
            cache.build(subLayerEntry(SubLayerKind::DistanceFieldSmoothing1, layer, s),
                        &shaders::buildStreamlineIntegrationProgram,
                        inWalkForm(flowSmoothingKey(df[s], build.params, slot, budget, cache.precision), cache.walkForm));
        }
    }
}

}  // namespace engine::passes
