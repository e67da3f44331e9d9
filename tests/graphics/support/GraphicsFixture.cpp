#include "tests/graphics/support/GraphicsFixture.h"

namespace graphics_test {

using namespace HM::Graphics;

const char* const kQuadVertexShader = R"(#version 300 es
in vec2 vaPosition;
out vec2 vTexCoord;
void main() {
    vTexCoord = vaPosition * 0.5 + 0.5;
    gl_Position = vec4(vaPosition, 0.0, 1.0);
}
)";

const char* const kCopyFragmentShader = R"(#version 300 es
precision highp float;
uniform sampler2D uTexture;
in vec2 vTexCoord;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vTexCoord); }
)";

void DeviceFixture::SetUp() {
    device = createDevice(nullptr, true, false, false, false);
    ASSERT_TRUE(device) << "no OpenGL ES 3 context";
    dev = static_cast<CDevice*>(device.get());
}

void DeviceFixture::TearDown() {
    if (device) {
        device->makeCurrent();
        for (auto* o : objects_) device->vertexArray()->destroyVertexArrayObject(o);
        for (auto* b : buffers_) device->vertexArray()->destroyVertexBuffer(b);
        for (auto* p : programs_) device->shader()->deleteProgram(p);
        for (auto* f : framebuffers_) device->framebuffer()->destroyFramebufferObject(f);
        for (auto* t : textures_) device->texture()->destroyTexture(t);
    }
    device.reset();
    gl::restoreTable();
}

IShaderProgram* DeviceFixture::makeProgram(const std::string& fragment) {
    IShaderProgram* program = device->shader()->createProgram();
    programs_.push_back(program);
    EXPECT_TRUE(program->link(kQuadVertexShader, fragment, {CVertexAttribute(0, "vaPosition")}))
        << program->infoLog();
    return program;
}

IVertexArrayObject* DeviceFixture::makeQuad() {
    const float vertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    IVertexBuffer* buffer = device->vertexArray()->createVertexBuffer(true, 4, 2 * sizeof(float), vertices);
    buffers_.push_back(buffer);
    IVertexArrayObject* object = device->vertexArray()->createVertexArrayObject();
    objects_.push_back(object);
    EXPECT_TRUE(object->setAttribute(buffer, 0, 2, VertexComponentType::FLOAT, false, 2 * sizeof(float), 0));
    return object;
}

CTextureTemplate DeviceFixture::nearestClamp() {
    return {MinFilter::NEAREST, MagFilter::NEAREST, WrapMode::CLAMP_TO_EDGE, WrapMode::CLAMP_TO_EDGE};
}

ITexture2D* DeviceFixture::makeTexture(int width, int height, const void* pixels) {
    ITexture2D* texture = device->texture()->createTexture2D(
        nearestClamp(), width, height, TextureFormat::RGBA8, PixelFormat::RGBA, PixelType::UNSIGNED_BYTE, 1,
        false, true, pixels);
    EXPECT_TRUE(texture);
    textures_.push_back(texture);
    return texture;
}

IFramebufferObject* DeviceFixture::makeFramebuffer() {
    IFramebufferObject* framebuffer = device->framebuffer()->createFramebufferObject();
    framebuffers_.push_back(framebuffer);
    return framebuffer;
}

IFramebufferObject* DeviceFixture::bindTarget(int width, int height) {
    IFramebufferObject* framebuffer = makeFramebuffer();
    framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, makeTexture(width, height));
    device->framebuffer()->bind(framebuffer);
    device->setViewport(0, 0, width, height);
    return framebuffer;
}

}  // namespace graphics_test
