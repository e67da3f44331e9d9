#include "tests/shaders/support/PassRunner.h"

#include "graphics/Shader.h"

namespace shaders_test {

using namespace HM::Graphics;

void PassFixture::SetUp() {
    device = createDevice(nullptr, true, false, false, false);
    ASSERT_TRUE(device) << "no graphics device";
    ASSERT_TRUE(device->makeCurrent());
    setCurrentDevice(device.get());
    const float quad[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    buffer_ = device->vertexArray()->createVertexBuffer(true, 4, 12, quad);
    vao_ = device->vertexArray()->createVertexArrayObject();
    ASSERT_TRUE(buffer_ && vao_);
    vao_->setAttribute(buffer_, 0, 3, VertexComponentType::FLOAT, false, 12, 0);
    fbo_ = device->framebuffer()->createFramebufferObject();
    device->setClearColor(0, 0, 0, 0);
}

void PassFixture::TearDown() {
    if (!device) return;
    for (shaders::ProgramSlot& s : slots_) device->shader()->deleteProgram(s);
    for (ITexture2D* t : textures_) device->texture()->destroyTexture(t);
    device->framebuffer()->bind(nullptr);
    device->framebuffer()->destroyFramebufferObject(fbo_);
    device->vertexArray()->destroyVertexArrayObject(vao_);
    device->vertexArray()->destroyVertexBuffer(buffer_);
    setCurrentDevice(nullptr);
    device.reset();
}

shaders::ProgramSlot* PassFixture::slot() {
    slots_.push_back(nullptr);
    return &slots_.back();
}

bool PassFixture::linked(IShaderProgram* program) {
    auto* p = dynamic_cast<CShaderProgram*>(program);
    return p && p->glName() != 0;
}

void PassFixture::release(shaders::ProgramSlot* s) {
    device->shader()->deleteProgram(*s);
    *s = nullptr;
}

static CTextureTemplate clampTemplate(bool nearest) {
    return nearest ? CTextureTemplate(MinFilter::NEAREST, MagFilter::NEAREST, WrapMode::CLAMP_TO_EDGE,
                                      WrapMode::CLAMP_TO_EDGE)
                   : CTextureTemplate(MinFilter::LINEAR, MagFilter::LINEAR, WrapMode::CLAMP_TO_EDGE,
                                      WrapMode::CLAMP_TO_EDGE);
}

ITexture2D* PassFixture::floatTexture(int width, int height, const std::vector<float>& rgba, bool nearest) {
    ITexture2D* t = device->texture()->createTexture2D(
        clampTemplate(nearest), width, height, TextureFormat::RGBA32F, PixelFormat::RGBA, PixelType::FLOAT, 4,
        false, false, rgba.empty() ? nullptr : rgba.data());
    textures_.push_back(t);
    return t;
}

ITexture2D* PassFixture::byteTexture(int width, int height, const std::vector<std::uint8_t>& rgba,
                                     bool nearest) {
    ITexture2D* t = device->texture()->createTexture2D(
        clampTemplate(nearest), width, height, TextureFormat::RGBA8, PixelFormat::RGBA,
        PixelType::UNSIGNED_BYTE, 1, false, false, rgba.empty() ? nullptr : rgba.data());
    textures_.push_back(t);
    return t;
}

std::vector<float> PassFixture::run(IShaderProgram* program, const std::vector<ITexture2D*>& inputs,
                                    int width, int height, ITexture2D* target) {
    const bool clear = target == nullptr;
    if (!target) target = floatTexture(width, height, {}, true);
    fbo_->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    device->framebuffer()->bind(fbo_);
    device->setViewport(0, 0, width, height);
    if (clear) device->clear(true, false);
    for (std::size_t i = 0; i < inputs.size(); ++i) device->texture()->bind(static_cast<int>(i), inputs[i]);
    device->draw(program, vao_, PrimitiveType::TRIANGLE_STRIP);
    std::vector<float> out(static_cast<std::size_t>(width) * height * 4);
    EXPECT_TRUE(device->framebuffer()->readPixels(0, 0, width, height, PixelFormat::RGBA,
                                                  ReadPixelType::FLOAT, 4, out.data(),
                                                  out.size() * sizeof(float)));
    return out;
}

std::vector<float> greyPixels(const std::vector<float>& values) {
    std::vector<float> rgba;
    rgba.reserve(values.size() * 4);
    for (float v : values) rgba.insert(rgba.end(), {v, v, v, v});
    return rgba;
}

}  // namespace shaders_test
