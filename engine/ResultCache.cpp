#include "engine/ResultCache.h"

#include <cstdlib>
#include <cstring>

#include "engine/EngineRecords.h"

namespace engine {

ResultIdentity& ResultIdentity::bytes(const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash_ ^= b[i];
        hash_ *= 1099511628211ull;
    }
    return *this;
}

ResultIdentity& ResultIdentity::program(const ProgramCache& cache, const ProgramLabel& label) {
    return *this << cache.keyHash(label);
}

ResultIdentity& ResultIdentity::programs(const ProgramCache& cache, const std::vector<ProgramLabel>& labels) {
    *this << labels.size();
    for (const ProgramLabel& label : labels) program(cache, label);
    return *this;
}

std::uint64_t chainProgramsIdentity(const ProgramCache& cache, const std::vector<ProgramLabel>& drawnWith,
                                    int fromLayer, int fromSubLayer, int layer, int subLayer) {
    ResultIdentity id;
    id << drawnWith.size();
    for (const ProgramLabel& label : drawnWith) {
        if (label.entry == ProgramEntry::SubLayer && label.layer == fromLayer && label.subLayer == fromSubLayer)
            id << label.kind << cache.contentHash(subLayerEntry(label.kind, layer, subLayer));
        else
            id << label.entry << label.kind << label.layer << label.subLayer << cache.keyHash(label);
    }
    return id.value();
}

bool ResultSharing::enabledByEnvironment() {
    const char* value = std::getenv("QUILLORA_RESULT_SHARING");
    return value == nullptr || std::strcmp(value, "0") != 0;
}

std::uint64_t preparedPictureIdentity(const ParameterState& parameters, const Programs& programs,
                                      const InputSlot& input, const InputGeometry& chain,
                                      const FrameModes& modes, int styleMode, bool halfFloatStoresTowardZero,
                                      const std::vector<ProgramLabel>& drawnWith) {
    ResultIdentity id;
    id << styleMode << halfFloatStoresTowardZero;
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
    id << picture;
    id.record(static_cast<const TensorParameters&>(parameters.params));
    id.programs(programs.programCache, drawnWith);
    return id.value();
}

}  // namespace engine
