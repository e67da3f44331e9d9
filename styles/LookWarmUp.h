// A look's first frame with nothing in Mesa's program cache: most of its time is llvmpipe
// generating machine code for each pass at its first draw, one pass after another on the drawing
// thread. warmLook() does that work on every core first: worker threads, each with a GL context and
// an engine of its own, draw the look at the sizes a photograph is shown at, each making only its share of the
// frame's draws (engine::WarmUpDrawSplit), so that every pass's code is generated once, on some core, and
// lands in the disk cache, from which the caller's frame then reads it.
//
// Which looks are warm is remembered by markers (styles/WarmLooks.h) that list the key hashes of
// the programs that were warmed: a look whose programs now have other keys (another animation,
// changed settings) is warmed again, one whose keys are all listed is not. With the disk cache off
// nothing is warmed or marked. The pictures and frames the warm-ups draw are
// styles/WarmingPatterns.h's. Here: the look's warm-up itself, its workers, the finding of a
// look's program keys without drawing, and what follows a first frame that still made code.
#pragma once

#include "shaders/EigenvectorSnippets.h"
#include "styles/WarmLooks.h"
#include "styles/WarmingPatterns.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {
class MoxelGraphicsController;
}
namespace parameters {
class EngineAdjustmentTarget;
}

namespace styles {

class StylePreset;

struct LookWarmUp {
    bool ran = false;    // workers drew the look (it was not marked warm and the cache is on)
    bool cold = false;   // the look was not marked warm for every size (drawn by the workers or not)
    bool ok = false;     // every worker drew its share (or nothing needed to run)
    double ms = 0.0;     // time spent, including starting the workers
    WarmingSizes drawn;  // the sides warmed (those of a shape not warm yet), drawn as their pattern pictures
    // Of a look found warm: the program cache's entries then (programCacheEntries) and the
    // warm-ups' starts and ends by then (WarmUpUnderWay::changes), for forgetIfItsFrameMadeCode;
    // -1 and 0 otherwise.
    long long entriesWhenWarm = -1;
    std::uint64_t warmUpChangesWhenWarm = 0;
    // Of a look found warm: its programs and the sizes they were found warm for, whose marks go
    // when its frame still made code.
    ProgramKeyHashes programsWhenWarm;
    WarmingSizes sizesWhenWarm;
    // The form the look's curvature-limited walks are to be drawn in (the caller sets it on its
    // engine before the frame): written out where warmLook was asked to and found that form warm,
    // else the loop, the form the look's first use warms.
    shaders::WalkForm walk = shaders::WalkForm::Loop;
};

// Held by a warm-up of this process while it may write program cache entries (the background
// warm-up, a look's warm-up before its first frame; its workers here or its processes apart). The
// entries written meanwhile are not any frame's own.
class WarmUpUnderWay {
public:
    WarmUpUnderWay();
    ~WarmUpUnderWay();
    WarmUpUnderWay(const WarmUpUnderWay&) = delete;
    WarmUpUnderWay& operator=(const WarmUpUnderWay&) = delete;

    // Whether one is held now, and how many times one was taken or let go so far.
    static bool any();
    static std::uint64_t changes();
};

// The key hashes of the programs the look draws with, the animation of that title applied first,
// on warming pictures of `sizes` in pixel layout `layout`, with a face and without where the look
// reads the faces (as drawWarmingFrames draws it): found by an engine on a thread and context of
// its own, which only finds the programs (nothing is compiled or drawn). None without a context.
// The walks in the form `walk` (the loop, as an engine is made; the background warm-up's engines
// write them out).
std::optional<ProgramKeyHashes> lookProgramKeys(const StylePreset& look, std::string_view animationTitle,
                                                int layout = 1, const WarmingSizes& sizes = {},
                                                shaders::WalkForm walk = shaders::WalkForm::Loop);
// The same on the caller's engine (its context current), the animation applied already.
std::optional<ProgramKeyHashes> lookProgramKeysOn(engine::MoxelGraphicsController& engine,
                                                  parameters::EngineAdjustmentTarget& target,
                                                  const StylePreset& look, int layout, const WarmingSizes& sizes = {});
// The same for each of `sizes` on its own (in their order): the programs of a picture's frames
// can depend on its size.
std::optional<std::vector<ProgramKeyHashes>> lookProgramKeysPerSize(engine::MoxelGraphicsController& engine,
                                                                    parameters::EngineAdjustmentTarget& target,
                                                                    const StylePreset& look, int layout,
                                                                    const WarmingSizes& sizes);

// Makes sure the look's code is in the disk cache before its first frame: unless its programs are
// marked warm (or the cache is off), `threads` workers (0: one per hardware thread, no more than
// LP_NUM_THREADS when that is set, and no more than three where the calling thread's driver takes
// draws one at a time, platform::DrawGate) draw it with the line-boil animation of that title
// applied first (none when empty or unknown) on pictures of `sizes` (level 0 of the frames to
// come; none: the typical sizes), in the engine's pixel layout `layout` (as the frame to come will
// have it; the input's upload differs), sharing the frame's programs out; then it is marked. Left
// out are the sizes of a shape marked warm, and those warm but for the programs whose keys follow
// their width, which the frame makes sooner itself (with only such sizes the look is cold and
// nothing runs). Blocks the calling thread until the workers are done; they never touch its
// context. With `threads` below 0 nothing is drawn: the result only says whether the look is cold
// (its frame will make its code). `whenCold`, when given, is called on the calling thread once the
// look is found cold, before the workers start. `draw`, when given, draws the cold sides instead of
// the workers (warm-up processes: ProgramWarmer::drawLookApart) and says whether every share was
// drawn. Everything above is of the looping walk form, whose code comes soonest; with
// `writtenOutWhereWarm` the look is first looked for in the written-out form (the background
// warm-up's, ProgramWarmer), and where that form is marked warm for every size (or warm but for
// the programs whose keys follow the width, as above) nothing runs and the result's `walk` says to
// draw in it.
LookWarmUp warmLook(const StylePreset& look, std::string_view animationTitle, int threads = 0, int layout = 1,
                    const WarmingSizes& sizes = {}, const std::function<void()>& whenCold = {},
                    const std::function<bool(const WarmingSizes&)>& draw = {}, bool writtenOutWhereWarm = false);
// After the first frame of a look that warmLook found warm (`warmed`): when the program cache has
// more entries than then, the frame made code its marker said was there (the cache was damaged,
// evicted or written by another driver), so the marker goes for the frame's shapes and the look's
// next first use on such a shape warms it again. Not while a warm-up is under way or when one
// started or ended since the look was found warm: the new entries may be that warm-up's (the
// marker stays; a later first use tells). Whether it went.
// A look whose marker went so before (it was warmed again since, and its frame still made code)
// has damaged entries that the driver keeps: the cache is made again (rebuildProgramCache) instead.
bool forgetIfItsFrameMadeCode(const StylePreset& look, const LookWarmUp& warmed);
// Whether a look's warm-up before its first frame comes sooner to that frame than the frame making
// its code itself, for the calling thread's current context: not where the driver takes draws one
// at a time (platform::DrawGate), where the workers cannot generate code side by side and their own
// frames and the read-back come on top.
bool lookWarmUpPays();

// The workers' part, without the markers: `threads` workers each draw the look on a context of
// their own; with `share`, each makes only the draws of the programs it took (engine::WarmUpDrawSplit).
struct WorkerDraws {
    bool ok = false;              // every worker had a context and drew its frames
    std::vector<long long> seen;  // per worker, the draws asked for and those made (with `share`)
    std::vector<long long> made;
};
WorkerDraws drawLookOnWorkers(const StylePreset& look, std::string_view animationTitle, int threads,
                              bool share = true, int layout = 1, const WarmingSizes& sizes = {});

}  // namespace styles
