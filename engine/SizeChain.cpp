#include "engine/SizeChain.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979323846f;
}

bool orientationSwapsSides(int orientation) {
    return orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
}

HM::Graphics::CRectangle fittedOutputRectangle(const HM::Graphics::CRectangle& viewport, int cropWidth,
                                               int cropHeight, int orientation) {
    HM::Graphics::CRectangle fitted{viewport.x, viewport.y, std::max(viewport.width, 1),
                                    std::max(viewport.height, 1)};
    if (orientationSwapsSides(orientation)) std::swap(cropWidth, cropHeight);
    if (cropWidth < 1 || cropHeight < 1) return fitted;
    const float v = static_cast<float>(fitted.width) / static_cast<float>(fitted.height);
    const float p = static_cast<float>(cropWidth) / static_cast<float>(cropHeight);
    if (v < p) {
        // The picture spans the width: bars above and below.
        const int e = static_cast<int>(std::trunc((1.0f - v / p) * 0.5f * static_cast<float>(fitted.height)));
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
    const CMatrix4 to = CMatrix4::translation(0.5f, 0.5f, 0.0f);
    const CMatrix4 back = CMatrix4::translation(-0.5f, -0.5f, 0.0f);
    switch (orientation) {
        case 1:
            return crop * to * CMatrix4::rotationZ(kPi) * back;
        case 2:
            return crop * to * CMatrix4::rotationZ(kPi / 2.0f) * back;
        case 3:
            return crop * to * CMatrix4::rotationZ(-kPi / 2.0f) * back;
        case 4:
            return crop * to * CMatrix4::scale(-1.0f, 1.0f, 1.0f) * back;
        case 5:
            return crop * to * CMatrix4::scale(-1.0f, 1.0f, 1.0f) * CMatrix4::rotationZ(kPi) * back;
        case 6:
            return crop * to * CMatrix4::scale(1.0f, -1.0f, 1.0f) * CMatrix4::rotationZ(kPi / 2.0f) * back;
        case 7:
            return crop * to * CMatrix4::scale(1.0f, -1.0f, 1.0f) * CMatrix4::rotationZ(-kPi / 2.0f) * back;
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
        width = (width + 1) / 2;
        height = (height + 1) / 2;
        sizes.widths.push_back(width);
        sizes.heights.push_back(height);
    }
    while (static_cast<int>(sizes.widths.size()) < kMinimumLevelCount) {
        sizes.widths.push_back(1);
        sizes.heights.push_back(1);
    }
    return sizes;
}

}  // namespace engine
