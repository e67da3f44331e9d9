#include "shaders/Half.h"

#include <cmath>
#include <cstring>

namespace shaders {

std::uint16_t halfFromDouble(double x) {
    const std::uint16_t sign = std::signbit(x) ? 0x8000 : 0;
    if (std::isnan(x)) return sign | 0x7E00;
    const double a = std::fabs(x);
    // 65520 lies halfway between the largest half (65504) and 2^16; ties go to the even
    // pattern, which is the infinity.
    if (a >= 65520.0) return sign | 0x7C00;
    if (a < 0x1p-14) {
        // Subnormal range: the value in units of 2^-24, rounded to nearest even. A result of
        // 1024 is the smallest normal, whose pattern follows on directly.
        return sign | static_cast<std::uint16_t>(std::nearbyint(std::ldexp(a, 24)));
    }
    int exponent = 0;
    std::frexp(a, &exponent);                                        // a = f * 2^exponent with f in [0.5, 1)
    exponent -= 1;                                                   // a = g * 2^exponent with g in [1, 2)
    double mantissa = std::nearbyint(std::ldexp(a, 10 - exponent));  // in [1024, 2048]
    if (mantissa >= 2048.0) {
        mantissa = 1024.0;
        exponent += 1;
    }
    const unsigned biased = static_cast<unsigned>(exponent + 15);
    if (biased >= 31) return sign | 0x7C00;
    return sign | static_cast<std::uint16_t>((biased << 10) | (static_cast<unsigned>(mantissa) - 1024u));
}

float floatFromHalf(std::uint16_t h) {
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    const int biased = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    if (biased == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    if (biased == 31) return mantissa ? std::nanf("") : sign * INFINITY;
    return sign * std::ldexp(static_cast<float>(mantissa + 1024), biased - 25);
}

void convertFloatsToHalves(const float* source, std::uint16_t* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        float value;
        std::memcpy(&value, reinterpret_cast<const unsigned char*>(source) + i * sizeof(float), sizeof value);
        const std::uint16_t half = halfFromFloat(value);
        std::memcpy(reinterpret_cast<unsigned char*>(destination) + i * sizeof half, &half, sizeof half);
    }
}

}  // namespace shaders
