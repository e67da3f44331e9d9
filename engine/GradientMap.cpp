#include "engine/GradientMap.h"

#include <algorithm>
#include <cmath>

#include "shaders/ColorConversions.h"

namespace engine {

namespace {

// The table index of a stop position, held to 0..255.
int stopIndex(float position) {
    if (!(position >= 0.0f)) return 0;  // negative or not a number
    if (position > 1.0f) return kGradientEntries - 1;
    return static_cast<int>(std::floor(position * 255.0f + 0.5f));
}

CVector3 toLuv(const CVector4& stop) {
    CVector3 luv;
    shaders::convertRGBToLuv(false, false, true, CVector3(stop.x, stop.y, stop.z), luv);
    return luv;
}

}  // namespace

void gradientLookupFromStops(const std::vector<CVector4>& stops,
                             std::array<std::uint8_t, 4 * kGradientEntries>& bytes) {
    std::array<CVector3, kGradientEntries> table;
    table.fill(CVector3(0.0f, 0.0f, 0.0f));
    if (!stops.empty()) {
        std::vector<CVector3> luv;
        std::vector<int> index;
        for (const CVector4& stop : stops) {
            luv.push_back(toLuv(stop));
            index.push_back(stopIndex(stop.w));
        }
        for (int j = 0; j <= index[0]; ++j) table[static_cast<std::size_t>(j)] = luv[0];
        for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
            const int a = index[k];
            const int b = index[k + 1];
            // A pair whose positions do not ascend has nothing between them; its second stop
            // still takes its own entry.
            for (int j = a + 1; j < b; ++j) {
                const float f = static_cast<float>(j - a) / static_cast<float>(b - a);
                const CVector3& c0 = luv[k];
                const CVector3& c1 = luv[k + 1];
                table[static_cast<std::size_t>(j)] =
                    CVector3(std::fma(c1.x - c0.x, f, c0.x), std::fma(c1.y - c0.y, f, c0.y),
                             std::fma(c1.z - c0.z, f, c0.z));
            }
            table[static_cast<std::size_t>(b)] = luv[k + 1];
        }
        for (int j = index.back() + 1; j < kGradientEntries; ++j)
            table[static_cast<std::size_t>(j)] = luv.back();
    }
    for (int i = 0; i < kGradientEntries; ++i) {
        CVector3 rgb;
        shaders::convertLuvToRGB(false, false, true, table[static_cast<std::size_t>(i)], rgb);
        const float channels[3] = {rgb.x, rgb.y, rgb.z};
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(channels[c] * 255.0f + 0.5f, 0.0f, 255.0f);
            bytes[static_cast<std::size_t>(4 * i + c)] = static_cast<std::uint8_t>(std::isnan(v) ? 0.0f : v);
        }
        bytes[static_cast<std::size_t>(4 * i + 3)] = 255;
    }
}

std::vector<CVector4> threeToneStops(int function, const CVector3& shadow, const CVector3& midtone,
                                     const CVector3& highlight, float midtonePosition) {
    auto stop = [](const CVector3& c, float position) { return CVector4(c.x, c.y, c.z, position); };
    switch (function) {
        case 2:
            return {stop(shadow, 0.0f), stop(midtone, midtonePosition), stop(highlight, 1.0f)};
        case 3:
        case 4:
            return {stop(midtone, 0.0f), stop(midtone, midtonePosition), stop(highlight, 1.0f)};
        case 5:
        case 6:
            return {stop(shadow, 0.0f), stop(highlight, 1.0f)};
        default:
            return {stop(highlight, 1.0f)};
    }
}

}  // namespace engine
