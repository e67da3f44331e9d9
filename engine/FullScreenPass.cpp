#include "engine/FullScreenPass.h"

#include "engine/FrameProfile.h"

using namespace HM::Graphics;

namespace engine {

bool drawQuad(IDevice& device, IShaderProgram* program, IVertexArrayObject* quad) {
    if (program == nullptr || quad == nullptr) return false;
    if (profile::enabled()) {
        const double begin = profile::passBegin();
        device.draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        profile::passEnd(begin, program);
        return true;
    }
    device.draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    return true;
}

bool runFullScreenPass(IDevice& device, IFramebuffer& framebuffers, ITexture& textures,
                       IShaderProgram* program, IVertexArrayObject* quad, IFramebufferObject* framebuffer,
                       ITexture2D* input, const CVector2<float>& inverseDimensions,
                       const CVector2<float>& dimensions, ITexture2D* target) {
    if (program == nullptr || quad == nullptr || framebuffer == nullptr || target == nullptr) return false;
    framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    framebuffers.bind(framebuffer);
    device.clear(true, false);
    device.setViewport(0, 0, target->width(), target->height());
    textures.bind(0, input);
    program->setUniform2f("uInvTextureDimensions", inverseDimensions);
    program->setUniform2f("uTextureDimensions", dimensions);
    return drawQuad(device, program, quad);
}

}  // namespace engine
