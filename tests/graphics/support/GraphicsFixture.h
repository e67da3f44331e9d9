// A fresh off-screen device per test, plus a unit quad and a texture-copy program.
#pragma once

#include "graphics/Device.h"
#include "graphics/Graphics.h"
#include "platform/gl/GL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace graphics_test {

extern const char* const kQuadVertexShader;
extern const char* const kCopyFragmentShader;

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A linked program drawing `fragment` over the quad (attribute "vaPosition" at 0).
    HM::Graphics::IShaderProgram* makeProgram(const std::string& fragment = kCopyFragmentShader);
    // The unit quad: four 2-component float vertices feeding attribute 0.
    HM::Graphics::IVertexArrayObject* makeQuad();
    // An RGBA8 texture (nearest, clamped) of the given size.
    HM::Graphics::ITexture2D* makeTexture(int width, int height, const void* pixels = nullptr);
    // A framebuffer object drawing into a new width x height texture, bound.
    HM::Graphics::IFramebufferObject* bindTarget(int width, int height);
    HM::Graphics::IFramebufferObject* makeFramebuffer();
    static HM::Graphics::CTextureTemplate nearestClamp();

    std::unique_ptr<HM::Graphics::IDevice> device;
    HM::Graphics::CDevice* dev = nullptr;

private:
    std::vector<HM::Graphics::IShaderProgram*> programs_;
    std::vector<HM::Graphics::IVertexBuffer*> buffers_;
    std::vector<HM::Graphics::IVertexArrayObject*> objects_;
    std::vector<HM::Graphics::ITexture2D*> textures_;
    std::vector<HM::Graphics::IFramebufferObject*> framebuffers_;
};

}  // namespace graphics_test
