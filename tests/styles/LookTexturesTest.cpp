// The level textures only some looks draw with (the level-0 flow field, the half-float work pair,
// the base and tone pictures, the iteration textures) are made when a look first draws with them:
// a look that does not draw with one leaves it unmade, which is what keeps a full-size still of such
// a look smaller. Within a frame, the level-0 work a finished sub-layer leaves is released when a
// later pass must make a level-0 texture, so a frame never holds every texture it made at once. A
// picture read back releases the level-0 ones before the image's memory is taken, and the next frame
// makes them again as it needs them.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "styles/StyleRegistry.h"
#include "tests/engine/support/EngineRecordAccess.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"

using engine::MoxelGraphicsController;

namespace {

// What a look draws with at level 0 (a texture it draws with may have been released again by the
// end of the frame, to make room for a later sub-layer's).
struct LookTextures {
    const char* title;
    bool flowField;  // the level-0 flow field
    bool basePicture;
    bool tones;      // the quantized tone picture
    bool iteration;  // the level-0 iteration texture
    int floatWork;   // how many of the level-0 half-float work pair: none, the first, or both
};

const LookTextures kLooks[] = {
    {"Original", false, false, false, false, 1},
    {"Cartoon", true, true, true, false, 2},
    {"B/W", false, false, true, true, 2},
};

// Test names and failures show the look's title.
void PrintTo(const LookTextures& c, std::ostream* out) {
    *out << c.title;
}

class LookTextureUse : public ::testing::TestWithParam<LookTextures> {};

bool madeAtLevelZero(const MoxelGraphicsController& engine, const HM::Graphics::OwnedTexture& texture) {
    return texture != nullptr && texture->width() == geometryOf(engine).levelWidths[0] &&
           texture->height() == geometryOf(engine).levelHeights[0];
}

TEST_P(LookTextureUse, MadeOnlyForTheLooksThatDrawWithThem) {
    const LookTextures& c = GetParam();
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    const styles::StylePreset* look = styles::findLookByTitleOrClass(c.title);
    ASSERT_NE(look, nullptr) << c.title;
    styles_test::applyLook(target, *look);
    MoxelGraphicsController& engine = target.engine();
    ASSERT_TRUE(styles_test::setPicture(engine, styles_test::makePicture(48, 32)));
    // None is made with the size chain.
    EXPECT_EQ(workOf(engine).sized.flowFieldTexture[0], nullptr);
    EXPECT_EQ(workOf(engine).sized.basePictureTexture, nullptr);
    EXPECT_EQ(workOf(engine).sized.quantizedToneTexture, nullptr);
    EXPECT_EQ(workOf(engine).sized.levelWorkTextures[0], nullptr);
    EXPECT_EQ(workOf(engine).sized.singleChannelMaskTexture, nullptr);
    for (const auto& slot : workOf(engine).sized.floatWorkPair[0]) EXPECT_EQ(slot, nullptr);
    // A frame on screen makes only what the look draws with; what it still holds is at level 0's size.
    engine.setSquiggleFrameNumber(0);
    engine.render();
    auto drawnWith = [&](const HM::Graphics::OwnedTexture& texture, bool drawsWith) {
        return texture == nullptr || (drawsWith && madeAtLevelZero(engine, texture));
    };
    EXPECT_TRUE(drawnWith(workOf(engine).sized.flowFieldTexture[0], c.flowField));
    EXPECT_TRUE(drawnWith(workOf(engine).sized.basePictureTexture, c.basePicture));
    EXPECT_TRUE(drawnWith(workOf(engine).sized.quantizedToneTexture, c.tones));
    EXPECT_TRUE(drawnWith(workOf(engine).sized.levelWorkTextures[0], c.iteration));
    EXPECT_TRUE(drawnWith(workOf(engine).sized.floatWorkPair[0][0], c.floatWork >= 1));
    EXPECT_TRUE(drawnWith(workOf(engine).sized.floatWorkPair[0][1], c.floatWork >= 2));
    // No faces were handed in: the feature mask is never drawn.
    EXPECT_EQ(workOf(engine).sized.singleChannelMaskTexture, nullptr);
    // A picture read back lets the level-0 ones go, and a frame read back again draws the same
    // picture with them made anew.
    const std::optional<RenderedImage> first = styles_test::renderFrame(engine, 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(workOf(engine).sized.flowFieldTexture[0], nullptr);
    EXPECT_EQ(workOf(engine).sized.basePictureTexture, nullptr);
    EXPECT_EQ(workOf(engine).sized.quantizedToneTexture, nullptr);
    EXPECT_EQ(workOf(engine).sized.levelWorkTextures[0], nullptr);
    const std::optional<RenderedImage> again = styles_test::renderFrame(engine, 0);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->pixels, first->pixels);
    // A new picture of another size starts the chain again without them.
    ASSERT_TRUE(styles_test::setPicture(engine, styles_test::makePicture(40, 24)));
    EXPECT_EQ(workOf(engine).sized.flowFieldTexture[0], nullptr);
    EXPECT_EQ(workOf(engine).sized.basePictureTexture, nullptr);
}

// A look of several sub-layers, one of them drawn twice ("Comic"): the frame releases work a finished
// sub-layer (or iteration) left before it makes more, so it never holds all it made at once; the
// textures made anew draw the same picture, and the same as an engine that never drew before.
TEST(LookTextureRelease, AFrameReleasesFinishedWorkBeforeMakingMore) {
    const styles::StylePreset* look = styles::findLookByTitleOrClass("Comic");
    ASSERT_NE(look, nullptr);
    const styles_test::Picture picture = styles_test::makePicture(48, 32);
    styles_test::EngineTarget fresh;
    ASSERT_TRUE(fresh.start()) << "no OpenGL ES 3 device";
    styles_test::applyLook(fresh, *look);
    ASSERT_TRUE(styles_test::setPicture(fresh.engine(), picture));
    const std::optional<RenderedImage> reference = styles_test::renderFrame(fresh.engine(), 0);
    ASSERT_TRUE(reference.has_value());

    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start());
    styles_test::applyLook(target, *look);
    MoxelGraphicsController& engine = target.engine();
    ASSERT_TRUE(styles_test::setPicture(engine, picture));
    // A frame on screen first, so that the frame read back finds work textures left by it.
    engine.setSquiggleFrameNumber(0);
    engine.render();
    HM::Graphics::resetTextureMemoryPeak();
    const HM::Graphics::TextureMemoryStatistics before = HM::Graphics::textureMemoryStatistics();
    const std::optional<RenderedImage> frame = styles_test::renderFrame(engine, 0);
    ASSERT_TRUE(frame.has_value());
    const HM::Graphics::TextureMemoryStatistics after = HM::Graphics::textureMemoryStatistics();
    const long long made = after.madeBytes - before.madeBytes;
    const long long halfFloatPicture = 48LL * 32 * 8;
    EXPECT_GT(made, 0) << "the frame read back made no texture again";
    // Had nothing been released before a texture was made, the peak would be all of it on top.
    EXPECT_LE(after.peakBytes, before.liveBytes + made - halfFloatPicture);
    EXPECT_EQ(frame->pixels, reference->pixels);
}

// Every pass holds the lease of each work texture it draws with, for as long as it draws with it: a
// frame of a look meets no lease at its marks and leaves none behind. A texture that another holder
// still has when a sub-layer finishes is reported, as the next sub-layer's passes would draw over it.
class LookTextureLeases : public ::testing::TestWithParam<const char*> {};

TEST_P(LookTextureLeases, AFrameMeetsNoLeaseButThoseOfOtherHolders) {
    const char* title = GetParam();
    SCOPED_TRACE(title);
    const styles::StylePreset* look = styles::findLookByTitleOrClass(title);
    ASSERT_NE(look, nullptr);
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    styles_test::applyLook(target, *look);
    MoxelGraphicsController& engine = target.engine();
    engine::WorkTextures& work = workOf(engine);
    std::vector<std::string> faults;
    work.setFaultHandler([&](std::string_view fault) { faults.emplace_back(fault); });
    ASSERT_TRUE(styles_test::setPicture(engine, styles_test::makePicture(48, 32)));
    // Frames on screen, and of a line-boil sequence read back.
    engine.setSquiggleFrameNumber(0);
    engine.render();
    EXPECT_EQ(work.outstandingLeases(), 0u);
    ASSERT_TRUE(styles_test::renderFrame(engine, 0).has_value());
    ASSERT_TRUE(styles_test::renderFrame(engine, 1).has_value());
    EXPECT_EQ(work.outstandingLeases(), 0u);
    EXPECT_TRUE(faults.empty()) << faults.front();
    // A holder keeps the picture of the level-0 work pair across a frame.
    faults.clear();
    engine.setSquiggleFrameNumber(0);
    engine.render();
    {
        const engine::WorkTextureLease kept = work.workPairTexture(0, 0);
        modesOf(engine).frameDirty = true;
        engine.render();
        EXPECT_EQ(work.outstandingLeases(), 1u);
    }
    if (std::string(title) == "Original") {
        // The whole picture displaced: no sub-layer, no mark.
        EXPECT_TRUE(faults.empty());
    } else {
        ASSERT_FALSE(faults.empty());
        EXPECT_EQ(faults.front(), "a sub-layer is finished");
    }
    work.setFaultHandler({});
}

// A look's title as a case's name.
std::string caseName(std::string title) {
    for (char& ch : title)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return title;
}

// Each look its own case, so that none runs long.
INSTANTIATE_TEST_SUITE_P(Looks, LookTextureLeases, ::testing::Values("Original", "Cartoon", "B/W", "Comic"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return caseName(info.param); });

std::string lookName(const ::testing::TestParamInfo<LookTextures>& info) {
    return caseName(info.param.title);
}

INSTANTIATE_TEST_SUITE_P(Looks, LookTextureUse, ::testing::ValuesIn(kLooks), lookName);

}  // namespace
