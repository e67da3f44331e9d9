// The engine's small modes. The values are the ones the parameters and the render view use, so a
// parameter value becomes a mode through a plain conversion at one place.
#pragma once

// What the frame's output is for.
enum class RecordingMode : int {
    RealTime = 0,  // frames go to the real-time recorder
    Offline = 1,   // an offline (video asset) recording reads frames back
    Display = 2,   // no recording
};

// Where the output goes; it decides the size of level 0.
enum class OutputMode : int {
    RealTimeRecorder = 0,
    ReadBack = 1,  // offline read-back: level 0 is the output size
    Screen = 2,
};

// The line-boil cache of layer pictures, written by the render view around line-boil frames.
enum class LineBoilCache : int {
    Still = 0,    // draw the layers with still lines, no caching
    Reuse = 1,    // reuse the cached layer pictures and displace them
    Refresh = 2,  // draw the layers, fill the caches and displace
    Off = 3,      // draw the layers without caching
};

// "Moxel Style": what a frame draws.
enum class StyleMode : int {
    Layers = 0,            // the layers of the look
    SquiggleOriginal = 1,  // the whole picture displaced along its own flow
    Adjusted = 2,          // the picture with the colour adjustments only
    None = 3,              // the picture as it is
};

// "NR Type": the noise reductions before the layers, in their order.
enum class NoiseReduction : int {
    None = 0,
    Bilateral = 1,
    Guided = 2,
    BilateralThenGuided = 3,
    GuidedThenBilateral = 4,
};

constexpr StyleMode styleModeOf(int moxelStyle) {
    return moxelStyle >= 0 && moxelStyle <= 3 ? static_cast<StyleMode>(moxelStyle) : StyleMode::Layers;
}
constexpr NoiseReduction noiseReductionOf(int nrType) {
    return nrType >= 0 && nrType <= 4 ? static_cast<NoiseReduction>(nrType) : NoiseReduction::None;
}
constexpr bool usesBilateral(NoiseReduction n) {
    return n == NoiseReduction::Bilateral || n == NoiseReduction::BilateralThenGuided ||
           n == NoiseReduction::GuidedThenBilateral;
}
constexpr bool usesGuided(NoiseReduction n) {
    return n == NoiseReduction::Guided || n == NoiseReduction::BilateralThenGuided ||
           n == NoiseReduction::GuidedThenBilateral;
}
