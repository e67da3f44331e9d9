// The fixed multi-pass sequences that several stages share, and two small matrix functions.
// A runner is a free function: it receives a pass context (the current device's managers, the unit
// quad and the framebuffer object), the programs and the textures, issues its passes in a fixed
// order and owns nothing. A pass "into" a texture attaches it to colour attachment 0 of the
// framebuffer object, binds that, clears colour (unless said otherwise), sets the viewport to the
// texture's size, binds the inputs on units 0, 1, ... and draws the quad as a triangle strip. An
// empty program draws nothing.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/Matrix.h"
#include "graphics/Vector.h"

namespace shaders {
class ResampleProgram;
}

namespace engine {

using TexturePair = std::array<HM::Graphics::ITexture2D*, 2>;

// What every pass draws with. The size chain (per level its framebuffer object and its inverse
// size) is read only by the runners that walk the levels; the others draw through `framebuffer`.
struct PassContext {
    HM::Graphics::IDevice& device;
    HM::Graphics::IFramebuffer& framebuffers;
    HM::Graphics::ITexture& textures;
    HM::Graphics::IVertexArrayObject* quad = nullptr;
    HM::Graphics::IFramebufferObject* framebuffer = nullptr;
    std::span<HM::Graphics::IFramebufferObject* const> levelFramebuffers{};
    std::span<const CVector2<float>> inverseLevelSizes{};

    // The context of the device's own framebuffer and texture managers.
    static PassContext of(HM::Graphics::IDevice& device, HM::Graphics::IVertexArrayObject* quad,
                          HM::Graphics::IFramebufferObject* framebuffer = nullptr);
};

// A pass into `texture`: attaches it to colour attachment 0 of `framebuffer` and binds that; clears
// colour and sets the viewport to the texture's size when asked.
void attachTarget(const PassContext& pass, HM::Graphics::IFramebufferObject* framebuffer,
                  HM::Graphics::ITexture2D* texture, bool clear, bool viewport);

// The spacing of one direction of a separable pass, through the step member of its program type
// (a program of another type has no such uniform: nothing is set).
void setSpacing(HM::Graphics::IShaderProgram* program, float value);

// Keeps a texture's wanted template for the duration of a scope (null: nothing).
class TemplateGuard {
public:
    TemplateGuard(HM::Graphics::ITexture2D* texture, const HM::Graphics::CTextureTemplate& during);
    ~TemplateGuard();
    TemplateGuard(const TemplateGuard&) = delete;
    TemplateGuard& operator=(const TemplateGuard&) = delete;

private:
    HM::Graphics::ITexture2D* texture_;
    HM::Graphics::CTextureTemplate saved_;
};

// Sets a program's quad matrix "uModelViewProjectionMatrix" through the member every program type
// has (graphics/TypedProgram.h). Null-safe.
void setProgramMatrix(HM::Graphics::IShaderProgram* program, const CMatrix4& matrix);

// The two directions of a separable pass.
struct SeparablePrograms {
    HM::Graphics::IShaderProgram* vertical = nullptr;
    HM::Graphics::IShaderProgram* horizontal = nullptr;
};

// Two passes: source -> intermediate with the first program (the source sampled nearest for
// the pass, its template restored after), intermediate -> target with the second program
// through the second framebuffer object ("uInvTextureDimensions"/"uTextureDimensions" of the
// source for the first pass, of the intermediate for the second). The first pass draws through
// the context's framebuffer object.
void runTwoPassChain(const PassContext& pass, shaders::ResampleProgram* first,
                     shaders::ResampleProgram* second, HM::Graphics::IFramebufferObject* secondFramebuffer,
                     HM::Graphics::ITexture2D* source, HM::Graphics::ITexture2D* intermediate,
                     HM::Graphics::ITexture2D* target);

// Vertical pass texture -> scratch, horizontal pass scratch -> texture; both sampled nearest
// for the passes. The result is back in `texture`.
void runSeparablePassPair(const PassContext& pass, const SeparablePrograms& programs,
                          HM::Graphics::ITexture2D* texture, const CVector2<float>& inverseDimensions,
                          HM::Graphics::ITexture2D* scratch);


// An orthographic projection (computed in double precision, stored as floats).
CMatrix4 orthographicMatrix(double left, double right, double bottom, double top, double nearValue,
                            double farValue);

// The window position of a point: (x + w/2 + q.x w/2, y + h/2 + q.y h/2, 0.5 q.z + 0.5) with q
// the projected point after the divide by w.
CVector3 projectToWindow(const CMatrix4& matrix, int x, int y, int width, int height, const CVector3& point);

}  // namespace engine
