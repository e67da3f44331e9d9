#include "tests/shaders/support/ProgramRunner.h"

#include "graphics/Shader.h"

namespace shaders_test {

using namespace HM::Graphics;

ProgramRunner::ProgramRunner() {
    std::unique_ptr<IDevice> device = createDevice(nullptr, true, false, false, false);
    if (!device || !device->makeCurrent()) return;
    setCurrentDevice(device.get());
    const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    quad_ = device->vertexArray()->createVertexBuffer(true, 4, 12, corners);
    vao_ = device->vertexArray()->createVertexArrayObject();
    fbo_ = device->framebuffer()->createFramebufferObject();
    if (!quad_ || !vao_ || !fbo_) return;
    vao_->setAttribute(quad_, 0, 3, VertexComponentType::FLOAT, false, 12, 0);
    device->setClearColor(0, 0, 0, 0);
    device_ = std::move(device);
}

ProgramRunner::~ProgramRunner() {
    if (!device_) return;
    for (shaders::ProgramSlot& s : slots_) device_->shader()->deleteProgram(s);
    for (ITexture2D* t : textures_) device_->texture()->destroyTexture(t);
    device_->framebuffer()->bind(nullptr);
    device_->framebuffer()->destroyFramebufferObject(fbo_);
    device_->vertexArray()->destroyVertexArrayObject(vao_);
    device_->vertexArray()->destroyVertexBuffer(quad_);
    setCurrentDevice(nullptr);
    device_.reset();
}

shaders::ProgramSlot* ProgramRunner::slot() {
    slots_.push_back(nullptr);
    return &slots_.back();
}

void ProgramRunner::release(shaders::ProgramSlot* slot) {
    if (!slot || !*slot) return;
    device_->shader()->deleteProgram(*slot);
    *slot = nullptr;
}

bool ProgramRunner::linked(IShaderProgram* program) {
    auto* p = dynamic_cast<CShaderProgram*>(program);
    return p && p->glName() != 0;
}

std::string ProgramRunner::describe(IShaderProgram* program, const shaders::ProgramTexts& texts) {
    std::string text = program ? program->infoLog() : std::string("(no program)");
    text += "\n--- vertex\n" + texts.vertex + "--- fragment\n" + texts.fragment;
    return text;
}

namespace {

CTextureTemplate samplingTemplate(bool linear) {
    return linear ? CTextureTemplate(MinFilter::LINEAR, MagFilter::LINEAR, WrapMode::CLAMP_TO_EDGE,
                                     WrapMode::CLAMP_TO_EDGE)
                  : CTextureTemplate(MinFilter::NEAREST, MagFilter::NEAREST, WrapMode::CLAMP_TO_EDGE,
                                     WrapMode::CLAMP_TO_EDGE);
}

}  // namespace

ITexture2D* ProgramRunner::floatTexture(int width, int height, const std::vector<float>& rgba, bool linear) {
    ITexture2D* t = device_->texture()->createTexture2D(
        samplingTemplate(linear), width, height, TextureFormat::RGBA32F, PixelFormat::RGBA, PixelType::FLOAT,
        4, false, false, rgba.empty() ? nullptr : rgba.data());
    if (t) textures_.push_back(t);
    return t;
}

ITexture2D* ProgramRunner::byteTexture(int width, int height, const std::vector<std::uint8_t>& rgba,
                                       bool linear) {
    ITexture2D* t = device_->texture()->createTexture2D(
        samplingTemplate(linear), width, height, TextureFormat::RGBA8, PixelFormat::RGBA,
        PixelType::UNSIGNED_BYTE, 1, false, false, rgba.empty() ? nullptr : rgba.data());
    if (t) textures_.push_back(t);
    return t;
}

void ProgramRunner::drawInto(IShaderProgram* program, const std::vector<ITexture2D*>& inputs,
                             ITexture2D* target, bool keepTarget) {
    fbo_->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    device_->framebuffer()->bind(fbo_);
    device_->setViewport(0, 0, target->width(), target->height());
    if (!keepTarget) device_->clear(true, false);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i]) device_->texture()->bind(static_cast<int>(i), inputs[i]);
    device_->draw(program, vao_, PrimitiveType::TRIANGLE_STRIP);
}

std::vector<float> ProgramRunner::drawFloat(IShaderProgram* program, const std::vector<ITexture2D*>& inputs,
                                            ITexture2D* target, bool keepTarget) {
    drawInto(program, inputs, target, keepTarget);
    return readFloat(target);
}

std::vector<std::uint8_t> ProgramRunner::drawBytes(IShaderProgram* program,
                                                   const std::vector<ITexture2D*>& inputs, ITexture2D* target,
                                                   bool keepTarget) {
    drawInto(program, inputs, target, keepTarget);
    return readBytes(target);
}

std::vector<float> ProgramRunner::readFloat(ITexture2D* target) {
    fbo_->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    device_->framebuffer()->bind(fbo_);
    std::vector<float> out(static_cast<std::size_t>(target->width()) * target->height() * 4);
    if (!device_->framebuffer()->readPixels(0, 0, target->width(), target->height(), PixelFormat::RGBA,
                                            ReadPixelType::FLOAT, 4, out.data(), out.size() * sizeof(float)))
        out.clear();
    return out;
}

std::vector<std::uint8_t> ProgramRunner::readBytes(ITexture2D* target) {
    fbo_->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    device_->framebuffer()->bind(fbo_);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(target->width()) * target->height() * 4);
    if (!device_->framebuffer()->readPixels(0, 0, target->width(), target->height(), PixelFormat::RGBA,
                                            ReadPixelType::UNSIGNED_BYTE, 1, out.data(), out.size()))
        out.clear();
    return out;
}

}  // namespace shaders_test
