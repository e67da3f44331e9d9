// The labels of the passes that draw with a program: a program is found by its label and the
// settings its text is written from (engine/ProgramKey.h); the label also names it in a profile.
// Labels 65 to 478 are the per-sub-layer passes (kind q of layer L and sub-layer s is
// 65 + 18q + 3L + s), 479 to 484 the colour change of each layer.
#pragma once


enum class ProgramEntry : int {
    // Copies.
    OutputCopy = 0,
    CopyMediump = 1,
    CopyLowp = 2,
    OpaqueCopy = 3,  // rgb, alpha 1, lowp sampler
    OpaqueCopyMediump = 4,
    AlphaWithBackgroundGray = 5,
    InputCopy = 6,  // through the input texture matrix
    OpaqueCopyThroughMatrix = 7,
    // Conversions.
    DisplayColorWithLuma = 8,
    DisplayColorWithLightness = 9,  // L* in alpha
    Linearise = 10,
    LinearLuminance = 11,  // into red
    SwapRedBlue = 12,
    LastWithLightness = 13,  // the target's colour with L* in alpha
    LastWithLuma = 14,
    // The global structure-tensor set.
    Tensor = 15,
    TensorIntoAlpha = 16,
    TensorMergedFromImg1 = 17,
    TensorMergedInPlace = 18,
    TensorGaussianVertical = 19,
    TensorGaussianHorizontal = 20,
    TensorAnisotropicInPlace = 21,
    TensorAnisotropicFromImg1 = 22,
    TensorReduction = 23,
    TensorMerge = 24,
    TensorHoleFill = 25,
    // Colour adjustment stages.
    CaPre = 26,
    CaPost = 27,
    // Flow-field bilateral noise reduction.
    BilateralAlongMajor = 28,
    BilateralAlongMinor = 29,
    ArtisticControl = 30,
    MaskMix = 31,
    XDoGSaturation = 32,
    // Tone quantisation of type 0..3, and the shaded form of types 1..3 (see the functions below).
    ToneQuantization0 = 33,
    ShadedToneQuantization1 = 37,
    HueQuantization = 40,
    HueQuantizationWithMap = 41,
    HueMap = 42,
    ThresholdIntoRed = 43,
    Threshold = 44,
    ThresholdOfLastIntoRed = 45,  // reads the target by fetch
    GradientMapLookup = 46,
    // Jump flooding.
    JumpFloodSeedLines = 47,  // Edge and Mask seeds
    JumpFloodSeedColor = 48,
    JumpFloodStep = 49,
    // Resampling.
    BicubicResample = 50,
    BicubicResampleLuminance = 51,
    LanczosVertical = 52,
    LanczosHorizontal = 53,
    // Layer and mask compositing (fetch programs draw onto the target).
    DarkenByMaskGreen = 54,
    MaskGreenIntoAll = 55,
    MaskGreenAsGray = 56,
    AlphaTimesInverseGreen = 57,
    AlphaTimesGreen = 58,
    LayerBlend = 59,
    LayerBlendWithFeatureMask = 60,
    FeatureBulge = 61,
    AlphaTimesFeatureRed = 62,
    AlphaTimesRed = 63,
    Invert = 64,
    FirstSubLayer = 65,
    LastSubLayer = 478,
    ColorChangeLayer0 = 479,
    // Guided-filter noise reduction.
    GuidedFilterInput = 485,
    GuidedCoefficients1 = 486,
    GuidedCoefficients2 = 487,
    GuidedApply1 = 488,
    GuidedApply2 = 489,
    ShadeRestoration = 490,
    // Morphology.
    MinimumVertical = 491,
    MinimumHorizontal = 492,
    MaximumVertical = 493,
    MaximumHorizontal = 494,
    Thinning = 495,
    NoiseMask = 496,
    NoiseMaskThreshold = 497,
    // Sketch.
    SketchBase = 498,
    SketchBlur = 499,
    SketchHighPass = 500,
    // Line boil.
    Squiggle = 501,
    SquiggleWithFeatureMask = 502,
    SquiggleFeatureMask = 503,
    // Structure tensor, small levels: several hole-fill steps in one pass.
    TensorHoleFillSteps = 504,
    // Line boil: the last displacement of a layer blended straight onto the composite.
    SquiggleBlend = 505,
};

inline constexpr int kProgramEntryCount = 506;

constexpr int indexOf(ProgramEntry entry) {
    return static_cast<int>(entry);
}
constexpr ProgramEntry entryAt(int index) {
    return static_cast<ProgramEntry>(index);
}

// The programs every enabled sub-layer of an active layer may own.
enum class SubLayerKind : int {
    TensorGaussianVertical = 0,
    TensorGaussianHorizontal = 1,
    TensorAnisotropicInPlace = 2,
    TensorAnisotropicFromImg1 = 3,
    GradientXDoGFirst = 4,  // Edge and Mask
    FlowXDoGFirst = 5,      // Edge and Mask
    GradientXDoG = 6,
    FlowXDoG = 7,
    ShockFilter = 8,
    NoiseAlongMinor = 9,   // Edge and Mask
    NoiseAlongMajor = 10,  // Edge and Mask
    ShockStreamline = 11,  // the GPU4 shock chain: 11 to 16
    ShockGaussianVertical = 12,
    ShockGaussianHorizontal = 13,
    DirectionalShock = 14,
    ShockDarkenBrighten = 15,
    ShockEdgeSmoothing = 16,
    SeedDistance = 17,
    DistanceFieldLine = 18,
    DistanceFieldSmoothing1 = 19,  // vertical, or the one streamline pass
    DistanceFieldSmoothing2 = 20,
    PostPassSmoothingVertical = 21,
    PostPassSmoothingHorizontal = 22,
};

inline constexpr int kSubLayerKindCount = 23;
inline constexpr int kProgramLayerCount = 6;
inline constexpr int kProgramSubLayerCount = 3;  // Color 0, Edge 1, Mask 2

// Kind q of layer L and sub-layer s.
constexpr ProgramEntry subLayerEntry(SubLayerKind kind, int layer, int subLayer) {
    return entryAt(indexOf(ProgramEntry::FirstSubLayer) + 18 * static_cast<int>(kind) + 3 * layer + subLayer);
}
// The hue/saturation/value change of a layer.
constexpr ProgramEntry colorChangeEntry(int layer) {
    return entryAt(indexOf(ProgramEntry::ColorChangeLayer0) + layer);
}
// Tone quantisation of a type 0..3.
constexpr ProgramEntry toneQuantizationEntry(int type) {
    return entryAt(indexOf(ProgramEntry::ToneQuantization0) + type);
}
// The shaded tone quantisation of a type 1..3.
constexpr ProgramEntry shadedToneQuantizationEntry(int type) {
    return entryAt(indexOf(ProgramEntry::ShadedToneQuantization1) + type - 1);
}

static_assert(subLayerEntry(SubLayerKind::PostPassSmoothingHorizontal, 5, 2) == ProgramEntry::LastSubLayer);
static_assert(colorChangeEntry(5) == entryAt(indexOf(ProgramEntry::GuidedFilterInput) - 1));
static_assert(toneQuantizationEntry(3) == entryAt(indexOf(ProgramEntry::ShadedToneQuantization1) - 1));
static_assert(shadedToneQuantizationEntry(3) == entryAt(indexOf(ProgramEntry::HueQuantization) - 1));
static_assert(indexOf(ProgramEntry::SquiggleBlend) == kProgramEntryCount - 1);
