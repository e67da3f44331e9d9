// Face features: placement matrices that map the unit quad onto a rotated rectangle around each
// detected face, eye and mouth, and the union of several placements as one upright rectangle.
#pragma once

#include <vector>

#include "graphics/Graphics.h"
#include "graphics/Matrix.h"

namespace engine {

// How far a union of placements reaches past the features on every side, in viewport pixels (the
// largest distance-field reach of a stroke).
inline constexpr float kUnionMargin = 16.0f;

// The placement of a rectangle (x, y, width, height in viewport pixels) rotated by `angle` radians
// about its centre, for a viewport of the given size.
CMatrix4 featurePlacement(float x, float y, float width, float height, float angle, float viewportWidth,
                          float viewportHeight);

// The upright placement of the bounding box of the placements' unit quads, grown by the margin.
CMatrix4 unionPlacement(const std::vector<CMatrix4>& placements, int viewportWidth, int viewportHeight);

}  // namespace engine
