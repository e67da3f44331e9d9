// Runs generated programs on the real graphics device (Mesa llvmpipe): a fresh off-screen device
// with the unit quad, tiny float or byte textures, and one call that draws a program into a
// target and reads the result back as floats or bytes.
#pragma once

#include "graphics/Graphics.h"
#include "shaders/ShaderText.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace shaders_test {

class ProgramRunner {
public:
    ProgramRunner();
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    // False when no device could be made current (the tests then fail at once).
    bool ready() const { return device_ != nullptr; }
    HM::Graphics::IDevice* device() const { return device_.get(); }

    // A new empty program slot; its program is deleted with the runner.
    shaders::ProgramSlot* slot();
    // Deletes the slot's program and empties it.
    void release(shaders::ProgramSlot* slot);
    // Whether the program compiled and linked.
    static bool linked(HM::Graphics::IShaderProgram* program);
    // The info log and both texts, for a failure message.
    static std::string describe(HM::Graphics::IShaderProgram* program, const shaders::ProgramTexts& texts);

    // RGBA textures of width x height, pixels row by row from the bottom (empty: zeros). Float
    // textures are RGBA32F; byte textures RGBA8. Nearest filtering unless `linear`; clamped.
    HM::Graphics::ITexture2D* floatTexture(int width, int height, const std::vector<float>& rgba = {},
                                           bool linear = false);
    HM::Graphics::ITexture2D* byteTexture(int width, int height, const std::vector<std::uint8_t>& rgba = {},
                                          bool linear = false);

    // Draws the program into `target` (its size; cleared to zero unless `keepTarget`) with the
    // inputs on units 0, 1, ... (null entries leave a unit unbound) and reads the target back.
    std::vector<float> drawFloat(HM::Graphics::IShaderProgram* program,
                                 const std::vector<HM::Graphics::ITexture2D*>& inputs,
                                 HM::Graphics::ITexture2D* target, bool keepTarget = false);
    std::vector<std::uint8_t> drawBytes(HM::Graphics::IShaderProgram* program,
                                        const std::vector<HM::Graphics::ITexture2D*>& inputs,
                                        HM::Graphics::ITexture2D* target, bool keepTarget = false);
    // The contents of a target as floats (float textures) or bytes (byte textures).
    std::vector<float> readFloat(HM::Graphics::ITexture2D* target);
    std::vector<std::uint8_t> readBytes(HM::Graphics::ITexture2D* target);

private:
    void drawInto(HM::Graphics::IShaderProgram* program, const std::vector<HM::Graphics::ITexture2D*>& inputs,
                  HM::Graphics::ITexture2D* target, bool keepTarget);

    std::unique_ptr<HM::Graphics::IDevice> device_;
    HM::Graphics::IVertexBuffer* quad_ = nullptr;
    HM::Graphics::IVertexArrayObject* vao_ = nullptr;
    HM::Graphics::IFramebufferObject* fbo_ = nullptr;
    std::deque<shaders::ProgramSlot> slots_;
    std::vector<HM::Graphics::ITexture2D*> textures_;
};

}  // namespace shaders_test
