// The geometry of an input: level chain, fitted rectangle, matrices and jump-flood step counts.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/PassRunners.h"
#include "engine/passes/DistanceFieldLines.h"
#include "engine/SizeChain.h"

namespace {

using HM::Graphics::CRectangle;

TEST(SizeChain, LevelsHalveRoundingUpDownToOneByOne) {
    const engine::LevelSizes chain = engine::levelChain(1000, 600);
    const std::vector<int> widths = {1000, 500, 250, 125, 63, 32, 16, 8, 4, 2, 1};
    const std::vector<int> heights = {600, 300, 150, 75, 38, 19, 10, 5, 3, 2, 1};
    EXPECT_EQ(chain.widths, widths);
    EXPECT_EQ(chain.heights, heights);
}

TEST(SizeChain, ShortChainsArePaddedAndEmptySizesRefused) {
    struct Case {
        int width, height;
        std::vector<int> widths, heights;
    };
    const Case cases[] = {
        {1, 1, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {3, 1, {3, 2, 1, 1}, {1, 1, 1, 1}},
        {0, 5, {}, {}},  // would never reach 1 x 1
        {5, 0, {}, {}},
        {-4, 4, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const engine::LevelSizes chain = engine::levelChain(c.width, c.height);
        EXPECT_EQ(chain.widths, c.widths);
        EXPECT_EQ(chain.heights, c.heights);
    }
}

TEST(SizeChain, FittedRectangleKeepsThePicturesAspectCentred) {
    struct Case {
        CRectangle viewport;
        int cropWidth, cropHeight, orientation;
        CRectangle expected;
    };
    const Case cases[] = {
        {{0, 0, 1000, 500}, 600, 800, 0, {312, 0, 376, 500}},  // portrait in landscape: pillar-boxed
        {{0, 0, 1000, 500}, 800, 600, 2, {312, 0, 376, 500}},  // on its side: the same picture
        {{0, 0, 500, 1000}, 800, 400, 0, {0, 375, 500, 250}},  // landscape in portrait: letter-boxed
        {{0, 0, 640, 480}, 640, 480, 0, {0, 0, 640, 480}},
        {{0, 0, 0, 0}, 640, 480, 0, {0, 0, 1, 1}},  // a 0 x 0 viewport counts as 1 x 1
    };
    for (const Case& c : cases) {
        const CRectangle fitted =
            engine::fittedOutputRectangle(c.viewport, c.cropWidth, c.cropHeight, c.orientation);
        EXPECT_EQ(fitted, c.expected)
            << c.cropWidth << "x" << c.cropHeight << " orientation " << c.orientation << " got " << fitted.x
            << "," << fitted.y << "," << fitted.width << "," << fitted.height;
    }
}

// The sides the warm-ups draw a picture's frames at: the line boil's frames are read back at the
// output's sides turned upright, and a wave drag's live frames on screen are drawn at those sides
// too, whatever the window.
TEST(SizeChain, FramesOfAnOutputDrawAtItsSidesTurnedUpright) {
    using Sides = std::vector<std::pair<int, int>>;
    const struct {
        int width, height, orientation;
        Sides sides;
    } cases[] = {
        {1280, 960, 0, {{1280, 960}}},
        // Turned on its side: the output's sides swap.
        {1280, 960, 6, {{960, 1280}}},
        // No picture: nothing to draw.
        {0, 960, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::frameLevelZeroSides(c.width, c.height, c.orientation), c.sides)
            << c.width << "x" << c.height << " orientation " << c.orientation;
}

TEST(SizeChain, InputTextureMatrixReadsTheCropInsideTheBuffer) {
    // A 100 x 50 crop at (20, 10) of a 200 x 100 buffer: the unit square maps onto it.
    const CMatrix4 m = engine::inputTextureMatrixFor(200, 100, 20, 10, 100, 50, 0);
    const CVector4 low = m * CVector4(0.0f, 0.0f, 0.0f, 1.0f);
    const CVector4 high = m * CVector4(1.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(low.x, 0.1f);
    EXPECT_FLOAT_EQ(low.y, 0.1f);
    EXPECT_FLOAT_EQ(high.x, 0.6f);
    EXPECT_FLOAT_EQ(high.y, 0.6f);
}

TEST(PassRunnerMath, JumpFloodStepsFollowTheSmallerOfSizeAndDistance) {
    struct Case {
        int width, height;
        float distance;
        int steps;
    };
    const Case cases[] = {
        {1024, 768, 100.0f, 6 + 1},  // M = 100: 64, 32, 16, 8, 4, 2, 1
        {1024, 768, 1.5f, 1},        // ceil(1.5) = 2: one step of 1
        {1024, 768, 1.0f, 0},       {1024, 768, 0.0f, 0},
        {1, 1, 100.0f, 0},          {40, 30, 1000.0f, 6},  // M = 40: 32, 16, ..., 1
        {1024, 768, 64.0f, 6},                             // a power of two: 32, ..., 1
        {1024, 768, -5.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::passes::jumpFloodStepCount(c.width, c.height, c.distance), c.steps)
            << c.width << "x" << c.height << " distance " << c.distance;
}

TEST(PassRunnerMath, OrthographicMatrixAndWindowProjection) {
    const CMatrix4 unit = engine::orthographicMatrix(0, 1, 0, 1, -1, 1);
    const CMatrix4 expected{2, 0, 0, -1, 0, 2, 0, -1, 0, 0, -1, 0, 0, 0, 0, 1};
    EXPECT_EQ(unit, expected);
    const CVector3 p = engine::projectToWindow(unit, 10, 20, 200, 100, CVector3(0.25f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(p.x, 10.0f + 50.0f);
    EXPECT_FLOAT_EQ(p.y, 20.0f + 50.0f);
    EXPECT_FLOAT_EQ(p.z, 0.5f);
}

}  // namespace
