// The labels of the passes that draw with a program: a program is found by its label and the
// settings its text is written from (engine/ProgramKey.h); the label also names it in a profile.
// A pass a layer or sub-layer has one of is labelled by the entry together with that layer and
// sub-layer (ProgramLabel).
#pragma once

#include <compare>
#include <cstddef>
#include <functional>

enum class ProgramEntry : int {
    // Copies.
    OutputCopy,
    CopyMediump,
    CopyLowp,
    OpaqueCopy,  // rgb, alpha 1, lowp sampler
    OpaqueCopyMediump,
    AlphaWithBackgroundGray,
    InputCopy,  // through the input texture matrix
    OpaqueCopyThroughMatrix,
    // Conversions.
    DisplayColorWithLuma,
    DisplayColorWithLightness,  // L* in alpha
    Linearise,
    LinearLuminance,  // into red
    SwapRedBlue,
    LastWithLightness,  // the target's colour with L* in alpha
    LastWithLuma,
    // The global structure-tensor set.
    Tensor,
    TensorIntoAlpha,
    TensorMergedFromImg1,
    TensorMergedInPlace,
    TensorGaussianVertical,
    TensorGaussianHorizontal,
    TensorAnisotropicInPlace,
    TensorAnisotropicFromImg1,
    TensorReduction,
    TensorMerge,
    TensorHoleFill,
    // Colour adjustment stages.
    CaPre,
    CaPost,
    // Flow-field bilateral noise reduction.
    BilateralAlongMajor,
    BilateralAlongMinor,
    ArtisticControl,
    MaskMix,
    XDoGSaturation,
    // Tone quantisation of type 0..3, and the shaded form of types 1..3.
    ToneQuantization0,
    ToneQuantization1,
    ToneQuantization2,
    ToneQuantization3,
    ShadedToneQuantization1,
    ShadedToneQuantization2,
    ShadedToneQuantization3,
    HueQuantization,
    HueQuantizationWithMap,
    HueMap,
    ThresholdIntoRed,
    Threshold,
    ThresholdOfLastIntoRed,  // reads the target by fetch
    GradientMapLookup,
    // Jump flooding.
    JumpFloodSeedLines,  // Edge and Mask seeds
    JumpFloodSeedColor,
    JumpFloodStep,
    // Resampling.
    BicubicResample,
    BicubicResampleLuminance,
    LanczosVertical,
    LanczosHorizontal,
    // Layer and mask compositing (fetch programs draw onto the target).
    DarkenByMaskGreen,
    MaskGreenIntoAll,
    MaskGreenAsGray,
    AlphaTimesInverseGreen,
    AlphaTimesGreen,
    LayerBlend,
    LayerBlendWithFeatureMask,
    FeatureBulge,
    AlphaTimesFeatureRed,
    AlphaTimesRed,
    Invert,
    // A pass each enabled sub-layer of an active layer has (ProgramLabel names which).
    SubLayer,
    // The hue/saturation/value change of a layer (ProgramLabel names which).
    ColorChange,
    // Guided-filter noise reduction.
    GuidedFilterInput,
    GuidedCoefficients1,
    GuidedCoefficients2,
    GuidedApply1,
    GuidedApply2,
    ShadeRestoration,
    // Morphology.
    MinimumVertical,
    MinimumHorizontal,
    MaximumVertical,
    MaximumHorizontal,
    Thinning,
    NoiseMask,
    NoiseMaskThreshold,
    // Sketch.
    SketchBase,
    SketchBlur,
    SketchHighPass,
    // Line boil.
    Squiggle,
    SquiggleWithFeatureMask,
    SquiggleFeatureMask,
    // Structure tensor, small levels: several hole-fill steps in one pass.
    TensorHoleFillSteps,
    // Line boil: the last displacement of a layer blended straight onto the composite.
    SquiggleBlend,
};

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

// Which pass draws with a program: an entry, and for the per-sub-layer passes and the colour
// change, the kind, layer and sub-layer it belongs to (zero for the others).
struct ProgramLabel {
    ProgramEntry entry = ProgramEntry::OutputCopy;
    SubLayerKind kind = SubLayerKind::TensorGaussianVertical;
    int layer = 0;
    int subLayer = 0;

    constexpr ProgramLabel() = default;
    constexpr ProgramLabel(ProgramEntry e) : entry(e) {}  // NOLINT: an entry is a label
    constexpr ProgramLabel(ProgramEntry e, SubLayerKind k, int l, int s)
        : entry(e), kind(k), layer(l), subLayer(s) {}
    constexpr auto operator<=>(const ProgramLabel&) const = default;
};

struct ProgramLabelHash {
    std::size_t operator()(const ProgramLabel& label) const {
        return std::hash<int>{}(
            ((static_cast<int>(label.entry) * 32 + static_cast<int>(label.kind)) * 8 + label.layer) * 4 +
            label.subLayer);
    }
};

// Kind q of layer L and sub-layer s.
constexpr ProgramLabel subLayerEntry(SubLayerKind kind, int layer, int subLayer) {
    return {ProgramEntry::SubLayer, kind, layer, subLayer};
}
// The hue/saturation/value change of a layer.
constexpr ProgramLabel colorChangeEntry(int layer) {
    return {ProgramEntry::ColorChange, SubLayerKind::TensorGaussianVertical, layer, 0};
}
// Tone quantisation of a type 0..3.
constexpr ProgramEntry toneQuantizationEntry(int type) {
    constexpr ProgramEntry kTypes[] = {ProgramEntry::ToneQuantization0, ProgramEntry::ToneQuantization1,
                                       ProgramEntry::ToneQuantization2, ProgramEntry::ToneQuantization3};
    return kTypes[type];
}
// The shaded tone quantisation of a type 1..3.
constexpr ProgramEntry shadedToneQuantizationEntry(int type) {
    constexpr ProgramEntry kTypes[] = {ProgramEntry::ShadedToneQuantization1,
                                       ProgramEntry::ShadedToneQuantization2,
                                       ProgramEntry::ShadedToneQuantization3};
    return kTypes[type - 1];
}
