// The largest Luv chroma the sRGB gamut allows at a lightness and hue (the HSLuv gamut
// boundary), computed on the processor and as the 256 x 256 half-float table the engine uploads
// as its maximum-chroma texture.
#pragma once

#include <array>
#include <cstdint>

namespace shaders {

// One boundary line of the gamut in the (u*, v*) plane: v* = slope * u* + intercept.
struct HsluvLine {
    double slope;
    double intercept;
};

// The six boundary lines at lightness L (CIE L*, 0 to 100), in the order (R, 0), (R, 1),
// (G, 0), (G, 1), (B, 0), (B, 1): each linear channel at value 0 and value 1.
std::array<HsluvLine, 6> hsluvGamutBounds(double L);

// The largest chroma (CIE units) at lightness L (0 to 100) and hue H (degrees) that stays inside
// the sRGB gamut; the largest finite double when no boundary lies in that direction.
double hsluvMaxChroma(double L, double H);

// Table layout: row j is the lightness 100 j / 255, column i the hue at the centre of texel i of
// the shaders' hue coordinate (angle ((i + 0.5) / 256 - 0.5) * 2 pi of atan2(v, u)); each entry
// is 0.01 * hsluvMaxChroma as the nearest half float, so it is in the shaders' Luv units.
inline constexpr int kMaxChromaTableWidth = 256;   // hue
inline constexpr int kMaxChromaTableHeight = 256;  // lightness

// The table, row by row (entry (j, i) at index 256 j + i), as half-float bit patterns in host
// byte order (little-endian here): 131,072 bytes ready for a one-channel half-float texture
// upload. Built on first use (thread-safe) and kept for the process.
const std::uint16_t* maxChromaTable();

}  // namespace shaders
