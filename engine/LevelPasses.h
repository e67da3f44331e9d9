// Small helpers for the passes of the line and shock stages: a pass "into" a texture at a pyramid
// level attaches it to that level's framebuffer object, binds it, clears colour (unless asked
// not to) and sets the level's viewport.
#pragma once

#include <cstddef>

#include "engine/EngineRecords.h"
#include "engine/LayerPass.h"
#include "engine/PassRunners.h"
#include "engine/FullScreenPass.h"
#include "engine/ProgramEntries.h"
#include "shaders/StepPrograms.h"

namespace engine {

struct LevelPasses {
    const InputGeometry& chain;          // the level sizes
    const SizeDependentTextures& sized;  // the level framebuffer objects
    const ProgramCache& programs;
    const Framebuffers& objects;  // the unit quad
    HM::Graphics::IDevice& device;
    HM::Graphics::IFramebuffer& framebuffers;
    HM::Graphics::ITexture& textures;

    // The passes of a layer's records on the device.
    static LevelPasses over(const LayerPass& pass, HM::Graphics::IDevice& device) {
        return {pass.chain, pass.work.sized,       pass.programs.programCache, pass.objects,
                device,     *device.framebuffer(), *device.texture()};
    }

    static std::size_t at(int level) { return static_cast<std::size_t>(level); }
    void viewport(int level) {
        device.setViewport(0, 0, chain.levelWidths[at(level)], chain.levelHeights[at(level)]);
    }
    void into(int level, HM::Graphics::ITexture2D* target, bool clear = true) {
        HM::Graphics::IFramebufferObject* fbo = sized.levelFramebuffers[at(level)];
        fbo->attachTexture(HM::Graphics::AttachmentPoint::COLOR_ATTACHMENT0, target);
        framebuffers.bind(fbo);
        if (clear) device.clear(true, false);
        viewport(level);
    }
    void bind(int unit, HM::Graphics::ITexture2D* texture) {
        if (texture != nullptr) textures.bind(unit, texture);
    }
    HM::Graphics::IShaderProgram* entry(const ProgramLabel& number) const { return programs.program(number); }
    // The entry's program as its program type P (null when empty).
    template <class P>
    P* entryAs(ProgramEntry number) const {
        return programs.programAs<P>(number);
    }
    template <class P>
    P* kindAs(SubLayerKind k, int layer, int subLayer) const {
        return programs.programAs<P>(subLayerEntry(k, layer, subLayer));
    }
    CVector2<float> inverse(int level) const { return chain.inverseLevelSizes[at(level)]; }
    CVector2<float> size(int level) const {
        return {static_cast<float>(chain.levelWidths[at(level)]),
                static_cast<float>(chain.levelHeights[at(level)])};
    }
    // Draws the program with the given position matrix (when any); false for an empty entry.
    bool draw(HM::Graphics::IShaderProgram* program, const CMatrix4* matrix = nullptr) {
        if (matrix != nullptr) setProgramMatrix(program, *matrix);
        return drawQuad(device, program, objects.quad);
    }
    // The level's texel size, through the step member of a pass stepping by it (a program of
    // another type has no such uniform: nothing is set).
    void setInverse(HM::Graphics::IShaderProgram* program, int level) const {
        if (auto* typed = dynamic_cast<shaders::TexelStepProgram*>(program))
            typed->inverseTextureDimensions.set(inverse(level));
    }
};

}  // namespace engine
