// The steps of the program rebuild pass, in the order they run.
#pragma once

namespace engine {

enum class RebuildStep {
    Copy = 1,
    Output,
    ColorAdjustment,
    NoiseReduction,
    StructureTensor,
    Smoothing,
    ArtisticControl,
    MaskMix,
    Line,
    Quantization,
    DistanceField,
    Composite,
    ColorChange,
    Sketch,
    Squiggle,
};

}  // namespace engine
