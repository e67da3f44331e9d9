#include "shaders/SquiggleTiles.h"

#include "shaders/ShaderText.h"

namespace shaders {

std::string squiggleTileCoordinateSource(bool scale, const std::string& coordinate, int sign,
                                         float tileFactor) {
    std::string s;
    s += "    vec2 texture1 = " + coordinate + ";\n";
    if (tileFactor == 1.0f) {
        s += "    vec2 tileCenter = floor(texture1 + 0.5);\n";
    } else {
        s += "    vec2 tileCenter = " + floatLiteral(1.0f / tileFactor) + " * floor(" +
             floatLiteral(tileFactor) + " * texture1 + 0.5);\n";
    }
    s += "    vec2 texture1RelativeToTileCenter = texture1 - tileCenter;\n";
    if (scale) {
        s += "    vec2 absoluteEigenvector = abs(minorEigenvector);\n";
        s += "    float largerComponent = max(absoluteEigenvector.x, absoluteEigenvector.y);\n";
        s += "    float smallerComponent = min(absoluteEigenvector.x, absoluteEigenvector.y);\n";
        s += "    float scale = largerComponent / (1.0 + largerComponent * smallerComponent - "
             "smallerComponent * "
             "smallerComponent);\n";
    }
    const std::string sine = sign == 1 ? "minorEigenvector.x" : "-minorEigenvector.x";
    // Columns (cos, sin) and (-sin, cos).
    s += "    mat2 rotation = mat2(minorEigenvector.y, " + sine + ", -(" + sine + "), minorEigenvector.y);\n";
    s += scale ? "    texture1 = rotation * (texture1RelativeToTileCenter * scale) + tileCenter;\n"
               : "    texture1 = rotation * texture1RelativeToTileCenter + tileCenter;\n";
    return s;
}

std::string squiggleAdjacentTileSource(bool scale, const std::string& coordinate, float tileFactor) {
    const std::string side = floatLiteral(1.0f / tileFactor);
    const std::string negativeSide = floatLiteral(-1.0f / tileFactor);
    std::string s;
    s += "    vec2 absoluteOffset = abs(texture1RelativeToTileCenter);\n";
    s += "    float alpha = " + floatLiteral(2.0f * tileFactor) +
         " * max(absoluteOffset.x, absoluteOffset.y);\n";
    s += "    vec2 delta = absoluteOffset.x > absoluteOffset.y\n";
    s += "        ? vec2(texture1RelativeToTileCenter.x > 0.0 ? " + side + " : " + negativeSide + ", 0.0)\n";
    s += "        : vec2(0.0, texture1RelativeToTileCenter.y > 0.0 ? " + side + " : " + negativeSide + ");\n";
    s += "    vec2 adjacentTileCenter = tileCenter + delta;\n";
    s += scale ? "    vec2 adjacentTexture1 = rotation * ((" + coordinate +
                     " - adjacentTileCenter) * scale) + adjacentTileCenter;\n"
               : "    vec2 adjacentTexture1 = rotation * (" + coordinate +
                     " - adjacentTileCenter) + adjacentTileCenter;\n";
    return s;
}

}  // namespace shaders
