/*
 * Turns a frame number into periodic values: a position in the period, a shift from a precomputed
 * table, and an animated setting for that position. The table and the animation work on an index
 * already reduced by squiggleFrameIndex. No state survives a call, so a result depends on its
 * arguments alone and frames can be computed in any order.
 */
#include "engine/LineBoil.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/LayerPass.h"
#include "engine/passes/Squiggle.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/SquigglePrograms.h"

namespace engine {

namespace {

// A small generator of our own (64-bit linear congruential, high bits out), so that the random
// animation is the same everywhere, unlike the C library's generator.
class FrameRandom {
public:
    explicit FrameRandom(std::uint64_t seed) : state_(seed) {}
    std::uint32_t next() {
        // Unsigned overflow supplies the modulus 2^64. The low bits of such a generator repeat
        // quickly, hence the shift that keeps the top 31.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33);
    }

private:
    std::uint64_t state_;
};

constexpr std::uint64_t kRandomSeed = 1001;

float waveScale(shaders::SquiggleWave waveType) {
    using shaders::SquiggleWave;
    switch (waveType) {
        case SquiggleWave::TiledNoise:
            return 2.0f;
        case SquiggleWave::Cos:
        case SquiggleWave::CosNoise:
            return std::numbers::pi_v<float>;
        case SquiggleWave::FlowCos:
        case SquiggleWave::FlowSawtooth:
            return 2.0f * std::numbers::pi_v<float>;
        default:
            return 1.0f;
    }
}

}  // namespace

std::vector<float> squiggleShiftTable(int period, bool oscillate, shaders::SquiggleWave waveType,
                                      float* scale) {
    const int h = std::max(period, 1);
    std::vector<float> weights(static_cast<std::size_t>(h), 1.0f);
    // With h = 8 this leaves four ones and four zeros, so the table runs 0, m/4, m/2, 3m/4 and
    // then stays at m.
    if (oscillate)
        for (int i = h / 2; i < h; ++i) weights[static_cast<std::size_t>(i)] = 0.0f;
    float m = waveScale(waveType);
    if (oscillate) m = m * static_cast<float>(h) / static_cast<float>(h + 2);
    if (scale != nullptr) *scale = m;
    float r = 0.0f;
    const int summed = oscillate ? h / 2 : h;
    for (int i = 0; i < summed; ++i) r += weights[static_cast<std::size_t>(i)];
    std::vector<float> table(static_cast<std::size_t>(h), 0.0f);
    // A period too short to climb (r = 0) keeps every shift at 0 instead of dividing by zero.
    if (r > 0.0f) {
        // Without oscillation h = 4 gives 0, m/4, m/2, 3m/4: the wrap to the next period completes
        // one whole m.
        for (int i = 1; i < h; ++i) {
            const auto k = static_cast<std::size_t>(i);
            table[k] = table[k - 1] + weights[k - 1] * m / r;
        }
    }
    return table;
}

int squiggleFrameIndex(int frameNumber, int period) {
    if (period < 1) return 0;
    // The remainder takes the sign of the dividend: frame -1 with period 8 gives -1, moved up to
    // 7.
    const int i = frameNumber % period;
    return i < 0 ? i + period : i;
}

float randomSquiggleFactor(int frameIndex) {
    FrameRandom random(kRandomSeed);
    // Reseeding and discarding frameIndex draws ties the factor to the index alone, at a cost that
    // grows with it.
    for (int k = 0; k < frameIndex; ++k) random.next();
    return static_cast<float>(random.next() % 101u) * 0.01f;
}

float animatedSquiggleValue(int frameIndex, int period, const SquiggleAnimation& value) {
    const int mode = value.mode;
    const float base = value.base;
    if (mode == 0) return base;
    float f = 1.0f;
    if (mode == 2) {
        // Half the period is the peak: period 8 gives c = 4, so t is 0.5 at frame 2, 1 at frame 4
        // and 0.5 at frame 6.
        const int c = std::max(period, 1) / 2;
        float t = 0.0f;
        if (c > 0) {
            t = frameIndex > c ? static_cast<float>(2 * c - frameIndex) / static_cast<float>(c)
                               : static_cast<float>(frameIndex) / static_cast<float>(c);
        }
        f = std::pow(shaders::smoothstepValue(0.0f, 1.0f, t), value.exponent);
    } else if (mode == 1) {
        f = randomSquiggleFactor(std::max(frameIndex, 0));
    }
    const float low = std::max(std::min(value.rangeMin, value.rangeMax) + base, value.lo);
    const float high = std::min(std::max(value.rangeMin, value.rangeMax) + base, value.hi);
    return low + f * (high - low);
}

}  // namespace engine
