// Rendering a look on a small photograph-like picture: the picture, the line-boil animation the app
// starts with, and one frame through the whole engine with the faults a frame can hide checked
// afterwards (a GL error, a program that did not compile or link).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/MoxelGraphicsController.h"
#include "parameters/AdjustmentTarget.h"
#include "styles/StylePreset.h"

namespace styles_test {

// An RGBA picture (rows packed, top row first) with what the passes respond to: a sky-to-ground
// gradient, a lit disc, stripes of several widths and a face-like blob with two eyes and a mouth.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
Picture makePicture(int width, int height);

// Applies an animation's settings to the target, as the app does when it applies one.
void applyAnimation(parameters::AdjustmentTarget& target, const std::string& title);

// Applies a look through the style model's apply path: what the look leaves out goes back to its
// default, the names no look touches (the animation's among them) are left alone.
void applyLook(parameters::AdjustmentTarget& target, const styles::StylePreset& look);

// Hands the picture to the engine at its own size.
bool setPicture(engine::MoxelGraphicsController& engine, const Picture& picture);

// Renders frame `frame` of the line boil; adds a failure for a GL error or for a filled program
// entry that did not link, and returns nothing when the frame could not be drawn.
std::optional<RenderedImage> renderFrame(engine::MoxelGraphicsController& engine, int frame);

// Records, for its life, every uniform the engine sets on a program that does not have it (a
// misspelt name, a wrong type, a uniform the program never reads), in any build type.
class MissingUniforms {
public:
    MissingUniforms();
    ~MissingUniforms();
    MissingUniforms(const MissingUniforms&) = delete;
    MissingUniforms& operator=(const MissingUniforms&) = delete;
    // The names, sorted and joined with blanks; empty when none was missing.
    std::string names() const;

private:
    HM::Graphics::MissingUniformHandler previous_;
};

// Pixels whose colour differs by more than `tolerance` in some channel. The engine's pixels are
// B, G, R, unused; the picture's R, G, B, A.
int differingPixels(const RenderedImage& rendered, const Picture& picture, int tolerance);
int differingPixels(const RenderedImage& a, const RenderedImage& b, int tolerance);

// The largest difference, in any channel, between the mean colours of the 3 x 3 corners of a
// picture: 0 for a picture whose four corners look alike.
int cornerSpread(const RenderedImage& image);

}  // namespace styles_test
