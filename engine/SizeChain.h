// The geometry of an input picture: the rectangle it fills inside the camera viewport, the
// matrix that reads it through its crop and orientation, and the chain of halved level sizes.
// Pure functions; the engine's input setters apply them (InputStage.cpp).
#pragma once

#include <utility>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/Matrix.h"

namespace engine {

// Always at least this many levels (1 x 1 levels are appended to a shorter chain).
inline constexpr int kMinimumLevelCount = 4;

// Orientations 2, 3, 6 and 7 lie on their side: width and height swap.
bool orientationSwapsSides(int orientation);

// The part of the viewport the picture fills keeping its aspect (crop size, before the swap of
// its orientation): letter-boxed or pillar-boxed and centred. The viewport's sides are at least 1.
HM::Graphics::CRectangle fittedOutputRectangle(const HM::Graphics::CRectangle& viewport, int cropWidth,
                                               int cropHeight, int orientation);

// The matrix that maps the unit square of the output onto the input texture: the crop inside
// the buffer, then the orientation about the centre.
CMatrix4 inputTextureMatrixFor(int bufferWidth, int bufferHeight, int cropX, int cropY, int cropWidth,
                               int cropHeight, int orientation);

// Level 0 and each halving (ceil) down to 1 x 1, padded with 1 x 1 to at least four levels.
// Empty when a side of level 0 is below 1 (such a chain would never end).
struct LevelSizes {
    std::vector<int> widths;
    std::vector<int> heights;
};
LevelSizes levelChain(int width, int height);

// Level 0 of the chain of an output of these sides (before the swap of its orientation): a frame
// read back keeps the output's sides; one drawn on screen takes the fitted rectangle's where the
// output is not smaller (`matchesViewport` then).
struct LevelZero {
    int width = 0;
    int height = 0;
    bool matchesViewport = false;
};
LevelZero levelZeroFor(int outputWidth, int outputHeight, int orientation, const HM::Graphics::CRectangle& fitted,
                       bool readBack);
// The level-0 sides of the frames of an output of these sides in this viewport: those of the
// line boil's frames, read back, which a wave drag's live frames on screen share. None for a side
// below 1.
std::vector<std::pair<int, int>> frameLevelZeroSides(int outputWidth, int outputHeight, int orientation);

// The position matrix of the presented picture turned by `angle` radians about the fitted
// rectangle's centre, keeping its aspect and scaled to the largest size that fits inside the
// camera viewport; the plain full-screen matrix for 0.
CMatrix4 outputRotationMatrix(float angle, const HM::Graphics::CRectangle& fitted,
                              const HM::Graphics::CRectangle& viewport);

}  // namespace engine
