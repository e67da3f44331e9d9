#include "shaders/MaxChromaTable.h"

#include "shaders/Half.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace shaders {
namespace {

// XYZ to linear sRGB, rows r, g, b.
constexpr double kXyzToRgb[3][3] = {
    {3.2409699419045213, -1.5373831775700935, -0.4986107602930033},
    {-0.9692436362808798, 1.8759675015077206, 0.04155505740717561},
    {0.05563007969699361, -0.20397695888897657, 1.0569715142428786},
};
constexpr double kEpsilon = 0.008856451679035631;  // 216 / 24389
constexpr double kKappa = 903.2962962962963;       // 24389 / 27

std::vector<std::uint16_t> buildMaxChromaTable() {
    std::vector<std::uint16_t> table(kMaxChromaTableWidth * kMaxChromaTableHeight);
    for (int j = 0; j < kMaxChromaTableHeight; ++j) {
        const double lightness = 100.0 * j / 255.0;
        for (int i = 0; i < kMaxChromaTableWidth; ++i) {
            const double theta = ((i + 0.5) / 256.0 - 0.5) * (2.0 * std::numbers::pi);
            double hue = theta * 180.0 / std::numbers::pi;
            if (hue < 0.0) hue += 360.0;
            table[j * kMaxChromaTableWidth + i] = halfFromDouble(0.01 * hsluvMaxChroma(lightness, hue));
        }
    }
    return table;
}

}  // namespace

std::array<HsluvLine, 6> hsluvGamutBounds(double L) {
    const double s1 = (L + 16.0) * (L + 16.0) * (L + 16.0) / 1560896.0;
    const double s2 = s1 > kEpsilon ? s1 : L / kKappa;
    std::array<HsluvLine, 6> lines{};
    for (int c = 0; c < 3; ++c) {
        const double m1 = kXyzToRgb[c][0], m2 = kXyzToRgb[c][1], m3 = kXyzToRgb[c][2];
        for (int t = 0; t < 2; ++t) {
            const double top1 = (284517.0 * m1 - 94839.0 * m3) * s2;
            const double top2 = (838422.0 * m3 + 769860.0 * m2 + 731718.0 * m1) * L * s2 - 769860.0 * t * L;
            const double bottom = (632260.0 * m3 - 126452.0 * m2) * s2 + 126452.0 * t;
            lines[2 * c + t] = {top1 / bottom, top2 / bottom};
        }
    }
    return lines;
}

double hsluvMaxChroma(double L, double H) {
    const double theta = H / 360.0 * (2.0 * std::numbers::pi);
    const double s = std::sin(theta), c = std::cos(theta);
    double best = std::numeric_limits<double>::max();
    for (const HsluvLine& line : hsluvGamutBounds(L)) {
        const double length = line.intercept / (s - line.slope * c);
        // At L = 0 the lines of channel value 0 are 0/0: NaN fails this test and drops out.
        if (length >= 0.0 && length < best) best = length;
    }
    // A zero length may come out as -0 (0 divided by a negative denominator); a chroma is
    // never negative, so zero is returned as +0 and the table's zero rows hold the +0 pattern.
    return best == 0.0 ? 0.0 : best;
}

const std::uint16_t* maxChromaTable() {
    static const std::vector<std::uint16_t> table = buildMaxChromaTable();
    return table.data();
}

}  // namespace shaders
