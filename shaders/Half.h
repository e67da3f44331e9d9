// IEEE 754 half-precision (binary16) conversion for the lookup textures the engine uploads as
// half floats (the hue map and the maximum-chroma table).
#pragma once

#include <cstddef>
#include <cstdint>

namespace shaders {

// The nearest half-precision value of x (ties to even). Values beyond the half range become
// infinities, values below half the smallest subnormal become zeros of x's sign, NaN stays NaN.
std::uint16_t halfFromDouble(double x);
inline std::uint16_t halfFromFloat(float x) {
    return halfFromDouble(static_cast<double>(x));
}

// The exact value of a half-precision bit pattern.
float floatFromHalf(std::uint16_t h);

// Converts count floats to halves; source and destination may be the same memory (the halves
// are written front to back and never overtake the floats still to be read).
void convertFloatsToHalves(const float* source, std::uint16_t* destination, std::size_t count);

}  // namespace shaders
