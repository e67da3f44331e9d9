#include "foundation/Color.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <set>

namespace {

using foundation::Color;

void expectRGB(const Color& c, double r, double g, double b, double a = 1, double tolerance = 1e-9) {
    double cr, cg, cb, ca;
    ASSERT_TRUE(c.getRGBA(cr, cg, cb, ca));
    EXPECT_NEAR(cr, r, tolerance);
    EXPECT_NEAR(cg, g, tolerance);
    EXPECT_NEAR(cb, b, tolerance);
    EXPECT_NEAR(ca, a, tolerance);
}

TEST(Color, HexTextInAndOut) {
    EXPECT_EQ(Color::fromHex("#f65a31"), Color::fromHex("f65a31"));
    expectRGB(Color::fromHex("#f65a31"), 0xf6 / 255.0, 0x5a / 255.0, 0x31 / 255.0);
    expectRGB(Color::fromHex("#fff"), 0, 15 / 255.0, 1);
    expectRGB(Color::fromHex("zz"), 0, 0, 0);
    expectRGB(Color::fromHex(""), 0, 0, 0);
    expectRGB(Color::fromHex("  0x00ff00"), 0, 1, 0);
    expectRGB(Color::fromHex("#ff0000zz"), 1, 0, 0);
    expectRGB(Color::fromHex("ffffffffffff"), 1, 1, 1);  // saturates, never wraps

    EXPECT_EQ(Color::white(0.5).hexString(), "#7F7F7F");
    EXPECT_EQ(Color::other(5).hexString(), "#FFFFFF");
    EXPECT_EQ(Color::fromHex("#f65a31").hexString(), "#F65A31");
    EXPECT_EQ(Color::rgb(2, -1, 0.5).hexString(), "#FF007F") << "out-of-range components are clamped";
}

TEST(Color, ComponentsInEveryModel) {
    double r, g, b, a;
    EXPECT_TRUE(Color::white(0.2, 0.5).getRGBA(r, g, b, a));
    EXPECT_EQ(r, 0.2);
    EXPECT_EQ(b, 0.2);
    EXPECT_EQ(a, 0.5);
    EXPECT_FALSE(Color::other(5).getRGBA(r, g, b, a));
    EXPECT_EQ(r + g + b, 0);
    EXPECT_EQ(a, 1);

    // HSL there and back for a table of colours.
    for (const Color& c : {Color::rgb(1, 0, 0), Color::rgb(0.2, 0.6, 0.4), Color::rgb(0.9, 0.8, 0.1),
                           Color::rgb(0.3, 0.1, 0.7, 0.5), Color::rgb(0.5, 0.5, 0.5)}) {
        double h, s, l;
        ASSERT_TRUE(c.getHSLA(&h, &s, &l, a));
        double r0, g0, b0, a0;
        c.getRGBA(r0, g0, b0, a0);
        expectRGB(Color::withHSL(h, s, l, a), r0, g0, b0, a0, 1e-9);
    }
    double h, s, v;
    EXPECT_TRUE(Color::white(0.4).getHSBA(h, s, v, a));
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_DOUBLE_EQ(v, 0.4);
}

TEST(Color, LabValues) {
    struct Case {
        Color color;
        double L, a, b;
    };
    for (const Case& c : {Case{Color::rgb(1, 0, 0), 53.2329, 80.1093, 67.2201},
                          Case{Color::rgb(0, 1, 0), 87.7370, -86.1846, 83.1812},
                          Case{Color::rgb(0, 0, 1), 32.3026, 79.1967, -107.8637},
                          Case{Color::rgb(1, 1, 1), 100.0, 0.0052, -0.0104},
                          Case{Color::white(0.5), 53.3890, 0.0032, -0.0062}}) {
        double L, A, B, alpha;
        ASSERT_TRUE(c.color.getLab(L, A, B, alpha));
        EXPECT_NEAR(L, c.L, 1e-3) << c.color.hexString();
        EXPECT_NEAR(A, c.a, 1e-3) << c.color.hexString();
        EXPECT_NEAR(B, c.b, 1e-3) << c.color.hexString();
    }
    double L = -1, A = -1, B = -1, alpha = 0;
    EXPECT_FALSE(Color::other(5).getLab(L, A, B, alpha));
    EXPECT_EQ(L, -1) << "nothing but the alpha is written";
    EXPECT_EQ(alpha, 1);
}

TEST(Color, LuminanceContrastAndTests) {
    EXPECT_NEAR(Color::rgb(1, 1, 1).contrastFor(Color::rgb(0, 0, 0)), 21, 1e-12);
    EXPECT_NEAR(Color::rgb(0, 0, 0).contrastFor(Color::rgb(1, 1, 1)), 21, 1e-12);
    EXPECT_FALSE(Color::white(0.5).isContrasting(Color::white(0.55)));
    EXPECT_TRUE(Color::rgb(1, 0, 0).isDark());
    EXPECT_DOUBLE_EQ(Color::rgb(1, 0, 0).luminance(), 0.2126);
    EXPECT_TRUE(Color::rgb(0.95, 0.92, 0.99).isBlackOrWhite());
    EXPECT_TRUE(Color::rgb(0.01, 0.05, 0.0).isBlackOrWhite());
    EXPECT_FALSE(Color::rgb(0.95, 0.5, 0.99).isBlackOrWhite());
    EXPECT_TRUE(Color::rgb(1, 0, 0).isDistinctFrom(Color::rgb(0, 0, 1)));
    EXPECT_FALSE(Color::white(0.1).isDistinctFrom(Color::white(0.9))) << "two near-greys are never distinct";
    EXPECT_FALSE(Color::rgb(0.5, 0.2, 0.2).isDistinctFrom(Color::rgb(0.6, 0.3, 0.2)));
    EXPECT_TRUE(Color::white(0.5).isEqualTo(Color::rgb(0.5, 0.5, 0.5)));
    EXPECT_TRUE(Color::rgb(0, 0, 0, 0.5).isTranslucent());
}

TEST(Color, BlendsAdjustmentsAndClamps) {
    expectRGB(Color::rgb(1, 0, 0, 0.5).blend(Color::rgb(0, 0, 1), 0.25), 0.75, 0, 0.25);
    expectRGB(Color::rgb(1, 0, 0).blend(Color::rgb(0, 0, 1), 7), 0, 0, 1);  // factor clamped

    const Color c = Color::withHSB(0.8, 0.5, 0.5);
    // 0.8 + 0.5 is clamped to 1 (the same hue as 0), not wrapped to 0.3.
    EXPECT_EQ(c.adjust(0.5, 0, 0), Color::withHSB(1, 0.5, 0.5));
    EXPECT_NEAR(c.adjust(0.5, 0, 0).hue(), 0, 1e-12);
    EXPECT_EQ(c.adjust(0, 0, 0), c);

    const Color dull = Color::withHSB(0.3, 0.9, 0.3);
    const Color bright = dull.withMinimumBrightnessMaximumBrightnessMaximumSaturation(0.75, 0.85, 0.65);
    EXPECT_NEAR(bright.brightness(), 0.75, 1e-12);
    EXPECT_NEAR(bright.saturation(), 0.65, 1e-12);
    EXPECT_NEAR(bright.hue(), 0.3, 1e-12);
    EXPECT_NEAR(dull.withMinimumBrightnessMaximumBrightnessMaximumSaturation(0.9, 0.8, 1).brightness(), 0.8,
                1e-12)
        << "the upper bound wins when the bounds cross";
    EXPECT_EQ(dull.withMaximumSaturation(0.95), dull) << "nothing to change: the colour itself";
    EXPECT_NEAR(dull.withMinimumSaturation(0.95).saturation(), 0.95, 1e-12);
}

TEST(Color, HarmoniesAndPalettes) {
    auto degrees = [](const std::vector<Color>& colors) {
        std::vector<int> r;
        for (const Color& c : colors) r.push_back(static_cast<int>(std::lround(c.hue() * 360)) % 360);
        return r;
    };
    EXPECT_EQ(degrees(Color::rgb(1, 0, 0).analogousColors(3)), (std::vector<int>{0, 354, 6}));
    EXPECT_EQ(degrees(Color::rgb(1, 0, 0).splitComplementColors()), (std::vector<int>{0, 72, 216}));
    EXPECT_EQ(degrees({Color::rgb(1, 0, 0).complimentaryColor()}), (std::vector<int>{180}));
    EXPECT_NEAR(Color::rgb(1, 0, 0).equidistantColor().hue(), 0.618034f, 1e-7);

    const auto palette = Color::palette({Color::rgb(1, 0, 0), Color::withHSB(0.5, 1, 0.5)}, 5);
    ASSERT_EQ(palette.size(), 5u);
    EXPECT_NEAR(palette[2].brightness(), 0.3, 1e-12);  // (50 + 80) mod 100
    EXPECT_NEAR(palette[3].brightness(), 0.1, 1e-12);
    EXPECT_NEAR(palette[4].brightness(), 0.9, 1e-12);
    EXPECT_TRUE(Color::palette({}, 5).empty());

    EXPECT_EQ(Color::prismacolorColoredPencilColors24().size(), 24u);
    const auto pens = Color::faberCastellPITTBigBrushArtistPens58();
    ASSERT_EQ(pens.size(), 58u);
    EXPECT_EQ(pens[20], pens[24]);
    EXPECT_EQ(pens.front().hexString(), "#FFFF7C");
    EXPECT_EQ(pens.back().hexString(), "#000000");
    for (const Color& c : Color::pastelColors(20)) {
        double r, g, b, a;
        c.getRGBA(r, g, b, a);
        for (double v : {r, g, b}) EXPECT_TRUE(v >= 114 / 255.0 && v <= 241 / 255.0) << v;
    }

    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    const auto fromImage = Color::paletteFromImage(image);
    ASSERT_EQ(fromImage.size(), 16u * 8u);
    expectRGB(fromImage.front(), 10 / 255.0, 20 / 255.0, 30 / 255.0, 1);
}

TEST(ColorNames, ExactlyTheSvgColoursOfTheirNames) {
    const auto& names = Color::colorNamesDictionary();
    ASSERT_EQ(names.size(), 140u);
    std::set<std::string> values;
    for (const auto& [name, value] : names) {
        QString key = QString::fromStdString(name).remove(' ').toLower();
        QColor qt = QColor::fromString(key);
        ASSERT_TRUE(qt.isValid()) << name;
        EXPECT_EQ(value, qt.name(QColor::HexRgb).toUpper().toStdString()) << name;
        EXPECT_EQ(Color::fromHex(value).hexString(), value) << name;
        values.insert(value);
    }
    EXPECT_EQ(values.size(), 138u);
    EXPECT_EQ(names.at("Dark SlateGray"), "#2F4F4F");
    EXPECT_EQ(names.at("Yellow Green"), "#9ACD32");
    EXPECT_EQ(&Color::colorNamesDictionary(), &names) << "built once";
}

TEST(ColorNames, NearestNamesWithAFixedTieBreak) {
    EXPECT_EQ(Color::rgb(1, 1, 1).colorName(), "White");
    EXPECT_EQ(Color::rgb(0.5, 0.5, 0.5).colorName(), "Gray");
    EXPECT_EQ(Color::rgb(1, 1, 1).colorNames(0).size(), 1u);
    // One name per distinct distance: at most 138 (two pairs share their values); white is as far
    // from red as from blue, so it sees fewer.
    EXPECT_EQ(Color::rgb(0.123, 0.456, 0.789).colorNames(200).size(), 138u);
    EXPECT_LE(Color::rgb(1, 1, 1).colorNames(200).size(), 138u);
    // Names sharing a value: always the same one of the pair, whatever the run.
    EXPECT_EQ(Color::rgb(0, 1, 1).colorName(), "Cyan");
    EXPECT_EQ(Color::rgb(1, 0, 1).colorName(), "Magenta");
    const auto near = Color::rgb(0.9, 0.1, 0.1).colorNames(3);
    ASSERT_EQ(near.size(), 3u);
    EXPECT_NE(near[0], near[1]);
    EXPECT_EQ(Color::other(5).colorName(), "Black") << "unreadable components compare as black";
}

}  // namespace
