// Zoom, compare split, the vignette control and the output rotation of the presented picture.
#include <cmath>

#include <vector>

#include "engine/ColorAdjustmentChanges.h"
#include "engine/PassRunners.h"
#include "engine/SizeChain.h"
#include "platform/gl/Context.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace engine_test {
namespace {

// The control is neutral at 0.5 and its strength is the distance from there, doubled. Begin falls
// from 0.707107 at strength 0 to 0.116 at strength 1, so both ends of the control share one begin
// and differ only in black: 0 darkens, 1 does not.
TEST(Vignette, ControlValueGivesTheThreeSettings) {
    struct Case {
        float value;
        float begin;  // "Vignette Begin" itself (the normalised value times 0.707107)
        bool on, black;
    };
    const Case cases[] = {
        {0.0f, 0.116f, true, true},
        {1.0f, 0.116f, true, false},
        {0.51f, 0.116f + 0.98f * (0.707107f - 0.116f), false, false},  // strength 0.02: off
        {0.5f, 0.707107f, false, false},
        {-3.0f, 0.116f, true, true},  // clamped to 0
    };
    for (const Case& c : cases) {
        const VignetteAdjustments a = MoxelGraphicsController::vignetteAdjustments(c.value);
        // The result holds begin divided by 0.707107, so it is multiplied back before it is
        // compared with the raw value in the table.
        EXPECT_NEAR(a.beginNormalized * 0.707107f, c.begin, 1e-5f) << c.value;
        EXPECT_EQ(a.on, c.on) << c.value;
        EXPECT_EQ(a.black, c.black) << c.value;
    }
}

class ImageOperations : public EngineFixture {};

// This is the way back from parameters to control value. The fields are written directly, so
// vignette() has to work from the parameters and not from a remembered control value. The begin of
// 0.116 stands for full strength on either side, and the black flag alone decides between 0 and 1.
TEST_F(ImageOperations, VignetteValueOfTheDefaultsIsNeutral) {
    EXPECT_NEAR(engine->vignette(), 0.5f, 1e-6f);
    parametersOf(*engine).caPost.vignetteBegin = 0.116f;
    EXPECT_NEAR(engine->vignette(), 0.0f, 1e-6f);
    parametersOf(*engine).caPost.vignetteBlackOn = false;
    EXPECT_NEAR(engine->vignette(), 1.0f, 1e-6f);
}

TEST_F(ImageOperations, ZoomScalesAboutTheCentre) {
    // Cleared first, so that the flag can show whether the 0.5 call below marked anything.
    geometryOf(*engine).geometryDirty = false;
    engine->setZoom(0.5f);
    // A factor below 1 is held to 1, which is the zoom already in force, so the geometry is not
    // marked either.
    EXPECT_EQ(geometryOf(*engine).zoom, 1.0f);
    EXPECT_FALSE(geometryOf(*engine).geometryDirty);
    engine->setZoom(2.0f);
    EXPECT_TRUE(geometryOf(*engine).geometryDirty);
    const CVector4 centre = geometryOf(*engine).zoomMatrix * CVector4(0.5f, 0.5f, 0.0f, 1.0f);
    const CVector4 corner = geometryOf(*engine).zoomMatrix * CVector4(1.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.y, 0.5f);
    // The corner lies 0.5 from the centre and doubles that distance: 0.5 + 0.5 * 2 = 1.5.
    EXPECT_FLOAT_EQ(corner.x, 1.5f);
    engine->setZoom(1.0f);
    // Compared exactly: going back to 1 has to leave no remainder of the earlier scale or offset.
    EXPECT_EQ(geometryOf(*engine).zoomMatrix, CMatrix4::identity());
}

TEST_F(ImageOperations, CompareSplitPointSnapsToPixelCentresAndShowingReleasesThePostProgram) {
    engine->setCompareSplitPoint(10.2f, 20.7f);
    // Each coordinate goes to the nearest whole number and then half a pixel is added: 10.2 gives
    // 10 + 0.5, while 20.7 gives 21 + 0.5 and not 20.5.
    EXPECT_EQ(parametersOf(*engine).caPost.splitPointX, 10.5f);
    EXPECT_EQ(parametersOf(*engine).caPost.splitPointY, 21.5f);
    programsOf(*engine).programCache.dirty = false;
    engine->setCompareShowing(false);  // unchanged: nothing released
    EXPECT_FALSE(programsOf(*engine).programCache.dirty);
    engine->setCompareShowing(true);
    EXPECT_TRUE(parametersOf(*engine).caPost.compareShowing);
    EXPECT_TRUE(programsOf(*engine).programCache.dirty);
}

TEST_F(ImageOperations, OutputRotationFromCode) {
    struct Case {
        int bufferWidth, bufferHeight;
        unsigned code;
        int viewportWidth, viewportHeight;
        float degrees;
    };
    // Buffer shape, code and view shape all count. Code 0 in a portrait view gives 0 for a
    // portrait buffer but 90 for a landscape one, and the portrait buffer drops from 0 to -90 when
    // the view turns landscape.
    const Case cases[] = {
        {480, 640, 0, 480, 640, 0.0f},                                    // portrait buffer, portrait view
        {640, 480, 1, 640, 480, -180.0f},                                 // -90 - 90
        {640, 480, 0, 480, 640, 90.0f},   {640, 480, 5, 480, 640, 0.0f},  // codes above 3: 0
        {480, 640, 3, 480, 640, 180.0f},  {480, 640, 0, 640, 480, -90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bufferWidth << "x" << c.bufferHeight << " code " << c.code);
        // The view's shape is not an argument of the call but is read from the geometry record, so
        // it has to be in place before the code is applied.
        geometryOf(*engine).cameraViewport = {0, 0, c.viewportWidth, c.viewportHeight};
        geometryOf(*engine).outputRect = geometryOf(*engine).cameraViewport;
        engine->setOutputRotationFromCode(c.bufferWidth, c.bufferHeight, c.code);
        // The table is in degrees and the engine keeps radians; the factor is pi / 180.
        EXPECT_FLOAT_EQ(geometryOf(*engine).outputRotation, c.degrees * 0.01745329251994f);
    }
}

TEST(OutputRotation, HalfTurnFillingTheViewportShowsThePictureUpsideDownAtFullSize) {
    const HM::Graphics::CRectangle rect{0, 0, 40, 30};
    const CMatrix4 m = engine::outputRotationMatrix(3.14159265f, rect, rect);
    struct Corner {
        float x, y, clipX, clipY;
    };
    // Without rotation (0,0) lands on clip (-1,-1); the half turn negates both axes and gives
    // (1,1). Corners that still reach 1 and -1 show that the picture was not shrunk, and the
    // centre stays at 0.
    for (const Corner& c :
         {Corner{0, 0, 1, 1}, Corner{1, 1, -1, -1}, Corner{1, 0, -1, 1}, Corner{0.5f, 0.5f, 0, 0}}) {
        const CVector4 p = m * CVector4(c.x, c.y, 0.0f, 1.0f);
        EXPECT_NEAR(p.x, c.clipX, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(p.y, c.clipY, 1e-5f) << c.x << "," << c.y;
    }
    // Angle 0 must give exactly the plain projection of the unit square, hence equality here and
    // not a tolerance.
    EXPECT_EQ(engine::outputRotationMatrix(0.0f, rect, rect), engine::orthographicMatrix(0, 1, 0, 1, -1, 1));
}

// The angle is absolute: if the second call added to the first, the rotation would read 2.
TEST_F(ImageOperations, TheSameAngleTwiceChangesNothing) {
    geometryOf(*engine).cameraViewport = {0, 0, 40, 30};
    geometryOf(*engine).outputRect = {0, 0, 40, 30};
    engine->applyOutputRotation(1.0f);
    EXPECT_EQ(geometryOf(*engine).outputRotation, 1.0f);
    engine->applyOutputRotation(1.0f);
    EXPECT_EQ(geometryOf(*engine).outputRotation, 1.0f);
}

// An 80 x 60 picture shown in a 20 x 15 view: level 0 is the view's size, a quarter of the picture's.
class PictureInASmallView : public ::testing::Test {
protected:
    // Both sizes are 4:3, so this picture fills the view without bars and one view pixel covers 4
    // x 4 picture pixels.
    static constexpr int kView[2] = {20, 15};
    static constexpr int kPicture[2] = {80, 60};

    // The order matters: the device is given a raw pointer to the layer, its context is current
    // before the engine is built, and the viewport is set before the picture so that the size
    // chain comes out at the view's size, as the last check confirms.
    void SetUp() override {
        layer = std::make_unique<platform::DrawableLayer>(kView[0], kView[1]);
        device = HM::Graphics::createDevice(layer.get(), true, false, false, false);
        ASSERT_TRUE(device);
        ASSERT_TRUE(device->makeCurrent());
        engine = std::make_unique<MoxelGraphicsController>();
        engine->setCameraViewport(0, 0, kView[0], kView[1]);
        // Pure red: the "CA Post" stage below turns it grey where it applies.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kPicture[0] * kPicture[1]), 0);
        pixels.resize(pixels.size() * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 230;
            pixels[i + 3] = 255;
        }
        ASSERT_TRUE(engine->setInputPixels(
            InputFrame::whole(MediaTime{0, 60, true}, kPicture[0], kPicture[1], 2, pixels.data())));
        ASSERT_EQ(geometryOf(*engine).levelWidths[0], kView[0]);
    }
    // The reverse of SetUp: the engine goes while its device still exists, and the layer outlives
    // the device that points to it.
    void TearDown() override {
        engine.reset();
        device.reset();
    }

    // The first column of the middle row that shows the picture unadjusted (red), or the width.
    int firstUnadjustedColumn() {
        // Settings may have been written straight into the records, so the frame is marked by hand
        // to have it drawn again before it is read.
        modesOf(*engine).frameDirty = true;
        engine->render();
        const platform::PresentedFrame frame = layer->lastFrame();
        EXPECT_EQ(frame.width, kView[0]);
        const int y = frame.height / 2;
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = &frame.rgba[static_cast<std::size_t>((y * frame.width + x) * 4)];
            // Grey has equal red and green, so it cannot pass both limits at once; the unadjusted
            // 230, 0, 0 does.
            if (p[0] > 150 && p[1] < 60) return x;
        }
        return frame.width;
    }

    std::unique_ptr<platform::DrawableLayer> layer;
    std::unique_ptr<HM::Graphics::IDevice> device;
    std::unique_ptr<MoxelGraphicsController> engine;
};

TEST_F(PictureInASmallView, TheCompareSplitFallsWhereItIsShownInTheView) {
    engine->setStyleMode(StyleMode::Adjusted);
    engine::setStageSetting(parametersOf(*engine).caPost, engine::StageSetting::SaturationStrength, 0.0f);
    EXPECT_EQ(firstUnadjustedColumn(), kView[0]);  // the whole picture adjusted
    // Switching on writes the split with the program; moving it writes it again: both in the
    // pixels of level 0, not of the picture.
    engine->setCompareSplitPoint(10.0f, 7.0f);
    engine->setCompareShowing(true);
    // The split snaps to 10.5, the centre of column 10, so columns 0 to 9 are adjusted and 10 is
    // the first that is not. Taken in picture pixels, four to a view pixel, the edge would show at
    // column 3.
    EXPECT_EQ(firstUnadjustedColumn(), 10);
    engine->setCompareSplitPoint(5.0f, 7.0f);
    EXPECT_EQ(firstUnadjustedColumn(), 5);
    engine->setCompareShowing(false);
    EXPECT_EQ(firstUnadjustedColumn(), kView[0]);
}

TEST_F(PictureInASmallView, AnImageAtTheOutputSizeLeavesTheViewAtItsOwnSize) {
    engine->setStyleMode(StyleMode::None);
    // The second round starts from a chain that has already gone to the picture's size and back,
    // so a size left over from the first read-back would show.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::optional<RenderedImage> image = engine->drawCurrentImageToImage();
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, kPicture[0]);
        EXPECT_EQ(image->height, kPicture[1]);
        // The next frame on screen is drawn at the view's size again.
        modesOf(*engine).frameDirty = true;
        engine->render();
        EXPECT_EQ(geometryOf(*engine).levelWidths[0], kView[0]);
        EXPECT_EQ(geometryOf(*engine).levelHeights[0], kView[1]);
        EXPECT_EQ(layer->lastFrame().width, kView[0]);
    }
}

// Frames on screen drawn at the output size (the live preview between two line-boil sequences): a
// picture of another shape than the view is drawn on its own size chain, the one the read-back
// draws on, and shown scaled into its rectangle of the view, with the bars above and below it
// left clear; the read-back after it keeps that chain's textures.
TEST_F(PictureInASmallView, FramesOnScreenAtTheOutputSizeShowThePictureInItsRectangle) {
    constexpr int kWide[2] = {80, 30};  // shown 20 x 9 in the 20 x 15 view, 3 rows of bars each side
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWide[0] * kWide[1]) * 4, 0);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 230;
        pixels[i + 3] = 255;
    }
    ASSERT_TRUE(engine->setInputPixels(
        InputFrame::whole(MediaTime{0, 60, true}, kWide[0], kWide[1], 2, pixels.data())));
    engine->setStyleMode(StyleMode::None);
    // Counts the red pixels of one row: the full width where the picture covers it, 0 in a cleared
    // bar.
    const auto red = [](const platform::PresentedFrame& frame, int row) {
        int count = 0;
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = &frame.rgba[static_cast<std::size_t>((row * frame.width + x) * 4)];
            if (p[0] > 150 && p[1] < 60) ++count;
        }
        return count;
    };
    // What is shown must be the same in both passes; only the size of level 0 differs. The output
    // size comes last because the checks after the loop need that setting still on.
    for (const bool atOutputSize : {false, true}) {
        SCOPED_TRACE(atOutputSize ? "at the output size" : "at the view's size");
        engine->setScreenAtOutputSize(atOutputSize);
        modesOf(*engine).frameDirty = true;
        engine->render();
        EXPECT_EQ(geometryOf(*engine).levelWidths[0], atOutputSize ? kWide[0] : kView[0]);
        EXPECT_EQ(geometryOf(*engine).levelHeights[0], atOutputSize ? kWide[1] : 9);
        const platform::PresentedFrame frame = layer->lastFrame();
        ASSERT_EQ(frame.height, kView[1]);
        // The picture takes rows 3 to 11 of the 15, so row 7 lies inside it while rows 0 and 14
        // lie in the bars.
        EXPECT_EQ(red(frame, kView[1] / 2), kView[0]) << "the picture across the middle row";
        EXPECT_EQ(red(frame, 0), 0) << "the bar above";
        EXPECT_EQ(red(frame, kView[1] - 1), 0) << "the bar below";
    }
    // Kept only to compare addresses: a chain built anew for the read-back or for the next frame
    // would normally put another texture here.
    const HM::Graphics::ITexture2D* level0 = workOf(*engine).sized.levelInputTexture[0];
    ASSERT_TRUE(engine->drawCurrentImageToImage().has_value());
    EXPECT_EQ(workOf(*engine).sized.levelInputTexture[0], level0) << "the read-back drew on the same chain";
    modesOf(*engine).frameDirty = true;
    engine->render();
    EXPECT_EQ(workOf(*engine).sized.levelInputTexture[0], level0) << "and so does the next frame on screen";
}

}  // namespace
}  // namespace engine_test
