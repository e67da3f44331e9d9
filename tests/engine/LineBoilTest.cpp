// The line boil: the shift table of one period, the frame index of any frame number, the
// animated "Squiggle Original" values, and what a frame update writes into the sub-layers.
#include "engine/LineBoil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <numbers>
#include <set>
#include <vector>

#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(LineBoil, ShiftTables) {
    const float m = kPi * 4.0f / 6.0f;
    struct Case {
        int period;
        bool oscillate;
        shaders::SquiggleWave waveType;
        std::vector<float> table;
        float scale;
    };
    using Wave = shaders::SquiggleWave;
    const Case cases[] = {
        {4, false, Wave::Noise, {0.0f, 0.25f, 0.5f, 0.75f}, 1.0f},
        {4, true, Wave::Cos, {0.0f, m / 2.0f, m, m}, m},  // oscillating
        {2, false, Wave::TiledNoise, {0.0f, 1.0f}, 2.0f},
        {6, true, Wave::FlowCos, {0.0f, 0.5f, 1.0f, 1.5f, 1.5f, 1.5f}, 1.5f},  // 2 pi 6/8 over 3 steps
        {0, false, Wave::Noise, {0.0f}, 1.0f},                                 // period 0 counts as 1
        {1, true, Wave::Cos, {0.0f}, kPi / 3.0f},  // no step to climb: no division by 0
    };
    for (const Case& c : cases) {
        float scale = -1.0f;
        const std::vector<float> table =
            engine::squiggleShiftTable(c.period, c.oscillate, c.waveType, &scale);
        ASSERT_EQ(table.size(), c.table.size()) << c.period;
        const float unit =
            c.waveType == Wave::FlowCos ? kPi : 1.0f;  // the FF Cos row is written in units of pi
        for (std::size_t i = 0; i < table.size(); ++i)
            EXPECT_NEAR(table[i], c.table[i] * unit, 1e-6f) << "period " << c.period << " entry " << i;
        EXPECT_NEAR(scale, c.scale * unit, 1e-6f) << c.period;
    }
}

TEST(LineBoil, FrameIndexIsNeverNegative) {
    EXPECT_EQ(engine::squiggleFrameIndex(9, 4), 1);
    EXPECT_EQ(engine::squiggleFrameIndex(-1, 4), 3);
    EXPECT_EQ(engine::squiggleFrameIndex(-8, 4), 0);
    EXPECT_EQ(engine::squiggleFrameIndex(5, 0), 0);
}

// The random animation is a fixed sequence of its own: the same factor for the same index on
// every call (and every machine), spread over 0..1 in steps of 0.01.
TEST(LineBoil, RandomAnimationIsReproducible) {
    std::set<float> seen;
    for (int i = 0; i < 16; ++i) {
        const float f = engine::randomSquiggleFactor(i);
        EXPECT_EQ(f, engine::randomSquiggleFactor(i));
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
        EXPECT_NEAR(f * 100.0f, std::round(f * 100.0f), 1e-3f);
        seen.insert(f);
    }
    EXPECT_GT(seen.size(), 8u);
    // Random mode interpolates between base + range ends, inside the limits.
    const float v = engine::animatedSquiggleValue(
        3, 8, {.mode = 1, .base = 2.0f, .rangeMin = -1.0f, .rangeMax = 1.0f, .lo = 0.0f, .hi = 4.0f});
    EXPECT_NEAR(v, 1.0f + 2.0f * engine::randomSquiggleFactor(3), 1e-6f);
}

TEST(LineBoil, AnimatedValues) {
    // None: the base as it is, even outside the limits.
    EXPECT_EQ(
        engine::animatedSquiggleValue(
            1, 4, {.mode = 0, .base = 100.0f, .rangeMin = 0.0f, .rangeMax = 10.0f, .lo = 0.0f, .hi = 90.0f}),
        100.0f);
    // Smoothstep over a period of 4: 0 at index 0, 1 at the middle (2), back to 0.5 at index 3.
    const float at[4] = {0.0f, 0.5f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(
            engine::animatedSquiggleValue(
                i, 4,
                {.mode = 2, .base = 30.0f, .rangeMin = -10.0f, .rangeMax = 10.0f, .lo = 0.0f, .hi = 90.0f}),
            20.0f + 20.0f * at[i], 1e-4f)
            << i;
    // A period of 1 has no half to rise over (c = 0): the low end, not a division by zero.
    EXPECT_EQ(
        engine::animatedSquiggleValue(
            0, 1, {.mode = 2, .base = 1.0f, .rangeMin = 0.0f, .rangeMax = 2.0f, .lo = 0.0f, .hi = 4.0f}),
        1.0f);
    // Other modes: the upper end, limited.
    EXPECT_EQ(
        engine::animatedSquiggleValue(
            0, 4, {.mode = 3, .base = 3.5f, .rangeMin = 0.0f, .rangeMax = 2.0f, .lo = 0.0f, .hi = 4.0f}),
        4.0f);
}

class LineBoilEngine : public engine_test::EngineFixture {
protected:
    // The sequence of a swipe's last amplitude drawn from nothing, by an engine that replaces the
    // fixture's engine.
    std::vector<std::vector<std::uint8_t>> swipedFromNothing(const std::vector<std::uint8_t>& pixels);
};

TEST_F(LineBoilEngine, FrameUpdateWritesTheSubLayers) {
    MoxelGraphicsController& e = *engine;
    parametersOf(e).layers[0].mask.on = true;
    parametersOf(e).params.updateSquiggleType = 2;
    parametersOf(e).params.updateSquigglePeriod = 4;
    parametersOf(e).params.updateSquiggleOscillateOn = false;
    parametersOf(e).params.updateSquiggleColorOn = false;
    parametersOf(e).params.updateSquiggleAmplitude = 3.0f;
    modesOf(e).squiggleCacheState = LineBoilCache::Off;
    modesOf(e).frameDirty = false;

    e.setSquiggleFrameNumber(-3);  // frame index 1
    EXPECT_TRUE(modesOf(e).frameDirty);
    EXPECT_EQ(parametersOf(e).layers[0].color.dfSquiggleType, 0);  // Color only with "Update Squiggle Color"
    EXPECT_EQ(parametersOf(e).layers[0].edge.dfSquiggleType, 2);
    EXPECT_EQ(parametersOf(e).layers[0].mask.dfSquiggleType, 2);
    EXPECT_TRUE(parametersOf(e).layers[0].edge.dfTwiceOn);
    EXPECT_EQ(parametersOf(e).layers[0].edge.dfSquiggleShift, 0.25f);
    EXPECT_EQ(parametersOf(e).layers[0].color.dfSquiggleShift, 0.0f);
    EXPECT_EQ(parametersOf(e).layers[0].edge.dfSquiggleAmplitude, 3.0f);
    EXPECT_EQ(parametersOf(e).params.squiggleOriginalShift, 0.25f);
    EXPECT_EQ(parametersOf(e).layers[1].edge.dfSquiggleType, 0);  // inactive layer untouched

    parametersOf(e).params.updateSquiggleColorOn = true;
    e.setSquiggleFrameNumber(2);
    EXPECT_EQ(parametersOf(e).layers[0].color.dfSquiggleType, 2);
    EXPECT_EQ(parametersOf(e).layers[0].color.dfSquiggleShift, 0.5f);

    // The layer-level displacement replaces the strokes' own wobble.
    modesOf(e).squiggleCacheState = LineBoilCache::Reuse;
    programsOf(e).programCache.dirty = false;
    e.setSquiggleFrameNumber(3);
    EXPECT_EQ(parametersOf(e).layers[0].color.dfSquiggleType, 0);
    EXPECT_EQ(parametersOf(e).layers[0].edge.dfSquiggleType, 0);
    EXPECT_TRUE(programsOf(e).programCache.dirty);  // the distance-field squiggle programs go

    // A period changed behind the table's back never reads past it.
    parametersOf(e).params.updateSquigglePeriod = 8;
    derivedOf(e).squiggleSettingsDirty = false;
    e.setSquiggleFrameNumber(7);
    EXPECT_EQ(derivedOf(e).squiggleShiftTable.size(), 8u);
}

// A cached frame draws what an engine that never saw another picture draws: what the cached
// frames keep between them (the flow field of each cached layer or of the whole picture, the
// prepared working picture) follows each new picture, in both styles that boil from a cache.
TEST_F(LineBoilEngine, CachedFramesFollowEachNewPicture) {
    constexpr int kWidth = 32, kHeight = 24;
    auto picture = [](int seed) {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = (x - 16 + seed) * (x - 16 + seed) + (y - 12) * (y - 12) < 60 + 20 * seed;
                // Stripes across x for one picture and across y for the other: flow fields at right angles.
                const int stripe = ((seed == 0 ? x : y) / 3) % 2;
                const auto v = static_cast<std::uint8_t>(inside ? 230 - 7 * x : 20 + 150 * stripe + 40 * seed);
                pixels.insert(pixels.end(), {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(8 * x), 255});
            }
        return pixels;
    };
    struct Case {
        const char* name;
        StyleMode mode;
        int originalPasses;  // "Squiggle Original Multiply Method" 1 displaces twice
        bool flowSetting;    // also a flow-field setting changed between sequences on one picture
    };
    const Case cases[] = {
        {"layers", StyleMode::Layers, 0, true},
        {"whole picture, one pass", StyleMode::SquiggleOriginal, 0, true},
        {"whole picture, two passes", StyleMode::SquiggleOriginal, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto configure = [&](MoxelGraphicsController& e) {
            e.setStyleMode(c.mode);
            parametersOf(e).layers[0].color.on = true;
            parametersOf(e).layers[1].edge.on = true;
            parametersOf(e).params.updateSquiggleColorOn = true;
            parametersOf(e).params.updateSquiggleAmplitude = 4.0f;
            parametersOf(e).params.updateSquigglePeriod = 4;
            parametersOf(e).params.squiggleOriginalMultiplyMethod = c.originalPasses;
        };
        auto load = [&](MoxelGraphicsController& e, int seed) {
            const std::vector<std::uint8_t> pixels = picture(seed);
            EXPECT_TRUE(e.setInputPixels(
                InputFrame::whole(MediaTime{0, 60, true}, kWidth, kHeight, 2, pixels.data())));
        };
        // The frame that fills the cache, then frames that reuse it.
        auto sequence = [&](MoxelGraphicsController& e) {
            modesOf(e).squiggleCacheState = LineBoilCache::Refresh;
            e.setSquiggleFrameNumber(0);
            std::vector<RenderedImage> frames;
            frames.push_back(e.drawCurrentImageToImage().value_or(RenderedImage{}));
            modesOf(e).squiggleCacheState = LineBoilCache::Reuse;
            for (int frame = 1; frame <= 2; ++frame) {
                e.setSquiggleFrameNumber(frame);
                std::optional<RenderedImage> image = e.drawCurrentImageToImage();
                EXPECT_TRUE(image.has_value());
                frames.push_back(image.value_or(RenderedImage{}));
            }
            return frames;
        };
        // A flow-field setting changed between two sequences on the same picture, through the
        // parameter road (which also tells the engine its prepared picture may be stale).
        auto smoothFlow = [](MoxelGraphicsController& e) {
            parametersOf(e).params.stJacobiSteps = 4;
            e.setAdjustment("ST Jacobi Steps", true, 4.0f);
        };

        MoxelGraphicsController& first = freshEngine();
        configure(first);
        load(first, 1);
        const std::vector<RenderedImage> reference = sequence(first);
        load(first, 0);
        const std::vector<RenderedImage> other = sequence(first);
        ASSERT_FALSE(reference[0].pixels.empty());
        EXPECT_NE(other[0].pixels, reference[0].pixels);  // the fixture tells the pictures apart
        EXPECT_NE(reference[0].pixels, reference[1].pixels);  // and the frames boil
        const std::vector<RenderedImage> repeated = sequence(first);
        for (std::size_t i = 0; i < repeated.size(); ++i)
            EXPECT_EQ(repeated[i].pixels, other[i].pixels) << "the same sequence again, frame " << i;
        std::vector<RenderedImage> smoothed;
        if (c.flowSetting) {
            smoothFlow(first);
            smoothed = sequence(first);
        }

        MoxelGraphicsController& fresh = freshEngine();
        configure(fresh);
        load(fresh, 0);
        sequence(fresh);
        load(fresh, 1);
        const std::vector<RenderedImage> again = sequence(fresh);
        for (std::size_t i = 0; i < again.size(); ++i)
            EXPECT_EQ(again[i].pixels, reference[i].pixels) << "after another picture, frame " << i;

        if (!c.flowSetting) continue;
        MoxelGraphicsController& direct = freshEngine();
        configure(direct);
        smoothFlow(direct);
        load(direct, 0);
        const std::vector<RenderedImage> expected = sequence(direct);
        EXPECT_NE(expected[0].pixels, other[0].pixels);  // the setting shows in the frames
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(smoothed[i].pixels, expected[i].pixels) << "after a flow setting changed, frame " << i;
    }
}

constexpr int kWidth = 48, kHeight = 32;

// A disc over stripes: edges in every direction, so that a boiling frame differs from the next.
std::vector<std::uint8_t> boilingPicture() {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = (x - 20) * (x - 20) + (y - 14) * (y - 14) < 90;
            const auto v = static_cast<std::uint8_t>(inside ? 230 - 4 * x : 20 + 150 * ((x / 3) % 2));
            pixels.insert(pixels.end(), {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(4 * y), 255});
        }
    return pixels;
}

// A colour layer and a line layer boiling over the picture.
void showBoilingPicture(MoxelGraphicsController& e, const std::vector<std::uint8_t>& pixels) {
    e.setStyleMode(StyleMode::Layers);
    parametersOf(e).layers[0].color.on = true;
    parametersOf(e).layers[1].edge.on = true;
    parametersOf(e).params.updateSquiggleColorOn = true;
    parametersOf(e).params.updateSquiggleAmplitude = 4.0f;
    parametersOf(e).params.updateSquigglePeriod = 4;
    ASSERT_TRUE(
        e.setInputPixels(InputFrame::whole(MediaTime{0, 60, true}, kWidth, kHeight, 2, pixels.data())));
}

// The first three frames of a sequence at the picture's size, the first with the cache in `first`.
std::vector<std::vector<std::uint8_t>> sequenceFrames(MoxelGraphicsController& e, LineBoilCache first) {
    std::vector<std::vector<std::uint8_t>> read;
    for (int frame = 0; frame < 3; ++frame) {
        modesOf(e).squiggleCacheState = frame == 0 ? first : LineBoilCache::Reuse;
        e.setSquiggleFrameNumber(frame);
        read.push_back(e.drawCurrentImageToImage().value_or(RenderedImage{}).pixels);
    }
    return read;
}

// A frame drawn on screen between two sequences (the live preview of a wave drag) builds the size
// chain at the screen's size; the next sequence, read back at the picture's size and told to reuse
// the cache, still boils, frame for frame as a sequence that refreshes its cache does.
TEST_F(LineBoilEngine, ASequenceAfterAFrameOnScreenStillBoils) {
    const std::vector<std::uint8_t> pixels = boilingPicture();
    MoxelGraphicsController& e = freshEngine();
    showBoilingPicture(e, pixels);
    auto frames = [&](LineBoilCache first) { return sequenceFrames(e, first); };
    const auto reference = frames(LineBoilCache::Refresh);
    ASSERT_FALSE(reference[0].empty());
    EXPECT_NE(reference[1], reference[2]) << "the fixture boils";

    // A frame on screen, at half the picture's size, reusing the cache.
    e.setCameraViewport(0, 0, kWidth / 2, kHeight / 2);
    e.setSquiggleFrameNumber(1);
    e.render();
    const auto after = frames(LineBoilCache::Reuse);
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], reference[i]) << "frame " << i;
}

std::vector<std::vector<std::uint8_t>> LineBoilEngine::swipedFromNothing(
    const std::vector<std::uint8_t>& pixels) {
    MoxelGraphicsController& fresh = freshEngine();
    fresh.setCameraViewport(0, 0, kWidth / 2, kHeight / 2);
    showBoilingPicture(fresh, pixels);
    parametersOf(fresh).params.updateSquiggleAmplitude = 9.0f;
    fresh.setResultSharing(false);
    return sequenceFrames(fresh, LineBoilCache::Refresh);
}

// A wave swipe: the sequence at the picture's size, live frames on screen at another size while the
// boil's amplitude is dragged, then the sequence again. The boil's movement reaches no result the
// sequence keeps, so the sequence after the swipe draws none of them again (the size it left is
// taken back with them), and its frames are those drawn from nothing at the new amplitude.
TEST_F(LineBoilEngine, ASequenceAfterLiveFramesOnScreenKeepsWhatTheBoilDoesNotReach) {
    const std::vector<std::uint8_t> pixels = boilingPicture();
    MoxelGraphicsController& e = freshEngine();
    e.setCameraViewport(0, 0, kWidth / 2, kHeight / 2);  // the screen, smaller than the picture
    showBoilingPicture(e, pixels);
    const auto before = sequenceFrames(e, LineBoilCache::Refresh);
    ASSERT_FALSE(before[0].empty());

    for (const float amplitude : {6.0f, 9.0f}) {
        parametersOf(e).params.updateSquiggleAmplitude = amplitude;
        modesOf(e).squiggleCacheState = LineBoilCache::Refresh;
        e.setSquiggleFrameNumber(1);
        e.render();
    }
    const std::uint64_t reusesBefore = e.resultReuses();
    const auto swiped = sequenceFrames(e, LineBoilCache::Refresh);
    EXPECT_GT(e.resultReuses(), reusesBefore) << "the sequence after the swipe drew its results again";
    EXPECT_NE(swiped[1], before[1]) << "the new amplitude reaches the boil";

    // `e` goes with this: the engine drawn from nothing replaces it.
    const auto reference = swipedFromNothing(pixels);
    for (std::size_t i = 0; i < swiped.size(); ++i) EXPECT_EQ(swiped[i], reference[i]) << "frame " << i;
}

// The same swipe with its live frames drawn on screen at the output size, as the render view draws
// them: the first live frame already finds the prepared and the layer pictures the sequence drew
// (it draws only the boil, on the sequence's own textures), and the sequence after the swipe is
// still the one drawn from nothing at the new amplitude.
TEST_F(LineBoilEngine, LiveFramesAtTheOutputSizeDrawOnlyTheBoil) {
    const std::vector<std::uint8_t> pixels = boilingPicture();
    MoxelGraphicsController& e = freshEngine();
    e.setCameraViewport(0, 0, kWidth / 2, kHeight / 2);
    showBoilingPicture(e, pixels);
    sequenceFrames(e, LineBoilCache::Refresh);
    const HM::Graphics::ITexture2D* layerPicture = workOf(e).sized.layerCacheTextures[0];
    ASSERT_NE(layerPicture, nullptr);

    e.setScreenAtOutputSize(true);
    for (const float amplitude : {6.0f, 9.0f}) {
        SCOPED_TRACE(amplitude);
        const std::uint64_t reusesBefore = e.resultReuses();
        parametersOf(e).params.updateSquiggleAmplitude = amplitude;
        modesOf(e).squiggleCacheState = LineBoilCache::Refresh;
        e.setSquiggleFrameNumber(1);
        e.render();
        EXPECT_EQ(geometryOf(e).levelWidths[0], kWidth);
        EXPECT_GT(e.resultReuses(), reusesBefore) << "the live frame drew the layer pictures again";
        EXPECT_EQ(workOf(e).sized.layerCacheTextures[0], layerPicture);
    }
    e.setScreenAtOutputSize(false);
    const auto swiped = sequenceFrames(e, LineBoilCache::Refresh);

    const auto reference = swipedFromNothing(pixels);
    for (std::size_t i = 0; i < swiped.size(); ++i) EXPECT_EQ(swiped[i], reference[i]) << "frame " << i;
}

}  // namespace
