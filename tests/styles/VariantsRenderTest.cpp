// Every variant look applies through the style model's apply path and renders a tiny picture
// through the whole engine with no GL error, no program that failed to build and no uniform set that
// its program lacks. The variants are
// split into shards of neighbouring table entries (each shard its own test, so they run in
// parallel); a shard applies its variants in turn on one engine, as the app does when the look
// changes, so each look also rebuilds what the one before it left, and members of one family share
// most of their programs. (The targets are 8-bit: a NaN shows as some clamped byte, so NaN-freedom of
// the programs is checked where they are written, not here.)
//
// Nearly all of the time goes into compiling programs on the software rasteriser. For pictures this
// small the shard asks it (unless the environment already says otherwise) to compile without the
// optimiser's passes and to draw on the calling thread, and keeps the rasteriser's machine code in
// a program cache of the process's own, so that programs the variants share are made once: the
// programs, passes and checks stay the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"

namespace {

constexpr std::size_t kShards = 16;

class VariantsRender : public ::testing::TestWithParam<std::size_t> {};

TEST_P(VariantsRender, EveryVariantOfTheShardRenders) {
    const std::vector<std::string_view> names = styles::variantClassNames();
    ASSERT_EQ(names.size(), 369u);
    const std::size_t perShard = (names.size() + kShards - 1) / kShards;
    const std::size_t first = GetParam() * perShard;
    const std::size_t last = std::min(names.size(), first + perShard);

    setenv("GALLIVM_PERF", "nopt", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    styles_test::useRunProgramCache();
    const styles_test::MissingUniforms missing;
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    const styles_test::Picture picture = styles_test::makePicture(24, 16);
    for (std::size_t i = first; i < last; ++i) {
        SCOPED_TRACE(names[i]);
        const styles::StylePreset* look = styles::findLook(names[i]);
        ASSERT_NE(look, nullptr);
        styles_test::applyLook(target, *look);
        ASSERT_TRUE(styles_test::setPicture(target.engine(), picture));
        const std::optional<RenderedImage> image = styles_test::renderFrame(target.engine(), 0);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, picture.width);
        EXPECT_EQ(image->height, picture.height);
    }
    EXPECT_EQ(missing.names(), "") << "uniforms set on programs that lack them";
}

INSTANTIATE_TEST_SUITE_P(Shards, VariantsRender, ::testing::Range<std::size_t>(0, kShards));

}  // namespace
