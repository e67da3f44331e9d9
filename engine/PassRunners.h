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
class ThinningProgram;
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

// `count` separable pairs with the first programs, then `count` with the second ones (4 x count
// passes; nothing for count <= 0).
void runMinMaxIterations(const PassContext& pass, int count, const SeparablePrograms& first,
                         const SeparablePrograms& second, HM::Graphics::ITexture2D* texture,
                         const CVector2<float>& inverseDimensions, HM::Graphics::ITexture2D* scratch);

// One thinning iteration: texture -> scratch ("uSubiteration" 0), scratch -> texture (1).
void runThinningIteration(const PassContext& pass, shaders::ThinningProgram* program,
                          HM::Graphics::ITexture2D* texture, const CVector2<float>& inverseDimensions,
                          HM::Graphics::ITexture2D* scratch);

// The guided filter's five passes over the pair; the last writes `target` (in place, without a
// clear, when the target is the source).
struct GuidedFilterPrograms {
    HM::Graphics::IShaderProgram* input = nullptr;
    SeparablePrograms coefficients{};
    SeparablePrograms apply{};
};
void runGuidedFilter(const PassContext& pass, const GuidedFilterPrograms& programs,
                     const CVector2<float>& inverseDimensions, const TexturePair& pair,
                     HM::Graphics::ITexture2D* source, HM::Graphics::ITexture2D* extra,
                     HM::Graphics::ITexture2D* target);

// The sketch pre-pass: base, vertical blur, combine. No viewport is set and no template changed.
struct SketchPrograms {
    HM::Graphics::IShaderProgram* base = nullptr;
    HM::Graphics::IShaderProgram* vertical = nullptr;
    HM::Graphics::IShaderProgram* combine = nullptr;
};
void runSketchPasses(const PassContext& pass, const SketchPrograms& programs,
                     const CVector2<float>& inverseDimensions, HM::Graphics::ITexture2D* source,
                     const TexturePair& pair, HM::Graphics::ITexture2D* extra,
                     HM::Graphics::ITexture2D* target);

// The programs of the structure-tensor pyramid, in argument order.
struct StructureTensorPrograms {
    HM::Graphics::IShaderProgram* tensor = nullptr;
    HM::Graphics::IShaderProgram* mergingTensor = nullptr;  // reads the previous result from img1
    HM::Graphics::IShaderProgram* downsample = nullptr;
    HM::Graphics::IShaderProgram* upwardMerge = nullptr;
    HM::Graphics::IShaderProgram* holeFill = nullptr;
    HM::Graphics::IShaderProgram* holeFillSteps = nullptr;  // several steps in one pass, small levels
    HM::Graphics::IShaderProgram* verticalSmoothing = nullptr;
    HM::Graphics::IShaderProgram* horizontalSmoothing = nullptr;
    HM::Graphics::IShaderProgram* anisotropicSmoothing = nullptr;  // reads the unsmoothed tensor from img1
};

struct StructureTensorOptions {
    bool merge = false;
    int level = 0;
    int holeFillCount = 0;
    bool everyLevel = false;
    // Levels whose sides are both at most this many texels run their hole-fill steps in one pass
    // (when the steps program is there and there are at most its maximum of steps).
    int stepsPassSide = 12;
    bool anisotropic = false;
    CVector2<float> anisotropyEdges{0.0f, 1.0f};
};

// The smoothed structure tensor of `input` at a level into `result`: tensor pass, (without
// merging) downsample, upward merge and hole fill over the pyramid, then the smoothing pair, over
// the context's size chain. Only the work pairs from the level up are used (those of finer levels
// may be null).
void runStructureTensorPyramid(const PassContext& pass, const StructureTensorPrograms& programs,
                               const StructureTensorOptions& options, HM::Graphics::ITexture2D* input,
                               const std::vector<TexturePair>& levelPairs, HM::Graphics::ITexture2D* result,
                               const CMatrix4& projection);

// An orthographic projection (computed in double precision, stored as floats).
CMatrix4 orthographicMatrix(double left, double right, double bottom, double top, double nearValue,
                            double farValue);

// The window position of a point: (x + w/2 + q.x w/2, y + h/2 + q.y h/2, 0.5 q.z + 0.5) with q
// the projected point after the divide by w.
CVector3 projectToWindow(const CMatrix4& matrix, int x, int y, int width, int height, const CVector3& point);

}  // namespace engine
