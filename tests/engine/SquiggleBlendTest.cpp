// The last line-boil displacement of a layer blended straight onto the composite must leave the
// composite exactly as the displacement into the 8-bit layer texture followed by the layer blend
// leaves it: a last-bit difference would show as a flicker between boil frames.
#include <cstdint>
#include <random>
#include <vector>

#include "engine/FullScreenPass.h"
#include "graphics/Shader.h"
#include "shaders/Half.h"
#include "shaders/SharedVertexShaders.h"
#include "shaders/SquigglePrograms.h"
#include "tests/engine/support/EngineFixture.h"
#include "tests/engine/support/EngineRecordAccess.h"

namespace engine_test {
namespace {

using namespace HM::Graphics;

// Draws the same random picture, flow tensor and composite along two routes and counts the bytes
// in which the results differ. One route displaces into a layer texture and then blends that
// layer; the other runs the fused program straight onto a second copy of the composite. Drawing
// and reading back share a single framebuffer, and each attaches its own texture first, so neither
// depends on what was attached before. The test body must create that framebuffer before the first
// draw.
class SquiggleBlend : public EngineFixture {
protected:
    // The textures and the framebuffer are destroyed through the device, so this runs ahead of the
    // base teardown. The framebuffer is still null when an assertion ends the test before creating
    // it.
    void TearDown() override {
        for (ITexture2D* texture : textures) device->texture()->destroyTexture(texture);
        if (framebuffer != nullptr) device->framebuffer()->destroyFramebufferObject(framebuffer);
        EngineFixture::TearDown();
    }

    // Each texture is recorded for teardown, so the textures of earlier cases stay alive while
    // later cases run. Passing null pixels leaves the content unset until something is drawn into
    // it.
    ITexture2D* makeTexture(const CTextureTemplate& sampling, int width, int height, TextureFormat internal,
                            PixelFormat format, PixelType type, const void* pixels) {
        ITexture2D* texture = device->texture()->createTexture2D(sampling, width, height, internal, format, type,
                                                                 1, false, false, pixels);
        textures.push_back(texture);
        return texture;
    }

    // Each input pairs a texture unit with its texture. The program's uniforms must be set
    // beforehand. Nothing here clears the target, so its earlier pixels remain for a blending
    // program to work on.
    void drawInto(ITexture2D* target, IShaderProgram* program,
                  std::initializer_list<std::pair<int, ITexture2D*>> inputs) {
        framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
        device->framebuffer()->bind(framebuffer);
        // The viewport follows the target, since the sizes change from case to case.
        device->setViewport(0, 0, target->width(), target->height());
        for (const auto& [unit, texture] : inputs) device->texture()->bind(unit, texture);
        engine::drawQuad(*device, program, objectsOf(*engine).quad);
    }

    std::vector<std::uint8_t> readBack(ITexture2D* texture) {
        // Four bytes per texel: a 64 x 48 texture gives 12288. The vector starts zeroed, and a
        // failed read is recorded as a test failure without stopping the test.
        std::vector<std::uint8_t> bytes(4 * static_cast<std::size_t>(texture->width() * texture->height()));
        framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, texture);
        device->framebuffer()->bind(framebuffer);
        EXPECT_TRUE(device->framebuffer()->readPixels(0, 0, texture->width(), texture->height(), PixelFormat::RGBA,
                                                      ReadPixelType::UNSIGNED_BYTE, 4, bytes.data(), bytes.size()));
        return bytes;
    }

    std::vector<ITexture2D*> textures;
    IFramebufferObject* framebuffer = nullptr;
};

// Pictures with transparent, opaque and partly covering texels, tensors of every direction, at
// even and odd sizes, wave types and layer strengths as the looks use them.
TEST_F(SquiggleBlend, OnePassLeavesTheCompositeAsDisplacementThenBlend) {
    engine->prepareAllPrograms();
    IShaderProgram* displacement = programsOf(*engine).programCache.program(ProgramEntry::Squiggle);
    IShaderProgram* blend = programsOf(*engine).programCache.program(ProgramEntry::LayerBlend);
    ASSERT_NE(displacement, nullptr);
    ASSERT_NE(blend, nullptr);
    framebuffer = device->framebuffer()->createFramebufferObject();
    // The fixed seed repeats the same sequence on each run, so a failing case can be reproduced.
    // All cases draw from this one generator; adding, removing or reordering draws changes the
    // data of everything after them.
    std::mt19937 random(29);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto bytes = [&](std::size_t count, bool alphaKinds) {
        std::vector<std::uint8_t> values(count);
        for (std::size_t i = 0; i < count; ++i) {
            float v = unit(random);
            // Every fourth byte is an alpha. A draw below 0.3 becomes fully transparent, one from
            // 0.3 up to 0.6 fully opaque, and the rest take a fresh draw: 0.45 gives 1.0 and so
            // the byte 255.
            if (alphaKinds && i % 4 == 3) v = v < 0.3f ? 0.0f : (v < 0.6f ? 1.0f : unit(random));
            // Adding 0.5 makes the cast round to nearest: 0.5 becomes 128, and 1.0 becomes 255.5,
            // which truncates to 255 and still fits a byte.
            values[i] = static_cast<std::uint8_t>(v * 255.0f + 0.5f);
        }
        return values;
    };
    const struct {
        int width, height;
        shaders::SquiggleWave wave;
        float strength;
    } cases[] = {{64, 48, shaders::SquiggleWave::Noise, 1.0f},
                 {33, 17, shaders::SquiggleWave::Noise, 0.75f},
                 {101, 77, shaders::SquiggleWave::Cos, 0.5f},
                 {7, 5, shaders::SquiggleWave::FlowCos, 1.0f},
                 {96, 64, shaders::SquiggleWave::TiledNoise, 0.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " wave " << static_cast<int>(c.wave));
        shaders::ProgramSlot slot = nullptr;
        // As the engine builds them: an 8-bit picture read at low precision.
        const shaders::Precision p = programsOf(*engine).programCache.precision;
        const int budget = programsOf(*engine).varyingBudget;
        shaders::buildSquiggleBlendProgram(&slot, {0, 1, 2, 3}, true, false, c.wave, budget,
                                           shaders::Precision::Low, p);
        ASSERT_NE(slot, nullptr);
        shaders::ProgramSlot plainSlot = nullptr;
        // Same channels, wave, budget and precisions as the fused build above, so the two programs
        // differ only in how the result reaches the composite.
        shaders::buildSquiggleProgram(&plainSlot, {.channels = {0, 1, 2, 3},
                                                   .kind = c.wave,
                                                   .budget = budget,
                                                   .img0Precision = shaders::Precision::Low,
                                                   .precision = programsOf(*engine).programCache.precision});
        ASSERT_NE(plainSlot, nullptr);
        // For the wave the engine's parameters select, the engine's own cached program serves as
        // the reference; the other waves use the one just built.
        IShaderProgram* plain =
            c.wave == shaders::squiggleWaveOf(parametersOf(*engine).params.globalSquiggleBasedOn)
                ? displacement
                : plainSlot;
        IShaderProgram* fused = slot;

        const auto count = static_cast<std::size_t>(c.width * c.height);
        const std::vector<std::uint8_t> picturePixels = bytes(4 * count, true);
        const std::vector<std::uint8_t> compositePixels = bytes(4 * count, false);
        // The flow texture has half the picture's sides, rounded up: 33 x 17 gives 17 x 9, and 7 x
        // 5 gives 4 x 3.
        const int tw = (c.width + 1) / 2, th = (c.height + 1) / 2;
        std::vector<std::uint16_t> tensor(4 * static_cast<std::size_t>(tw * th));
        for (std::size_t i = 0; i < tensor.size(); i += 4) {
            // About one texel in ten gets scale 0, a tensor without any direction. Otherwise the
            // first two components lie between 0 and the scale and the third may be negative:
            // scale 0.5 with a draw of 0.25 gives -0.25.
            const float scale = unit(random) < 0.1f ? 0.0f : unit(random);
            tensor[i] = shaders::halfFromFloat(scale * unit(random));
            tensor[i + 1] = shaders::halfFromFloat(scale * unit(random));
            tensor[i + 2] = shaders::halfFromFloat(scale * (2.0f * unit(random) - 1.0f));
            tensor[i + 3] = shaders::halfFromFloat(1.0f);
        }
        const CTextureTemplate linear = engine::linearClampTemplate();
        ITexture2D* picture = makeTexture(linear, c.width, c.height, TextureFormat::RGBA8, PixelFormat::RGBA,
                                          PixelType::UNSIGNED_BYTE, picturePixels.data());
        ITexture2D* flow = makeTexture(linear, tw, th, TextureFormat::RGBA16F, PixelFormat::RGBA,
                                       PixelType::HALF_FLOAT, tensor.data());
        ITexture2D* layer = makeTexture(linear, c.width, c.height, TextureFormat::RGBA8, PixelFormat::RGBA,
                                        PixelType::UNSIGNED_BYTE, nullptr);
        // Both targets start from identical composite bytes, so any later difference comes from
        // the draws.
        ITexture2D* twoPasses = makeTexture(engine::nearestClampTemplate(), c.width, c.height, TextureFormat::RGBA8,
                                            PixelFormat::RGBA, PixelType::UNSIGNED_BYTE, compositePixels.data());
        ITexture2D* onePass = makeTexture(engine::nearestClampTemplate(), c.width, c.height, TextureFormat::RGBA8,
                                          PixelFormat::RGBA, PixelType::UNSIGNED_BYTE, compositePixels.data());

        // Both programs get identical wave values; a mismatch here would show up as a false
        // difference.
        for (IShaderProgram* program : {plain, fused}) {
            auto* squiggle = dynamic_cast<shaders::SquiggleProgram*>(program);
            ASSERT_NE(squiggle, nullptr);
            squiggle->wave.set({.waveType = c.wave,
                                .width = static_cast<float>(c.width),
                                .height = static_cast<float>(c.height),
                                .frequency = 30.0f,
                                .shift = 0.37f,
                                .amplitude = 3.5f,
                                .cosineFrequencyMultiplier = 1.0f,
                                .cosineNoiseMix = 0.5f});
            program->setUniform2f("uInvTextureDimensions",
                                  {1.0f / static_cast<float>(c.width), 1.0f / static_cast<float>(c.height)});
        }
        blend->setUniform1f("uLayerStrength", c.strength);
        blend->setUniform("uModelViewProjectionMatrix", 1, false, &engine::kQuadMatrix);
        // The strength goes to the two programs that blend. The plain displacement takes none, as
        // its output is still the unblended layer.
        fused->setUniform1f("uLayerStrength", c.strength);

        // The layer has to be drawn before the blend samples it. The fused program reads the
        // picture and the flow from the same units as the plain one.
        drawInto(layer, plain, {{0, picture}, {1, flow}});
        drawInto(twoPasses, blend, {{0, layer}});
        drawInto(onePass, fused, {{0, picture}, {1, flow}});
        const std::vector<std::uint8_t> expected = readBack(twoPasses);
        const std::vector<std::uint8_t> actual = readBack(onePass);
        std::size_t differing = 0;
        // No tolerance is allowed: a single byte off by one fails the case, and the count shows
        // how widespread a difference is.
        for (std::size_t i = 0; i < expected.size(); ++i) differing += expected[i] != actual[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
        // Without this check, two routes that both drew nothing would also agree.
        EXPECT_NE(expected, compositePixels);  // the layer did reach the composite
        // Both built programs belong to this iteration, even when the cached one was used in place
        // of the second. The cached programs are not deleted here.
        device->shader()->deleteProgram(slot);
        device->shader()->deleteProgram(plainSlot);
    }
}

}  // namespace
}  // namespace engine_test
