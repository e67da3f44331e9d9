// The rebuild pass: every program the frame may draw with found by its key in one fixed order, the
// steps of engine/ProgramRebuildSteps.def (the new keys built), then the shader compiler released
// when something was built.
#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/ParameterStore.h"
#include "engine/ProgramRebuild.h"
#include "engine/passes/ProgramBuild.h"

// Each row's step, declared from the row: a unit's header declares the same function.
namespace engine::passes {
#define QP_REBUILD_STEP(name, function) void function(const ProgramBuild& build);
#include "engine/ProgramRebuildSteps.def"
#undef QP_REBUILD_STEP
}  // namespace engine::passes

namespace {

constexpr engine::RebuildStepFunction kStepFunctions[] = {
#define QP_REBUILD_STEP(name, function) &engine::passes::function,
#include "engine/ProgramRebuildSteps.def"
#undef QP_REBUILD_STEP
};
static_assert(std::size(kStepFunctions) == kRebuildStepCount);

}  // namespace

engine::RebuildStepFunction engine::rebuildStepFunction(RebuildStep step) {
    const int index = static_cast<int>(step);
    return index >= 0 && index < kRebuildStepCount ? kStepFunctions[index] : nullptr;
}

bool engine::ProgramRebuild::preparePrograms() {
    store_.layerActivityMayHaveChanged();
    const bool sizeChanged = programs_.programCache.sizeSlotDiffers(programs_.filterScale);
    if (sizeChanged) programs_.programCache.updateSizeSlot(programs_.filterScale);
    // Whatever changed since the last rebuild (a parameter, the input, the size chain) may change a
    // program's key: the keys are computed again, which builds nothing where they hold.
    if (!programs_.programCache.dirty && !sizeChanged &&
        programs_.programsPreparedAt_ == modes_.preparationEpoch)
        return false;
    prepareAllPrograms();
    return true;
}

std::vector<std::uint64_t> engine::ProgramRebuild::programKeyHashes() {
    preparePrograms();
    std::vector<std::uint64_t> hashes;
    for (const ProgramLabel& label : programs_.programCache.labels())
        hashes.push_back(programs_.programCache.keyHash(label));
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

engine::ProgramBuild engine::ProgramRebuild::programBuild() {
    std::uint32_t active = 0;
    for (int layer = 0; layer < kEngineLayerCount; ++layer)
        if (store_.isLayerActive(layer)) active |= 1u << layer;
    return {programs_.programCache,
            programs_.varyingBudget,
            parameters_.params,
            parameters_.layers,
            active,
            modes_.programWhitePointD65,
            geometry_.inputTextureMatrix,
            parameters_.caPre,
            parameters_.caPost,
            geometry_.imageWidth};
}

void engine::ProgramRebuild::prepareAllPrograms() {
    // The programs are written now and compiled when a pass first draws with them, so a frame
    // never waits for programs that the look fills in but does not draw with in this frame.
    const bool deferred = HM::Graphics::setProgramLinkingDeferred(true);
    const std::size_t storedBefore = programs_.programCache.store().size();
    programs_.programCache.beginRebuild();
    for (engine::RebuildStepFunction step : kStepFunctions) step(programBuild());
    HM::Graphics::setProgramLinkingDeferred(deferred);
    const bool built = programs_.programCache.store().size() > storedBefore;
    const bool changed = programs_.programCache.endRebuild();
    if (built)
        if (HM::Graphics::IDevice* device = HM::Graphics::currentDevice())
            device->shader()->releaseCompiler();
    programs_.builtSubLayerMask_ = store_.activeSubLayerMask();
    programs_.programsPreparedAt_ = modes_.preparationEpoch;
    // What the frame draws with is another program somewhere: what was drawn with the old ones
    // (the line-boil cache's flow fields) is not reused.
    if (changed) ++programs_.programBuildCount;
}
