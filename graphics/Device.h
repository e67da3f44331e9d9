// The graphics device: the GL context, the drawable framebuffer on the device's layer, one
// manager or state object of each kind, and the cached clear values and viewport.
#pragma once

#include "graphics/Framebuffer.h"
#include "graphics/Graphics.h"
#include "graphics/Shader.h"
#include "graphics/State.h"
#include "graphics/Texture.h"
#include "graphics/VertexArray.h"

#include <memory>
#include <string>
#include <vector>

namespace HM::Graphics {

class CDevice final : public IDevice {
public:
    // Use createDevice(); this makes no GL call.
    CDevice(platform::DrawableLayer* layer, bool depth);
    ~CDevice() override;
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // Creation steps 3 to 5: the context (sharing with `share`), current, limits, capabilities.
    bool initialize(platform::GLContext* share);

    bool makeCurrent() override;
    void clearCurrent() override;
    void finish() override;
    void setDrawsBetweenFinish(int n) override;
    void flush() override;
    bool hasDrawableFramebuffer() const override { return drawableFramebuffer_ != nullptr; }
    void checkDrawableSize() override;
    void recreateDrawable() override;
    void present() override;
    bool bindDrawableFramebuffer() override;
    void setClearColor(float r, float g, float b, float a) override;
    void setClearColor(const CVector4& color) override;
    CVector4 clearColor() const override { return clearColor_; }
    void setClearDepth(float depth) override;
    float clearDepth() const override { return clearDepth_; }
    void clear(bool color, bool depth) override;
    void declareCoveringQuad(IVertexArrayObject* object, int attributeIndex, const std::string& attribute,
                             const std::string& matrixUniform, const CMatrix4& matrix) override;
    int drawableWidth() const override;
    int drawableHeight() const override;
    void setViewport(int x, int y, int width, int height) override;
    void setViewport(const CRectangle& viewport) override;
    CRectangle viewport() const override { return viewport_; }
    CSize maxViewportDimensions() const override { return maxViewport_; }

    IShader* shader() override { return &shader_; }
    IVertexArray* vertexArray() override { return &vertexArray_; }
    ITexture* texture() override { return &texture_; }
    ICulling* culling() override { return &culling_; }
    IDepthTest* depthTest() override { return &depthTest_; }
    IBlending* blending() override { return &blending_; }
    IFramebuffer* framebuffer() override { return &framebuffer_; }
    IScissorTest* scissorTest() override { return &scissorTest_; }

    void draw(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive) override;
    void drawRange(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive, int first,
                   int count) override;
    void drawInstanced(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive,
                       int instances) override;
    void drawRangeInstanced(IShaderProgram* program, IVertexArrayObject* object, PrimitiveType primitive,
                            int first, int count, int instances) override;

    void insertEventMarker(const std::string& text) override;
    void markFrameBoundary() override;
    bool checkError() override;

    bool reservedCapability0() const override { return capabilities_.flags[0]; }
    bool supportsRGBA8Renderbuffers() const override { return capabilities_.flags[1]; }
    bool reservedCapability2() const override { return capabilities_.flags[2]; }
    bool reservedCapability3() const override { return capabilities_.flags[3]; }
    bool supportsHalfFloatColorBuffers() const override { return capabilities_.flags[4]; }
    bool reservedCapability5() const override { return capabilities_.flags[5]; }
    bool reservedCapability6() const override { return capabilities_.flags[6]; }
    bool reservedCapability7() const override { return capabilities_.flags[7]; }
    bool supportsFramebufferFetch() const override { return capabilities_.flags[8]; }
    bool supportsImmutableTextures() const override { return capabilities_.flags[9]; }
    bool supportsBGRARead() const override { return capabilities_.flags[10]; }
    bool supportsDebugMarker() const override { return capabilities_.flags[11]; }
    bool supportsDebugLabel() const override { return capabilities_.flags[12]; }
    bool reservedCapability13() const override { return capabilities_.flags[13]; }

    platform::GLContext* context() const override { return context_.get(); }

    // The concrete managers, for this layer's own code and for tests.
    CShader& shaderManager() { return shader_; }
    CTexture& textureManager() { return texture_; }
    CVertexArray& vertexArrayManager() { return vertexArray_; }
    CFramebuffer& framebufferManager() { return framebuffer_; }
    CDeviceCapabilities& capabilities() { return capabilities_; }
    const CDeviceCapabilities& capabilities() const { return capabilities_; }
    // Puts a record in place of the probed one (tests: a driver without fetch, without float
    // filtering): programs made afterwards follow it.
    void setCapabilities(const CDeviceCapabilities& capabilities);
    int drawCounter() const { return drawCounter_; }

    // Held-back clears (see clear()). Carries out the clear held for the bound framebuffer object,
    // if any; the managers call it before anything that could see or keep part of its target:
    // binding another framebuffer, changing the bound one's attachments, reading pixels.
    void carryOutHeldClear();
    // The same, when `texture` is the target of the held clear (bound for reading, uploaded
    // into, read back, destroyed).
    void carryOutHeldClearOf(const ITexture2D* texture);
    bool holdsClear() const { return heldClear_ != nullptr; }
    // Held clears dropped because a covering draw wrote every pixel of their target.
    long long droppedClears() const { return droppedClears_; }
    // A covering quad being destroyed no longer counts as one.
    void forgetCoveringQuad(const IVertexArrayObject* object);
    std::uint32_t enabledAttributes() const { return enabledAttributes_; }

private:
    // Binds sampler textures, uses the program and enables the object's attribute arrays.
    // False when nothing may be drawn (no object, or a program that is not linked).
    CVertexArrayObject* prepareDraw(IShaderProgram* program, IVertexArrayObject* object);
    void countDraw();
    // Whether the draw about to be made writes every pixel of the held clear's target, so that
    // nothing the clear wrote can be seen (the program, its uniforms and textures prepared).
    bool drawCoversHeldTarget(const CShaderProgram& program, const CVertexArrayObject& object,
                              PrimitiveType primitive) const;
    // Carries out or drops the held clear before a draw (whole: the primitive and object given).
    void settleHeldClear(const CShaderProgram* program, const CVertexArrayObject* object,
                         PrimitiveType primitive, bool whole);
    void clearNow(unsigned mask);
    // Copies the bound framebuffer's colour into a scratch texture of the same size and format
    // and hands it to the program (kTargetCopySampler on the last texture unit).
    void copyTargetFor(CShaderProgram& program);
    // Destroys the scratch textures and their framebuffer (context current).
    void releaseTargetCopies();

    struct CoveringQuad {
        const IVertexArrayObject* object;
        int attributeIndex;
        std::string attribute;
        std::string matrixUniform;
        CMatrix4 matrix;
        std::string positionStatement;  // blanks removed, as CShaderProgram gives it
    };
    void createDrawable();
    void destroyDrawable();

    CDeviceCapabilities capabilities_;
    CShader shader_;
    CVertexArray vertexArray_;
    CTexture texture_;
    CCulling culling_;
    CDepthTest depthTest_;
    CBlending blending_;
    CFramebuffer framebuffer_;
    CScissorTest scissorTest_;
    CVector4 clearColor_{0.0f, 0.0f, 0.0f, 0.0f};
    float clearDepth_ = 1.0f;
    std::uint32_t enabledAttributes_ = 0;
    CRectangle viewport_{0, 0, 0, 0};
    CSize maxViewport_{0, 0};
    std::vector<CoveringQuad> coveringQuads_;
    struct TargetCopy {
        CTexture2D* texture;
        int width;
        int height;
        TextureFormat internalFormat;
        PixelFormat format;
        PixelType type;
    };
    std::vector<TargetCopy> targetCopies_;  // the one used last at the back
    std::uint32_t targetCopyFramebuffer_ = 0;
    CFramebufferObject* heldClear_ = nullptr;
    long long droppedClears_ = 0;
    int drawsBetweenFinish_ = 0;
    int drawCounter_ = 0;
    bool depth_;
    std::unique_ptr<platform::GLContext> context_;
    platform::DrawableLayer* layer_;
    CFramebufferObject* drawableFramebuffer_ = nullptr;
    CIPhoneColorBufferRenderbuffer* colorBuffer_ = nullptr;
    CRenderbuffer* depthBuffer_ = nullptr;
};

}  // namespace HM::Graphics
