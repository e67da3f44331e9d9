#include "graphics/State.h"

#include "platform/gl/GL.h"

namespace HM::Graphics {
namespace {
void enable(GLenum cap, bool on) {
    if (on)
        gl::Enable(cap);
    else
        gl::Disable(cap);
}
}  // namespace

void CCulling::setCullFace(CullFace face) {
    if (face == face_) return;
    gl::CullFace(glConstant(face));
    face_ = face;
}

void CCulling::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enable(GL_CULL_FACE, enabled);
    enabled_ = enabled;
}

void CDepthTest::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enable(GL_DEPTH_TEST, enabled);
    enabled_ = enabled;
}

void CDepthTest::setFunction(DepthFunction function) {
    if (function == function_) return;
    gl::DepthFunc(glConstant(function));
    function_ = function;
}

void CDepthTest::setWriteMask(bool mask) {
    if (mask == writeMask_) return;
    gl::DepthMask(mask ? GL_TRUE : GL_FALSE);
    writeMask_ = mask;
}

void CDepthTest::setRange(float nearValue, float farValue) {
    if (nearValue == near_ && farValue == far_) return;
    gl::DepthRangef(nearValue, farValue);
    near_ = nearValue;
    far_ = farValue;
}

void CBlending::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enable(GL_BLEND, enabled);
    enabled_ = enabled;
}

void CBlending::setFunction(BlendSourceFactor sourceRGB, BlendDestinationFactor destinationRGB,
                            BlendSourceFactor sourceAlpha, BlendDestinationFactor destinationAlpha) {
    if (sourceRGB == sourceRGB_ && destinationRGB == destinationRGB_ && sourceAlpha == sourceAlpha_ &&
        destinationAlpha == destinationAlpha_)
        return;
    gl::BlendFuncSeparate(glConstant(sourceRGB), glConstant(destinationRGB), glConstant(sourceAlpha),
                          glConstant(destinationAlpha));
    sourceRGB_ = sourceRGB;
    destinationRGB_ = destinationRGB;
    sourceAlpha_ = sourceAlpha;
    destinationAlpha_ = destinationAlpha;
}

void CBlending::setEquation(BlendEquation rgb, BlendEquation alpha) {
    if (rgb == equationRGB_ && alpha == equationAlpha_) return;
    gl::BlendEquationSeparate(glConstant(rgb), glConstant(alpha));
    equationRGB_ = rgb;
    equationAlpha_ = alpha;
}

void CScissorTest::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enable(GL_SCISSOR_TEST, enabled);
    enabled_ = enabled;
}

void CScissorTest::setBox(int x, int y, int width, int height) {
    CRectangle box{x, y, width, height};
    if (box == box_) return;
    gl::Scissor(x, y, width, height);
    box_ = box;
}

}  // namespace HM::Graphics
