// What the warm-ups draw: the pictures a look is warmed on (their sides, the typical ones, both
// orientations), the shape of a picture's sides that the generated code depends on, the small
// pattern pictures a warm-up sharing its draws draws in place of a frame, the sizes a user meets
// (what the background warm-up draws), and the frames drawn on them as the render view draws
// them, with a stand-in face for the looks that read the faces. Shared by a look's warm-up
// (styles/LookWarmUp.h) and the background warm-up (styles/ProgramWarmer.h).
#pragma once

#include <cstdint>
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

// The sides (width, height) of the pictures a warm-up draws: level 0 of the frames to come. None
// stands for the typical sides (typicalWarmingSizes).
using WarmingSizes = std::vector<std::pair<int, int>>;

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
