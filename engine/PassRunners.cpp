/*
 * Draws fixed sequences of full-screen passes through the framebuffer, textures and quad handed in
 * by a pass context, and computes two matrix results. Each sequence attaches a target, binds its
 * input, sets the program's uniforms and then draws, so the output of one pass is ready as input
 * of the next. Sampling templates changed for a pass are put back when a guard leaves its scope.
 * The sequences return before touching any state when a texture they need is null.
 */
#include "engine/PassRunners.h"

#include <algorithm>
#include <cmath>

#include "engine/FullScreenPass.h"
#include "engine/EngineConstants.h"
#include "shaders/OutputPrograms.h"
#include "shaders/StepPrograms.h"

using namespace HM::Graphics;

namespace engine {

namespace {

// The sizes are cast before the division, since an integer division would give 0 for every size
// above 1. A width of 512 gives 0.001953125. The texture must not be null.
CVector2<float> inverseOf(const ITexture2D* texture) {
    return {1.0f / static_cast<float>(texture->width()), 1.0f / static_cast<float>(texture->height())};
}

}  // namespace

void attachTarget(const PassContext& m, IFramebufferObject* framebuffer, ITexture2D* texture, bool clear,
                  bool viewport) {
    // The attachment is made even for a null texture; only the viewport step is skipped then, so
    // the previous viewport stays in force.
    framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, texture);
    m.framebuffers.bind(framebuffer);
    if (clear) m.device.clear(true, false);
    if (viewport && texture != nullptr) m.device.setViewport(0, 0, texture->width(), texture->height());
}

void setSpacing(IShaderProgram* program, float value) {
    if (auto* typed = dynamic_cast<shaders::AxisStepProgram*>(program))
        typed->inverseTextureDimension.set(value);
}

// The current template is saved before the new one replaces it. The guard keeps a bare pointer, so
// the texture must outlive it.
TemplateGuard::TemplateGuard(ITexture2D* texture, const CTextureTemplate& during) : texture_(texture) {
    if (texture_ == nullptr) return;
    saved_ = texture_->currentTemplate();
    texture_->setTemplate(during);
}

TemplateGuard::~TemplateGuard() {
    if (texture_ != nullptr) texture_->setTemplate(saved_);
}

void setProgramMatrix(IShaderProgram* program, const CMatrix4& matrix) {
    if (auto* typed = dynamic_cast<CTypedProgram*>(program)) typed->modelViewProjection.set(matrix);
}

PassContext PassContext::of(IDevice& device, IVertexArrayObject* quad, IFramebufferObject* framebuffer) {
    return {.device = device,
            .framebuffers = *device.framebuffer(),
            .textures = *device.texture(),
            .quad = quad,
            .framebuffer = framebuffer};
}

void runTwoPassChain(const PassContext& pass, shaders::ResampleProgram* first,
                     shaders::ResampleProgram* second, IFramebufferObject* secondFramebuffer,
                     ITexture2D* source, ITexture2D* intermediate, ITexture2D* targetTexture) {
    if (source == nullptr || intermediate == nullptr || targetTexture == nullptr) return;
    auto dimensionsOf = [](const ITexture2D* texture) {
        return CVector2<float>{static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    };
    {
        // This block ends the guard right after the first draw, so the source has its own template
        // back before the second pass starts. The intermediate is sampled with whatever template
        // it already has.
        attachTarget(pass, pass.framebuffer, intermediate, true, true);
        TemplateGuard nearest(source, nearestClampTemplate());
        pass.textures.bind(0, source);
        // Without a program the uniforms are skipped, but the target has already been cleared, so
        // it ends up blank rather than keeping its old picture.
        if (first != nullptr) {
            first->inverseTextureDimensions.set(inverseOf(source));
            first->textureDimensions.set(dimensionsOf(source));
        }
        drawQuad(pass.device, first, pass.quad);
    }
    attachTarget(pass, secondFramebuffer, targetTexture, true, true);
    pass.textures.bind(0, intermediate);
    if (second != nullptr) {
        second->inverseTextureDimensions.set(inverseOf(intermediate));
        second->textureDimensions.set(dimensionsOf(intermediate));
    }
    drawQuad(pass.device, second, pass.quad);
}

// The texture is both input and final target, and a pass must not sample the texture it draws
// into, hence the detour through scratch. The two must therefore be different textures.
void runSeparablePassPair(const PassContext& pass, const SeparablePrograms& programs, ITexture2D* texture,
                          const CVector2<float>& inverseDimensions, ITexture2D* scratch) {
    if (texture == nullptr || scratch == nullptr) return;
    TemplateGuard scratchNearest(scratch, nearestClampTemplate());
    TemplateGuard textureNearest(texture, nearestClampTemplate());
    attachTarget(pass, pass.framebuffer, scratch, true, true);
    pass.textures.bind(0, texture);
    setSpacing(programs.vertical, inverseDimensions.y);
    drawQuad(pass.device, programs.vertical, pass.quad);
    // Attaching the texture here takes scratch off the same framebuffer object before scratch is
    // sampled. Clearing is harmless, as the first pass has already read the old content.
    attachTarget(pass, pass.framebuffer, texture, true, true);
    pass.textures.bind(0, scratch);
    setSpacing(programs.horizontal, inverseDimensions.x);
    drawQuad(pass.device, programs.horizontal, pass.quad);
}

// The elements are listed row by row, with the offset last in each. With l = 0 and r = 4 the x
// scale is 0.5 and the offset -1, so x = 4 lands on 1. Opposite bounds must differ, or the
// divisions give infinities or NaN.
CMatrix4 orthographicMatrix(double l, double r, double b, double t, double n, double f) {
    const auto v = [](double x) { return static_cast<float>(x); };
    return {v(2.0 / (r - l)),
            0.0f,
            0.0f,
            v(-(r + l) / (r - l)),
            0.0f,
            v(2.0 / (t - b)),
            0.0f,
            v(-(t + b) / (t - b)),
            0.0f,
            0.0f,
            v(-2.0 / (f - n)),
            v(-(f + n) / (f - n)),
            0.0f,
            0.0f,
            0.0f,
            1.0f};
}

CVector3 projectToWindow(const CMatrix4& matrix, int x, int y, int width, int height, const CVector3& point) {
    CVector4 q = matrix * CVector4(point.x, point.y, point.z, 1.0f);
    // A w of 0 is not caught and gives non-finite coordinates. For x = 0, width = 200 and a
    // divided q.x of 0.5, the result is 0 + 100 + 50 = 150; a depth of -1 maps to 0 and 1 to 1.
    q.x /= q.w;
    q.y /= q.w;
    q.z /= q.w;
    const float halfWidth = static_cast<float>(width) / 2.0f;
    const float halfHeight = static_cast<float>(height) / 2.0f;
    return {static_cast<float>(x) + halfWidth + q.x * halfWidth,
            static_cast<float>(y) + halfHeight + q.y * halfHeight, 0.5f * q.z + 0.5f};
}

}  // namespace engine
