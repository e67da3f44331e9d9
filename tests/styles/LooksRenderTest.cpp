// Every listed look, applied through the style model's apply path on a fresh engine with the line
// boil the app starts with, renders a small photograph-like picture through the whole engine: no
// GL error, no program that failed to build, no uniform set that its program lacks, a picture that
// is not the input,
// and two boil frames that differ from each other. (The targets are 8-bit: a NaN in a program shows
// as some clamped byte, not as a NaN; the programs' NaN-freedom is checked where they are written.)
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"

namespace {

// The animation the app applies at start (the second of the list): four frames of boil.
constexpr const char* kStartAnimation = "Noise";

class LooksRender : public ::testing::TestWithParam<int> {};

TEST_P(LooksRender, RendersWithBoilingLines) {
    const styles::ListedLook& listed = styles::listedLooks()[static_cast<std::size_t>(GetParam())];
    const styles::StylePreset* look = styles::findLook(listed.className);
    ASSERT_NE(look, nullptr) << listed.className;
    const styles_test::MissingUniforms missing;
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    styles_test::applyAnimation(target, kStartAnimation);
    styles_test::applyLook(target, *look);

    const styles_test::Picture picture = styles_test::makePicture(64, 48);
    ASSERT_TRUE(styles_test::setPicture(target.engine(), picture));
    // The animation keeps its frames in the line-boil cache, as the render view draws them: the
    // first frame draws the layers and fills the cache, the next displaces the cached layers.
    target.engine().setLineBoilCache(LineBoilCache::Refresh);
    const std::optional<RenderedImage> first = styles_test::renderFrame(target.engine(), 0);
    target.engine().setLineBoilCache(LineBoilCache::Reuse);
    const std::optional<RenderedImage> second = styles_test::renderFrame(target.engine(), 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(missing.names(), "") << "uniforms set on programs that lack them";
    ASSERT_EQ(first->width, picture.width);
    ASSERT_EQ(first->height, picture.height);

    const int pixels = picture.width * picture.height;
    // Each look changes most of the picture; the boil moves at least the lines between frames.
    const int changed = styles_test::differingPixels(*first, picture, 8);
    const int boiled = styles_test::differingPixels(*first, *second, 0);
    EXPECT_GT(changed, pixels / 10) << "the look leaves the picture nearly as it was";
    EXPECT_GT(boiled, pixels / 100) << "frames 0 and 1 are the same";
    std::printf("%-10.*s changed %4d boiled %4d of %d pixels\n", static_cast<int>(listed.title.size()),
                listed.title.data(), changed, boiled, pixels);

    // A flat grey picture has nothing for a line to follow, and its four corners look alike
    // (a tone level with no pixel of its own once drew a speck at the picture's origin corner).
    styles_test::Picture flat = picture;
    for (std::size_t i = 0; i < flat.rgba.size(); ++i) flat.rgba[i] = i % 4 == 3 ? 255 : 128;
    ASSERT_TRUE(styles_test::setPicture(target.engine(), flat));
    target.engine().setLineBoilCache(LineBoilCache::Refresh);
    const std::optional<RenderedImage> plain = styles_test::renderFrame(target.engine(), 0);
    ASSERT_TRUE(plain);
    const int spread = styles_test::cornerSpread(*plain);
    std::printf("%-10.*s corner spread %d\n", static_cast<int>(listed.title.size()), listed.title.data(), spread);
    EXPECT_LE(spread, 1) << "the corners of a flat picture differ";
}

INSTANTIATE_TEST_SUITE_P(ListedLooks, LooksRender, ::testing::Range(0, static_cast<int>(styles::listedLooks().size())), [](const auto& info) {
    return std::string(styles::listedLooks()[static_cast<std::size_t>(info.param)].className);
});

}  // namespace
