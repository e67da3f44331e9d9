// A look's first frame with nothing in Mesa's program cache: most of its time is llvmpipe
// generating machine code for each pass at its first draw, one pass after another on the drawing
// thread. warmLook() does that work on every core first: worker threads, each with a GL context and
// an engine of its own, draw the look at the sizes a photograph is shown at, each making only its share of the
// frame's draws (engine::WarmUpDrawSplit), so that every pass's code is generated once, on some core, and
// lands in the disk cache, from which the caller's frame then reads it.
//
// Which looks are warm is remembered by a marker file per look in a folder of ours beside Mesa's
// cache (inside MESA_SHADER_CACHE_DIR), under a key made of this executable's build, the
// renderer's name and version, the CPUs the process may run on and the build-ids of the loaded GL
// driver and libLLVM: a new build (whose programs may differ), another Mesa or LLVM, or a run on
// another number of CPUs (whose code Mesa's cache keeps apart) finds no markers and warms again. A marker lists the key hashes of the programs that were warmed: a look
// whose programs now have other keys (another animation, changed settings) is warmed again, one
// whose keys are all listed is not. With the disk cache off nothing is warmed or marked.
#pragma once

#include "shaders/EigenvectorSnippets.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class MoxelGraphicsController;
}
namespace parameters {
class EngineAdjustmentTarget;
}

namespace styles {

class StylePreset;

// The key hashes of a look's programs (MoxelGraphicsController::programKeyHashes), sorted.
using ProgramKeyHashes = std::vector<std::uint64_t>;
// The sides (width, height) of the pictures a warm-up draws: level 0 of the frames to come. None
// stands for the typical sides (typicalWarmingSizes).
using WarmingSizes = std::vector<std::pair<int, int>>;

// The markers of looks whose programs and code are in the disk cache.
class WarmLooks {
public:
    // The markers for this process: in the disk cache's folder, keyed by warmLooksKeyFieldsHere()
    // (the renderer read from the calling thread's current context, or from a context made for the
    // purpose). None when the disk cache is off or its folder is unknown.
    static std::optional<WarmLooks> forThisProcess();
    // Markers in `folder` (made on the first mark) under `key`.
    WarmLooks(std::filesystem::path folder, std::string key);

    // Whether the look's marker lists every one of `programs` as warmed on pictures of the shape
    // of each of `sizes` (warmingShape; none: the typical sizes). Never for an empty list.
    bool isWarm(std::string_view className, const ProgramKeyHashes& programs, const WarmingSizes& sizes = {}) const;
    // Leaves a marker for the look listing `programs` as warmed on pictures of those sizes' shapes,
    // with those listed before; markers of other keys (older builds, another Mesa) go.
    void markWarm(std::string_view className, const ProgramKeyHashes& programs, const WarmingSizes& sizes = {}) const;
    // Takes `programs` off the look's marker for the shapes of `sizes` (none: the typical sizes):
    // the look is warm for none of those shapes until marked again.
    void forget(std::string_view className, const ProgramKeyHashes& programs, const WarmingSizes& sizes = {}) const;
    // Whether the look's marker went before because its frame still made code (noted by
    // forgetIfItsFrameMadeCode, kept until the cache is made again), and noting it.
    bool wentBefore(std::string_view className) const;
    void noteWent(std::string_view className) const;
    const std::string& key() const { return key_; }

private:
    std::filesystem::path folder_;
    std::string key_;
};

// What the markers' key is made of: whatever, changed, leaves Mesa's disk cache without the code
// made before (its own key holds the driver's and LLVM's builds and the CPUs it counts).
struct WarmLooksKeyFields {
    std::string build;        // this executable's build
    std::string renderer;     // the renderer's name and version, and the settings that change its code
    int cpus = 0;             // the CPUs of this process's affinity mask
    std::string driverBuild;  // the build-ids of the GL driver loaded
    std::string llvmBuild;    // and of libLLVM
};
// The key for those fields: a short hexadecimal hash of them all.
std::string warmLooksKey(const WarmLooksKeyFields& fields);
// The fields of this process (its renderer read as WarmLooks::forThisProcess reads it); an empty
// renderer without a context.
WarmLooksKeyFields warmLooksKeyFieldsHere();

// The entries in Mesa's program cache folder (MESA_SHADER_CACHE_DIR: its files, the warm-up
// markers left out); 0 without that folder.
long long programCacheEntries();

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
// Makes the program cache again: empties the application's own cache folder of the driver's
// entries (the index's keys cleared, its length kept) and of every warm-up marker, and says so on
// standard error. Once in a process, and never for a folder the user named
// (GLContext::ownDiskProgramCacheFolder). Whether it did.
bool rebuildProgramCache();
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

// ---- what the warm-ups have in common ----

// A picture the warm-ups draw a look on: its sides and its RGBA pixels.
struct WarmingPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
// The sides the warm-ups draw when no picture is known yet: a photograph's frame on the edit screen
// draws at the size the photograph is shown at, and llvmpipe generates code anew for a texture
// whose side is a power of two where it was not, so a look is warmed on the display-size chains of
// a typical 4:3 and 3:2 photograph (every level the look reads), each landscape and portrait.
const WarmingSizes& typicalWarmingSizes();
// Each of `sizes` followed by its sides swapped, each pair once: a photograph of the other
// orientation has the other sides' pattern of powers of two on its small levels, and so code of
// its own.
WarmingSizes inBothOrientations(const WarmingSizes& sizes);
// The pictures of the typical sides, in order.
const std::vector<WarmingPicture>& warmingPictures();
// The warming picture of these sides (made on first use and kept).
const WarmingPicture& warmingPicture(int width, int height);
// `sizes`, or the typical sides for none.
const WarmingSizes& sizesOrTypical(const WarmingSizes& sizes);
// Makes these the typical sides (width, height) instead, for tests that check how the warm-ups
// work on small pictures. Call before any warm-up runs.
void useWarmingSizes(const WarmingSizes& sides);
// What of a picture's sides the code generated for a look's passes depends on: the pairs of
// neighbouring levels of its size chain met, each level known by whether each of its sides is a
// power of two, and the kinds of its first four levels in order; not the sides themselves nor the
// number of levels. A look warmed on one picture is warm for every picture of the same
// shape (768x480 and 1280x960 have one; 1280x1024, a side a power of two, another).
std::uint64_t warmingShape(int width, int height);
// The pictures a warm-up sharing its draws (engine::WarmUpDrawSplit) draws for a frame of these
// sides, which meet the frame's programs and code at a fraction of its pixels: first the smallest
// picture of the frame's shape (warmingShape), whose programs are the frame's but for those whose
// keys follow the picture's width (the sketch's blur, drawn on level 0 only); then a picture of
// the frame's width and a row or three, its level 0 a power of two where the frame's is, drawn
// only for the programs the first did not meet. Just the frame's sides where that is no smaller.
WarmingSizes patternPictures(int width, int height);
// The level-0 sides of the frames a user meets, one per shape (and at the display side and for a
// video's frames one per width too, for the programs whose keys follow the width), in the order a
// user is likely to meet them: landscape and portrait photographs of 4:3, 3:2, 16:10, 16:9 and 5:4
// at the display side and at every level of detail's, and the frames of videos (the movie, Live
// Photo and GIF results of a video). What the background warm-up draws.
const WarmingSizes& userPatternSizes();
// The display-size picture of a 4:3 and a 3:2 photograph (its long side the content preview size,
// foundation::AppConstants::contentPreviewSize): the size the edit screen draws the line boil's
// frames at (the typical sides).
inline constexpr int kWarmingFourThirds[2] = {1280, 960};
inline constexpr int kWarmingThreeHalves[2] = {1280, 853};
// Applies the animation of that title to the engine; whether it caches its frames.
bool applyWarmingAnimation(parameters::EngineAdjustmentTarget& target, std::string_view title);
// Applies the look and hands the engine the picture; false when the engine refused it.
bool applyWarmingLook(engine::MoxelGraphicsController& engine, parameters::EngineAdjustmentTarget& target,
                      const StylePreset& look, const WarmingPicture& picture, int layout);
// Hands the engine, whose look and picture are set, a face with both eyes and the mouth found in the
// middle of its picture, and keeps it there when the look draws otherwise with a face (a layer
// limited to the faces, the line boil's feature mask); else takes it back. Whether it was kept.
bool showStandInFace(engine::MoxelGraphicsController& engine);
// Draws the look on the warming picture of each of `sizes` (none: the typical sides) as the render
// view draws it: the first frame, and with an animation that caches its frames, the second from
// the cache; then, for a look that reads the faces a photograph has, the same with a face
// (showStandInFace), taken back after. Under a split of the draws, on the pattern pictures of each
// instead (patternPictures). False when a frame failed.
bool drawWarmingFrames(engine::MoxelGraphicsController& engine, parameters::EngineAdjustmentTarget& target,
                       const StylePreset& look, bool cacheFrames, int layout = 2, const WarmingSizes& sizes = {});

}  // namespace styles
