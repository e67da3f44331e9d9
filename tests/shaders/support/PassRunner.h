// Runs generated programs on the real graphics device (Mesa, off screen): a fresh device per
// test, the unit quad, tiny float or byte input textures, and one full-screen pass into a float
// target that is read back as RGBA floats (rows from the bottom, as GL stores them).
#pragma once

#include "graphics/Graphics.h"
#include "shaders/ShaderText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace shaders_test {

// What the engine's varying rule gives on Mesa: 32 varying vectors x 4 / 2.
constexpr int kBudget = 64;

class PassFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new empty program slot owned by the fixture (deleted at the end of the test).
    shaders::ProgramSlot* slot();
    // Whether the program in a slot linked.
    static bool linked(HM::Graphics::IShaderProgram* program);
    // Deletes the slot's program and empties it, so the slot can be built again.
    void release(shaders::ProgramSlot* slot);

    // RGBA float textures (four floats per pixel, rows from the bottom), linear or nearest
    // filtering, clamped. An empty pixel list leaves the texture undefined.
    HM::Graphics::ITexture2D* floatTexture(int width, int height, const std::vector<float>& rgba = {},
                                           bool nearest = false);
    // An RGBA8 texture from bytes.
    HM::Graphics::ITexture2D* byteTexture(int width, int height, const std::vector<std::uint8_t>& rgba,
                                          bool nearest = false);

    // Draws the program into target (a new width x height float texture unless given; a given
    // target keeps its contents, so framebuffer-fetch passes read them) with the inputs on units
    // 0, 1, ... and reads the result back.
    std::vector<float> run(HM::Graphics::IShaderProgram* program,
                           const std::vector<HM::Graphics::ITexture2D*>& inputs, int width, int height,
                           HM::Graphics::ITexture2D* target = nullptr);

    std::unique_ptr<HM::Graphics::IDevice> device;

private:
    HM::Graphics::IVertexBuffer* buffer_ = nullptr;
    HM::Graphics::IVertexArrayObject* vao_ = nullptr;
    HM::Graphics::IFramebufferObject* fbo_ = nullptr;
    std::deque<shaders::ProgramSlot> slots_;
    std::vector<HM::Graphics::ITexture2D*> textures_;
};

// Four floats per pixel from one value per pixel: (v, v, v, v).
std::vector<float> greyPixels(const std::vector<float>& values);
// The component c (0 red ... 3 alpha) of pixel (x, y) in an RGBA float list of the given width.
inline float at(const std::vector<float>& rgba, int width, int x, int y, int c = 0) {
    return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c];
}

}  // namespace shaders_test
