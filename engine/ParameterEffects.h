// What a parameter setter may touch in the engine: the records that hold every parameter, and the
// side effects a change asks for (mark derived data stale, carry out a colour-adjustment stage's
// change). The amounts that are uniforms of a pass family's program (the sketch's, the guided
// filter's regularisation, the colour change's) are not set here: every change makes the next
// frame rebuild its programs, and each family's build step sets them from the records. The engine
// hands both to the parameter vocabulary (ParameterRegistry.h), which never names an engine
// field; the tests hand records and effects of their own.
#pragma once

#include <span>

#include "engine/ColorAdjustmentChanges.h"
#include "engine/EngineParameters.h"
#include "engine/ProgramEntries.h"

namespace engine {

inline constexpr int kParameterLayerCount = 6;

// The records that hold every parameter.
struct ParameterRecords {
    EngineParameters& params;
    ColorAdjustmentStage& caPre;
    ColorAdjustmentStage& caPost;
    std::span<Layer, kParameterLayerCount> layers;
};

// What setters ask of the engine besides storing.
class ParameterEffects {
public:
    virtual ~ParameterEffects() = default;

    // Derived data marks: the next frame that needs the data recomputes it.
    virtual void setHueClustersDirty(bool dirty) = 0;
    virtual void markToneTable() = 0;
    virtual void markThreeToneLevels() = 0;
    virtual void markThreeToneGradient() = 0;
    virtual void markSquiggleSettings() = 0;  // the line-boil phase table
    virtual void markFeatureMask() = 0;

    // Engine queries.
    virtual bool isLayerActive(int layer) const = 0;
    virtual bool isColorChangeActive(const ColorSubLayer& color) const = 0;

    // Carries out what a colour-adjustment stage setter decided. The engine writes uniforms into
    // the stage's program and drops its tone-map image as well; this default only releases the
    // stage's program and marks the analyses of the input picture.
    virtual void carryOutStageChange(ColorAdjustmentStage& stage, const StageChange& change);
};

}  // namespace engine
