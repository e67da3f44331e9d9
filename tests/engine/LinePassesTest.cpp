// The line machinery of style mode 0: tap counts and channel lists of the line programs, the
// levels of an Edge/Mask iteration, and whole frames of a step edge through the Edge and Mask
// sub-layers with every shock chain and output form.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/EdgeMaskPasses.h"
#include "engine/PassRunners.h"
#include "engine/passes/Shock.h"
#include "engine/passes/StructureTensor.h"
#include "engine/passes/XDoG.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

using engine::MoxelGraphicsController;

namespace engine_test {
namespace {

TEST(LinePrograms, TapCountsSnapToTheSizeSlot) {
    SizeSlot slot;
    slot.kernelSizes[2] = {9, 9};    // the size for 7 scaled up
    slot.kernelSizes[5] = {15, 15};  // the size for 13
    slot.kernelSizes[8] = {25, 25};  // the size for 19
    struct Case {
        double sigma;
        double scale;
        int taps;
    };
    const Case cases[] = {
        {0.5, 1.0, 9},   // 3 taps -> the size for 7
        {1.5, 1.0, 9},   // 7 taps -> the size for 7
        {3.0, 1.0, 15},  // 13 taps -> its own size
        {2.0, 1.0, 9},   // 9 taps, unscaled
        {5.0, 1.0, 25},  // 21 taps -> the size for 19
        {0.0, 1.0, 25},  // a single tap is no snapped size either
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::passes::snappedKernelSize(slot, c.sigma, c.scale), c.taps) << c.sigma << " at " << c.scale;

    EXPECT_EQ(engine::passes::shockStreamlineTaps(2.3f), 9);   // floor 9.2, odd
    EXPECT_EQ(engine::passes::shockStreamlineTaps(2.5f), 11);  // 10, even: plus one
    EXPECT_EQ(engine::passes::shockStreamlineTaps(0.0f), 1);
    EXPECT_EQ(engine::passes::shockStreamlineTaps(-3.0f), 1);
    EXPECT_EQ(engine::passes::shockStreamlineTaps(1e30f), 1023);
}

TEST(LinePrograms, ChannelListsWriteEachChannelOnlyWhenTheCountsMatch) {
    struct Case {
        bool saturation, separate, threeTone;
        std::vector<int> input, output;
        bool perChannel;
    };
    const Case cases[] = {
        {false, false, false, {0}, {0}, false},
        {true, false, false, {0, 1}, {0}, false},
        {true, true, false, {0, 1}, {0, 1}, true},
        {false, true, false, {0}, {0}, false},
        {false, false, true, {3}, {0}, false},
        // Three-tone with saturation reads two channels but writes one: a per-channel write would
        // put a two-component response into one channel and the program would not compile.
        {true, true, true, {3, 1}, {0}, false},
    };
    for (const Case& c : cases) {
        const engine::passes::XDoGChannels lists = engine::passes::xDoGChannels(c.saturation, c.separate, c.threeTone);
        EXPECT_EQ(lists.input, c.input);
        EXPECT_EQ(lists.output, c.output);
        EXPECT_EQ(lists.perChannelOutput, c.perChannel);
    }
}

TEST(EdgeMaskLevels, OutputAndFlowLevelsFollowTheMipmapSwitches) {
    struct Case {
        int mipmap;
        bool scale, flowFromMipmap;
        int increment;
        int output, flow;
    };
    const Case cases[] = {
        {0, false, false, 1, 0, 1}, {2, false, false, 2, 2, 3},  // the coarsest level at most
        {2, true, false, 1, 0, 1},  {2, true, true, 1, 0, 3},
        {3, false, false, 1, 3, 3}, {1, false, false, 0, 1, 1},
    };
    for (const Case& c : cases) {
        LineSubLayer sub;
        sub.scaleMipmapOn = c.scale;
        sub.flowFieldFromMipmapOn = c.flowFromMipmap;
        sub.flowFieldMipmapIncrement = c.increment;
        const engine::EdgeMaskLevels levels = engine::edgeMaskLevels(sub, c.mipmap);
        EXPECT_EQ(levels.output, c.output) << "mipmap " << c.mipmap;
        EXPECT_EQ(levels.flow, c.flow) << "mipmap " << c.mipmap;
    }
}

// A 48 x 32 picture: dark grey on the left half, light grey on the right.
class LineFrame : public EngineFixture {
protected:
    static constexpr int kWidth = 48;
    static constexpr int kHeight = 32;

    // Style mode 0 with Layer0's Edge alone, at its defaults.
    void useEdgeOnly() {
        engine->setStyleMode(StyleMode::Layers);
        parametersOf(*engine).layers[0].color.on = false;
        parametersOf(*engine).layers[0].edge.on = true;
    }

    // Dark on the left half and light on the right, or the other way round.
    bool setStepEdge(bool darkLeft = true) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth * kHeight * 4), 255);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t v = (x < kWidth / 2) == darkLeft ? 50 : 210;
                std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kWidth + x) * 4)];
                p[0] = p[1] = p[2] = v;
            }
        return engine->setInputPixels(
            InputFrame::whole(MediaTime{0, 60, true}, kWidth, kHeight, 2, pixels.data()));
    }

    // The darkest grey of a column over the middle rows of the picture.
    static int darkestInColumn(const RenderedImage& image, int x) {
        int darkest = 255;
        for (int y = image.height / 4; y < 3 * image.height / 4; ++y) {
            const std::uint8_t* p =
                image.pixels.data() + static_cast<std::size_t>(y) * image.bytesPerRow + 4 * x;
            darkest = std::min({darkest, int(p[0]), int(p[1]), int(p[2])});
        }
        return darkest;
    }
};

TEST_F(LineFrame, EdgeDefaultsDrawADarkLineAtAStepEdgeOnALightGround) {
    struct Case {
        std::string name;
        std::function<void(MoxelGraphicsController&)> apply;
        // Lines: a line at the edge on a light ground; Ground: only the light ground (the lines
        // may lie elsewhere); Tones: three-tone shading, darker on the dark side than the light.
        enum { Lines, Ground, Tones, Anything } expect;
    };
    const std::vector<Case> cases = {
        {"defaults (Vector lines, Baseline shock)", [](MoxelGraphicsController&) {}, Case::Lines},
        {"Smooth lines", [](MoxelGraphicsController& e) { parametersOf(e).layers[0].edge.type = 0; },
         Case::Lines},
        {"Quantized lines", [](MoxelGraphicsController& e) { parametersOf(e).layers[0].edge.type = 2; },
         Case::Lines},
        {"no shock", [](MoxelGraphicsController& e) { parametersOf(e).layers[0].edge.shockType = 2; },
         Case::Lines},
        {"GPU4 shock with tone mapping and edge smoothing",
         [](MoxelGraphicsController& e) {
             LineSubLayer& s = parametersOf(e).layers[0].edge;
             s.shockType = 1;
             s.gpu4ShockIterations = 2;
             s.gpu4ShockToneMappingOn = true;
             s.gpu4ShockEdgeSmoothingOn = true;
         },
         Case::Lines},
        {"two iterations, post-pass smoothing, separate channels",
         [](MoxelGraphicsController& e) {
             LineSubLayer& s = parametersOf(e).layers[0].edge;
             s.iterations = 2;
             s.xDoGPostPass1SmoothingOn = true;
             s.xDoGSaturationSeparateEdgeOn = true;
             s.xDoGSaturationSeparateShockOn = true;
         },
         Case::Lines},
        {"mipmap 1 scaled to level 0, flow from the mipmap",
         [](MoxelGraphicsController& e) {
             LineSubLayer& s = parametersOf(e).layers[0].edge;
             s.mipmap = 1;
             s.scaleMipmapOn = true;
             s.flowFieldFromMipmapOn = true;
             s.shockType = 2;
         },
         Case::Lines},
        {"mipmap 2, morphology and thinning",
         [](MoxelGraphicsController& e) {
             LineSubLayer& s = parametersOf(e).layers[0].edge;
             s.mipmap = 2;
             s.morphologicalIterations = 1;
             s.thinningIterations = 2;
             s.dfTwiceOn = true;
         },
         Case::Ground},
        {"three-tone with saturation and separate edge (Baseline picture chain)",
         [](MoxelGraphicsController& e) {
             LineSubLayer& s = parametersOf(e).layers[0].edge;
             s.threeToneOn = true;
             s.xDoGSaturationSeparateEdgeOn = true;
             s.shockIterations = 3;
             s.shockLastMipmap = 2;
         },
         Case::Tones},
        {"three-tone with the GPU4 picture chain",
         [](MoxelGraphicsController& e) {
             LineSubLayer& s = parametersOf(e).layers[0].edge;
             s.threeToneOn = true;
             s.shockType = 1;
             s.gpu4ShockLastMipmap = 1;
             s.gpu4ShockIterations = 1;
         },
         Case::Tones},
        {"noise texture with inverted input",
         [](MoxelGraphicsController& e) {
             LineSubLayer& s = parametersOf(e).layers[0].edge;
             s.noiseOn = true;
             s.noiseIterations = 2;
             s.invertInputOn = true;
         },
         Case::Anything},
        {"Mask inverted over a background colour, line boil from the cache",
         [](MoxelGraphicsController& e) {
             Layer& l = parametersOf(e).layers[0];
             l.mask.on = true;
             l.mask.invertOutputOn = true;
             l.useBackgroundColorOn = true;
             l.backgroundColorR = l.backgroundColorG = l.backgroundColorB = 1.0f;
             modesOf(e).squiggleCacheState = LineBoilCache::Refresh;
         },
         Case::Ground},
        {"guided then bilateral noise reduction",
         [](MoxelGraphicsController& e) { parametersOf(e).params.nrType = 4; }, Case::Lines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One engine for all cases: only the programs whose keys the settings change are built.
        parametersOf(*engine).params = EngineParameters{};
        parametersOf(*engine).layers[0] = Layer{};
        modesOf(*engine).squiggleCacheState = LineBoilCache::Off;
        useEdgeOnly();
        c.apply(*engine);
        // The settings were written past the setters: the next frame finds the programs again.
        programsOf(*engine).programCache.markDirty();
        ASSERT_TRUE(setStepEdge());
        const std::optional<RenderedImage> image = engine->drawCurrentImageToImage();
        ASSERT_TRUE(image.has_value());
        EXPECT_FALSE(device->checkError());
        ASSERT_EQ(image->width, kWidth);
        if (c.expect == Case::Anything) continue;
        if (c.expect == Case::Tones) {
            EXPECT_LT(darkestInColumn(*image, 3) + 100, darkestInColumn(*image, kWidth - 4));
            continue;
        }
        // Far from the edge the ground stays light on both sides of it.
        EXPECT_GE(darkestInColumn(*image, 3), 200);
        EXPECT_GE(darkestInColumn(*image, kWidth - 4), 200);
        if (c.expect != Case::Lines) continue;
        int darkest = 255;
        for (int x = kWidth / 2 - 3; x <= kWidth / 2 + 2; ++x)
            darkest = std::min(darkest, darkestInColumn(*image, x));
        EXPECT_LE(darkest, 60) << "no line at the edge";
    }
}

TEST_F(LineFrame, AWideFlowFieldHoldsTheHalfFloatsAHalfFloatOneWould) {
    // Where the flow fields are 32-bit floats, the walks must read the very values a half-float
    // flow field held: its last pass cuts them (the anisotropic smoothing) or a half-float result
    // is copied in (the Gaussian). The same flow field into a wide target and into a half-float one,
    // bit for bit, either way it ends.
    if (!::engine::flowFieldsWideOn(capabilitiesOf(*device))) GTEST_SKIP() << "flow fields are half floats here";
    useEdgeOnly();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth * kHeight * 4), 255);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float v = 128.0f + 100.0f * std::sin(0.7f * static_cast<float>(x) + 0.3f * static_cast<float>(y * y % 7));
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kWidth + x) * 4)];
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(255.0f - v);
            p[2] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
        }
    ASSERT_TRUE(engine->setInputPixels(InputFrame::whole(MediaTime{0, 60, true}, kWidth, kHeight, 2, pixels.data())));
    ASSERT_TRUE(engine->drawCurrentImageToImage().has_value());  // fills the level pictures
    HM::Graphics::IFramebufferObject* fbo = device->framebuffer()->createFramebufferObject();
    const auto bitsOf = [&](HM::Graphics::ITexture2D* texture) {
        const int w = texture->width(), h = texture->height();
        std::vector<float> rgba(static_cast<std::size_t>(w * h * 4));
        fbo->attachTexture(HM::Graphics::AttachmentPoint::COLOR_ATTACHMENT0, texture);
        device->framebuffer()->bind(fbo);
        EXPECT_TRUE(device->framebuffer()->readPixels(0, 0, w, h, HM::Graphics::PixelFormat::RGBA,
                                                      HM::Graphics::ReadPixelType::FLOAT, 4, rgba.data()));
        std::vector<std::uint32_t> bits;
        for (std::size_t i = 0; i < rgba.size(); ++i)
            if (i % 4 != 3) bits.push_back(std::bit_cast<std::uint32_t>(rgba[i]));
        return bits;
    };
    for (const bool anisotropic : {true, false}) {
        SCOPED_TRACE(anisotropic ? "anisotropic smoothing" : "Gaussian smoothing");
        parametersOf(*engine).params.stAnisotropicSmoothingOn = anisotropic;
        const ::engine::WorkTextureLease wide = workOf(*engine).flowField(1);
        ASSERT_NE(wide.get(), nullptr);
        HM::Graphics::ITexture2D* half = device->texture()->createTexture2D(
            ::engine::linearClampTemplate(), wide->width(), wide->height(), HM::Graphics::TextureFormat::RGB16F,
            HM::Graphics::PixelFormat::RGB, HM::Graphics::PixelType::HALF_FLOAT, 1, false, false, nullptr);
        ASSERT_NE(half, nullptr);
        HM::Graphics::ITexture2D* input = workOf(*engine).sized.levelInputTexture[1];
        ::engine::passes::computeFlowField(layerPassOf(*engine), -1, 0, 1, false, input, wide, ::engine::kQuadMatrix);
        ::engine::passes::computeFlowField(layerPassOf(*engine), -1, 0, 1, false, input, half, ::engine::kQuadMatrix);
        EXPECT_FALSE(device->checkError());
        const std::vector<std::uint32_t> wideBits = bitsOf(wide);
        const std::vector<std::uint32_t> halfBits = bitsOf(half);
        ASSERT_EQ(wideBits.size(), halfBits.size());
        int differing = 0, cutBelowAFloat = 0;
        for (std::size_t i = 0; i < wideBits.size(); ++i) {
            differing += wideBits[i] != halfBits[i];
            cutBelowAFloat += (wideBits[i] & 0x1fffu) == 0 && (wideBits[i] & 0x7fffffffu) != 0;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(cutBelowAFloat, static_cast<int>(wideBits.size() / 4)) << "the flow field holds no tensor";
        device->texture()->destroyTexture(half);
    }
    device->framebuffer()->destroyFramebufferObject(fbo);
}

TEST_F(LineFrame, AGPU4ChainWithNoPassesTakesTheInputAsItsBasePicture) {
    // "GPU4 Shock Iterations" 0 at level 0 with neither tone mapping nor edge smoothing: no pass of
    // the chain writes the base picture of three-tone lines, which must then be the input itself
    // rather than whatever an earlier frame left there.
    useEdgeOnly();
    LineSubLayer& s = parametersOf(*engine).layers[0].edge;
    s.threeToneOn = true;
    s.shockType = 1;
    s.gpu4ShockLastMipmap = 0;
    s.gpu4ShockIterations = 0;
    s.gpu4ShockToneMappingOn = false;
    s.gpu4ShockEdgeSmoothingOn = false;
    ASSERT_TRUE(setStepEdge());
    ASSERT_TRUE(engine->drawCurrentImageToImage().has_value());  // fills the level pictures
    // Made again after the read-back.
    const ::engine::WorkTextureLease base = workOf(*engine).basePicture();
    ASSERT_NE(base.get(), nullptr);
    HM::Graphics::IFramebufferObject* fbo = device->framebuffer()->createFramebufferObject();
    auto read = [&](HM::Graphics::ITexture2D* texture) {
        const int w = texture->width(), h = texture->height();
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 4));
        fbo->attachTexture(HM::Graphics::AttachmentPoint::COLOR_ATTACHMENT0, texture);
        device->framebuffer()->bind(fbo);
        EXPECT_TRUE(device->framebuffer()->readPixels(0, 0, w, h, HM::Graphics::PixelFormat::RGBA,
                                                      HM::Graphics::ReadPixelType::UNSIGNED_BYTE, 1, pixels.data()));
        return pixels;
    };
    // What an earlier frame left: black.
    fbo->attachTexture(HM::Graphics::AttachmentPoint::COLOR_ATTACHMENT0, base);
    device->framebuffer()->bind(fbo);
    device->setViewport(0, 0, base->width(), base->height());
    device->clear(true, false);

    ::engine::passes::runGPU4ShockPicture(layerPassOf(*engine), 0, 1, s, ::engine::kQuadMatrix);
    EXPECT_FALSE(device->checkError());
    const std::vector<std::uint8_t> input = read(workOf(*engine).sized.levelInputTexture[0]);
    const std::vector<std::uint8_t> picture = read(base);
    ASSERT_EQ(picture.size(), input.size());
    ASSERT_NE(std::count(input.begin(), input.end(), 50), 0) << "the level picture holds no input";
    int differing = 0;
    for (std::size_t i = 0; i < picture.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) differing += std::abs(int(picture[i + c]) - int(input[i + c])) > 1;
    EXPECT_EQ(differing, 0) << "the base picture is not the input";
    device->framebuffer()->destroyFramebufferObject(fbo);
}

}  // namespace
}  // namespace engine_test
