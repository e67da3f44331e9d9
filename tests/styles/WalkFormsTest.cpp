// A look's curvature-limited walks are drawn looping until the background warm-up has left their
// written-out code on disk, then written out: both forms must draw every listed look byte for byte
// the same, the line boil's first frame (every layer drawn) and a frame from its cache. A look
// whose frames walk draws with other programs in each form (so both forms are drawn here), and
// those whose redraws the written-out walk is for do walk.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "styles/StyleRegistry.h"
#include "tests/styles/support/EngineTarget.h"
#include "tests/styles/support/RenderCheck.h"

namespace {

using engine::MoxelGraphicsController;

// Looks that walk along the flow with the curvature-limited walk (NME Adaptive on).
const std::set<std::string, std::less<>> kWalkingLooks = {"Cartoon", "Hatched", "Defined", "B/W"};

std::vector<std::string> listedTitles() {
    std::vector<std::string> titles;
    for (const styles::ListedLook& listed : styles::listedLooks()) titles.emplace_back(listed.title);
    return titles;
}

// The two frames as one row of bytes each (B, G, R; the unused byte left out).
std::vector<std::uint8_t> bytesOf(const RenderedImage& image) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                bytes.push_back(image.pixels[static_cast<std::size_t>(y) * image.bytesPerRow + 4 * x + c]);
    return bytes;
}

class WalkForms : public ::testing::TestWithParam<std::string> {};

TEST_P(WalkForms, DrawTheLookByteForByteTheSame) {
    styles_test::usePrivateProgramCache();
    const styles::StylePreset* look = styles::findLookByTitleOrClass(GetParam());
    ASSERT_NE(look, nullptr) << GetParam();
    styles_test::EngineTarget target;
    ASSERT_TRUE(target.start()) << "no OpenGL ES 3 device";
    styles_test::applyAnimation(target, "Noise");
    styles_test::applyLook(target, *look);
    MoxelGraphicsController& engine = target.engine();
    // Large enough that the walks take several steps a side.
    const styles_test::Picture picture = styles_test::makePicture(320, 200);
    ASSERT_TRUE(styles_test::setPicture(engine, picture));

    std::vector<std::uint8_t> drawn[2];
    std::vector<std::uint64_t> programs[2];
    for (const shaders::WalkForm form : {shaders::WalkForm::Loop, shaders::WalkForm::WrittenOut}) {
        SCOPED_TRACE(form == shaders::WalkForm::WrittenOut ? "written out" : "looping");
        const int f = form == shaders::WalkForm::WrittenOut;
        engine.setWalkForm(form);
        for (int frame = 0; frame < 2; ++frame) {
            engine.setLineBoilCache(frame == 0 ? LineBoilCache::Refresh : LineBoilCache::Reuse);
            const std::optional<RenderedImage> image = styles_test::renderFrame(engine, frame);
            ASSERT_TRUE(image);
            const std::vector<std::uint8_t> bytes = bytesOf(*image);
            drawn[f].insert(drawn[f].end(), bytes.begin(), bytes.end());
        }
        programs[f] = engine.programKeyHashes();
    }
    if (kWalkingLooks.count(GetParam())) {
        EXPECT_NE(programs[0], programs[1]) << "no walk drawn in either form";
    }
    EXPECT_TRUE(drawn[0] == drawn[1]) << "the forms drew " << GetParam() << " differently";
}

INSTANTIATE_TEST_SUITE_P(Looks, WalkForms, ::testing::ValuesIn(listedTitles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
