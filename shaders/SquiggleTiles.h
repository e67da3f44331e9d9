// The tiled squiggle wave's coordinates: the plane is cut into square tiles of side 1/t (t tiles
// per unit), the coordinate is turned about its tile's centre so that the wave follows the local
// stroke direction "minorEigenvector" (a unit vector, a parameter of the calling function), and
// the same is done about the centre of the neighbouring tile across the nearer border so that the
// caller can blend the two towards the border.
//
// squiggleTileCoordinateSource declares "texture1", "tileCenter", "texture1RelativeToTileCenter",
// "rotation" (and, with the scale flag, "scale"); squiggleAdjacentTileSource, which must follow
// it in the same body with the same scale flag, declares "alpha" (0 at the tile centre, 1 on its
// border), "delta", "adjacentTileCenter" and "adjacentTexture1". Numbers are written by
// floatLiteral; the coordinate expression is spliced unchanged.
#pragma once

#include <string>

namespace shaders {

// The rotation has cosine minorEigenvector.y and sine minorEigenvector.x for sign 1, the negated
// x for any other sign. The scale M / (1 + M m - m^2) (M, m the larger and smaller of |e.x|,
// |e.y|) shrinks the turned offset so that a diagonal tile stays within its square.
std::string squiggleTileCoordinateSource(bool scale, const std::string& coordinate, int sign,
                                         float tileFactor);
// The neighbour across the nearer border (a tie of |r.x| and |r.y| goes to y; a zero offset to
// the tile below).
std::string squiggleAdjacentTileSource(bool scale, const std::string& coordinate, float tileFactor);

}  // namespace shaders
