// Text pictures and text drawing: sizes in points at the screen's scale with the default font,
// the vertical centring rule of a text picture in a rectangle, and text drawn over a picture in
// the given colour staying inside its rectangle.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cmath>

#include "media/Canvas.h"
#include "media/ImageEffects.h"
#include "media/Text.h"
#include "tests/media/support/TestImages.h"

namespace media {
namespace {

// The pixel rectangle holding every pixel the test counts as ink; empty when none is.
struct Ink {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
    bool empty() const { return x1 < 0; }
};

template <typename IsInk>
Ink inkOf(const Image& image, IsInk isInk) {
    Ink ink;
    const Bitmap& bm = *image.bitmap();
    for (int y = 0; y < bm.height; ++y)
        for (int x = 0; x < bm.width; ++x)
            if (isInk(test::pixelAt(bm, x, y))) {
                ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
                ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
            }
    return ink;
}

bool opaqueInk(std::uint32_t rgba) {
    return (rgba & 0xFF) > 0;
}

TextAttributes withFont(double points) {
    TextAttributes attributes;
    attributes.font = Font{"", points};
    return attributes;
}

class Text : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "TextTest";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
    }
    void TearDown() override { setScreenScale(0); }
};

TEST_F(Text, MeasuredInPointsWithTheDefaultFont) {
    // DejaVu Sans: ascent 0.928 em, descent 0.236 em; one point is one unit of the layout.
    const Size size = sizeWithAttributes("Quillora", TextAttributes{});
    EXPECT_NEAR(size.height, 12 * 1.164, 0.6);
    EXPECT_GT(size.width, 12 * 3);
    // Twice the points, twice the size; a family that is not installed falls back to the default.
    const Size doubled = sizeWithAttributes("Quillora", withFont(24));
    EXPECT_NEAR(doubled.width, 2 * size.width, 1.0);
    EXPECT_NEAR(doubled.height, 2 * size.height, 1.0);
    TextAttributes unknown;
    unknown.font = Font{"No Such Family 27", 12};
    EXPECT_EQ(sizeWithAttributes("Quillora", unknown), size);
    // Line ends start new lines; an empty text takes no room.
    EXPECT_NEAR(sizeWithAttributes("Quill\nora", TextAttributes{}).height, 2 * size.height, 2.5);
    EXPECT_EQ(sizeWithAttributes("", TextAttributes{}), Size{});
}

TEST_F(Text, TextPictureIsTheMeasuredSizeAtTheScreenScale) {
    const TextAttributes attributes = withFont(20);
    const Size measured = sizeWithAttributes("Boil 27", attributes);
    Ink atOne;
    for (double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        setScreenScale(scale);
        ImageRef image = imageWithText("Boil 27", attributes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), scale);
        EXPECT_EQ(image->pixelWidth(), static_cast<int>(std::ceil(measured.width * scale)));
        EXPECT_EQ(image->pixelHeight(), static_cast<int>(std::ceil(measured.height * scale)));
        // Black text on a transparent ground, growing with the scale.
        const Ink ink = inkOf(*image, opaqueInk);
        ASSERT_FALSE(ink.empty());
        EXPECT_EQ(test::pixelAt(*image->bitmap(), 0, 0) & 0xFF, 0u);
        EXPECT_EQ(test::pixelAt(*image->bitmap(), ink.x0, ink.y0) & 0xFFFFFF00u, 0u);
        if (scale == 1) atOne = ink;
        EXPECT_NEAR(ink.x1 - ink.x0 + 1, (atOne.x1 - atOne.x0 + 1) * scale, 2 * scale);
        EXPECT_NEAR(ink.y1 - ink.y0 + 1, (atOne.y1 - atOne.y0 + 1) * scale, 2 * scale);
    }
    EXPECT_FALSE(imageWithText("", attributes));
}

TEST_F(Text, WithoutParagraphStyleTheTextIsCentredVertically) {
    setScreenScale(2);
    const Rect rect{0, 0, 160, 60};
    TextAttributes centred = withFont(16);
    TextAttributes fromTop = centred;
    fromTop.paragraphStyle = ParagraphStyle{};
    const double textHeight = sizeWithAttributes("Lines", rect.width, centred).height;

    ImageRef a = imageWithText("Lines", rect, centred);
    ImageRef b = imageWithText("Lines", rect, fromTop);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixelWidth(), 320);
    EXPECT_EQ(a->pixelHeight(), 120);
    const Ink inkA = inkOf(*a, opaqueInk), inkB = inkOf(*b, opaqueInk);
    ASSERT_FALSE(inkA.empty() || inkB.empty());
    // The same glyphs, moved down by half the room left over.
    const double shift = (rect.height - textHeight) / 2 * 2;
    EXPECT_NEAR(inkA.y0 - inkB.y0, shift, 1.0);
    EXPECT_NEAR(inkA.y1 - inkB.y1, shift, 1.0);
    EXPECT_EQ(inkA.x0, inkB.x0);
    // From the top, the first line's ink starts within its line box.
    EXPECT_LT(inkB.y0, textHeight * 2);
    // A text that wraps is centred as laid out in the rectangle's width.
    const std::string longText = "lines that boil from frame to frame";
    const double wrapped = sizeWithAttributes(longText, 60, centred).height;
    ASSERT_GT(wrapped, 2 * textHeight);
    ImageRef c = imageWithText(longText, Rect{0, 0, 60, 120}, centred);
    const Ink inkC = inkOf(*c, opaqueInk);
    ASSERT_FALSE(inkC.empty());
    EXPECT_GE(inkC.y0, (120 - wrapped) / 2 * 2 - 1);
    EXPECT_LE(inkC.y1, (120 + wrapped) / 2 * 2 + 1);
}

TEST_F(Text, DrawnTextTakesTheColourAndStaysInsideTheRectangle) {
    const Color white{1, 1, 1, 1};
    const Color red{1, 0, 0, 1};
    ImageRef base = beginImageContextWithSize({60, 40}, false, 2, [&](Canvas& c) {
        c.fillRect({0, 0, 60, 40}, white);
    });
    ASSERT_TRUE(base);
    const Rect rect{10, 8, 40, 20};
    TextAttributes attributes = withFont(10);
    attributes.foregroundColor = Color{0, 0, 1, 1};  // the colour given to the drawing wins
    ImageRef drawn = drawText(*base, "Boiling lines everywhere", rect, red, attributes);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->scale(), 2);
    EXPECT_EQ(drawn->size(), base->size());

    int reddish = 0, bluish = 0;
    const Bitmap& bm = *drawn->bitmap();
    for (int y = 0; y < bm.height; ++y)
        for (int x = 0; x < bm.width; ++x) {
            const std::uint32_t p = test::pixelAt(bm, x, y);
            const int r = p >> 24, g = (p >> 16) & 0xFF, b = (p >> 8) & 0xFF;
            if (p == 0xFFFFFFFFu) continue;
            // Every changed pixel lies in the rectangle (in pixels: 20 ... 100, 16 ... 56).
            EXPECT_TRUE(x >= 20 && x < 100 && y >= 16 && y < 56) << x << "," << y;
            if (r > 200 && g < 80 && b < 80) ++reddish;
            if (b > r + 20) ++bluish;
        }
    EXPECT_GT(reddish, 20);
    EXPECT_EQ(bluish, 0);
    // Too wide for one line: the words wrapped onto more than one line inside the rectangle.
    const Ink ink = inkOf(*drawn, [](std::uint32_t p) { return p != 0xFFFFFFFFu; });
    EXPECT_GT(ink.y1 - ink.y0, 2 * 12);
}

}  // namespace
}  // namespace media
