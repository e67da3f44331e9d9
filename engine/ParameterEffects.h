// What a parameter setter may touch in the engine: the records that hold every parameter, and the
// side effects a change asks for (mark derived data stale, set a uniform). The
// engine hands both to the parameter vocabulary (ParameterRegistry.h), which never names an engine
// field; the tests hand records and effects of their own.
#pragma once

#include <span>

#include "engine/ColorAdjustmentStage.h"
#include "engine/EngineParameters.h"
#include "engine/ProgramEntries.h"

namespace engine {

inline constexpr int kParameterLayerCount = 6;

// The float uniforms a parameter change sets on a program that exists already: the guided
// filter's regularisation, the sketch's three amounts and the colour change's three amounts.
enum class ProgramUniform {
    GuidedEpsilon,
    SketchExposure,
    SketchToneCurveStrength,
    SketchStrength,
    Hue,
    Saturation,
    Value
};

// The uniform's name in its program's text.
constexpr const char* programUniformName(ProgramUniform uniform) {
    constexpr const char* kNames[] = {"uEpsilon",    "uExposure", "uToneCurveStrength", "uStrength", "uHue",
                                      "uSaturation", "uValue"};
    return kNames[static_cast<int>(uniform)];
}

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

    // Sets a float uniform on the program of a label when that program exists.
    virtual void setUniform(const ProgramLabel& entry, ProgramUniform uniform, float value) = 0;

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
