// The colour screen's two built-in palettes: the ink palette (67 strong colours in eleven groups,
// each group from dark to light) and the paper palette (pale tints of the same groups, from light
// to dark, near-duplicates merged).
#pragma once

#include "foundation/Color.h"

#include <string_view>
#include <vector>

namespace screens {

using ColorGroups = std::vector<std::vector<foundation::Color>>;

struct ColorPalettes {
    static ColorGroups customDarkColors();
    static ColorGroups customLightColors();
    static std::vector<foundation::Color> customInkColors();
    static std::vector<foundation::Color> customPaperColors();
    // Sorts every group by CIE L*, ascending, or descending when `reverse`.
    static void sortColors(ColorGroups& groups, bool reverse);
    // Within 3.35/255 of each other in RGB distance.
    static bool isColorSimilarToColor(const foundation::Color& a, const foundation::Color& b);
    // Every "#rgb" or "#rrggbb" in the text, in order.
    static std::vector<foundation::Color> colorsFromText(std::string_view text);
    // The hex texts that occur more than once, each once, in order of their second occurrence.
    static std::vector<std::string> duplicates(const std::vector<foundation::Color>& colors);
};

}  // namespace screens
