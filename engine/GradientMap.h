// The gradient map of the output stage: a 256-entry colour lookup built from colour stops by
// interpolating in CIE Luv, either the three-tone gradient of the engine's shadow, midtone and
// highlight colours or stops handed in by the render view.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/Vector.h"

namespace engine {

inline constexpr int kGradientEntries = 256;

// Fills 256 RGBA texels (alpha 255) from stops (r, g, b, position), positions ascending. Texel i
// is the colour at i / 255: the first stop's colour up to its position, the Luv blend between
// consecutive stops, the last stop's colour after it. A position outside 0 to 1 (or not a number)
// is held to the nearest end, so every stop lands on the table. No stops: black.
void gradientLookupFromStops(const std::vector<CVector4>& stops,
                             std::array<std::uint8_t, 4 * kGradientEntries>& bytes);

// The three-tone stops for a thresholding function and a midtone position.
std::vector<CVector4> threeToneStops(int thresholdingFunction, const CVector3& shadow,
                                     const CVector3& midtone, const CVector3& highlight,
                                     float midtonePosition);

}  // namespace engine
