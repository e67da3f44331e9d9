/*
 * Builds the ink and paper palettes from one table of grouged hex colours, and reads colours out
 * of text. The ink palette is the table with each group sorted by lightness and then joined. The
 * paper palette tints the same groups, sorts them the other way, and thins the joined list so that
 * no two similar colours stay. Duplicates are only logged, never removed by the logging.
 */
#include "app/screens/ColorPalettes.h"

#include <QDebug>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <set>

namespace screens {

using foundation::Color;

namespace {

std::vector<Color> hexes(std::initializer_list<const char*> list) {
    std::vector<Color> colors;
    for (const char* hex : list) colors.push_back(Color::fromHex(hex));
    return colors;
}

double lightness(const Color& c) {
    double L = 0, A = 0, B = 0, alpha = 1;
    c.getLab(L, A, B, alpha);
    return L;
}

std::vector<Color> concatenated(const ColorGroups& groups) {
    std::vector<Color> all;
    for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
    return all;
}

void logDuplicates(const std::vector<Color>& colors) {
    for (const std::string& hex : ColorPalettes::duplicates(colors)) qDebug("Duplicate: %s", hex.c_str());
}

}  // namespace

// The order of the groups matters: customLightColors replaces the first one, and customPaperColors
// drops an entry from the second.
ColorGroups ColorPalettes::customDarkColors() {
    return {
        hexes({"000000", "2e2d27", "212f3c", "30363c", "515a5a", "7c7c7c", "95a5a6"}),
        hexes({"0055fa", "0c58c4", "0400ff", "0241c6", "163575", "2980b9"}),
        hexes({"26cffe", "25e4ff", "41bde1", "a6e8ff", "21c9e1", "209cae"}),
        hexes({"30eea3", "33fec9", "2bd693", "48c9b0", "16a085", "138d75"}),
        hexes({"2ac82e", "52ba02", "3f7000", "537306", "145a32", "239b56"}),
        hexes({"fee833", "f0e100", "ffd602", "f1c40f", "d4ac0d", "ffcc00"}),
        hexes({"e87300", "fc7b00", "f56700", "e36f00", "fc5202", "de532b"}),
        hexes({"6c3600", "8f4a06", "bd6200", "491900", "7a1a01", "755b49"}),
        hexes({"ba1205", "e11905", "f71c2e", "e74c3c", "b03a2e", "ff0000"}),
        hexes({"fc87b5", "fb37ab", "f81999", "b71278", "e336ff", "e854ff"}),
        hexes({"6220a5", "633974", "76448a", "884ea0", "9b59b6", "592b6d"}),
    };
}

ColorGroups ColorPalettes::customLightColors() {
    ColorGroups groups = customDarkColors();
    for (auto& group : groups)
        for (Color& c : group) c = c.withMinimumBrightnessAndMaximumSaturation(0.92, 0.08);
    // The tinted first group is thrown away for a fixed list of whites and greys.
    groups[0] = hexes({"ffffff", "faf9f7", "f5f1ee", "ebedef", "ece9e4", "e7e6e1", "d6dbdf"});
    return groups;
}

void ColorPalettes::sortColors(ColorGroups& groups, bool reverse) {
    for (auto& group : groups)
        std::stable_sort(group.begin(), group.end(), [reverse](const Color& a, const Color& b) {
            // Both directions use a strict comparison, as the sort requires; negating one for the
            // other would make equal colours compare as less than each other. Equal lightness
            // keeps the table's order.
            return reverse ? lightness(a) > lightness(b) : lightness(a) < lightness(b);
        });
}

std::vector<Color> ColorPalettes::customInkColors() {
    ColorGroups groups = customDarkColors();
    sortColors(groups, false);
    std::vector<Color> colors = concatenated(groups);
    logDuplicates(colors);
    return colors;
}

std::vector<Color> ColorPalettes::customPaperColors() {
    ColorGroups groups = customLightColors();
    sortColors(groups, true);
    // This runs after the sort, so it removes the second lightest colour of the second group,
    // whichever that is.
    if (groups.size() > 1 && groups[1].size() > 1) groups[1].erase(groups[1].begin() + 1);
    std::vector<Color> remaining = concatenated(groups);
    std::vector<Color> palette;
    while (!remaining.empty()) {
        // A copy is needed, since the erase below moves the elements of the list.
        const Color first = remaining.front();
        palette.push_back(first);
        // The first colour is at distance 0 from itself, so each pass removes at least one and the
        // loop ends. Colours are compared with the kept one only: one that resembles a removed
        // colour but not the kept one stays.
        std::erase_if(remaining, [&](const Color& c) { return isColorSimilarToColor(first, c); });
    }
    logDuplicates(palette);
    return palette;
}

bool ColorPalettes::isColorSimilarToColor(const Color& a, const Color& b) {
    double r1, g1, b1, a1, r2, g2, b2, a2;
    a.getRGBA(r1, g1, b1, a1);
    b.getRGBA(r2, g2, b2, a2);
    const double d = (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
    // The limit is (3.35 / 255) squared, which saves a square root. Channel differences of 3, 1
    // and 1 steps of 255 sum to 11 and count as similar; 2, 2 and 2 sum to 12 and do not (the
    // limit is 11.2225). Alpha is ignored.
    return d <= 0.00017258746635909268;
}

std::vector<Color> ColorPalettes::colorsFromText(std::string_view text) {
    // Six digits are taken where possible, else three: "#abcd" gives "#abc", and an eight-digit
    // text gives its first six.
    static const QRegularExpression pattern(QStringLiteral("#(?:[0-9a-fA-F]{3}){1,2}"),
                                            QRegularExpression::CaseInsensitiveOption);
    std::vector<Color> colors;
    const QString source = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (auto it = pattern.globalMatch(source); it.hasNext();) {
        QString hex = it.next().captured(0).mid(1);
        // Each digit is doubled, so "f80" becomes "ff8800".
        if (hex.size() == 3) hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
        colors.push_back(Color::fromHex(hex.toStdString()));
    }
    return colors;
}

std::vector<std::string> ColorPalettes::duplicates(const std::vector<Color>& colors) {
    std::set<std::string> seen, reported;
    std::vector<std::string> out;
    for (const Color& c : colors) {
        const std::string hex = c.hexString();
        // The second insert runs only when the first finds the text already there. For a, b, a, a,
        // b the result is a, b: the third a is already reported.
        if (!seen.insert(hex).second && reported.insert(hex).second) out.push_back(hex);
    }
    return out;
}

}  // namespace screens
