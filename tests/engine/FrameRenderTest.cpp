// Input pictures through the frame render: read-back of style mode 3 in every orientation, the
// direct path onto the drawable, the size chain of an input, and what a frame refuses.
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ColorAdjustmentChanges.h"
#include "engine/SizeChain.h"
#include "platform/gl/Context.h"
#include "graphics/Shader.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace engine_test {
namespace {

using namespace HM::Graphics;

// A 3 x 2 picture of six distinct colours, named A..F row by row from the top:
//   A B C
//   D E F
struct Colour {
    std::uint8_t r, g, b;
};
// The position in this table carries meaning: letters() turns index i into 'A' + i, and the
// drawable test compares pixel i of the frame with entry i. No two entries may be equal, or
// letters() would report the later one for both.
const std::array<Colour, 6> kColours = {
    {{250, 10, 10}, {10, 240, 20}, {20, 30, 230}, {200, 200, 40}, {40, 190, 200}, {180, 60, 170}}};

// Tightly packed, 4 bytes a pixel with full alpha: 24 bytes in all, the top row first.
std::vector<std::uint8_t> fixtureRGBA() {
    std::vector<std::uint8_t> pixels;
    for (const Colour& c : kColours) pixels.insert(pixels.end(), {c.r, c.g, c.b, 255});
    return pixels;
}

// The rendered image as letters, rows top to bottom ('?' for a colour not in the fixture).
std::vector<std::string> letters(const RenderedImage& image) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            // Rows are stepped by bytesPerRow, not by 4 * width, so padding at the end of a row
            // does no harm.
            const std::uint8_t* p =
                image.pixels.data() + static_cast<std::size_t>(y) * image.bytesPerRow + 4 * x;
            // The read-back bytes run blue, green, red, so p[2] is compared with r. The match is
            // exact: a colour off by a single step in one channel stays '?'.
            char letter = '?';
            for (std::size_t i = 0; i < kColours.size(); ++i)
                if (p[2] == kColours[i].r && p[1] == kColours[i].g && p[0] == kColours[i].b)
                    letter = static_cast<char>('A' + i);
            row += letter;
        }
        rows.push_back(row);
    }
    return rows;
}

class FrameRender : public EngineFixture {
protected:
    // The pixels live in a local vector that is gone on return, so the draws that follow rely on
    // setInputPixels having finished with the pointer by then.
    bool setFixture(int orientation, int layout = 2) {
        std::vector<std::uint8_t> pixels = fixtureRGBA();
        // Layout 1 takes blue first: swapping bytes 0 and 2 turns B from 10, 240, 20 into 20, 240,
        // 10, while green and alpha keep their places.
        if (layout == 1)
            for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
        // The output sides are those of the picture before it is turned. They stay 3 x 2 for the
        // quarter turns too, although the image read back then has 2 columns and 3 rows.
        return engine->setInputPixels({.time = MediaTime{0, 60, true},
                                       .bufferWidth = 3,
                                       .bufferHeight = 2,
                                       .cropWidth = 3,
                                       .cropHeight = 2,
                                       .outputWidth = 3,
                                       .outputHeight = 2,
                                       .orientation = orientation,
                                       .pixelLayout = layout,
                                       .pixels = pixels.data()});
    }
};

TEST_F(FrameRender, ModeThreeReadBackShowsThePictureUprightInEveryOrientation) {
    struct Case {
        int orientation;
        std::vector<std::string> expected;
    };
    // Orientations 4 to 7 are 0 to 3 with each row reversed: 2 gives CF, BE, AD and 6 gives FC,
    // EB, DA. For 2, the right-hand column C, F of the input becomes the top row.
    const Case cases[] = {
        {0, {"ABC", "DEF"}},      // up
        {1, {"FED", "CBA"}},      // down: turned half way
        {2, {"CF", "BE", "AD"}},  // left: turned a quarter counter-clockwise
        {3, {"DA", "EB", "FC"}},  // right: a quarter clockwise
        {4, {"CBA", "FED"}},      // up mirrored
        {5, {"DEF", "ABC"}},      // down mirrored
        {6, {"FC", "EB", "DA"}},  // left mirrored
        {7, {"AD", "BE", "CF"}},  // right mirrored
    };
    engine->setStyleMode(StyleMode::None);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        ASSERT_TRUE(setFixture(c.orientation));
        const std::optional<RenderedImage> image = engine->drawCurrentImageToImage();
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(letters(*image), c.expected);
    }
    // BGRA input pixels give the same picture.
    ASSERT_TRUE(setFixture(0, 1));
    const std::optional<RenderedImage> bgra = engine->drawCurrentImageToImage();
    ASSERT_TRUE(bgra.has_value());
    EXPECT_EQ(letters(*bgra), (std::vector<std::string>{"ABC", "DEF"}));
}

TEST_F(FrameRender, ModeThreeIgnoresTheInputColourAdjustment) {
    // A "CA Pre" adjustment in effect: mode 3 never draws its program (a program compiles at its
    // first draw, so it stays unlinked) and shows the input as it is; mode 2 draws it.
    engine::setStageSetting(parametersOf(*engine).caPre, engine::StageSetting::YuanShadowsStrength, 0.8f);
    // Mode 3 has to come first. Both rounds share one engine and its program cache, so once mode 2
    // has linked the program it would no longer be pending when mode 3 is checked.
    for (int style : {3, 2}) {
        SCOPED_TRACE(style);
        engine->setStyleMode(styleModeOf(style));
        ASSERT_TRUE(setFixture(0));
        // Runs before the draw in both rounds, so the pending link seen after mode 3 also shows
        // that preparing the programs does not link this one.
        engine->preparePrograms();
        const std::optional<RenderedImage> image = engine->drawCurrentImageToImage();
        ASSERT_TRUE(image.has_value());
        const auto* pre = dynamic_cast<const CShaderProgram*>(
            programsOf(*engine).programCache.program(ProgramEntry::CaPre));
        ASSERT_NE(pre, nullptr);
        EXPECT_EQ(pre->linkPending(), style == 3);
        // Letters are compared for mode 3 alone, since the adjustment drawn in mode 2 may move the
        // colours away from the table's exact values.
        if (style == 3) {
            EXPECT_EQ(letters(*image), (std::vector<std::string>{"ABC", "DEF"}));
        }
    }
}

TEST_F(FrameRender, InputSetsTheSizeChainAndRefusesFramesItCannotDraw) {
    std::vector<std::uint8_t> pixels(1000 * 600 * 4, 128);
    engine->setCameraViewport(0, 0, 0, 0);
    // An empty viewport is kept as 1 x 1, so neither side is ever stored as 0 here.
    EXPECT_EQ(geometryOf(*engine).cameraViewport, (CRectangle{0, 0, 1, 1}));
    modesOf(*engine).outputMode = OutputMode::ReadBack;  // level 0 is the output size
    ASSERT_TRUE(
        engine->setInputPixels(InputFrame::whole(MediaTime{0, 60, true}, 1000, 600, 2, pixels.data())));
    // Each level halves the one before and rounds up: 125 gives 63, and 75 gives 38. Both sides
    // reach 1 at level 10, which makes the 11 entries the work textures and framebuffers are
    // counted against below.
    EXPECT_EQ(geometryOf(*engine).levelWidths,
              (std::vector<int>{1000, 500, 250, 125, 63, 32, 16, 8, 4, 2, 1}));
    EXPECT_EQ(geometryOf(*engine).levelHeights,
              (std::vector<int>{600, 300, 150, 75, 38, 19, 10, 5, 3, 2, 1}));
    EXPECT_EQ(workOf(*engine).sized.workPair.size(), 11u);
    EXPECT_EQ(workOf(*engine).sized.levelFramebuffers.size(), 11u);
    ASSERT_NE(workOf(*engine).sized.levelInputTexture[3], nullptr);
    EXPECT_EQ(workOf(*engine).sized.levelInputTexture[3]->width(), 125);
    EXPECT_NE(lookupsOf(*engine).maxChromaTexture, nullptr);

    // A side below 1 anywhere, a crop reaching outside the buffer, an unknown orientation or
    // layout is refused and the current input stays.
    const InputFrame whole = InputFrame::whole(MediaTime{1, 60, true}, 1000, 600, 2, pixels.data());
    // Each entry spoils one thing in an otherwise valid frame. The crops at -1 are only 10 long,
    // so their far edge, 9, lies inside and the near edge alone is at fault. For the crop far
    // right, 2147483600 + 100 passes the largest 32-bit int by 53, so a plain int sum could not be
    // relied on to find it outside.
    const std::vector<std::pair<const char*, std::function<void(InputFrame&)>>> refused = {
        {"buffer width 0", [](InputFrame& f) { f.bufferWidth = 0; }},
        {"crop height 0", [](InputFrame& f) { f.cropHeight = 0; }},
        {"output width 0", [](InputFrame& f) { f.outputWidth = 0; }},
        {"output height -1", [](InputFrame& f) { f.outputHeight = -1; }},
        {"crop shifted right", [](InputFrame& f) { f.cropX = 1; }},
        {"crop shifted down", [](InputFrame& f) { f.cropY = 1; }},
        {"crop left of the buffer", [](InputFrame& f) { f.cropX = -1, f.cropWidth = 10; }},
        {"crop above the buffer", [](InputFrame& f) { f.cropY = -1, f.cropHeight = 10; }},
        {"crop wider than the buffer", [](InputFrame& f) { f.cropWidth = 1001; }},
        {"crop far right", [](InputFrame& f) { f.cropX = 2147483600, f.cropWidth = 100; }},
        {"orientation 8", [](InputFrame& f) { f.orientation = 8; }},
        {"orientation -1", [](InputFrame& f) { f.orientation = -1; }},
        {"layout 3", [](InputFrame& f) { f.pixelLayout = 3; }},
        {"layout -1", [](InputFrame& f) { f.pixelLayout = -1; }},
    };
    for (const auto& [what, change] : refused) {
        // A fresh copy for each case, so that one change does not carry over into the next.
        InputFrame frame = whole;
        change(frame);
        EXPECT_FALSE(engine->setInputPixels(frame)) << what;
    }
    EXPECT_TRUE(inputOf(*engine).hasInput);
    EXPECT_EQ(geometryOf(*engine).levelWidths[0], 1000);
    EXPECT_EQ(inputOf(*engine).inputTime, (MediaTime{0, 60, true}));
    // A crop just inside the buffer's corner is taken.
    InputFrame corner = whole;
    // 999 + 1 = 1000 and 599 + 1 = 600: the crop ends exactly on the buffer's edges, the furthest
    // position that is still accepted.
    corner.cropX = 999;
    corner.cropY = 599;
    corner.cropWidth = corner.cropHeight = 1;
    EXPECT_TRUE(engine->setInputPixels(corner));
    EXPECT_EQ(geometryOf(*engine).subRectX, 999);
    EXPECT_EQ(geometryOf(*engine).subRectY, 599);

    // Null pixels drop the input; the next input builds everything again.
    EXPECT_TRUE(engine->setInputPixels(InputFrame::whole(MediaTime{0, 60, true}, 1000, 600, 2, nullptr)));
    // Dropping the input counts as success and returns true, unlike the refused frames above,
    // which return false and leave hasInput set.
    EXPECT_FALSE(inputOf(*engine).hasInput);
    EXPECT_EQ(inputOf(*engine).inputTexture, nullptr);
    EXPECT_EQ(workOf(*engine).sized.levelInputTexture[0], nullptr);
    EXPECT_NE(lookupsOf(*engine).maxChromaTexture, nullptr);  // lookups survive
    ASSERT_TRUE(setFixture(0));
    EXPECT_EQ(geometryOf(*engine).levelWidths[0], 3);
    EXPECT_NE(workOf(*engine).sized.levelInputTexture[0], nullptr);
}

// A device with an on-screen drawable.
class DirectFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the device is created on the layer, and its context is made current
        // before the engine is constructed.
        layer = std::make_unique<platform::DrawableLayer>(3, 2);
        device = createDevice(layer.get(), true, false, false, false);
        ASSERT_TRUE(device);
        ASSERT_TRUE(device->makeCurrent());
        engine = std::make_unique<MoxelGraphicsController>();
    }
    void TearDown() override {
        // The engine goes first, while the device its textures and framebuffers came from still
        // exists. Resetting is harmless if SetUp stopped early and left a pointer null.
        engine.reset();
        device.reset();
    }
    // Declared before the device, which is given a plain pointer to it: members are destroyed in
    // reverse order, so the layer outlives the device.
    std::unique_ptr<platform::DrawableLayer> layer;
    std::unique_ptr<IDevice> device;
    std::unique_ptr<MoxelGraphicsController> engine;
};

TEST_F(DirectFrame, DirectPathDrawsOntoTheDrawableNotIntoThePicture) {
    for (int style : {3, 2}) {
        SCOPED_TRACE(style);
        engine->setStyleMode(styleModeOf(style));
        engine->setCameraViewport(0, 0, 3, 2);
        const std::vector<std::uint8_t> pixels = fixtureRGBA();
        ASSERT_TRUE(
            engine->setInputPixels(InputFrame::whole(MediaTime{0, 60, true}, 3, 2, 2, pixels.data())));
        // The precondition for the direct path: picture and viewport are both 3 x 2.
        ASSERT_TRUE(geometryOf(*engine).outputMatchesViewport);
        // Read anew for each style, because the layer and its count carry over from one round to
        // the next.
        const int presents = layer->presentCount();
        engine->render();
        EXPECT_EQ(layer->presentCount(), presents + 1);
        const platform::PresentedFrame frame = layer->lastFrame();
        ASSERT_EQ(frame.width, 3);
        ASSERT_EQ(frame.height, 2);
        // A presented frame is red first, unlike the image letters() reads. Its rows start at the
        // top, so E, index 4, is found at bytes 16 to 18.
        for (std::size_t i = 0; i < kColours.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(frame.rgba[4 * i + 0], kColours[i].r);
            EXPECT_EQ(frame.rgba[4 * i + 1], kColours[i].g);
            EXPECT_EQ(frame.rgba[4 * i + 2], kColours[i].b);
        }
        // Without frameDirty nothing is drawn or presented.
        engine->render();
        EXPECT_EQ(layer->presentCount(), presents + 1);
    }
}

TEST_F(DirectFrame, WithoutAnInputTheFrameShowsTheNoInputColour) {
    // Green differs from the device's all-zero clear colour, so the pixel check can tell which of
    // the two filled the frame.
    modesOf(*engine).noInputColor = CVector4(0.0f, 1.0f, 0.0f, 1.0f);
    engine->render();
    const platform::PresentedFrame frame = layer->lastFrame();
    ASSERT_EQ(frame.rgba.size(), 3u * 2u * 4u);
    EXPECT_EQ(frame.rgba[0], 0);
    EXPECT_EQ(frame.rgba[1], 255);
    EXPECT_EQ(frame.rgba[2], 0);
    EXPECT_EQ(device->clearColor(), CVector4(0.0f, 0.0f, 0.0f, 0.0f));  // the device's colour is put back
}

TEST_F(DirectFrame, DrawBlackImageKeepsTheStyleMode) {
    engine->setStyleMode(StyleMode::Layers);
    engine->setCameraViewport(0, 0, 3, 2);
    device->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    engine->drawBlackImage();
    // 0 is the value of the Layers mode set above; drawing the black picture must not leave
    // another mode behind.
    EXPECT_EQ(parametersOf(*engine).params.moxelStyle, 0);
    // The frame stays marked, so the next render() draws again instead of leaving the black
    // picture standing.
    EXPECT_TRUE(modesOf(*engine).frameDirty);
    const platform::PresentedFrame frame = layer->lastFrame();
    ASSERT_FALSE(frame.rgba.empty());
    // Byte 18 is the blue channel of pixel 4, the middle of the bottom row. Blue is the one
    // channel in which black and the clear colour differ.
    EXPECT_EQ(frame.rgba[4 * 4 + 2], 0);  // black picture, not the blue clear colour
}

TEST_F(FrameRender, EveryStyleModeRendersAFrame) {
    // Modes 0 and 1 run their pass graphs to the end.
    for (int style : {0, 1, 2, 3}) {
        SCOPED_TRACE(style);
        engine->setStyleMode(styleModeOf(style));
        ASSERT_TRUE(setFixture(0));
        // The meter runs on across the styles, so each round compares with its own starting count:
        // one drawn image is one tick.
        const std::uint64_t ticks = modesOf(*engine).frameRateMeter.ticks();
        const std::optional<RenderedImage> image = engine->drawCurrentImageToImage();
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(modesOf(*engine).frameRateMeter.ticks(), ticks + 1);
        // Only the size is compared, as the modes may restyle the colours.
        EXPECT_EQ(image->width, 3);
        EXPECT_EQ(image->height, 2);
    }
}

}  // namespace
}  // namespace engine_test
