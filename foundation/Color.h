// Colour maths: component access in RGB, HSB, HSL and CIE L*a*b*, hex text, luminance and
// contrast tests, blends and clamps, harmonies, generated and fixed palettes, and the 140 colour
// names with the nearest-name lookup. Components are doubles in [0, 1].
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace foundation {

class Color {
public:
    // RGB (red, green, blue, alpha), monochrome (white level, alpha), or another colour space with
    // no usable RGB components (a four-ink space, a pattern), described by its component count.
    enum class Model { RGB, Monochrome, Other };

    Color() = default;  // opaque black
    static Color rgb(double r, double g, double b, double a = 1) { return Color(Model::RGB, r, g, b, a); }
    static Color white(double level, double alpha = 1) {
        return Color(Model::Monochrome, level, level, level, alpha);
    }
    static Color other(int componentCount) {
        Color c(Model::Other, 0, 0, 0, 1);
        c.components_ = componentCount;
        return c;
    }
    static Color withRedByte(unsigned r, unsigned g, unsigned b, double alpha) {
        return rgb(r / 255.0, g / 255.0, b / 255.0, alpha);
    }
    // The platform's hue-saturation-brightness constructor.
    static Color withHSB(double h, double s, double b, double a = 1);
    static Color withHSL(double h, double s, double l, double a = 1);
    // "#rrggbb" or "rrggbb" (blanks and a 0x prefix allowed, digits up to the first other
    // character); unreadable text gives black.
    static Color fromHex(std::string_view text);
    static Color withColor(const Color& c);
    static Color withColor(const Color& c, double alpha);

    Model model() const { return model_; }
    int componentCount() const {
        return model_ == Model::RGB ? 4 : model_ == Model::Monochrome ? 2 : components_;
    }

    // Red, green, blue, alpha; false (and opaque black) for a colour of another space.
    bool getRGBA(double& r, double& g, double& b, double& a) const;
    // HSB: for a monochrome colour its HSL values; otherwise the platform's HSB and its answer.
    bool getHSBA(double& h, double& s, double& b, double& a) const;
    bool getHSLA(double* h, double* s, double* l, double& a) const;
    bool getLab(double& L, double& A, double& B, double& alpha) const;

    double hue() const;
    double saturation() const;
    double brightness() const;
    double luminance() const;
    static double luminance(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
    bool isTranslucent() const;
    std::string hexString() const;

    Color grayscale() const;
    bool isDark() const { return luminance() < 0.5; }
    bool isLight() const { return !isDark(); }
    double contrastFor(const Color& other) const;
    bool isContrasting(const Color& other) const { return contrastFor(other) > 1.6; }
    bool isBlackOrWhite() const;
    bool isDistinctFrom(const Color& other) const;
    bool isEqualTo(const Color& other) const;

    Color blend(const Color& other, double t = 0.5) const;
    static std::vector<Color> blend(const std::vector<Color>& colors, const Color& with, double t = 0.5);
    Color adjust(double hueOffset, double saturationOffset, double brightnessOffset) const;
    static std::vector<Color> adjust(const std::vector<Color>& colors, double dh, double ds, double db);
    Color withMinimumSaturation(double s) const;
    Color withMaximumSaturation(double s) const;
    Color withMinimumBrightness(double b) const;
    Color withMaximumBrightness(double b) const;
    Color withMinimumSaturationAndMinimumBrightness(double s, double b) const;
    Color withMinimumBrightnessAndMaximumSaturation(double b, double s) const;
    Color withMaximumBrightnessAndMaximumSaturation(double b, double s) const;
    Color withMinimumBrightnessMaximumBrightnessMaximumSaturation(double b1, double b2, double s) const;

    std::vector<Color> triadColors() const;
    std::vector<Color> tetradColors() const;
    std::vector<Color> analogousColors(int count, int slices = 30) const;
    std::vector<Color> monochromaticColors(int count) const;
    std::vector<Color> shadedColors(int count) const;
    Color equidistantColor() const;
    std::vector<Color> equidistantColors(int count) const;
    std::vector<Color> splitComplementColors() const;
    Color complimentaryColor() const;
    Color inverseColor() const;
    static std::vector<Color> palette(const std::vector<Color>& colors, std::size_t minimumCount);

    static double randomNumber(double lo, double hi);
    static Color randomColor(double s1 = 0, double s2 = 1, double b1 = 0, double b2 = 1);
    static std::vector<Color> randomColors(int count, double s1 = 0, double s2 = 1, double b1 = 0,
                                           double b2 = 1);
    static std::vector<Color> pastelColors(int count, double brightnessFactor = 0.9);
    static std::vector<Color> spectrumColors(int count);
    // One colour per pixel of the image fitted into 16 x 16, rows from the top.
    static std::vector<Color> paletteFromImage(const QImage& image);
    static void sortColors(std::vector<Color>& colors, bool ascending,
                           const std::function<double(const Color&)>& key);

    static std::vector<Color> prismacolorMarkerColors8();
    static std::vector<Color> prismacolorMarkerColors19();
    static std::vector<Color> prismacolorColoredPencilColors24();
    static std::vector<Color> prismacolorColoredPencilColors38();
    static std::vector<Color> strathmore500SeriesCharcoalPaper11();
    static std::vector<Color> faberCastellPITTBigBrushArtistPens58();

    // The 140 named colours: display name to "#RRGGBB". Built once, kept for the process.
    static const std::map<std::string, std::string>& colorNamesDictionary();
    // The names nearest to this colour, nearest first: min(count, distinct distances), at least one.
    std::vector<std::string> colorNames(int count) const;
    std::string colorName() const { return colorNames(1).front(); }

    friend bool operator==(const Color&, const Color&) = default;

private:
    Color(Model m, double r, double g, double b, double a) : model_(m), r_(r), g_(g), b_(b), a_(a) {}
    Model model_ = Model::RGB;
    double r_ = 0, g_ = 0, b_ = 0, a_ = 1;
    int components_ = 0;
};

}  // namespace foundation
