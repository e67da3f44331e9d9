#include "engine/FullScreenPass.h"

#include "engine/FrameProfile.h"
#include "engine/ProgramStore.h"
#include "shaders/OutputPrograms.h"

using namespace HM::Graphics;

namespace engine {

namespace {
thread_local WarmUpDrawSplit* tSplit = nullptr;
}  // namespace

int WarmUpDrawSplit::ProgramOwners::owner(long long key, int thread, long long met) {
    if (dealtAmong_ > 0) return static_cast<int>(met % dealtAmong_);
    std::lock_guard lock(mutex_);
    return owners_.try_emplace(key, thread).first->second;
}

WarmUpDrawSplit::WarmUpDrawSplit(ProgramOwners& owners, int thread)
    : owners_(owners), thread_(thread), outer_(tSplit) {
    tSplit = this;
}

WarmUpDrawSplit::~WarmUpDrawSplit() {
    tSplit = outer_;
}

bool WarmUpDrawSplit::active() {
    return tSplit != nullptr;
}

std::vector<std::uint8_t> standInAnalysisPicture(int width, int height) {
    if (width < 1 || height < 1) return {};
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int across = width > 1 ? 255 * x / (width - 1) : 128;
            const int down = height > 1 ? 255 * y / (height - 1) : 128;
            rgba[i++] = static_cast<std::uint8_t>(across);
            rgba[i++] = static_cast<std::uint8_t>(down);
            rgba[i++] = static_cast<std::uint8_t>(255 - (across + down) / 2);
            rgba[i++] = static_cast<std::uint8_t>(across);
        }
    }
    return rgba;
}

void WarmUpDrawSplit::nextPicture(bool leaveOutTheLast) {
    WarmUpDrawSplit* split = tSplit;
    if (split == nullptr) return;
    split->leftOut_.clear();
    if (leaveOutTheLast) std::swap(split->leftOut_, split->thisPicture_);
    split->thisPicture_.clear();
}

bool WarmUpDrawSplit::takeDraw(const IShaderProgram* program) {
    WarmUpDrawSplit* split = tSplit;
    if (split == nullptr) return true;
    // A program left out is skipped the same on every thread, so it takes no place in the dealing.
    if (split->leftOut_.contains(program)) return false;
    split->thisPicture_.insert(program);
    ++split->seen_;
    auto [known, added] = split->mine_.try_emplace(program, false);
    if (added) {
        // A program is known by its key, the same on every thread of a warm-up for the same
        // program; one made outside a program store by the order in which this thread met it
        // (every thread draws the same frame, so the n-th program met is the same on each).
        const std::optional<std::uint64_t> hash = ProgramStore::keyHashOf(program);
        const auto key = hash ? static_cast<long long>(*hash & 0x7fffffffffffffffull)
                              : -1 - static_cast<long long>(split->met_);
        known->second = split->owners_.owner(key, split->thread_, split->met_) == split->thread_;
        ++split->met_;
    }
    if (known->second) ++split->made_;
    return known->second;
}

bool drawQuad(IDevice& device, IShaderProgram* program, IVertexArrayObject* quad) {
    if (program == nullptr || quad == nullptr) return false;
    if (!WarmUpDrawSplit::takeDraw(program)) return true;
    if (WarmUpDrawSplit::active()) {
        // A warm-up's draw is made for its code, which the scissor box does not change: one pixel
        // is coloured instead of the whole target (a heavy pass's draw at a photograph's sides
        // takes a warm-up process longer than the code it makes).
        IScissorTest* scissor = device.scissorTest();
        const bool enabled = scissor->isEnabled();
        const CRectangle box = scissor->box();
        scissor->setEnabled(true);
        scissor->setBox(0, 0, 1, 1);
        device.draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        // A box never set (negative sides) is left unset rather than handed to GL.
        if (box.width >= 0 && box.height >= 0) scissor->setBox(box);
        scissor->setEnabled(enabled);
        return true;
    }
    if (profile::enabled()) {
        const double begin = profile::passBegin();
        device.draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
        profile::passEnd(begin, program);
        return true;
    }
    device.draw(program, quad, PrimitiveType::TRIANGLE_STRIP);
    return true;
}

namespace {

// Binds `target` and the input for a full-screen pass; false (nothing done) when something is missing.
bool prepareFullScreenPass(IDevice& device, IFramebuffer& framebuffers, ITexture& textures, bool program,
                           IVertexArrayObject* quad, IFramebufferObject* framebuffer, ITexture2D* input,
                           ITexture2D* target) {
    if (!program || quad == nullptr || framebuffer == nullptr || target == nullptr) return false;
    framebuffer->attachTexture(AttachmentPoint::COLOR_ATTACHMENT0, target);
    framebuffers.bind(framebuffer);
    device.clear(true, false);
    device.setViewport(0, 0, target->width(), target->height());
    textures.bind(0, input);
    return true;
}

}  // namespace

bool runFullScreenPass(IDevice& device, IFramebuffer& framebuffers, ITexture& textures,
                       IShaderProgram* program, IVertexArrayObject* quad, IFramebufferObject* framebuffer,
                       ITexture2D* input, const CVector2<float>& inverseDimensions,
                       const CVector2<float>& dimensions, ITexture2D* target) {
    if (auto* resampler = dynamic_cast<shaders::ResampleProgram*>(program))
        return runFullScreenPass(device, framebuffers, textures, resampler, quad, framebuffer, input,
                                 inverseDimensions, dimensions, target);
    // A copy (the only other program drawn here) has no dimensions to set.
    if (!prepareFullScreenPass(device, framebuffers, textures, program != nullptr, quad, framebuffer, input,
                               target))
        return false;
    return drawQuad(device, program, quad);
}

bool runFullScreenPass(IDevice& device, IFramebuffer& framebuffers, ITexture& textures,
                       shaders::ResampleProgram* program, IVertexArrayObject* quad, IFramebufferObject* framebuffer,
                       ITexture2D* input, const CVector2<float>& inverseDimensions,
                       const CVector2<float>& dimensions, ITexture2D* target) {
    if (!prepareFullScreenPass(device, framebuffers, textures, program != nullptr, quad, framebuffer, input,
                               target))
        return false;
    program->inverseTextureDimensions.set(inverseDimensions);
    program->textureDimensions.set(dimensions);
    return drawQuad(device, program, quad);
}

}  // namespace engine
