#include "engine/StandInPrograms.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/MoxelGraphicsController.h"
#include "shaders/ShaderText.h"

namespace engine {

namespace {

using Engine = MoxelGraphicsController;
using GlobalCondition = bool (*)(const Engine&);
using SubLayerCondition = bool (*)(const Engine&, int layer, int subLayer);
using LayerCondition = bool (*)(const Engine&, int layer);

// Global entries first..last, each declaring `samplers` samplers, built when `condition` holds.
struct GlobalStandIn {
    RebuildStep step;
    int first;
    int last;
    int samplers;
    GlobalCondition condition;
};

// Per-sub-layer kind, for the sub-layers in `subLayers` that are on in an active layer.
struct SubLayerStandIn {
    RebuildStep step;
    int kind;
    int samplers;
    unsigned subLayers;
    SubLayerCondition condition;
};

// Per-layer entry first + L for every layer that passes `condition`.
struct LayerStandIn {
    RebuildStep step;
    int first;
    int samplers;
    LayerCondition condition;
};

// ---- What is still missing. Every generator is written, so the tables are empty (a future
// stand-in is one row).
constexpr std::array<GlobalStandIn, 0> kGlobalStandIns{};
constexpr std::array<SubLayerStandIn, 0> kSubLayerStandIns{};
constexpr std::array<LayerStandIn, 0> kLayerStandIns{};

}  // namespace

void buildStandInProgram(HM::Graphics::IShaderProgram** slot, int samplers, int precisionIndex) {
    if (slot == nullptr || *slot != nullptr) return;
    std::string fragment = "precision ";
    fragment += shaders::precisionQualifier(precisionIndex);
    fragment += " float;\n";
    for (int i = 0; i < samplers; ++i) fragment += "uniform lowp sampler2D img" + std::to_string(i) + ";\n";
    fragment += "varying vec2 vTexture0;\n\nvoid main()\n{\n";
    fragment +=
        samplers > 0 ? "    gl_FragColor = texture2D(img0, vTexture0);\n" : "    gl_FragColor = vec4(0.0);\n";
    fragment += "}\n";
    HM::Graphics::IShaderProgram* program =
        shaders::createProgramInSlot(slot, shaders::defaultVertexShaderSource(precisionIndex), fragment);
    if (program == nullptr) return;
    for (int i = 0; i < samplers; ++i) program->setUniformSampler("img" + std::to_string(i), i);
}

void buildStandIns(MoxelGraphicsController& engine, RebuildStep step) {
    ProgramCache& cache = engine.programCache;
    const int precision = cache.precisionIndex;
    for (const GlobalStandIn& row : kGlobalStandIns) {
        if (row.step != step || !row.condition(engine)) continue;
        for (int entry = row.first; entry <= row.last; ++entry)
            buildStandInProgram(&cache.slot(entry), row.samplers, precision);
    }
    for (int layer = 0; layer < MoxelGraphicsController::kLayerCount; ++layer) {
        for (const LayerStandIn& row : kLayerStandIns) {
            if (row.step == step && row.condition(engine, layer))
                buildStandInProgram(&cache.slot(row.first + layer), row.samplers, precision);
        }
        if (!engine.isLayerActive(layer)) continue;
        const Layer& l = engine.layers[layer];
        const bool on[3] = {l.color.on, l.edge.on, l.mask.on};
        for (int subLayer = 0; subLayer < 3; ++subLayer) {
            if (!on[subLayer]) continue;
            for (const SubLayerStandIn& row : kSubLayerStandIns) {
                if (row.step != step || (row.subLayers & (1u << subLayer)) == 0) continue;
                if (!row.condition(engine, layer, subLayer)) continue;
                buildStandInProgram(&cache.slot(ProgramCache::subLayerEntry(row.kind, layer, subLayer)),
                                    row.samplers, precision);
            }
        }
    }
}

std::vector<int> standInEntries() {
    std::vector<int> entries;
    for (const GlobalStandIn& row : kGlobalStandIns)
        for (int entry = row.first; entry <= row.last; ++entry) entries.push_back(entry);
    for (const LayerStandIn& row : kLayerStandIns)
        for (int layer = 0; layer < MoxelGraphicsController::kLayerCount; ++layer)
            entries.push_back(row.first + layer);
    for (const SubLayerStandIn& row : kSubLayerStandIns)
        for (int layer = 0; layer < MoxelGraphicsController::kLayerCount; ++layer)
            for (int subLayer = 0; subLayer < 3; ++subLayer)
                if ((row.subLayers & (1u << subLayer)) != 0)
                    entries.push_back(ProgramCache::subLayerEntry(row.kind, layer, subLayer));
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

bool isStandInEntry(int entry) {
    static const std::vector<int> entries = standInEntries();
    return std::binary_search(entries.begin(), entries.end(), entry);
}

}  // namespace engine
