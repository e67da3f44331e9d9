// The level textures only some looks draw with (the level-0 flow field, the base and tone pictures,
// the iteration textures) are made when a look first draws with them: a look that needs one finds
// it at the level's size after its frame, and a look that does not leaves it unmade, which is what
// keeps a full-size still of such a look smaller. A picture read back releases the level-0 ones
// before the image's memory is taken, and the next frame makes them again as it needs them.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>

#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"

namespace {

struct LookTextures {
    const char* title;
    bool flowField;  // the level-0 flow field
    bool basePicture;
    bool tones;      // the quantized tone picture
    bool iteration;  // the level-0 iteration texture
};

const LookTextures kLooks[] = {
    {"Original", false, false, false, false},
    {"Cartoon", true, true, true, false},
    {"B/W", false, false, true, true},
};

// Test names and failures show the look's title.
void PrintTo(const LookTextures& c, std::ostream* out) {
    *out << c.title;
}

class LookTextureUse : public ::testing::TestWithParam<LookTextures> {};

bool madeAtLevelZero(const MoxelGraphicsController& engine, const HM::Graphics::OwnedTexture& texture) {
    return texture != nullptr && texture->width() == engine.levelWidths[0] &&
           texture->height() == engine.levelHeights[0];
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
    EXPECT_EQ(engine.sized.flowFieldTexture[0], nullptr);
    EXPECT_EQ(engine.sized.basePictureTexture, nullptr);
    EXPECT_EQ(engine.sized.quantizedToneTexture, nullptr);
    EXPECT_EQ(engine.sized.levelWorkTextures[0], nullptr);
    EXPECT_EQ(engine.sized.singleChannelMaskTexture, nullptr);
    // A frame on screen keeps what it made.
    engine.setSquiggleFrameNumber(0);
    engine.render();
    EXPECT_EQ(madeAtLevelZero(engine, engine.sized.flowFieldTexture[0]), c.flowField);
    EXPECT_EQ(madeAtLevelZero(engine, engine.sized.basePictureTexture), c.basePicture);
    EXPECT_EQ(madeAtLevelZero(engine, engine.sized.quantizedToneTexture), c.tones);
    EXPECT_EQ(madeAtLevelZero(engine, engine.sized.levelWorkTextures[0]), c.iteration);
    // No faces were handed in: the feature mask is never drawn.
    EXPECT_EQ(engine.sized.singleChannelMaskTexture, nullptr);
    // A picture read back lets the level-0 ones go, and a frame read back again draws the same
    // picture with them made anew.
    const std::optional<RenderedImage> first = styles_test::renderFrame(engine, 0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(engine.sized.flowFieldTexture[0], nullptr);
    EXPECT_EQ(engine.sized.basePictureTexture, nullptr);
    EXPECT_EQ(engine.sized.quantizedToneTexture, nullptr);
    EXPECT_EQ(engine.sized.levelWorkTextures[0], nullptr);
    const std::optional<RenderedImage> again = styles_test::renderFrame(engine, 0);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->pixels, first->pixels);
    // A new picture of another size starts the chain again without them.
    ASSERT_TRUE(styles_test::setPicture(engine, styles_test::makePicture(40, 24)));
    EXPECT_EQ(engine.sized.flowFieldTexture[0], nullptr);
    EXPECT_EQ(engine.sized.basePictureTexture, nullptr);
}

std::string lookName(const ::testing::TestParamInfo<LookTextures>& info) {
    std::string name = info.param.title;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Looks, LookTextureUse, ::testing::ValuesIn(kLooks), lookName);

}  // namespace
