#include "foundation/Color.h"

#include "foundation/Random.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace foundation {

namespace {

double clamp01(double v) {
    return std::min(std::max(v, 0.0), 1.0);
}

// Whole degrees of a hue fraction, truncated toward zero (clamped first: hues are in [0, 1]).
int degrees(double hue) {
    double d = hue * 360;
    if (!(d > -1e6)) d = 0;
    if (d > 1e6) d = 1e6;
    return static_cast<int>(d);
}

int positiveMod(int v, int m) {
    return ((v % m) + m) % m;
}

// Byte value of a component for hex text: component x 255 truncated, clamped to 0..255 first.
unsigned componentByte(double c) {
    double v = c * 255;
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<unsigned>(v);
}

std::vector<Color> fromHexList(std::initializer_list<const char*> list) {
    std::vector<Color> colors;
    colors.reserve(list.size());
    for (const char* hex : list) colors.push_back(Color::fromHex(hex));
    return colors;
}

}  // namespace

// ---- construction

Color Color::withHSB(double h, double s, double v, double a) {
    h = clamp01(h);
    s = clamp01(s);
    v = clamp01(v);
    if (s <= 0) return rgb(v, v, v, a);
    double h6 = h * 6;
    if (h6 >= 6) h6 = 0;
    const int sector = static_cast<int>(h6);
    const double f = h6 - sector;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0:
            return rgb(v, t, p, a);
        case 1:
            return rgb(q, v, p, a);
        case 2:
            return rgb(p, v, t, a);
        case 3:
            return rgb(p, q, v, a);
        case 4:
            return rgb(t, p, v, a);
        default:
            return rgb(v, p, q, a);
    }
}

Color Color::withHSL(double h, double s, double l, double a) {
    if (s == 0) return rgb(l, l, l, a);
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    auto channel = [&](double t) {
        if (t < 0)
            t += 1;
        else if (t > 1)
            t -= 1;
        if (6 * t < 1) return p + (q - p) * 6 * t;
        if (2 * t < 1) return q;
        if (3 * t < 2) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    return rgb(channel(h + 1.0 / 3), channel(h), channel(h - 1.0 / 3), a);
}

Color Color::fromHex(std::string_view text) {
    std::size_t i = (!text.empty() && text[0] == '#') ? 1 : 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        v = std::min<std::uint64_t>(v * 16 + static_cast<std::uint64_t>(digit), 0xFFFFFFFFu);  // saturates
    }
    return rgb(((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 1);
}

Color Color::withColor(const Color& c) {
    double r, g, b, a;
    c.getRGBA(r, g, b, a);
    return rgb(r, g, b, a);
}

Color Color::withColor(const Color& c, double alpha) {
    double r, g, b, a;
    c.getRGBA(r, g, b, a);
    return rgb(r, g, b, alpha);
}

// ---- components

bool Color::getRGBA(double& r, double& g, double& b, double& a) const {
    if (model_ == Model::Other) {
        r = g = b = 0;
        a = 1;
        return false;
    }
    r = r_;
    g = g_;
    b = b_;
    a = a_;
    return true;
}

bool Color::getHSBA(double& h, double& s, double& v, double& a) const {
    if (model_ == Model::Monochrome) return getHSLA(&h, &s, &v, a);
    if (model_ == Model::Other) {
        h = s = v = 0;
        a = 1;
        return false;
    }
    const double mx = std::max({r_, g_, b_}), mn = std::min({r_, g_, b_});
    const double delta = mx - mn;
    v = mx;
    s = mx > 0 ? delta / mx : 0;
    h = 0;
    if (delta > 0) {
        if (mx == r_)
            h = (g_ - b_) / delta;
        else if (mx == g_)
            h = 2 + (b_ - r_) / delta;
        else
            h = 4 + (r_ - g_) / delta;
        h /= 6;
        if (h < 0) h += 1;
    }
    a = a_;
    return true;
}

bool Color::getHSLA(double* h, double* s, double* l, double& a) const {
    double r, g, b;
    getRGBA(r, g, b, a);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double level = (mx + mn) * 0.5;
    double hue = 0, sat = 0;
    if (level > 0) {
        const double delta = mx - mn;
        if (delta > 0) {
            sat = delta / (level <= 0.5 ? mx + mn : 2 - mx - mn);
            const double R = (mx - r) / delta, G = (mx - g) / delta, B = (mx - b) / delta;
            double h6;
            if (mx == r)
                h6 = (mn == g ? 5 + B : 1 - G);
            else if (mx == g)
                h6 = (mn == b ? 1 + R : 3 - B);
            else
                h6 = (mn == r ? 3 + G : 5 - R);
            hue = h6 / 6;
        }
    }
    if (h) *h = hue;
    if (s) *s = sat;
    if (l) *l = level;
    return true;
}

bool Color::getLab(double& L, double& A, double& B, double& alpha) const {
    double r, g, b;
    if (!getRGBA(r, g, b, alpha)) return false;
    auto linear = [](double c) {
        return (c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92) * 100;
    };
    r = linear(r);
    g = linear(g);
    b = linear(b);
    const float X = static_cast<float>(0.4124 * r + 0.3576 * g + 0.1805 * b);
    const float Y = static_cast<float>(0.2126 * r + 0.7152 * g + 0.0722 * b);
    const float Z = static_cast<float>(0.0193 * r + 0.1192 * g + 0.9505 * b);
    const float x = static_cast<float>(X / 95.047), y = static_cast<float>(Y / 100.0),
                z = static_cast<float>(Z / 108.883);
    auto f = [](float t) {
        return static_cast<float>(t > 0.008856 ? std::cbrt(static_cast<double>(t)) : 7.787 * t + 16.0 / 116);
    };
    const float fx = f(x), fy = f(y), fz = f(z);
    L = 116.0 * fy - 16;
    A = 500.0 * static_cast<double>(fx - fy);
    B = 200.0 * static_cast<double>(fy - fz);
    return true;
}

double Color::hue() const {
    double h, s, b, a;
    getHSBA(h, s, b, a);
    return h;
}
double Color::saturation() const {
    double h, s, b, a;
    getHSBA(h, s, b, a);
    return s;
}
double Color::brightness() const {
    double h, s, b, a;
    getHSBA(h, s, b, a);
    return b;
}
double Color::luminance() const {
    double r, g, b, a;
    getRGBA(r, g, b, a);
    return luminance(r, g, b);
}
bool Color::isTranslucent() const {
    double r, g, b, a;
    getRGBA(r, g, b, a);
    return a != 1;
}

std::string Color::hexString() const {
    if (model_ == Model::Other) return "#FFFFFF";
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (double c : {r_, g_, b_}) {
        const unsigned byte = componentByte(c);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// ---- tests

Color Color::grayscale() const {
    double r, g, b, a;
    getRGBA(r, g, b, a);
    return white(luminance(r, g, b), a);
}

double Color::contrastFor(const Color& other) const {
    const double l1 = luminance(), l2 = other.luminance();
    return l1 > l2 ? (l1 + 0.05) / (l2 + 0.05) : (l2 + 0.05) / (l1 + 0.05);
}

bool Color::isBlackOrWhite() const {
    double r, g, b, a;
    getRGBA(r, g, b, a);
    return (r > 0.91 && g > 0.91 && b > 0.91) || (r < 0.09 && g < 0.09 && b < 0.09);
}

bool Color::isDistinctFrom(const Color& other) const {
    double r, g, b, a, r2, g2, b2, a2;
    getRGBA(r, g, b, a);
    other.getRGBA(r2, g2, b2, a2);
    const double t = 0.25;
    const bool differs =
        std::fabs(r - r2) > t || std::fabs(g - g2) > t || std::fabs(b - b2) > t || std::fabs(a - a2) > t;
    auto nearGrey = [](double r, double g, double b) {
        return std::fabs(r - g) < 0.03 && std::fabs(r - b) < 0.03;
    };
    return differs && !(nearGrey(r, g, b) && nearGrey(r2, g2, b2));
}

bool Color::isEqualTo(const Color& other) const {
    auto asRGB = [](const Color& c) {
        return c.model_ == Model::Monochrome ? rgb(c.r_, c.g_, c.b_, c.a_) : c;
    };
    return asRGB(*this) == asRGB(other);
}

// ---- blending and clamps

Color Color::blend(const Color& other, double t) const {
    t = clamp01(t);
    const double w = static_cast<float>(1 - t);
    double r, g, b, a, r2, g2, b2, a2;
    getRGBA(r, g, b, a);
    other.getRGBA(r2, g2, b2, a2);
    return rgb(r * w + r2 * t, g * w + g2 * t, b * w + b2 * t, 1);
}

std::vector<Color> Color::blend(const std::vector<Color>& colors, const Color& with, double t) {
    std::vector<Color> out;
    for (const Color& c : colors) out.push_back(c.blend(with, t));
    return out;
}

Color Color::adjust(double dh, double ds, double db) const {
    if (dh == 0 && ds == 0 && db == 0) return *this;
    double h, s, b, a;
    getHSBA(h, s, b, a);
    if (dh != 0) h = clamp01(h + dh);
    if (ds != 0) s = clamp01(s + ds);
    if (db != 0) b = clamp01(b + db);
    return withHSB(h, s, b, a);
}

std::vector<Color> Color::adjust(const std::vector<Color>& colors, double dh, double ds, double db) {
    std::vector<Color> out;
    for (const Color& c : colors) out.push_back(c.adjust(dh, ds, db));
    return out;
}

namespace {
// The clamp family: new saturation and brightness from the old ones, hue and alpha kept, the
// colour itself when nothing changes.
Color clampHSB(const Color& c, const std::function<void(double&, double&)>& change) {
    double h, s, b, a;
    c.getHSBA(h, s, b, a);
    double s2 = s, b2 = b;
    change(s2, b2);
    if (s2 == s && b2 == b) return c;
    return Color::withHSB(h, s2, b2, a);
}
}  // namespace

Color Color::withMinimumSaturation(double v) const {
    return clampHSB(*this, [v](double& s, double&) {
        if (v > s) s = v;
    });
}
Color Color::withMaximumSaturation(double v) const {
    return clampHSB(*this, [v](double& s, double&) {
        if (v < s) s = v;
    });
}
Color Color::withMinimumBrightness(double v) const {
    return clampHSB(*this, [v](double&, double& b) {
        if (v > b) b = v;
    });
}
Color Color::withMaximumBrightness(double v) const {
    return clampHSB(*this, [v](double&, double& b) {
        if (v < b) b = v;
    });
}
Color Color::withMinimumSaturationAndMinimumBrightness(double sv, double bv) const {
    return clampHSB(*this, [=](double& s, double& b) {
        s = std::max(s, sv);
        b = std::max(b, bv);
    });
}
Color Color::withMinimumBrightnessAndMaximumSaturation(double bv, double sv) const {
    return clampHSB(*this, [=](double& s, double& b) {
        s = std::min(s, sv);
        b = std::max(b, bv);
    });
}
Color Color::withMaximumBrightnessAndMaximumSaturation(double bv, double sv) const {
    return clampHSB(*this, [=](double& s, double& b) {
        s = std::min(s, sv);
        b = std::min(b, bv);
    });
}
Color Color::withMinimumBrightnessMaximumBrightnessMaximumSaturation(double b1, double b2, double sv) const {
    return clampHSB(*this, [=](double& s, double& b) {
        s = std::min(s, sv);
        b = std::min(std::max(b, b1), b2);
    });
}

// ---- harmonies

std::vector<Color> Color::triadColors() const {
    double r, g, b, a;
    getRGBA(r, g, b, a);
    return {*this, rgb(b, r, g, a), rgb(g, b, r, a)};
}

std::vector<Color> Color::tetradColors() const {
    double r, g, b, a;
    getRGBA(r, g, b, a);
    return {*this, rgb(b, r, b, a), rgb(b, g, r, a), rgb(r, b, r, a)};
}

std::vector<Color> Color::analogousColors(int count, int slices) const {
    double h, s, b, a;
    getHSBA(h, s, b, a);
    const int step = slices != 0 ? 360 / slices : 0;
    int c = positiveMod(degrees(h) - (step * count) / 2 + 720, 360);
    std::vector<Color> out{*this};
    for (int i = 1; i < count; ++i) {
        c = (c + step) % 360;
        out.push_back(withHSB(c / 360.0, s, b, a));
    }
    return out;
}

std::vector<Color> Color::monochromaticColors(int count) const {
    double h, s, b, a;
    getHSBA(h, s, b, a);
    int v = static_cast<int>(clamp01(b) * 100);
    std::vector<Color> out{*this};
    for (int i = 1; i < count; ++i) {
        v = (v + 80) % 100;
        out.push_back(withHSB(h, s, v / 100.0, a));
    }
    return out;
}

std::vector<Color> Color::shadedColors(int count) const {
    double h, s, b, a;
    getHSBA(h, s, b, a);
    int v = static_cast<int>(clamp01(s) * 100);
    std::vector<Color> out{*this};
    for (int i = 1; i < count; ++i) {
        v = (v + 20) % 100;
        out.push_back(withHSB(h, v / 100.0, b, a));
    }
    return out;
}

Color Color::equidistantColor() const {
    double h, s, b, a;
    getHSBA(h, s, b, a);
    return withHSB(std::fmod(static_cast<float>(h) + 0.618034f, 1.0f), s, b, a);
}

std::vector<Color> Color::equidistantColors(int count) const {
    std::vector<Color> out{*this};
    for (int i = 1; i < count; ++i) out.push_back(out.back().equidistantColor());
    return out;
}

std::vector<Color> Color::splitComplementColors() const {
    double h, s, b, a;
    getHSBA(h, s, b, a);
    const int d = degrees(h);
    return {*this, withHSB(((d + 72) % 360) / 360.0, s, b, a), withHSB(((d + 216) % 360) / 360.0, s, b, a)};
}

Color Color::complimentaryColor() const {
    double h, s, l, a;
    getHSLA(&h, &s, &l, a);
    return withHSL(((degrees(h) + 180) % 360) / 360.0, s, l, a);
}

Color Color::inverseColor() const {
    double r, g, b, a;
    getRGBA(r, g, b, a);
    return rgb(1 - r, 1 - g, 1 - b, a);
}

std::vector<Color> Color::palette(const std::vector<Color>& colors, std::size_t minimumCount) {
    if (colors.size() >= minimumCount || colors.empty()) return colors;
    const std::size_t missing = minimumCount - colors.size();
    std::vector<Color> out = colors;
    auto steps = colors.back().monochromaticColors(static_cast<int>(missing + 1));
    out.insert(out.end(), steps.begin() + 1, steps.end());
    return out;
}

// ---- generated palettes

double Color::randomNumber(double lo, double hi) {
    return lo + (hi - lo) * randomUnit();
}

Color Color::randomColor(double s1, double s2, double b1, double b2) {
    const double h = randomNumber(0, 1);
    const double s = randomNumber(s1, s2);
    const double b = randomNumber(b1, b2);
    return withHSB(h, s, b, 1);
}

std::vector<Color> Color::randomColors(int count, double s1, double s2, double b1, double b2) {
    std::vector<Color> out;
    for (int i = 0; i < count; ++i) out.push_back(randomColor(s1, s2, b1, b2));
    return out;
}

std::vector<Color> Color::pastelColors(int count, double brightnessFactor) {
    double f = brightnessFactor * 127;
    f = f > 0 ? std::min(f, 128.0) : 0;
    const unsigned base = static_cast<unsigned>(f);
    std::vector<Color> out;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t bits = randomBits();
        const unsigned r = base + (bits & 127u);
        const unsigned g = base + ((bits >> 8) & 127u);
        const unsigned b = base + ((bits >> 16) & 127u);
        out.push_back(withRedByte(r, g, b, 1));
    }
    return out;
}

std::vector<Color> Color::spectrumColors(int count) {
    std::vector<Color> out;
    if (count <= 0) return out;
    const float omega = 5.0f / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        auto byte = [](double v) { return static_cast<unsigned>(std::sin(v) * 127 + 128); };
        const double x = static_cast<double>(omega) * i;
        out.push_back(withRedByte(byte(x), byte(x + 1), byte(x + 3), 1));
    }
    return out;
}

std::vector<Color> Color::paletteFromImage(const QImage& image) {
    std::vector<Color> out;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return out;
    // Aspect fit into 16 x 16: each side = side x scale + 0.5, truncated, never above the bounds.
    const double scale = std::min(16.0 / image.width(), 16.0 / image.height());
    const int w = std::clamp(static_cast<int>(image.width() * scale + 0.5), 1, 16);
    const int h = std::clamp(static_cast<int>(image.height() * scale + 0.5), 1, 16);
    QImage small = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGBX8888);
    for (int y = 0; y < small.height(); ++y) {
        const uchar* row = small.constScanLine(y);
        for (int x = 0; x < small.width(); ++x) {
            const uchar* p = row + x * 4;
            // The fourth byte carries no channel: opaque unless it is 0.
            out.push_back(withRedByte(p[0], p[1], p[2], p[3] ? 1.0 : 0.0));
        }
    }
    return out;
}

void Color::sortColors(std::vector<Color>& colors, bool ascending,
                       const std::function<double(const Color&)>& key) {
    std::stable_sort(colors.begin(), colors.end(), [&](const Color& a, const Color& b) {
        return ascending ? key(a) < key(b) : key(a) > key(b);
    });
}

// ---- fixed palettes

std::vector<Color> Color::prismacolorMarkerColors8() {
    return fromHexList({"de532b", "6c3600", "bd6200", "2ac936", "060808", "0c58c4", "7d02fa", "e11905"});
}

std::vector<Color> Color::prismacolorMarkerColors19() {
    return fromHexList({"fc3f1a", "f56700", "8f4a06", "feb518", "fff503", "6efa00", "4feb00", "34f57d",
                        "33fec9", "25e4ff", "94baed", "0055fa", "0c1023", "0400ff", "7200fc", "e854ff",
                        "fb37ab", "fc87b5", "d15473"});
}

std::vector<Color> Color::prismacolorColoredPencilColors24() {
    return fromHexList({"ffffff", "8f2a20", "fc2603", "2b110c", "fdb299", "fc5900", "fccf04", "f5ff11",
                        "47de03", "2dd400", "2dd400", "677c82", "0c51ed", "141518", "000a6a", "0010c4",
                        "1400b7", "3302fc", "804dff", "e408fc", "fb65ff", "250920", "b81125", "fc1d32"});
}

std::vector<Color> Color::prismacolorColoredPencilColors38() {
    return fromHexList({"ffffff", "fc3613", "fcd6cc", "fc4d1c", "973f1d", "f54704", "fd6b12", "f5b513",
                        "fcbd02", "b3ac65", "f5ff11", "2a2c25", "46503c", "78f02f", "31e10a", "34cd34",
                        "25b534", "27b382", "1e9577", "61fee6", "060808", "5b6f73", "61e0ff", "2190d0",
                        "3bb5ff", "b2c4cf", "00329a", "0a4afc", "021898", "757aff", "25239e", "5c03fa",
                        "f7f5fa", "c703fc", "de09ed", "fa0ffc", "591e34", "ce160e"});
}

std::vector<Color> Color::strathmore500SeriesCharcoalPaper11() {
    return fromHexList({"aecac8", "83a798", "e9d5be", "87b2c2", "bd9d6e", "aea997", "9a9d99", "f6f3e7",
                        "454348", "f7f9f9", "a4b0b2"});
}

std::vector<Color> Color::faberCastellPITTBigBrushArtistPens58() {
    return fromHexList(
        {"ffff7c", "fef2b1", "efff00", "fff00d", "ffd602", "f7c889", "fc1d00", "fc281f", "fc3601", "f71c2e",
         "b71278", "dc8dbb", "f81999", "e336ff", "fca8f7", "8000ff", "631bff", "4500ff", "033b44", "0241c6",
         "4a94ff", "0155fb", "a6e8ff", "26cffe", "4a94ff", "93fee0", "30eea3", "2ac82e", "9dffa2", "c1ff6d",
         "97ff38", "52ba02", "3f7000", "b7eb03", "537306", "83be8f", "7a1a01", "ba1205", "fd8796", "fdbdcf",
         "fda87b", "fc5202", "fc7b00", "fee833", "d9b102", "c37d00", "491900", "410d05", "1a1401", "f0eae9",
         "d4cbc2", "716757", "2e2d27", "e3e3e3", "a8aeae", "7c7c7c", "090c0c", "000000"});
}

}  // namespace foundation
