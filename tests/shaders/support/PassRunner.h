// Runs generated programs on the real graphics device (Mesa, off screen): a fresh device per
// test, the unit quad, tiny float or byte input textures, and one full-screen pass into a float
// target that is read back as RGBA floats (rows from the bottom, as GL stores them).
#pragma once

#include "graphics/Graphics.h"
#include "shaders/ShaderText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/shaders/support/ProgramRunner.h"

namespace shaders_test {

// What the engine's varying rule gives on Mesa: 32 varying vectors x 4 / 2.
constexpr int kBudget = 64;

// A gtest fixture over one ProgramRunner: a fresh device per test, programs and textures owned
// by the test, and a float-target pass runner.
class PassFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new empty program slot owned by the fixture (deleted at the end of the test).
    shaders::ProgramSlot* slot() { return runner_->slot(); }
    // Whether the program in a slot linked.
    static bool linked(HM::Graphics::IShaderProgram* program) { return ProgramRunner::linked(program); }
    // Deletes the slot's program and empties it, so the slot can be built again.
    void release(shaders::ProgramSlot* slot) { runner_->release(slot); }

    // RGBA float textures (four floats per pixel, rows from the bottom), linear or nearest
    // filtering, clamped. An empty pixel list leaves the texture zero.
    HM::Graphics::ITexture2D* floatTexture(int width, int height, const std::vector<float>& rgba = {},
                                           bool nearest = false) {
        return runner_->floatTexture(width, height, rgba, !nearest);
    }
    // An RGBA8 texture from bytes.
    HM::Graphics::ITexture2D* byteTexture(int width, int height, const std::vector<std::uint8_t>& rgba,
                                          bool nearest = false) {
        return runner_->byteTexture(width, height, rgba, !nearest);
    }

    // Draws the program into target (a new width x height float texture unless given; a given
    // target keeps its contents, so framebuffer-fetch passes read them) with the inputs on units
    // 0, 1, ... and reads the result back.
    std::vector<float> run(HM::Graphics::IShaderProgram* program,
                           const std::vector<HM::Graphics::ITexture2D*>& inputs, int width, int height,
                           HM::Graphics::ITexture2D* target = nullptr);

    HM::Graphics::IDevice* device() const { return runner_->device(); }

private:
    std::unique_ptr<ProgramRunner> runner_;
};

// Four floats per pixel from one value per pixel: (v, v, v, v).
std::vector<float> greyPixels(const std::vector<float>& values);
// The component c (0 red ... 3 alpha) of pixel (x, y) in an RGBA float list of the given width.
inline float at(const std::vector<float>& rgba, int width, int x, int y, int c = 0) {
    return rgba[(static_cast<std::size_t>(y) * width + x) * 4 + c];
}

}  // namespace shaders_test
