// The cached fixed-function switches: culling, depth test, blending, scissor test. Each starts
// at a fresh context's values, issues no call at construction and calls GL only on a change.
#pragma once

#include "graphics/Graphics.h"

namespace HM::Graphics {

class CCulling final : public ICulling {
public:
    void setCullFace(CullFace face) override;
    CullFace cullFace() const override { return face_; }
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return enabled_; }

private:
    CullFace face_ = CullFace::BACK;
    bool enabled_ = false;
};

class CDepthTest final : public IDepthTest {
public:
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return enabled_; }
    void setFunction(DepthFunction function) override;
    DepthFunction function() const override { return function_; }
    void setWriteMask(bool mask) override;
    bool writeMask() const override { return writeMask_; }
    float rangeNear() const override { return near_; }
    float rangeFar() const override { return far_; }
    void setRange(float nearValue, float farValue) override;

private:
    float near_ = 0.0f;
    float far_ = 1.0f;
    bool enabled_ = false;
    bool writeMask_ = true;
    DepthFunction function_ = DepthFunction::LESS;
};

class CBlending final : public IBlending {
public:
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return enabled_; }
    void setFunction(BlendSourceFactor sourceRGB, BlendDestinationFactor destinationRGB,
                     BlendSourceFactor sourceAlpha, BlendDestinationFactor destinationAlpha) override;
    BlendSourceFactor sourceRGB() const override { return sourceRGB_; }
    BlendDestinationFactor destinationRGB() const override { return destinationRGB_; }
    BlendSourceFactor sourceAlpha() const override { return sourceAlpha_; }
    BlendDestinationFactor destinationAlpha() const override { return destinationAlpha_; }
    void setEquation(BlendEquation rgb, BlendEquation alpha) override;
    BlendEquation equationRGB() const override { return equationRGB_; }
    BlendEquation equationAlpha() const override { return equationAlpha_; }

private:
    bool enabled_ = false;
    BlendSourceFactor sourceRGB_ = BlendSourceFactor::ONE;
    BlendDestinationFactor destinationRGB_ = BlendDestinationFactor::ZERO;
    BlendSourceFactor sourceAlpha_ = BlendSourceFactor::ONE;
    BlendDestinationFactor destinationAlpha_ = BlendDestinationFactor::ZERO;
    BlendEquation equationRGB_ = BlendEquation::FUNC_ADD;
    BlendEquation equationAlpha_ = BlendEquation::FUNC_ADD;
};

class CScissorTest final : public IScissorTest {
public:
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return enabled_; }
    void setBox(int x, int y, int width, int height) override;
    void setBox(const CRectangle& box) override { setBox(box.x, box.y, box.width, box.height); }
    CRectangle box() const override { return box_; }

private:
    bool enabled_ = false;
    // A box nobody asks for, so that the first setBox always reaches GL.
    CRectangle box_{-1, -1, -1, -1};
};

}  // namespace HM::Graphics
