#include "engine/PassRunners.h"

#include <algorithm>
#include <cmath>

#include "engine/FullScreenPass.h"
#include "engine/MoxelGraphicsController.h"
#include "shaders/MorphologyPrograms.h"
#include "shaders/OutputPrograms.h"
#include "shaders/StructureTensorPrograms.h"

using namespace HM::Graphics;

namespace engine {

namespace {

// Attaches and binds the target; clears and sets its viewport when asked.
void target(const PassContext& m, IFramebufferObject* framebuffer, ITexture2D* texture, bool clear,
            bool viewport) {
    framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, texture);
    m.framebuffers.bind(framebuffer);
    if (clear) m.device.clear(true, false);
    if (viewport && texture != nullptr) m.device.setViewport(0, 0, texture->width(), texture->height());
}

CVector2<float> inverseOf(const ITexture2D* texture) {
    return {1.0f / static_cast<float>(texture->width()), 1.0f / static_cast<float>(texture->height())};
}

// The spacing of one direction of a separable pass, through the step member of its program type.
void setSpacing(IShaderProgram* program, float value) {
    if (auto* typed = dynamic_cast<shaders::AxisStepProgram*>(program))
        typed->inverseTextureDimension.set(value);
}

// Keeps a texture's wanted template for the duration of a scope.
class TemplateGuard {
public:
    TemplateGuard(ITexture2D* texture, const CTextureTemplate& during) : texture_(texture) {
        if (texture_ == nullptr) return;
        saved_ = texture_->currentTemplate();
        texture_->setTemplate(during);
    }
    ~TemplateGuard() {
        if (texture_ != nullptr) texture_->setTemplate(saved_);
    }
    TemplateGuard(const TemplateGuard&) = delete;
    TemplateGuard& operator=(const TemplateGuard&) = delete;

private:
    ITexture2D* texture_;
    CTextureTemplate saved_;
};

}  // namespace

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
        target(pass, pass.framebuffer, intermediate, true, true);
        TemplateGuard nearest(source, nearestClampTemplate());
        pass.textures.bind(0, source);
        if (first != nullptr) {
            first->inverseTextureDimensions.set(inverseOf(source));
            first->textureDimensions.set(dimensionsOf(source));
        }
        drawQuad(pass.device, first, pass.quad);
    }
    target(pass, secondFramebuffer, targetTexture, true, true);
    pass.textures.bind(0, intermediate);
    if (second != nullptr) {
        second->inverseTextureDimensions.set(inverseOf(intermediate));
        second->textureDimensions.set(dimensionsOf(intermediate));
    }
    drawQuad(pass.device, second, pass.quad);
}

void runSeparablePassPair(const PassContext& pass, const SeparablePrograms& programs, ITexture2D* texture,
                          const CVector2<float>& inverseDimensions, ITexture2D* scratch) {
    if (texture == nullptr || scratch == nullptr) return;
    TemplateGuard scratchNearest(scratch, nearestClampTemplate());
    TemplateGuard textureNearest(texture, nearestClampTemplate());
    target(pass, pass.framebuffer, scratch, true, true);
    pass.textures.bind(0, texture);
    setSpacing(programs.vertical, inverseDimensions.y);
    drawQuad(pass.device, programs.vertical, pass.quad);
    target(pass, pass.framebuffer, texture, true, true);
    pass.textures.bind(0, scratch);
    setSpacing(programs.horizontal, inverseDimensions.x);
    drawQuad(pass.device, programs.horizontal, pass.quad);
}

void runMinMaxIterations(const PassContext& pass, int count, const SeparablePrograms& first,
                         const SeparablePrograms& second, ITexture2D* texture,
                         const CVector2<float>& inverseDimensions, ITexture2D* scratch) {
    for (int i = 0; i < count; ++i) runSeparablePassPair(pass, first, texture, inverseDimensions, scratch);
    for (int i = 0; i < count; ++i) runSeparablePassPair(pass, second, texture, inverseDimensions, scratch);
}

void runThinningIteration(const PassContext& pass, shaders::ThinningProgram* program, ITexture2D* texture,
                          const CVector2<float>& inverseDimensions, ITexture2D* scratch) {
    if (texture == nullptr || scratch == nullptr || program == nullptr) return;
    target(pass, pass.framebuffer, scratch, true, true);
    pass.textures.bind(0, texture);
    program->inverseTextureDimensions.set(inverseDimensions);
    program->subiteration.set(0.0f);
    drawQuad(pass.device, program, pass.quad);
    target(pass, pass.framebuffer, texture, true, false);  // same size: the scratch's viewport stands
    pass.device.setViewport(0, 0, scratch->width(), scratch->height());
    pass.textures.bind(0, scratch);
    program->subiteration.set(1.0f);
    drawQuad(pass.device, program, pass.quad);
}

void runGuidedFilter(const PassContext& pass, const GuidedFilterPrograms& programs,
                     const CVector2<float>& inverseDimensions, const TexturePair& pair, ITexture2D* source,
                     ITexture2D* extra, ITexture2D* targetTexture) {
    if (pair[0] == nullptr || pair[1] == nullptr || source == nullptr || targetTexture == nullptr) return;
    ITexture& textures = pass.textures;
    IFramebufferObject* framebuffer = pass.framebuffer;
    TemplateGuard first(pair[0], linearClampTemplate());
    TemplateGuard second(pair[1], linearClampTemplate());
    target(pass, framebuffer, pair[1], true, true);
    textures.bind(0, source);
    drawQuad(pass.device, programs.input, pass.quad);

    target(pass, framebuffer, pair[0], true, false);
    textures.bind(0, pair[1]);
    setSpacing(programs.coefficients.vertical, inverseDimensions.y);
    drawQuad(pass.device, programs.coefficients.vertical, pass.quad);

    target(pass, framebuffer, pair[1], true, false);
    textures.bind(0, pair[0]);
    setSpacing(programs.coefficients.horizontal, inverseDimensions.x);
    drawQuad(pass.device, programs.coefficients.horizontal, pass.quad);

    target(pass, framebuffer, pair[0], true, false);
    textures.bind(0, pair[1]);
    setSpacing(programs.apply.vertical, inverseDimensions.y);
    drawQuad(pass.device, programs.apply.vertical, pass.quad);

    const bool inPlace = targetTexture == source;
    target(pass, framebuffer, targetTexture, !inPlace, false);
    textures.bind(0, pair[0]);
    if (!inPlace) textures.bind(1, source);
    if (extra != nullptr) textures.bind(2, extra);
    setSpacing(programs.apply.horizontal, inverseDimensions.x);
    drawQuad(pass.device, programs.apply.horizontal, pass.quad);
}

void runSketchPasses(const PassContext& pass, const SketchPrograms& programs,
                     const CVector2<float>& inverseDimensions, ITexture2D* source, const TexturePair& pair,
                     ITexture2D* extra, ITexture2D* targetTexture) {
    if (pair[0] == nullptr || pair[1] == nullptr || source == nullptr || targetTexture == nullptr) return;
    ITexture& textures = pass.textures;
    IFramebufferObject* framebuffer = pass.framebuffer;
    target(pass, framebuffer, pair[0], true, false);
    textures.bind(0, source);
    drawQuad(pass.device, programs.base, pass.quad);

    target(pass, framebuffer, pair[1], true, false);
    textures.bind(0, pair[0]);
    setSpacing(programs.vertical, inverseDimensions.y);
    drawQuad(pass.device, programs.vertical, pass.quad);

    const bool inPlace = targetTexture == source;
    target(pass, framebuffer, targetTexture, !inPlace, false);
    if (!inPlace) textures.bind(0, source);
    textures.bind(1, pair[0]);
    textures.bind(2, pair[1]);
    if (extra != nullptr) textures.bind(3, extra);
    setSpacing(programs.combine, inverseDimensions.x);
    drawQuad(pass.device, programs.combine, pass.quad);
}

// The pyramid above `level`: reductions up to the coarsest level, then merges back down with hole
// filling (at every level, or only at `level`). Returns the write index of `level`'s pair.
int runTensorPyramid(const PassContext& m, const StructureTensorPrograms& p, const StructureTensorOptions& o,
                     const std::vector<TexturePair>& levelPairs, int level, int levels) {
    ITexture& textures = m.textures;
    IDevice& device = m.device;
    IVertexArrayObject* quad = m.quad;
    auto pairOf = [&](int n) -> const TexturePair& { return levelPairs[static_cast<std::size_t>(n)]; };
    auto fbo = [&](int n) { return m.levelFramebuffers[static_cast<std::size_t>(n)]; };
    auto inverse = [&](int n) { return m.inverseLevelSizes[static_cast<std::size_t>(n)]; };
    std::vector<std::pair<ITexture2D*, CTextureTemplate>> saved;
    saved.reserve(static_cast<std::size_t>(2 * (levels - level)));
    for (int n = level; n < levels; ++n)
        for (ITexture2D* texture : pairOf(n)) saved.emplace_back(texture, texture->currentTemplate());
    auto k = [&](int j) { return (j - level) % 2; };
    // Newest texture of each level and its write index.
    std::vector<ITexture2D*> newest(static_cast<std::size_t>(levels), nullptr);
    newest[static_cast<std::size_t>(level)] = pairOf(level)[0];
    for (int j = level + 1; j < levels; ++j) {
        ITexture2D* into = pairOf(j)[k(j)];
        target(m, fbo(j), into, true, true);
        ITexture2D* from = pairOf(j - 1)[k(j - 1)];
        from->setTemplate(nearestClampTemplate());
        textures.bind(0, from);
        if (auto* downsample = dynamic_cast<shaders::TensorReductionProgram*>(p.downsample))
            downsample->halfInverseTextureDimensions.set(inverse(j - 1) * 0.5f);
        drawQuad(device, p.downsample, quad);
        newest[static_cast<std::size_t>(j)] = into;
    }
    auto holeFill = [&](int i, int& wi) {
        const ITexture2D* level = pairOf(i)[0];
        auto* steps = dynamic_cast<shaders::TensorHoleFillStepsProgram*>(p.holeFillSteps);
        if (steps != nullptr && o.holeFillCount >= 2 && o.holeFillCount <= shaders::kHoleFillStepsMaximum &&
            level->width() <= o.stepsPassSide && level->height() <= o.stepsPassSide) {
            // A small level: a pass costs far more than its pixels, so every step is drawn in
            // one pass with the same arithmetic and roundings. The result is the level's newest
            // texture whichever of the pair holds it.
            target(m, fbo(i), pairOf(i)[wi], true, false);
            textures.bind(0, pairOf(i)[1 - wi]);
            steps->steps.set(static_cast<float>(o.holeFillCount));
            drawQuad(device, steps, quad);
            newest[static_cast<std::size_t>(i)] = pairOf(i)[wi];
            wi = 1 - wi;
            return;
        }
        if (auto* single = dynamic_cast<shaders::TensorHoleFillProgram*>(p.holeFill))
            single->inverseTextureDimensions.set(inverse(i));
        for (int c = 0; c < o.holeFillCount; ++c) {
            target(m, fbo(i), pairOf(i)[wi], true, false);
            ITexture2D* from = pairOf(i)[1 - wi];
            from->setTemplate(nearestClampTemplate());
            textures.bind(0, from);
            drawQuad(device, p.holeFill, quad);
            newest[static_cast<std::size_t>(i)] = pairOf(i)[wi];
            wi = 1 - wi;
        }
    };
    std::vector<int> writeIndex(static_cast<std::size_t>(levels), 1);
    for (int i = levels - 2; i >= level; --i) {
        ITexture2D* into = pairOf(i)[k(i)];
        target(m, fbo(i), into, false, true);
        ITexture2D* coarser = newest[static_cast<std::size_t>(i + 1)];
        coarser->setTemplate(linearClampTemplate());
        textures.bind(0, coarser);
        drawQuad(device, p.upwardMerge, quad);
        newest[static_cast<std::size_t>(i)] = into;
        int& wi = writeIndex[static_cast<std::size_t>(i)];
        wi = 1 - k(i);
        if (o.everyLevel) holeFill(i, wi);
    }
    if (level == levels - 1) writeIndex[static_cast<std::size_t>(level)] = 1;
    if (!o.everyLevel) holeFill(level, writeIndex[static_cast<std::size_t>(level)]);
    for (auto& [texture, templ] : saved) texture->setTemplate(templ);
    return writeIndex[static_cast<std::size_t>(level)];
}

void runStructureTensorPyramid(const PassContext& m, const StructureTensorPrograms& p,
                               const StructureTensorOptions& o, ITexture2D* input,
                               const std::vector<TexturePair>& levelPairs, ITexture2D* result,
                               const CMatrix4& projection) {
    IDevice& device = m.device;
    ITexture& textures = m.textures;
    IVertexArrayObject* quad = m.quad;
    const int levels = static_cast<int>(
        std::min({levelPairs.size(), m.levelFramebuffers.size(), m.inverseLevelSizes.size()}));
    const int level = o.level;
    if (level < 0 || level >= levels || input == nullptr || result == nullptr) return;
    for (int n = level; n < levels; ++n)
        for (ITexture2D* texture : levelPairs[static_cast<std::size_t>(n)])
            if (texture == nullptr) return;
    for (IShaderProgram* program : {p.tensor, p.mergingTensor, p.downsample, p.upwardMerge, p.holeFill,
                                    p.verticalSmoothing, p.horizontalSmoothing, p.anisotropicSmoothing})
        setProgramMatrix(program, projection);

    auto pairOf = [&](int n) -> const TexturePair& { return levelPairs[static_cast<std::size_t>(n)]; };
    auto fbo = [&](int n) { return m.levelFramebuffers[static_cast<std::size_t>(n)]; };
    auto inverse = [&](int n) { return m.inverseLevelSizes[static_cast<std::size_t>(n)]; };

    // 1. The tensor at the level.
    target(m, fbo(level), pairOf(level)[0], true, true);
    textures.bind(0, input);
    IShaderProgram* tensor = o.merge ? p.mergingTensor : p.tensor;
    if (o.merge) textures.bind(1, result);
    if (auto* typed = dynamic_cast<shaders::StructureTensorProgram*>(tensor))
        typed->inverseTextureDimensions.set(inverse(level));
    drawQuad(device, tensor, quad);
    int w = 1;

    // 2. The pyramid.
    if (!o.merge) w = runTensorPyramid(m, p, o, levelPairs, level, levels);

    // 3. Smoothing at the level.
    ITexture2D* a = pairOf(level)[0];
    ITexture2D* b = pairOf(level)[1];
    TemplateGuard ga(a, linearClampTemplate());
    TemplateGuard gb(b, linearClampTemplate());
    ITexture2D* written = pairOf(level)[w];
    ITexture2D* tensorNewest = pairOf(level)[1 - w];
    target(m, fbo(level), written, true, true);
    textures.bind(0, tensorNewest);
    setSpacing(p.verticalSmoothing, inverse(level).y);
    drawQuad(device, p.verticalSmoothing, quad);
    target(m, fbo(level), result, true, true);
    textures.bind(0, written);
    if (o.anisotropic) {
        textures.bind(1, tensorNewest);
        setSpacing(p.anisotropicSmoothing, inverse(level).x);
        if (auto* anisotropic = dynamic_cast<shaders::AnisotropicSmoothingProgram*>(p.anisotropicSmoothing)) {
            const CVector2<float>& edges = o.anisotropyEdges;  // the pass reads them in ascending order
            anisotropic->edges.set(edges.x <= edges.y ? edges : CVector2<float>(edges.y, edges.x));
        }
        drawQuad(device, p.anisotropicSmoothing, quad);
    } else {
        setSpacing(p.horizontalSmoothing, inverse(level).x);
        drawQuad(device, p.horizontalSmoothing, quad);
    }
}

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
    q.x /= q.w;
    q.y /= q.w;
    q.z /= q.w;
    const float halfWidth = static_cast<float>(width) / 2.0f;
    const float halfHeight = static_cast<float>(height) / 2.0f;
    return {static_cast<float>(x) + halfWidth + q.x * halfWidth,
            static_cast<float>(y) + halfHeight + q.y * halfHeight, 0.5f * q.z + 0.5f};
}

}  // namespace engine
