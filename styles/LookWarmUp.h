// A look's first frame with nothing in Mesa's program cache: most of its time is llvmpipe
// generating machine code for each pass at its first draw, one pass after another on the drawing
// thread. warmLook() does that work on every core first: worker threads, each with a GL context and
// an engine of its own, draw the look at the sizes a photograph is shown at, each making only its share of the
// frame's draws (engine::WarmUpDrawSplit), so that every pass's code is generated once, on some core, and
// lands in the disk cache, from which the caller's frame then reads it.
//
// Which looks are warm is remembered by a marker file per look in a folder of ours beside Mesa's
// cache (inside MESA_SHADER_CACHE_DIR), under a key made of this executable's build and the
// renderer's name and version: a new build (whose programs may differ) or another Mesa finds no
// markers and warms again. A marker lists the key hashes of the programs that were warmed: a look
// whose programs now have other keys (another animation, changed settings) is warmed again, one
// whose keys are all listed is not. With the disk cache off nothing is warmed or marked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class MoxelGraphicsController;
namespace parameters {
class EngineAdjustmentTarget;
}

namespace styles {

class StylePreset;

// The key hashes of a look's programs (MoxelGraphicsController::programKeyHashes), sorted.
using ProgramKeyHashes = std::vector<std::uint64_t>;

// The markers of looks whose programs and code are in the disk cache.
class WarmLooks {
public:
    // The markers for this process: in the disk cache's folder, keyed by this build and the
    // renderer (read from the calling thread's current context, or from a context made for the
    // purpose). None when the disk cache is off or its folder is unknown.
    static std::optional<WarmLooks> forThisProcess();
    // Markers in `folder` (made on the first mark) under `key`.
    WarmLooks(std::filesystem::path folder, std::string key);

    // Whether the look's marker lists every one of `programs` (never for an empty list).
    bool isWarm(std::string_view className, const ProgramKeyHashes& programs) const;
    // Leaves a marker for the look listing `programs` with those listed before; markers of other
    // keys (older builds, another Mesa) go.
    void markWarm(std::string_view className, const ProgramKeyHashes& programs) const;
    const std::string& key() const { return key_; }

private:
    std::filesystem::path folder_;
    std::string key_;
};

// The key for a build and a renderer: a short hexadecimal hash of both.
std::string warmLooksKey(std::string_view build, std::string_view renderer);

struct LookWarmUp {
    bool ran = false;    // workers drew the look (it was not marked warm and the cache is on)
    bool ok = false;     // every worker drew its share (or nothing needed to run)
    double ms = 0.0;     // time spent, including starting the workers
};

// The key hashes of the programs the look draws with, the animation of that title applied first,
// on the warming pictures in pixel layout `layout`: found by an engine on a thread and context of
// its own, which only finds the programs (nothing is compiled or drawn). None without a context.
std::optional<ProgramKeyHashes> lookProgramKeys(const StylePreset& look, std::string_view animationTitle,
                                                int layout = 1);
// The same on the caller's engine (its context current), the animation applied already.
std::optional<ProgramKeyHashes> lookProgramKeysOn(MoxelGraphicsController& engine,
                                                  parameters::EngineAdjustmentTarget& target,
                                                  const StylePreset& look, int layout);

// Makes sure the look's code is in the disk cache before its first frame: unless its programs are
// marked warm (or the cache is off), `threads` workers (0: one per hardware thread, no more than
// LP_NUM_THREADS when that is set, and no more than three where the calling thread's driver takes
// draws one at a time, platform::DrawGate) draw it with the
// line-boil animation of that title applied first (none when empty or unknown) on a picture in
// the engine's pixel layout `layout` (as the frame to come will have it; the input's upload
// differs), sharing the frame's programs out; then it is marked. Blocks the calling thread until
// the workers are done; they never touch its context.
LookWarmUp warmLook(const StylePreset& look, std::string_view animationTitle, int threads = 0, int layout = 1);

// The workers' part, without the markers: `threads` workers each draw the look on a context of
// their own; with `share`, each makes only the draws of the programs it took (engine::WarmUpDrawSplit).
struct WorkerDraws {
    bool ok = false;              // every worker had a context and drew its frames
    std::vector<long long> seen;  // per worker, the draws asked for and those made (with `share`)
    std::vector<long long> made;
};
WorkerDraws drawLookOnWorkers(const StylePreset& look, std::string_view animationTitle, int threads,
                              bool share = true, int layout = 1);

// ---- what the warm-ups have in common ----

// A picture the warm-ups draw a look on: its sides and its RGBA pixels.
struct WarmingPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
// The pictures the warm-ups draw, in order: a photograph's frame on the edit screen draws at the
// size the photograph is shown at, and llvmpipe generates code anew for a texture whose side is a
// power of two where it was not, and for the one-pass hole fill that small levels take, so a look
// is warmed on the display-size chains of a typical 4:3 and 3:2 photograph (every level the look
// reads, the hole fill on those sides). Landscape, as the edit screen of a landscape window shows
// them.
const std::vector<WarmingPicture>& warmingPictures();
// Makes the warming pictures of these sides instead (width, height), for tests that check how the
// warm-ups work on small pictures. Call before any warm-up runs.
void useWarmingSizes(const std::vector<std::pair<int, int>>& sides);
// The display-size picture of a 4:3 and a 3:2 photograph (its long side the content preview size,
// foundation::AppConstants::contentPreviewSize): the size the edit screen draws the line boil's
// frames at (the warming pictures' sides).
inline constexpr int kWarmingFourThirds[2] = {1280, 960};
inline constexpr int kWarmingThreeHalves[2] = {1280, 853};
// Applies the animation of that title to the engine; whether it caches its frames.
bool applyWarmingAnimation(parameters::EngineAdjustmentTarget& target, std::string_view title);
// Applies the look and hands the engine the picture; false when the engine refused it.
bool applyWarmingLook(MoxelGraphicsController& engine, parameters::EngineAdjustmentTarget& target,
                      const StylePreset& look, const WarmingPicture& picture, int layout);
// Draws the look on every warming picture as the render view draws it: the first frame, and with
// an animation that caches its frames, the second from the cache. False when a frame failed.
bool drawWarmingFrames(MoxelGraphicsController& engine, parameters::EngineAdjustmentTarget& target,
                       const StylePreset& look, bool cacheFrames, int layout = 2);

}  // namespace styles
