// The tone and hue lookup textures: the tone quantisation table turned into the level list, the
// per-value level texture and the smoothed neighbouring-level curves, and the hue clusters of the
// read-back picture turned into one hue direction per hue bin.
#include "engine/LookupTextures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/EngineConstants.h"
#include "shaders/Half.h"
#include "shaders/HueClusterMap.h"

namespace engine {

namespace {

constexpr float kByteToUnit = 0.003921569f;

struct Knot {
    int x;
    int value;
};

// Writes one channel of the 256 RGBA texels: the piecewise-linear curve through the knots, then
// `tail` above the last knot.
void writeCurve(std::vector<std::uint8_t>& texels, int channel, const std::vector<Knot>& knots, int tail) {
    auto put = [&](int x, int value) {
        if (x < 0 || x > 255) return;
        texels[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(channel)] =
            static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    };
    if (knots.empty()) return;
    Knot previous = knots.front();
    put(previous.x, previous.value);
    for (std::size_t i = 1; i < knots.size(); ++i) {
        const Knot knot = knots[i];
        if (knot.x <= previous.x) {
            put(previous.x, previous.value);
            previous = knot;
            continue;
        }
        const float v0 = static_cast<float>(previous.value);
        const float v1 = static_cast<float>(knot.value);
        const float inverseSpan = 1.0f / static_cast<float>(knot.x - previous.x);
        for (int x = previous.x + 1; x < knot.x; ++x) {
            const float v = v0 + (v1 - v0) * inverseSpan * static_cast<float>(x - previous.x) + 0.5f;
            put(x, static_cast<int>(std::floor(v)));
        }
        put(knot.x, knot.value);
        previous = knot;
    }
    for (int x = knots.back().x + 1; x < 256; ++x) put(x, tail);
}

}  // namespace

ToneLookupData toneLookupData(const shaders::ToneQuantizationTable& table) {
    const auto& t = table.levels;
    std::vector<int> levels{t[0]};
    for (int x = 1; x < 256; ++x)
        if (t[static_cast<std::size_t>(x)] != levels.back()) levels.push_back(t[static_cast<std::size_t>(x)]);
    const int n = static_cast<int>(levels.size());
    auto level = [&](int k) { return levels[static_cast<std::size_t>(std::clamp(k, 0, n - 1))]; };

    ToneLookupData data;
    for (int value : levels) data.levels.push_back(static_cast<float>(value) * kByteToUnit);

    data.tone.assign(256 * 4, 0);
    int k = 0;
    for (int x = 0; x < 256; ++x) {
        if (x > 0 && t[static_cast<std::size_t>(x)] != t[static_cast<std::size_t>(x - 1)] && k + 1 < n) ++k;
        std::uint8_t* texel = &data.tone[static_cast<std::size_t>(x) * 4];
        texel[0] = static_cast<std::uint8_t>(level(k));
        texel[1] = static_cast<std::uint8_t>(level(k + 1));
        texel[2] = static_cast<std::uint8_t>(level(k - 1));
        texel[3] = static_cast<std::uint8_t>(level(k - 2));
    }

    data.shade.assign(256 * 4, 0);
    if (n == 1) {
        for (int x = 0; x < 256; ++x)
            for (int c = 1; c < 4; ++c)
                data.shade[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(levels[0]);
        return data;
    }
    const int last = n - 2;  // K
    std::vector<Knot> green{{0, level(1)}}, blue{{0, level(0)}}, alpha{{0, level(0)}};
    for (int i = 0; i <= last; ++i) {
        green.push_back({level(i), level(i + 1)});
        blue.push_back({level(i), level(i - 1)});
        alpha.push_back({level(i), level(i - 2)});
    }
    writeCurve(data.shade, 1, green, level(n - 1));
    writeCurve(data.shade, 2, blue, level(last));
    writeCurve(data.shade, 3, alpha, level(n - 3));
    return data;
}

void uploadToneQuantizationTable(std::vector<float>& levels, const LookupTextures& lookups,
                                 const shaders::ToneQuantizationTable& table) {
    ToneLookupData data = toneLookupData(table);
    levels = data.levels;
    HM::Graphics::IDevice* device = HM::Graphics::currentDevice();
    if (device == nullptr) return;
    HM::Graphics::ITexture& textures = *device->texture();
    if (lookups.toneLookupTexture != nullptr)
        textures.upload(lookups.toneLookupTexture, 0, 0, 256, 1, 1, data.tone.data());
    if (lookups.shadeLookupTexture != nullptr)
        textures.upload(lookups.shadeLookupTexture, 0, 0, 256, 1, 1, data.shade.data());
}

void uploadHueClusterMap(const LookupTextures& lookups, const EngineParameters& params,
                         int analysisWhitePointD65, int clusterCount, int width, int height,
                         const std::uint8_t* pixels) {
    shaders::HueClusterMap map;
    shaders::buildHueClusterMap(map,
                                {.binCount = 256,
                                 .targetClusterCount = clusterCount,
                                 .colorSpace = 1,
                                 .luminanceFlag = 1,
                                 .whiteFlag = analysisWhitePointD65,
                                 .vectorMode = params.hueQuantNormalizeOn ? 1 : 2,
                                 .minimumAngleDegrees = static_cast<double>(params.hueQuantMinDelta)},
                                width, height, pixels);
    std::array<float, 512> directions{};
    for (std::size_t i = 0; i < 256 && i < map.binVectors.size(); ++i) {
        directions[2 * i] = map.binVectors[i].x;
        directions[2 * i + 1] = map.binVectors[i].y;
    }
    std::array<std::uint16_t, 512> halves{};
    shaders::convertFloatsToHalves(directions.data(), halves.data(), halves.size());
    HM::Graphics::IDevice* device = HM::Graphics::currentDevice();
    if (device == nullptr || lookups.hueMapTexture == nullptr) return;
    device->texture()->upload(lookups.hueMapTexture, 0, 0, 256, 1, 1, halves.data());
}

}  // namespace engine
