/*
 * Draws smaller copies of a colour picture through half-float work textures: a linearise draw
 * fills a work texture, and a display-colour draw turns work texels into the finished picture. One
 * function fills a whole run of levels by repeated reduction, the other goes from one level
 * straight to another. Both borrow the per-level framebuffers and re-attach them as they go, so no
 * attachment made earlier on those framebuffers survives a call.
 */
#include "engine/passes/LevelPictures.h"

#include <algorithm>
#include <vector>

#include "engine/FullScreenPass.h"
#include "engine/LayerPass.h"
#include "engine/EngineConstants.h"
#include "engine/PassRunners.h"
#include "engine/ProgramCache.h"
#include "shaders/BuilderText.h"

using namespace HM::Graphics;

namespace engine::passes {

// Works in three stages: levels[0] into work 0, each work texture into the next smaller one, then
// work i into levels[i]. levels[0] is only read. Reducing in the work textures keeps the finished
// pictures out of the chain, so no level is built from an already converted one.
void buildLevelPictures(const LayerPass& e, const std::array<ITexture2D*, kEngineLevelCount>& levels,
                        int count) {
    constexpr int kLevelCount = kEngineLevelCount;
    SizeDependentTextures& sized = e.work.sized;
    const ProgramCache& programCache = e.programs.programCache;
    const std::vector<int>& levelWidths = e.chain.levelWidths;
    const std::vector<int>& levelHeights = e.chain.levelHeights;
    IDevice* device = currentDevice();
    // The size test uses the count as passed, before it is clamped; a negative count becomes a
    // huge unsigned value and returns here too.
    if (device == nullptr || sized.floatWorkPair.size() < static_cast<std::size_t>(count) ||
        levels[0] == nullptr)
        return;
    count = std::min(count, kLevelCount);
    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture& textures = *device->texture();
    auto viewport = [&](int level) {
        device->setViewport(0, 0, levelWidths[static_cast<std::size_t>(level)],
                            levelHeights[static_cast<std::size_t>(level)]);
    };
    // The level's half-float work texture, leased for the whole build when first asked for.
    std::array<WorkTextureLease, kLevelCount> workLeases;
    // Leases stay in the array until the function returns, because the last loop reads textures
    // filled by the earlier ones.
    auto work = [&](int level) {
        WorkTextureLease& lease = workLeases[static_cast<std::size_t>(level)];
        if (lease.get() == nullptr) lease = e.work.floatWorkTexture(static_cast<std::size_t>(level), 0);
        return lease.get();
    };
    auto fbo = [&](int level) { return sized.levelFramebuffers[static_cast<std::size_t>(level)].get(); };

    fbo(0)->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, work(0));
    framebuffers.bind(fbo(0));
    viewport(0);
    {
        const TemplateGuard nearest(levels[0], nearestClampTemplate());
        textures.bind(0, levels[0]);
        if (auto* linearise =
                programCache.programAs<shaders::builder::LiteralTextProgram>(ProgramEntry::Linearise))
            linearise->modelViewProjection.set(kQuadMatrix);
        drawQuad(*device, programCache.program(ProgramEntry::Linearise), e.objects.quad);
    }
    // Ascending order matters, as level i samples what level i - 1 has just drawn. With count 4
    // this fills work 1, 2 and 3.
    for (int i = 1; i < count; ++i) {
        fbo(i)->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, work(i));
        framebuffers.bind(fbo(i));
        viewport(i);
        textures.bind(0, work(i - 1));
        drawQuad(*device, programCache.program(ProgramEntry::OpaqueCopyMediump), e.objects.quad);
    }
    // A null entry skips only its output: with levels[2] null, work 2 was still drawn and fed
    // level 3.
    for (int i = 1; i < count; ++i) {
        if (levels[static_cast<std::size_t>(i)] == nullptr) continue;
        // Replaces work(i) as the attachment before it is sampled below; otherwise the draw would
        // read the texture it writes.
        fbo(i)->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, levels[static_cast<std::size_t>(i)]);
        framebuffers.bind(fbo(i));
        viewport(i);
        const TemplateGuard nearest(work(i), nearestClampTemplate());
        textures.bind(0, work(i));
        drawQuad(*device, programCache.program(ProgramEntry::DisplayColorWithLuma), e.objects.quad);
    }
    viewport(0);
}

// Unlike the full build, this reaches the target in one reduction: from level 0 to level 2, level
// 1 is never drawn. On success the target's framebuffer and viewport stay set.
void makeLevelPicture(const LayerPass& e, int lightnessForm, int sourceLevel, int targetLevel,
                      ITexture2D* source, ITexture2D* target, const CMatrix4& projection) {
    SizeDependentTextures& sized = e.work.sized;
    const ProgramCache& programCache = e.programs.programCache;
    const std::vector<int>& levelWidths = e.chain.levelWidths;
    const std::vector<int>& levelHeights = e.chain.levelHeights;
    IDevice* device = currentDevice();
    const int levels = static_cast<int>(sized.floatWorkPair.size());
    if (device == nullptr || source == nullptr || target == nullptr || sourceLevel < 0 ||
        sourceLevel >= levels || targetLevel < 0 || targetLevel >= levels)
        return;
    IFramebuffer& framebuffers = *device->framebuffer();
    ITexture& textures = *device->texture();
    const auto s = static_cast<std::size_t>(sourceLevel);
    const auto t = static_cast<std::size_t>(targetLevel);
    WorkTextureLease work = e.work.floatWorkTexture(s, 0);
    sized.levelFramebuffers[s]->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, work);
    framebuffers.bind(sized.levelFramebuffers[s]);
    device->setViewport(0, 0, levelWidths[s], levelHeights[s]);
    textures.bind(0, source);
    if (auto* linearise =
            programCache.programAs<shaders::builder::LiteralTextProgram>(ProgramEntry::Linearise)) {
        // The caller's projection counts only for a level 0 source; coarser sources are drawn with
        // the plain quad matrix.
        linearise->modelViewProjection.set(sourceLevel == 0 ? projection : kQuadMatrix);
    }
    drawQuad(*device, programCache.program(ProgramEntry::Linearise), e.objects.quad);
    // When both levels are equal this is the same framebuffer, now switched from the work texture
    // to the target so that the work texture can be read.
    sized.levelFramebuffers[t]->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    framebuffers.bind(sized.levelFramebuffers[t]);
    device->setViewport(0, 0, levelWidths[t], levelHeights[t]);
    textures.bind(0, work);
    drawQuad(*device,
             programCache.program(lightnessForm == 1 ? ProgramEntry::DisplayColorWithLightness
                                                     : ProgramEntry::DisplayColorWithLuma),
             e.objects.quad);
}

}  // namespace engine::passes
