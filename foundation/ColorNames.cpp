#include "foundation/Color.h"

#include <cmath>
#include <utility>

namespace foundation {

namespace {

// The named colours of the CSS colour module (X11 names; "grey" spellings and rebeccapurple left
// out), in the order lookups walk them.
const std::vector<std::pair<const char*, const char*>>& namedColors() {
    static const std::vector<std::pair<const char*, const char*>> table = {
        {"Alice Blue", "#F0F8FF"},
        {"Antique White", "#FAEBD7"},
        {"Aqua", "#00FFFF"},
        {"Aquamarine", "#7FFFD4"},
        {"Azure", "#F0FFFF"},
        {"Beige", "#F5F5DC"},
        {"Bisque", "#FFE4C4"},
        {"Black", "#000000"},
        {"Blanched Almond", "#FFEBCD"},
        {"Blue", "#0000FF"},
        {"Blue Violet", "#8A2BE2"},
        {"Brown", "#A52A2A"},
        {"Burly Wood", "#DEB887"},
        {"Cadet Blue", "#5F9EA0"},
        {"Chartreuse", "#7FFF00"},
        {"Chocolate", "#D2691E"},
        {"Coral", "#FF7F50"},
        {"Cornflower Blue", "#6495ED"},
        {"Cornsilk", "#FFF8DC"},
        {"Crimson", "#DC143C"},
        {"Cyan", "#00FFFF"},
        {"Dark Blue", "#00008B"},
        {"Dark Cyan", "#008B8B"},
        {"Dark Goldenrod", "#B8860B"},
        {"Dark Gray", "#A9A9A9"},
        {"Dark Green", "#006400"},
        {"Dark Khaki", "#BDB76B"},
        {"Dark Magenta", "#8B008B"},
        {"Dark Olive Green", "#556B2F"},
        {"Dark Orange", "#FF8C00"},
        {"Dark Orchid", "#9932CC"},
        {"Dark Red", "#8B0000"},
        {"Dark Salmon", "#E9967A"},
        {"Dark Sea Green", "#8FBC8F"},
        {"Dark Slate Blue", "#483D8B"},
        {"Dark SlateGray", "#2F4F4F"},
        {"Dark Turquoise", "#00CED1"},
        {"Dark Violet", "#9400D3"},
        {"Deep Pink", "#FF1493"},
        {"Deep Sky Blue", "#00BFFF"},
        {"Dim Gray", "#696969"},
        {"Dodger Blue", "#1E90FF"},
        {"Fire Brick", "#B22222"},
        {"Floral White", "#FFFAF0"},
        {"Forest Green", "#228B22"},
        {"Fuchsia", "#FF00FF"},
        {"Gainsboro", "#DCDCDC"},
        {"Ghost White", "#F8F8FF"},
        {"Gold", "#FFD700"},
        {"Goldenrod", "#DAA520"},
        {"Gray", "#808080"},
        {"Green", "#008000"},
        {"Green Yellow", "#ADFF2F"},
        {"Honey Dew", "#F0FFF0"},
        {"Hot Pink", "#FF69B4"},
        {"Indian Red", "#CD5C5C"},
        {"Indigo", "#4B0082"},
        {"Ivory", "#FFFFF0"},
        {"Khaki", "#F0E68C"},
        {"Lavender", "#E6E6FA"},
        {"Lavender Blush", "#FFF0F5"},
        {"Lawn Green", "#7CFC00"},
        {"Lemon Chiffon", "#FFFACD"},
        {"Light Blue", "#ADD8E6"},
        {"Light Coral", "#F08080"},
        {"Light Cyan", "#E0FFFF"},
        {"Light Goldenrod Yellow", "#FAFAD2"},
        {"Light Gray", "#D3D3D3"},
        {"Light Green", "#90EE90"},
        {"Light Pink", "#FFB6C1"},
        {"Light Salmon", "#FFA07A"},
        {"Light Sea Green", "#20B2AA"},
        {"Light Sky Blue", "#87CEFA"},
        {"Light Slate Gray", "#778899"},
        {"Light Steel Blue", "#B0C4DE"},
        {"Light Yellow", "#FFFFE0"},
        {"Lime", "#00FF00"},
        {"Lime Green", "#32CD32"},
        {"Linen", "#FAF0E6"},
        {"Magenta", "#FF00FF"},
        {"Maroon", "#800000"},
        {"Medium Aquamarine", "#66CDAA"},
        {"Medium Blue", "#0000CD"},
        {"Medium Orchid", "#BA55D3"},
        {"Medium Purple", "#9370DB"},
        {"Medium Sea Green", "#3CB371"},
        {"Medium Slate Blue", "#7B68EE"},
        {"Medium Spring Green", "#00FA9A"},
        {"Medium Turquoise", "#48D1CC"},
        {"Medium Violet Red", "#C71585"},
        {"Midnight Blue", "#191970"},
        {"Mint Cream", "#F5FFFA"},
        {"Misty Rose", "#FFE4E1"},
        {"Moccasin", "#FFE4B5"},
        {"Navajo White", "#FFDEAD"},
        {"Navy", "#000080"},
        {"Old Lace", "#FDF5E6"},
        {"Olive", "#808000"},
        {"Olive Drab", "#6B8E23"},
        {"Orange", "#FFA500"},
        {"Orange Red", "#FF4500"},
        {"Orchid", "#DA70D6"},
        {"Pale Goldenrod", "#EEE8AA"},
        {"Pale Green", "#98FB98"},
        {"Pale Turquoise", "#AFEEEE"},
        {"Pale Violet Red", "#DB7093"},
        {"Papaya Whip", "#FFEFD5"},
        {"Peach Puff", "#FFDAB9"},
        {"Peru", "#CD853F"},
        {"Pink", "#FFC0CB"},
        {"Plum", "#DDA0DD"},
        {"Powder Blue", "#B0E0E6"},
        {"Purple", "#800080"},
        {"Red", "#FF0000"},
        {"Rosy Brown", "#BC8F8F"},
        {"Royal Blue", "#4169E1"},
        {"Saddle Brown", "#8B4513"},
        {"Salmon", "#FA8072"},
        {"Sandy Brown", "#F4A460"},
        {"Sea Green", "#2E8B57"},
        {"Sea Shell", "#FFF5EE"},
        {"Sienna", "#A0522D"},
        {"Silver", "#C0C0C0"},
        {"Sky Blue", "#87CEEB"},
        {"Slate Blue", "#6A5ACD"},
        {"Slate Gray", "#708090"},
        {"Snow", "#FFFAFA"},
        {"Spring Green", "#00FF7F"},
        {"Steel Blue", "#4682B4"},
        {"Tan", "#D2B48C"},
        {"Teal", "#008080"},
        {"Thistle", "#D8BFD8"},
        {"Tomato", "#FF6347"},
        {"Turquoise", "#40E0D0"},
        {"Violet", "#EE82EE"},
        {"Wheat", "#F5DEB3"},
        {"White", "#FFFFFF"},
        {"White Smoke", "#F5F5F5"},
        {"Yellow", "#FFFF00"},
        {"Yellow Green", "#9ACD32"},
    };
    return table;
}

}  // namespace

const std::map<std::string, std::string>& Color::colorNamesDictionary() {
    static const auto* const dictionary = [] {
        auto* d = new std::map<std::string, std::string>;  // kept for the process
        for (const auto& [name, value] : namedColors()) d->emplace(name, value);
        return d;
    }();
    return *dictionary;
}

std::vector<std::string> Color::colorNames(int count) const {
    double r, g, b, a;
    getRGBA(r, g, b, a);  // unreadable components compare as black
    // One name per distinct distance. Equal distances (names sharing a value) keep the name met
    // last in the table's fixed order, so the answer never depends on hashing.
    std::map<float, std::string> byDistance;
    for (const auto& [name, value] : namedColors()) {
        double r2, g2, b2, a2;
        fromHex(value).getRGBA(r2, g2, b2, a2);
        const float dr = static_cast<float>(r2 - r), dg = static_cast<float>(g2 - g),
                    db = static_cast<float>(b2 - b);
        const float distance = std::sqrt((dr * dr + dg * dg + db * db) / 3.0f);
        byDistance[distance] = name;
    }
    std::vector<std::string> names;
    for (const auto& [distance, name] : byDistance) {
        names.push_back(name);
        if (static_cast<int>(names.size()) >= count) break;
    }
    return names;
}

}  // namespace foundation
