// Drawing one full-screen pass: a program over the engine's unit quad into a target texture.
// Every pass helper skips an empty cache entry (no program): it touches neither the target nor
// any state, and reports false so that the caller can keep its previous picture.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "graphics/Graphics.h"

namespace shaders {
class ResampleProgram;
}

namespace engine {

// Splits the draws of a warm-up frame between threads, so that the rasteriser's code is generated
// on several threads at once; it shares no result. Threads drawing the same frame, each with its
// own context and engine, split the frame's programs through ProgramOwners: the first thread to
// reach a draw with a program (known by its program key, the same on every thread) takes that
// program, and from then on, while a WarmUpDrawSplit is alive on a thread, drawQuad makes only the
// draws of the programs the thread took and skips the others as if they had been drawn. llvmpipe
// generates a program's code at its first draws, once per state (texture formats and sizes,
// samplers, target format), so each program's code is generated once, by one thread, and no
// program is compiled on two. Skipped draws leave their targets as they were, so such a frame's
// picture is worthless: what counts is that every draw made sets the same state as in a full
// frame, and the generated code depends on that state, not on the pixels.
class WarmUpDrawSplit {
public:
    class ProgramOwners {
    public:
        // Owners shared by the threads of one process: the first to reach a program takes it.
        ProgramOwners() = default;
        // Owners that share nothing (each in a process of its own): the programs are dealt out
        // in the order they are met, the n-th to owner n modulo `owners`, the same on every owner
        // since each draws the same frame.
        explicit ProgramOwners(int owners) : dealtAmong_(owners) {}
        // The owner of the program key, the `met`-th program met on `thread`, taking it for
        // `thread` if no one has.
        int owner(long long key, int thread, long long met);

    private:
        int dealtAmong_ = 0;
        std::mutex mutex_;
        std::unordered_map<long long, int> owners_;
    };

    WarmUpDrawSplit(ProgramOwners& owners, int thread);
    ~WarmUpDrawSplit();
    WarmUpDrawSplit(const WarmUpDrawSplit&) = delete;
    WarmUpDrawSplit& operator=(const WarmUpDrawSplit&) = delete;

    // The draws asked for on this thread so far and those made.
    long long seen() const { return seen_; }
    long long made() const { return made_; }
    // Whether the draw with `program` is to be made on this thread (true without a WarmUpDrawSplit).
    static bool takeDraw(const HM::Graphics::IShaderProgram* program);
    // Starts the draws of the next picture on this thread's split (none: nothing happens). With
    // `leaveOutTheLast`, the draws of every program met on the picture before are made by no thread
    // and not counted: a picture drawn beside a smaller one of the same pattern only for the
    // programs whose keys follow its sides makes no code twice.
    static void nextPicture(bool leaveOutTheLast);
    // Whether a WarmUpDrawSplit is alive on this thread: pictures read back to the processor hold
    // garbage where draws were skipped, so what the frame decides from them must come from a
    // stand-in the same on every thread (see standInAnalysisPicture).
    static bool active();

private:
    ProgramOwners& owners_;
    int thread_;
    long long seen_ = 0;
    long long made_ = 0;
    std::unordered_map<const HM::Graphics::IShaderProgram*, bool> mine_;
    long long met_ = 0;  // programs met so far
    std::unordered_set<const HM::Graphics::IShaderProgram*> thisPicture_;  // the programs met on it
    std::unordered_set<const HM::Graphics::IShaderProgram*> leftOut_;      // those nobody draws now
    WarmUpDrawSplit* outer_;
};

// The stand-in for a picture read back for the processor-side analyses while a WarmUpDrawSplit is alive:
// RGBA bytes, rows packed, ramps of every channel across the picture, so that the analyses find the
// whole range of tones and hues (as in a photograph) and the frame draws what such a picture needs.
std::vector<std::uint8_t> standInAnalysisPicture(int width, int height);

// Draws the unit quad as a triangle strip with the program. False (nothing drawn) for an empty
// entry or a missing quad. With a WarmUpDrawSplit alive on this thread, a draw outside its share is
// skipped and reported as drawn.
bool drawQuad(HM::Graphics::IDevice& device, HM::Graphics::IShaderProgram* program,
              HM::Graphics::IVertexArrayObject* quad);

// One pass into `target`: attach it to colour attachment 0, bind, clear colour, viewport of its
// size, input on unit 0, the texel size and size (a resampler's members; a copy has none), draw.
// False, with nothing done, for an empty entry or a missing target.
bool runFullScreenPass(HM::Graphics::IDevice& device, HM::Graphics::IFramebuffer& framebuffers,
                       HM::Graphics::ITexture& textures, shaders::ResampleProgram* program,
                       HM::Graphics::IVertexArrayObject* quad, HM::Graphics::IFramebufferObject* framebuffer,
                       HM::Graphics::ITexture2D* input, const CVector2<float>& inverseDimensions,
                       const CVector2<float>& dimensions, HM::Graphics::ITexture2D* target);
bool runFullScreenPass(HM::Graphics::IDevice& device, HM::Graphics::IFramebuffer& framebuffers,
                       HM::Graphics::ITexture& textures, HM::Graphics::IShaderProgram* program,
                       HM::Graphics::IVertexArrayObject* quad, HM::Graphics::IFramebufferObject* framebuffer,
                       HM::Graphics::ITexture2D* input, const CVector2<float>& inverseDimensions,
                       const CVector2<float>& dimensions, HM::Graphics::ITexture2D* target);

}  // namespace engine
