/*
 * Builds three identities by feeding selected records and the programs last drawn with into one
 * hash each. They form a chain: the prepared picture's value is an input of the layer pictures'
 * identity, and a flow field's identity starts from that of its picture, so a change upstream
 * reaches the later ones without their records being fed again.
 */
#include "engine/ResultIdentities.h"

namespace engine {

std::uint64_t preparedPictureIdentity(const ParameterState& parameters, const Programs& programs,
                                      const InputSlot& input, const InputGeometry& chain,
                                      const FrameModes& modes, int styleMode, bool halfFloatStoresTowardZero,
                                      const std::vector<ProgramLabel>& drawnWith) {
    ResultIdentity id;
    id << styleMode << halfFloatStoresTowardZero;
    // The cast picks the base record to hash: a field of InputSlot outside InputDescription does
    // not affect the identity. A value that a preparation pass starts to read has to be in one of
    // the records fed here, or a stale picture would be reused.
    id.record(static_cast<const InputDescription&>(input));
    id.record(static_cast<const InputPlacement&>(chain));
    id.record(static_cast<const ColorSpaces&>(modes));
    const EngineParameters& p = parameters.params;
    id.record(static_cast<const PreparationParameters&>(p));
    id.record(static_cast<const TensorParameters&>(p));
    const ColorAdjustmentStage& stage = parameters.caPre;
    id.record(static_cast<const ColorAdjustmentSettings&>(stage));
    // The stage draws its tone map only once the tone-map picture is loaded.
    id << (stage.toneMapTexture != nullptr);
    id.programs(programs.programCache, drawnWith);
    return id.value();
}

std::uint64_t layerPicturesIdentity(const ParameterState& parameters, const FaceRecords& faces,
                                    const Programs& programs, std::uint64_t prepared,
                                    const std::vector<ProgramLabel>& drawnWith) {
    ResultIdentity id;
    id << prepared;
    const EngineParameters& p = parameters.params;
    id.record(static_cast<const StyleParameters&>(p));
    id.record(static_cast<const WaveShapeParameters&>(p));
    id.record(static_cast<const TensorParameters&>(p));
    for (const Layer& layer : parameters.layers) id.record<DistanceFieldBoil>(layer);
    id.record(faces);
    id.programs(programs.programCache, drawnWith);
    return id.value();
}

std::uint64_t keptFlowIdentity(const ParameterState& parameters, const Programs& programs,
                               std::uint64_t picture, const std::vector<ProgramLabel>& drawnWith) {
    ResultIdentity id;
    // Stands for the picture's content, so no pixel is read.
    id << picture;
    id.record(static_cast<const TensorParameters&>(parameters.params));
    id.programs(programs.programCache, drawnWith);
    return id.value();
}

}  // namespace engine
