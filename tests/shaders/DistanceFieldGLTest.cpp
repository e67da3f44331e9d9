// Jump flooding, seed distances and distance-field line programs on the real graphics device:
// packed coordinates beyond 4,095 pixels, distances against a brute-force nearest seed, and the
// squiggle variants drawing exactly the plain strokes at amplitude 0.
#include "graphics/Graphics.h"
#include "shaders/DistanceFieldLines.h"
#include "shaders/JumpFlood.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/SquigglePrograms.h"
#include "tests/shaders/support/ProgramRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace HM::Graphics;
using shaders::Precision;
using shaders::ProgramSlot;
using shaders_test::ProgramRunner;

constexpr int kBudget = 64;

// Fixture for the jump-flooding tests. graySource() uploads a picture, jumpFlood() turns it into
// nearest-seed coordinates, and distances() reads those back as pixel distances. The last step
// needs the same gray picture that was flooded.
class DistanceFieldGLTest : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so tests can use both programs
    // without checking again that they linked.
    void SetUp() override {
        ASSERT_TRUE(runner.ready()) << "no graphics device";
        shaders::buildJumpFloodSeedProgram(seed, 0, shaders::Precision::High);
        shaders::buildJumpFloodStepProgram(step, shaders::Precision::High, 16.0f);
        ASSERT_TRUE(ProgramRunner::linked(*seed) && ProgramRunner::linked(*step));
    }

    // A gray source whose red is 0 on the seeds and 1 elsewhere (seed test 0 at level 0).
    ITexture2D* graySource(int width, int height, const std::vector<bool>& seeds) {
        // Everything starts at 255, so green, blue and alpha stay full and only the red byte at 4
        // * i is cleared for seed i. Seeds are row-major, and there must be no more of them than
        // pixels, or the loop writes past the buffer.
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 255);
        for (std::size_t i = 0; i < seeds.size(); ++i)
            if (seeds[i]) rgba[4 * i] = 0;
        return runner.byteTexture(width, height, rgba);
    }

    // Seeds, then the jump-flood steps the engine's runner takes for maximum distance D; returns
    // the texture holding the nearest-seed coordinates.
    ITexture2D* jumpFlood(ITexture2D* gray, int width, int height, float maximumDistance) {
        // Two textures take turns as source and target, because a draw must not sample the texture
        // it is rendering into.
        ITexture2D* pair[2] = {runner.byteTexture(width, height), runner.byteTexture(width, height)};
        const CVector2<float> dimensions(static_cast<float>(width), static_cast<float>(height));
        (*seed)->setUniform2f("uTextureDimensions", dimensions);
        (*seed)->setUniform1f("uGray", 0.0f);
        runner.drawBytes(*seed, {gray}, pair[0]);
        // The larger side and the rounded-up distance both bound the search. For 40 x 30 with D =
        // 64, m is 40 and n is 5, giving steps of 16, 8, 4, 2 and 1 pixels. For 5000 x 2 with D =
        // 16, m is 16 and n is 4, giving 8, 4, 2 and 1.
        const int m = std::min(std::max(width, height), static_cast<int>(std::ceil(maximumDistance)));
        int n = 0;
        while ((2 << n) <= m) ++n;  // floor(log2 m)
        int read = 0;
        (*step)->setUniform2f("uTextureDimensions", dimensions);
        // Steps must run from longest to shortest, since each pass refines the coordinates the
        // previous one spread. With m = 1 the loop does not run and the seed texture itself is
        // returned.
        for (int s = n - 1; s >= 0; --s) {
            // Dividing the length by each side separately makes the offset the same number of
            // pixels in x and y: a step of 16 on 40 x 30 is 0.4 of the width but 0.533 of the
            // height.
            const float length = static_cast<float>(1 << s);
            (*step)->setUniform2f(
                "uInvTextureDimensions",
                CVector2<float>(length / static_cast<float>(width), length / static_cast<float>(height)));
            runner.drawBytes(*step, {pair[read]}, pair[1 - read]);
            // After the swap, read names the texture just written, so the return value is right
            // for an odd, even or zero number of steps.
            read = 1 - read;
        }
        return pair[read];
    }

    // Distances in pixels from the distance program (float target, so nothing saturates).
    std::vector<float> distances(ITexture2D* coordinates, ITexture2D* gray, int width, int height, float d) {
        // The maximum distance is an argument of the program's builder, not a uniform, so each
        // call builds a program in a slot of its own.
        ProgramSlot* s = runner.slot();
        shaders::buildSeedDistanceProgram(s, 0, d, shaders::Precision::High);
        (*s)->setUniform2f("uTextureDimensions",
                           CVector2<float>(static_cast<float>(width), static_cast<float>(height)));
        const std::vector<float> out =
            runner.drawFloat(*s, {coordinates, gray}, runner.floatTexture(width, height));
        std::vector<float> pixels;
        // Only red carries the distance, as a fraction of d. Multiplying restores pixels: 0.25
        // with d = 16 is 4 pixels.
        for (std::size_t i = 0; i < out.size(); i += 4) pixels.push_back(out[i] * d);
        return pixels;
    }

    // Must stay declared before seed and step: members are initialised in declaration order, and
    // both initialisers call runner.slot().
    ProgramRunner runner;
    ProgramSlot* seed = runner.slot();
    ProgramSlot* step = runner.slot();
};

// Encoded bytes of the seed program, decoded on the processor in the documented layout.
std::pair<int, int> decodeBytes(const std::uint8_t* b) {
    // Alpha holds 128 + 4 * (x / 4096) + y / 4096. Pixel (5000, 1) is stored as (56, 128, 1, 132):
    // high is 4, so x = 4096 + 56 * 16 + 8 and y = 1. An alpha below 128 is clamped and still
    // decodes to a plausible coordinate, so callers must check alpha themselves.
    const int high = std::max(b[3] - 128, 0);
    return {(high / 4) * 4096 + b[0] * 16 + (b[1] >> 4), (high % 4) * 4096 + (b[1] & 15) * 256 + b[2]};
}

TEST_F(DistanceFieldGLTest, SeedsPackEveryCoordinateOfAFullSizePicture) {
    struct Case {
        int width, height;
    };
    // The one-pixel-thick pictures pass 4,096 on one axis with only 5,500 pixels each; the third
    // has both coordinates non-zero at once.
    for (const Case& c : {Case{5500, 1}, Case{1, 5500}, Case{20, 301}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::size_t count = static_cast<std::size_t>(c.width) * c.height;
        // With every pixel a seed, each one must encode its own position, so the expected value is
        // simply (x, y).
        ITexture2D* gray = graySource(c.width, c.height, std::vector<bool>(count, true));
        (*seed)->setUniform2f("uTextureDimensions",
                              CVector2<float>(static_cast<float>(c.width), static_cast<float>(c.height)));
        const std::vector<std::uint8_t> bytes =
            runner.drawBytes(*seed, {gray}, runner.byteTexture(c.width, c.height));
        ASSERT_EQ(bytes.size(), count * 4);
        // Mismatches are counted rather than asserted per pixel, so a broken layout gives one
        // failure instead of thousands. A pixel may count twice, which does no harm because the
        // total must be 0.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t* b = &bytes[(static_cast<std::size_t>(y) * c.width + x) * 4];
                const auto [dx, dy] = decodeBytes(b);
                if (dx != x || dy != y || b[3] < 128) ++wrong;
                // Below 4096 the colour bytes are the 12 + 12 bit layout N = 4096 x + y.
                if (x < 4096 && y < 4096) {
                    // For (17, 300), n is 69,932 = 1 * 65,536 + 17 * 256 + 44. Neither coordinate
                    // has bits above the twelfth here, so alpha must be exactly 128.
                    const int n = x * 4096 + y;
                    if (b[0] != (n >> 16) || b[1] != ((n >> 8) & 255) || b[2] != (n & 255) || b[3] != 128)
                        ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0);
        if (c.width == 20) {  // (17, 300) is the bytes (1, 17, 44)
            const std::uint8_t* b = &bytes[(300u * 20 + 17) * 4];
            EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3]}), (std::vector<int>{1, 17, 44, 128}));
        }
    }
}

// Compares the flooded distances with a brute-force search over every seed, allowing a few
// distances that are too long but none that are too short.
TEST_F(DistanceFieldGLTest, JumpFloodingFindsTheNearestSeed) {
    struct Case {
        int width, height;
        double density;
        int firstSeedColumn;  // seeds only from this column on
        float maximumDistance;
    };
    const Case cases[] = {
        {40, 30, 0.03, 0, 64.0f},      // full flooding over a small picture
        {37, 23, 0.004, 0, 64.0f},     // very few seeds: long distances
        {5000, 2, 0.05, 0, 16.0f},     // wider than 4,096 pixels, the engine's step count
        {4700, 2, 0.08, 4090, 16.0f},  // every seed beyond column 4,095
    };
    // One generator runs through all cases, so adding, removing or reordering a case changes the
    // random pictures of those after it.
    std::mt19937 random(20240611);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::size_t count = static_cast<std::size_t>(c.width) * c.height;
        std::bernoulli_distribution isSeed(c.density);
        std::vector<bool> seeds(count, false);
        std::vector<std::pair<int, int>> seedList;
        for (int y = 0; y < c.height; ++y)
            for (int x = c.firstSeedColumn; x < c.width; ++x)
                if (isSeed(random)) {
                    seeds[static_cast<std::size_t>(y) * c.width + x] = true;
                    seedList.emplace_back(x, y);
                }
        // The sparsest case expects only three or four seeds among its 851 pixels, so an empty
        // draw is possible; without a seed there would be no true distance to compare with.
        ASSERT_FALSE(seedList.empty());
        ITexture2D* gray = graySource(c.width, c.height, seeds);
        const std::vector<float> gpu = distances(jumpFlood(gray, c.width, c.height, c.maximumDistance), gray,
                                                 c.width, c.height, c.maximumDistance);
        ASSERT_EQ(gpu.size(), count);
        // checked counts only compared pixels, so the skipped columns do not loosen the allowance
        // for misses. In the last case columns below 4090 - 16 = 4074 are skipped, leaving 1,252
        // pixels and at most 25 misses.
        int checked = 0, off = 0, tooShort = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // The engine looks no further than D pixels; compare within that reach.
                if (x < c.firstSeedColumn - static_cast<int>(c.maximumDistance)) continue;
                float truth = std::numeric_limits<float>::max();
                // A seed's distance is at least its column offset, so seeds whose offset alone is
                // not below the best so far can be passed over without changing the minimum.
                for (const auto& [sx, sy] : seedList)
                    if (std::abs(sx - x) < truth)
                        truth = std::min(truth,
                                         std::hypot(static_cast<float>(sx - x), static_cast<float>(sy - y)));
                // Both sides are capped at D, so a pixel with no seed in reach compares equal
                // whatever larger value the program gives.
                const float expected = std::min(truth, c.maximumDistance);
                const float found =
                    std::min(gpu[static_cast<std::size_t>(y) * c.width + x], c.maximumDistance);
                ++checked;
                // The distance pass writes through a medium-precision output (Mesa rounds it to a
                // half float on a float target): allow that rounding.
                const float tolerance = 1.0e-3f * (1.0f + expected);
                if (std::fabs(found - expected) > tolerance) ++off;
                // Flooding passes on coordinates of real seeds, so a miss can only pick one
                // farther away. A shorter distance means corrupt coordinates, hence no allowance
                // at all.
                if (found < expected - tolerance) ++tooShort;  // never nearer than the nearest seed
            }
        EXPECT_EQ(tooShort, 0);
        EXPECT_LE(off, checked / 50) << off << " of " << checked
                                     << " pixels off";  // jump flooding's rare misses
    }
}

TEST_F(DistanceFieldGLTest, ALevelWithoutSeedsIsFarEverywhere) {
    // A flat picture has no pixel on one side of some levels: no texel finds a seed, and none may
    // be measured from pixel (0, 0) (which drew a speck in the corner).
    const int width = 9, height = 7;
    // Larger than any distance inside the picture, whose far corners are hypot(8, 6) = 10 pixels
    // apart, so a distance measured from some pixel by mistake cannot pass for "no seed".
    const float maximumDistance = 16.0f;
    // The vector is value-initialised to false, so no red byte is cleared and the whole picture
    // stays at 255.
    ITexture2D* gray = graySource(width, height, std::vector<bool>(static_cast<std::size_t>(width) * height));
    const std::vector<float> gpu =
        distances(jumpFlood(gray, width, height, maximumDistance), gray, width, height, maximumDistance);
    ASSERT_EQ(gpu.size(), static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < gpu.size(); ++i)
        EXPECT_NEAR(gpu[i], maximumDistance, 1e-2f) << "pixel " << i % width << ", " << i / width;
}

// Plain arithmetic on the processor, so it uses TEST without the fixture and runs without a
// graphics device.
TEST(DistanceFieldEdges, FollowTheVaryType) {
    struct Case {
        int vary;
        float width;
        float first, second;
    };
    // With the arguments 10 and 2, the first edge is 2 / 10. At width 3 the second is (2 + 3) / 10
    // for types 0 and 2, but 3 / 10 for types 1 and 3. In the negative-width rows the two edges
    // coincide.
    const Case cases[] = {{0, 3, 0.2f, 0.5f}, {2, 3, 0.2f, 0.5f}, {1, 3, 0.2f, 0.3f},  {3, 3, 0.2f, 0.3f},
                          {0, 0, 0.2f, 0.2f}, {1, 0, 0.2f, 0.0f}, {2, -1, 0.2f, 0.2f}, {3, -1, 0.2f, 0.2f}};
    for (const Case& c : cases) {
        const CVector2<float> edges = shaders::distanceFieldEdges(
            static_cast<shaders::DistanceFieldVary>(c.vary), 10.0f, 2.0f, c.width);
        EXPECT_FLOAT_EQ(edges.x, c.first) << c.vary << " " << c.width;
        EXPECT_FLOAT_EQ(edges.y, c.second) << c.vary << " " << c.width;
    }
}

// Adds fixed random inputs and a common line-drawing routine, so that two programs can be compared
// value by value under identical conditions.
class SquiggleAmplitudeGLTest : public DistanceFieldGLTest {
protected:
    static constexpr int kWidth = 16, kHeight = 12;

    // The wave texture the cases draw with, at the given amplitude.
    static shaders::SquiggleTexture wave(shaders::SquiggleWave kind, float amplitude) {
        // Frequency, shift and noise mix are all non-zero, so amplitude alone decides whether the
        // wave has an effect.
        return {.waveType = kind,
                .width = kWidth,
                .height = kHeight,
                .frequency = 2.5f,
                .shift = 0.3f,
                .amplitude = amplitude,
                .cosineFrequencyMultiplier = 1.5f,
                .cosineNoiseMix = 0.4f};
    }

    static shaders::DistanceFieldVary varyOf(bool vary) {
        return vary ? shaders::DistanceFieldVary::Width : shaders::DistanceFieldVary::None;
    }

    // The same seed value gives the same pixels on every call, which the exact comparisons below
    // depend on.
    std::vector<float> pattern(std::uint32_t seedValue, float scale) {
        std::mt19937 random(seedValue);
        std::uniform_real_distribution<float> value(0.0f, scale);
        std::vector<float> v(kWidth * kHeight * 4);
        for (float& x : v) x = value(random);
        return v;
    }

    // Draws a line program over fresh copies of the fixture's target.
    std::vector<float> drawLine(IShaderProgram* program, bool vary) {
        program->setUniform1f("uGray", 0.3f);
        // The 8.0f here goes with the 1 / 8 that the squiggle test sets as
        // uInvMaximumAbsoluteDistance; change them together.
        shaders::setEdgesUniform(program, shaders::distanceFieldEdges(varyOf(vary), 8.0f, 1.5f, 2.0f));
        if (vary) {
            program->setUniform2f("uVaryEdges", CVector2<float>(0.2f, 0.8f));
            program->setUniform1f("uExponent", 1.5f);
        }
        // Strokes are drawn over existing content, so each call starts from the same pattern(7)
        // background. Reusing a target would carry the previous strokes into the next comparison.
        ITexture2D* target = runner.floatTexture(kWidth, kHeight, pattern(7, 1.0f));
        return runner.drawFloat(program, {distance, grayImage, tensor}, target, true);
    }

    // Base class members are initialised first, so runner already exists here, and pattern() uses
    // nothing but its arguments and the static sizes.
    ITexture2D* distance = runner.floatTexture(kWidth, kHeight, pattern(1, 1.3f), true);
    ITexture2D* grayImage = runner.floatTexture(kWidth, kHeight, pattern(2, 1.0f), true);
    ITexture2D* tensor = runner.floatTexture(kWidth, kHeight, pattern(3, 1.0f), true);
};

TEST_F(SquiggleAmplitudeGLTest, AmplitudeZeroDrawsThePlainStrokes) {
    for (bool vary : {false, true}) {
        const shaders::DistanceFieldVary varyType = varyOf(vary);
        ProgramSlot* plain = runner.slot();
        shaders::buildDistanceFieldLineProgram(plain, varyType, true, {3}, shaders::Precision::High);
        // Drawn once per vary setting, then used as the reference for all seven wave kinds in both
        // the width and eigen variants.
        const std::vector<float> expected = drawLine(*plain, vary);
        for (int k = 0; k <= 6; ++k) {
            const auto kind = static_cast<shaders::SquiggleWave>(k);
            SCOPED_TRACE("vary " + std::to_string(vary) + ", kind " + std::to_string(k));
            ProgramSlot* squiggle = runner.slot();
            shaders::buildDistanceFieldSquiggleProgram(squiggle, varyType, true, {3}, kind, kBudget,
                                                       shaders::Precision::High);
            (*squiggle)->setUniform1f("uInvMaximumAbsoluteDistance", 1.0f / 8.0f);
            for (bool eigen : {false, true}) {
                ProgramSlot* e = runner.slot();
                shaders::buildDistanceFieldEigenSquiggleProgram(e,
                                                                {.varyType = varyType,
                                                                 .antialias = true,
                                                                 .channels = {3},
                                                                 .minor = kind == shaders::SquiggleWave::Cos,
                                                                 .waveKind = kind,
                                                                 .budget = kBudget,
                                                                 .precision = Precision::High});
                (*e)->setUniform2f("uInvTextureDimensions", CVector2<float>(1.0f / kWidth, 1.0f / kHeight));
                IShaderProgram* program = eigen ? *e : *squiggle;
                // The cast is unchecked, so both builders must put a DistanceFieldLineProgram in
                // their slot. The wave has to be set before drawLine(), which does not touch it.
                auto* line = static_cast<shaders::DistanceFieldLineProgram*>(program);
                line->wave.set(wave(kind, 0.0f));
                // Equality is exact, with no tolerance: at amplitude 0 the squiggle must reproduce
                // the plain program's floats, not merely come close.
                EXPECT_EQ(drawLine(program, vary), expected) << (eigen ? "eigen" : "width");
                // A real amplitude moves the strokes (the comparison above is not vacuous).
                line->wave.set(wave(kind, 3.0f));
                EXPECT_NE(drawLine(program, vary), expected) << (eigen ? "eigen" : "width");
            }
        }
    }
}

TEST_F(SquiggleAmplitudeGLTest, DisplacementOfAmplitudeZeroCopiesTheChosenChannels) {
    const std::vector<float> picture = pattern(4, 1.0f);
    ITexture2D* source = runner.floatTexture(kWidth, kHeight, picture);
    for (int k = 0; k <= 6; ++k) {
        const auto kind = static_cast<shaders::SquiggleWave>(k);
        ProgramSlot* s = runner.slot();
        shaders::SquiggleProgram* squiggle =
            shaders::buildSquiggleProgram(s, {.channels = {0, 2},
                                              .kind = kind,
                                              .useMask = true,
                                              .budget = kBudget,
                                              .img0Precision = Precision::High,
                                              .precision = Precision::High});
        // Fatal, because the wave is set through this pointer on the next line.
        ASSERT_NE(squiggle, nullptr);
        squiggle->wave.set(wave(kind, 0.0f));
        (*s)->setUniform2f("uInvTextureDimensions", CVector2<float>(1.0f / kWidth, 1.0f / kHeight));
        const std::vector<float> out =
            runner.drawFloat(*s, {source, tensor, nullptr, grayImage}, runner.floatTexture(kWidth, kHeight));
        ASSERT_EQ(out.size(), picture.size());
        // Starts as zeros, so green, which is not among channels 0 and 2, is expected to be 0. A
        // source pixel (r, g, b, a) must come out as (r, 0, b, 1), its own alpha replaced.
        std::vector<float> expected(picture.size());
        for (std::size_t i = 0; i < picture.size(); i += 4) {
            expected[i] = picture[i];
            expected[i + 2] = picture[i + 2];
            expected[i + 3] = 1.0f;
        }
        EXPECT_EQ(out, expected) << "kind " << k;
    }
}

}  // namespace
