// What a pass family's program step reads and fills: the program cache with the device's varying
// budget, the parameter records, and which layers are active (bit L for layer L) when the rebuild
// runs. Each family's unit in this folder makes its programs' keys from these records and builds
// the keys that are new.
#pragma once

#include <cstdint>

#include "engine/EngineRecords.h"

namespace engine {

struct ProgramBuild {
    ProgramCache& programCache;
    int varyingBudget;
    const EngineParameters& params;
    const Layer (&layers)[kEngineLayerCount];
    std::uint32_t activeLayers;
    int whitePoint;                      // the white point the colour texts are written for
    const CMatrix4& inputTextureMatrix;  // the input copy's crop and orientation of the input
    ColorAdjustmentStage& caPre;         // the colour-adjustment stages, whose steps load tone maps
    ColorAdjustmentStage& caPost;
    int imageWidth;  // the input picture's width, which the sketch's high-pass blur follows

    bool isLayerActive(int layer) const {
        return layer >= 0 && layer < kEngineLayerCount && ((activeLayers >> layer) & 1u) != 0;
    }
};

// A pass family's program step, and the one of each rebuild step (the rows of
// engine/ProgramRebuildSteps.def, in the order the rebuild runs them).
using RebuildStepFunction = void (*)(const ProgramBuild&);
RebuildStepFunction rebuildStepFunction(RebuildStep step);

}  // namespace engine
