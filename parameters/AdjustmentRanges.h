// The process-wide table of value ranges: each row is the (min, max) in own units through which a
// setter maps the normalised value 0..1 and a getter maps it back. Rows are shared by every key that
// names them; the comment after each row lists those keys (channel suffixes with their channels).
#pragma once

#include <array>

struct AdjustmentRange {
    float min;
    float max;
};

namespace parameters {
// The vignette-begin row's maximum, also the maximum of the one-value vignette control's row.
inline constexpr float kVignetteBeginMax = 0.707107f;
inline constexpr int kAdjustmentRangeCount = 93;
}  // namespace parameters

// clang-format off
inline constexpr std::array<AdjustmentRange, parameters::kAdjustmentRangeCount> adjustmentRanges{{
    {0.0f, 3.0f},  // 0 Edge/Mask Mipmap
    {0.0f, 2.0f},  // 1 Edge/Mask Flow Field Mipmap Increment
    {1.0f, 2.0f},  // 2 Edge/Mask Iterations
    {0.0f, 1.0f},  // 3 Edge/Mask Morphological Iterations
    {0.0f, 16.0f},  // 4 Edge/Mask Thinning Iterations
    {0.5f, 2.0f},  // 5 Color/Edge/Mask xDoG SigmaE
    {1.0f, 4.0f},  // 6 Color/Edge/Mask xDoG SigmaM
    {0.0f, 170.0f},  // 7 Color/Edge/Mask xDoG P
    {0.01f, 0.1f},  // 8 Color/Edge/Mask xDoG Phi
    {0.0f, 4.5f},  // 9 Color/Edge/Mask xDoG Epsilon
    {0.2f, 2.5f},  // 10 Color/Edge/Mask xDoG Scale
    {0.1f, 1.0f},  // 11 Edge/Mask xDoG Darkness Exponent
    {3.0f, 5.0f},  // 12 Edge/Mask xDoG Post-pass 1 Smoothing Dimension
    {0.5f, 2.0f},  // 13 Edge/Mask xDoG Post-pass 1 Smoothing Sigma
    {1.0f, 8.0f},  // 14 Color/Edge/Mask Shock Artistic Control
    {0.0f, 1.0f},  // 15 Color/Edge/Mask Shock TauS
    {0.0f, 24.0f},  // 16 Color/Edge/Mask Shock Iterations
    {1.0f, 4.0f},  // 17 Color/Edge/Mask Shock Last Mipmap
    {0.0f, 3.0f},  // 18 Color/Edge/Mask GPU4 Shock Last Mipmap
    {0.0f, 2.0f},  // 19 Color/Edge/Mask xDoG Saturation Exponent
    {0.0f, 50.0f},  // 20 Grayscale Quant Min Delta
    {0.5f, 1.5f},  // 21 Grayscale Quant Exponent
    {0.0f, 0.5f},  // 22 Grayscale Quant Toe
    {0.5f, 1.0f},  // 23 Grayscale Quant Shoulder
    {0.0f, 0.25f},  // 24 Grayscale Quant Black Point
    {0.75f, 1.0f},  // 25 Grayscale Quant White Point
    {2.0f, 8.0f},  // 26 Grayscale Quant Num Levels
    {0.5f, 2.0f},  // 27 Auto Three-tone Edge Brightness Exponent
    {0.1f, 1.5f},  // 28 Auto Three-tone Midtone Brightness Exponent
    {3.0f, 5.0f},  // 29 Auto Three-tone Num Levels
    {1.0f, 16.0f},  // 30 Color/Edge/Mask DF Maximum Absolute Distance
    {0.0f, 8.0f},  // 31 Color/Edge/Mask DF Edge Offset
    {0.0f, 4.0f},  // 32 Color/Edge/Mask DF Edge Width
    {0.1f, 3.0f},  // 33 Edge/Mask DF Vary Exponent
    {1.0f, 4.0f},  // 34 Color/Edge/Mask DF Smoothing Sigma
    {3.0f, 17.0f},  // 35 Color/Edge/Mask DF Smoothing Dimension
    {0.0f, 4.0f},  // 36 Color/Edge/Mask DF Smoothing Iterations
    {-1.0f, 1.0f},  // 37 CA Post Temperature
    {-2.0f, 2.0f},  // 38 CA Post Exposure
    {0.5f, 1.5f},  // 39 CA Post Exponential Brightness Strength
    {0.0f, 2.0f},  // 40 CA Post Saturation Strength, CA Post Exponential Saturation Strength
    {0.5f, 1.5f},  // 41 CA Post Color Contrast Strength, CA Post Luminance Contrast Strength
    {-1.0f, 1.0f},  // 42 CA Post Vibrancy Strength
    {-1.0f, 1.0f},  // 43 CA Pre Yuan Shadows Strength, CA Post Yuan Shadows Strength
    {-1.0f, 1.0f},  // 44 CA Pre Yuan Highlights Strength, CA Post Yuan Highlights Strength
    {0.1f, 4.0f},  // 45 NR Flow Field Bilateral SigmaS
    {0.005f, 0.1f},  // 46 NR Flow Field Bilateral SigmaR
    {0.0f, parameters::kVignetteBeginMax},  // 47 CA Post Vignette Begin
    {0.116f, parameters::kVignetteBeginMax},  // 48 the one-value vignette control
    {3.0f, 11.0f},  // 49 NR Dimension
    {-1.0f, 1.0f},  // 50 Color Translate Saturation
    {-1.0f, 1.0f},  // 51 Color Translate Value
    {0.1f, 3.0f},  // 52 Color Exponential Saturation, Color Inverse Exponential Saturation
    {0.1f, 3.0f},  // 53 Color Exponential Value, Color Inverse Exponential Value
    {2.0f, 7.0f},  // 54 Hue Quant Num Levels Exponent
    {0.0f, 25.0f},  // 55 Hue Quant Min Delta
    {0.0f, 1.5f},  // 56 layer Face Bulge Exponent, layer Eyes Bulge Exponent, layer Mouth Bulg
    {0.0f, 90.0f},  // 57 Update Squiggle Frequency, Squiggle Original Frequency, Color/Edge/Mas
    {0.0f, 80.0f},  // 58 Squiggle Original Shift, Color/Edge/Mask DF Squiggle Shift
    {0.0f, 4.0f},  // 59 Update Squiggle Amplitude, Squiggle Original Amplitude, Color/Edge/Mas
    {10.0f, 200.0f},  // 60 Edge/Mask Noise Frequency
    {0.0f, 1.0f},  // 61 Edge/Mask Noise Shift
    {0.0f, 1.0f},  // 62 Edge/Mask Noise Step Edge
    {1.0f, 4.0f},  // 63 Edge/Mask Noise Sigma
    {5.0f, 11.0f},  // 64 Edge/Mask Noise Dimension
    {0.0f, 16.0f},  // 65 Edge/Mask Noise Iterations
    {0.4f, 1.6f},  // 66 CA Pre Pouli Saturation Exponent, CA Post Pouli Saturation Exponent
    {1.0f, 4.0f},  // 67 Color/Edge/Mask xDoG SigmaC, ST SigmaC
    {0.0f, 0.004f},  // 68 ST TauR
    {0.5f, 2.0f},  // 69 ST Anisotropic Smoothing Edge0, ST Anisotropic Smoothing Edge1
    {1.0f, 10.0f},  // 70 ST Jacobi Steps
    {1.0f, 2.0f},  // 71 NME Order
    {0.1f, 10.0f},  // 72 Color/Edge/Mask GPU4 Shock Streamline Integration SigmaT
    {0.1f, 4.0f},  // 73 Color/Edge/Mask GPU4 Shock SigmaG
    {0.0f, 0.05f},  // 74 Color/Edge/Mask GPU4 Shock TauS
    {1.0f, 4.0f},  // 75 Color/Edge/Mask GPU4 Shock Artistic Smoothing SigmaI
    {1.0f, 4.0f},  // 76 Color/Edge/Mask GPU4 Shock Edge Smoothing SigmaA
    {1.0f, 10.0f},  // 77 Color/Edge/Mask GPU4 Shock Iterations
    {0.1f, 4.0f},  // 78 Color/Edge/Mask GPU4 Shock Tone Mapping SigmaE
    {0.0f, 100.0f},  // 79 Color/Edge/Mask GPU4 Shock Tone Mapping P
    {1.0f, 3.0f},  // 80 Color/Edge/Mask GPU4 Shock Tone Mapping K
    {5.0f, 11.0f},  // 81 Color/Edge/Mask GPU4 Shock Tone Mapping DimensionE
    {3.0f, 15.0f},  // 82 NR Guided Dimension
    {1.0f, 16.0f},  // 83 NR Guided Iterations
    {0.0003f, 0.02f},  // 84 NR Guided Epsilon
    {-4.0f, 1.0f},  // 85 Sk High-pass Exposure
    {1.0f, 12.0f},  // 86 Sk High-pass Sigma
    {2.0f, 120.0f},  // 87 Update Squiggle Period
    {0.1f, 1.0f},  // 88 Global Squiggle Cos Noise Freq Mult
    {0.0f, 2.0f},  // 89 Squiggle Original Mask Range Min, Squiggle Original Mask Range Max
    {-45.0f, 45.0f},  // 90 Squiggle Original Anim Frequency Range Min, Squiggle Original Anim Fre
    {-2.0f, 2.0f},  // 91 Squiggle Original Anim Amplitude Range Min, Squiggle Original Anim Amp
    {0.5f, 5.0f},  // 92 Squiggle Original Anim Frequency Smoothstep Exp, Squiggle Original Ani
}};
// clang-format on
