/*
 * Computes how a picture is placed: its fitted rectangle in the viewport, the matrix from the
 * upright picture to the cropped buffer, the sizes of the pyramid levels and the matrix of a
 * turned output. The functions keep no state and share one set of orientation codes, in which any
 * code outside 1 to 7 leaves the picture unturned. The fitted rectangle is computed first, since
 * the choice of level 0 and the output rotation take it as input.
 */
#include "engine/SizeChain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/PassRunners.h"

namespace engine {

// These codes are the ones inputTextureMatrixFor turns by a quarter; the two have to agree, or
// sizes and picture would be turned differently.
bool orientationSwapsSides(int orientation) {
    return orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
}

HM::Graphics::CRectangle fittedOutputRectangle(const HM::Graphics::CRectangle& viewport, int cropWidth,
                                               int cropHeight, int orientation) {
    HM::Graphics::CRectangle fitted{viewport.x, viewport.y, std::max(viewport.width, 1),
                                    std::max(viewport.height, 1)};
    // The crop is given in the buffer's orientation, so its sides are swapped before its aspect is
    // compared with the viewport's.
    if (orientationSwapsSides(orientation)) std::swap(cropWidth, cropHeight);
    if (cropWidth < 1 || cropHeight < 1) return fitted;
    const float v = static_cast<float>(fitted.width) / static_cast<float>(fitted.height);
    const float p = static_cast<float>(cropWidth) / static_cast<float>(cropHeight);
    if (v < p) {
        // The picture spans the width: bars above and below.
        const int e = static_cast<int>(std::trunc((1.0f - v / p) * 0.5f * static_cast<float>(fitted.height)));
        // A 1600 x 800 crop in a 1000 x 1000 viewport has v = 1 and p = 2, so e is 250: the height
        // becomes 500 and y moves down by 250, with equal bars.
        fitted.height -= 2 * e;
        fitted.y += e;
    } else {
        const int d = static_cast<int>(std::trunc((1.0f - p / v) * 0.5f * static_cast<float>(fitted.width)));
        fitted.width -= 2 * d;
        fitted.x += d;
    }
    fitted.width = std::max(fitted.width, 1);
    fitted.height = std::max(fitted.height, 1);
    return fitted;
}

CMatrix4 inputTextureMatrixFor(int bufferWidth, int bufferHeight, int cropX, int cropY, int cropWidth,
                               int cropHeight, int orientation) {
    const float bw = static_cast<float>(std::max(bufferWidth, 1));
    const float bh = static_cast<float>(std::max(bufferHeight, 1));
    const CMatrix4 crop =
        CMatrix4::translation(static_cast<float>(cropX) / bw, static_cast<float>(cropY) / bh, 0.0f) *
        CMatrix4::scale(static_cast<float>(cropWidth) / bw, static_cast<float>(cropHeight) / bh, 1.0f);
    // Turns and mirrors are made about the centre (0.5, 0.5), so the unit square maps onto itself
    // and still covers exactly the crop.
    const CMatrix4 to = CMatrix4::translation(0.5f, 0.5f, 0.0f);
    const CMatrix4 back = CMatrix4::translation(-0.5f, -0.5f, 0.0f);
    switch (orientation) {
        case 1:
            return crop * to * CMatrix4::rotationZ(std::numbers::pi_v<float>) * back;
        case 2:
            return crop * to * CMatrix4::rotationZ(std::numbers::pi_v<float> / 2.0f) * back;
        case 3:
            return crop * to * CMatrix4::rotationZ(-std::numbers::pi_v<float> / 2.0f) * back;
        case 4:
            return crop * to * CMatrix4::scale(-1.0f, 1.0f, 1.0f) * back;
        case 5:
            return crop * to * CMatrix4::scale(-1.0f, 1.0f, 1.0f) *
                   CMatrix4::rotationZ(std::numbers::pi_v<float>) * back;
        case 6:
            return crop * to * CMatrix4::scale(1.0f, -1.0f, 1.0f) *
                   CMatrix4::rotationZ(std::numbers::pi_v<float> / 2.0f) * back;
        case 7:
            return crop * to * CMatrix4::scale(1.0f, -1.0f, 1.0f) *
                   CMatrix4::rotationZ(-std::numbers::pi_v<float> / 2.0f) * back;
        default:
            return crop;
    }
}

LevelSizes levelChain(int width, int height) {
    LevelSizes sizes;
    if (width < 1 || height < 1) return sizes;
    sizes.widths.push_back(width);
    sizes.heights.push_back(height);
    while (width > 1 || height > 1) {
        // Rounds up, so a side never reaches 0 and one already at 1 stays there: 5 x 2 gives 3 x
        // 1, 2 x 1, 1 x 1.
        width = (width + 1) / 2;
        height = (height + 1) / 2;
        sizes.widths.push_back(width);
        sizes.heights.push_back(height);
    }
    // Small pictures are padded with 1 x 1 levels, so that kMinimumLevelCount levels can be
    // indexed.
    while (static_cast<int>(sizes.widths.size()) < kMinimumLevelCount) {
        sizes.widths.push_back(1);
        sizes.heights.push_back(1);
    }
    return sizes;
}

LevelZero levelZeroFor(int outputWidth, int outputHeight, int orientation, const HM::Graphics::CRectangle& fitted,
                       bool readBack) {
    LevelZero level{outputWidth, outputHeight, false};
    if (orientationSwapsSides(orientation)) std::swap(level.width, level.height);
    // Output sides of 1920 x 1080 with a 1280 x 720 fitted rectangle become 1280 x 720, flagged
    // true. With a fitted width of 2560 they are kept, so nothing is drawn larger than the output.
    if (!readBack && level.width >= fitted.width) level = {fitted.width, fitted.height, true};
    return level;
}

// Gives one pair of sides, or none for an empty output. The empty rectangle passed on is not read,
// because readBack is true.
std::vector<std::pair<int, int>> frameLevelZeroSides(int outputWidth, int outputHeight, int orientation) {
    std::vector<std::pair<int, int>> sides;
    if (outputWidth < 1 || outputHeight < 1) return sides;
    // The line boil's frames are read back at the output's sides, and a wave drag's live frames are
    // drawn on screen at those sides too (then scaled into the fitted rectangle), whatever the view.
    const LevelZero level = levelZeroFor(outputWidth, outputHeight, orientation, {}, true);
    if (level.width >= 1 && level.height >= 1) sides.emplace_back(level.width, level.height);
    return sides;
}

CMatrix4 outputRotationMatrix(float angle, const HM::Graphics::CRectangle& fitted,
                              const HM::Graphics::CRectangle& viewport) {
    if (angle == 0.0f) return orthographicMatrix(0, 1, 0, 1, -1, 1);
    // Single precision throughout, every integer converted to float.
    const float fx = static_cast<float>(fitted.x);
    const float fy = static_cast<float>(fitted.y);
    const float fw = static_cast<float>(std::max(fitted.width, 1));
    const float fh = static_cast<float>(std::max(fitted.height, 1));
    const float cw = static_cast<float>(viewport.width);
    const float ch = static_cast<float>(viewport.height);
    // Lengths below are in half widths of the fitted rectangle, whose corners are then at 1 and 1
    // / r from the centre.
    const float r = fw * (1.0f / fh);
    const CMatrix4 rotation = CMatrix4::rotationZ(angle);
    const CVector3 corners[4] = {
        {-1.0f, -1.0f / r, 0.0f}, {1.0f, -1.0f / r, 0.0f}, {1.0f, 1.0f / r, 0.0f}, {-1.0f, 1.0f / r, 0.0f}};
    float mx = -std::numeric_limits<float>::max();
    float my = -std::numeric_limits<float>::max();
    for (const CVector3& corner : corners) {
        const CVector3 turned = corner * rotation;
        mx = std::max(mx, turned.x);
        my = std::max(my, turned.y);
    }
    // The largest scale at which the turned rectangle stays within the viewport. For 200 x 100
    // filling its viewport and turned by a quarter, mx is 0.5 and my is 1, so s = min(2, 0.5) =
    // 0.5.
    const float s = std::min((cw * (1.0f / fw)) / mx, (ch * (1.0f / fw)) / my);
    const float invW = 1.0f / fw;
    const float invH = 1.0f / fh;
    // The unit square stands for the fitted rectangle, and the bounds widen it to the viewport: x
    // 100 and width 800 in a viewport 1000 wide give -0.125 to 1.125.
    const CMatrix4 ortho = orthographicMatrix(
        static_cast<double>(invW * -fx), static_cast<double>(invW * (cw - (fx + fw)) + 1.0f),
        static_cast<double>(invH * -fy), static_cast<double>(invH * (ch - (fy + fh)) + 1.0f), -1.0, 1.0);
    // The scale by r gives the unit square its true proportions before the rotation, and 1 / r
    // undoes it afterwards; without them the turned picture would be skewed.
    return ortho * CMatrix4::translation(0.5f, 0.5f, 0.0f) * CMatrix4::scale(1.0f / r, 1.0f, 1.0f) *
           CMatrix4::scale(s, s, 1.0f) * rotation * CMatrix4::scale(r, 1.0f, 1.0f) *
           CMatrix4::translation(-0.5f, -0.5f, 0.0f);
}

}  // namespace engine
