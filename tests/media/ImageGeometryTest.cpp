// Sizes, crops and the colour utilities on small fixtures.
#include <gtest/gtest.h>

#include <stdexcept>

#include "media/ImageEffects.h"
#include "media/ImageGeometry.h"
#include "tests/media/support/TestImages.h"

namespace media {
namespace {

TEST(ImageGeometry, ResizeSizes) {
    struct Case {
        Size image;
        int mode;
        Size bounds;
        Size expected;
    } cases[] = {{{4000, 3000}, 1, {1280, 1280}, {1280, 960}},
                 {{4000, 3000}, 2, {1280, 1280}, {1707, 1280}},
                 {{1001, 1000}, 1, {1000, 1000}, {1000, 999}}};
    for (const Case& c : cases)
        EXPECT_EQ(resizedImageSizeForImageSize(c.image, c.mode, c.bounds), c.expected);
    EXPECT_THROW(resizedImageSizeForImageSize({1, 1}, 0, {1, 1}), std::invalid_argument);
    ImageRef image = Image::create(test::patternBitmap(3, 2));
    ImageRef smaller = highQualityResizedImageWithContentMode(*image, 1, {30, 30}, false);
    EXPECT_EQ(smaller->size(), (Size{30, 20}));
    EXPECT_EQ(smaller->bitmap()->format, PixelFormat::argbPremultiplied());
}

TEST(ImageGeometry, Crops) {
    ImageRef image = Image::create(test::patternBitmap(3, 2), 1, ImageOrientation::Left);
    ImageRef part = croppedImage(*image, {1, 0, 2, 1});
    EXPECT_EQ(part->imageOrientation(), ImageOrientation::Left);
    EXPECT_EQ(test::pixelAt(*part->bitmap(), 0, 0), test::pixelAt(*image->bitmap(), 1, 0));

    ImageRef up = Image::create(test::patternBitmap(3, 2));
    ImageRef bordered = croppedImageWithBorder(*up, {-1, 0, 5, 2});
    ASSERT_TRUE(bordered);
    EXPECT_EQ(bordered->pixelWidth(), 5);
    EXPECT_EQ(test::pixelAt(*bordered->bitmap(), 0, 0), 0x000000FFu) << "uncovered column is black";
    EXPECT_EQ(test::pixelAt(*bordered->bitmap(), 4, 1), 0x000000FFu);
    EXPECT_EQ(test::pixelAt(*bordered->bitmap(), 1, 0), test::pixelAt(*up->bitmap(), 0, 0));

    // 3 x 1 into 1 x 1: drawn 3 x 1 at (-1, 0), the middle pixel shows.
    auto wide = test::patternBitmap(3, 1);
    ImageRef filled = croppedAndResizedImage(*Image::create(wide), {1, 1});
    EXPECT_EQ(test::pixelAt(*filled->bitmap(), 0, 0), test::pixelAt(*wide, 1, 0));
}

TEST(ImageGeometry, RelativeCropAndRotation) {
    CIImage ci{Image::create(Bitmap::create(100, 200)), {0, 0, 100, 200}, nullptr};
    Rect got;
    bool changed = false;
    applyCropToCIimage(ci, {0, 0, 1, 0.5}, 0, 0, [&](const CIImage&, bool c, Rect r) {
        changed = c;
        got = r;
    });
    EXPECT_EQ(got, (Rect{0, 100, 100, 100}));
    EXPECT_TRUE(changed);
    CIImage turned;
    applyCropToCIimage(ci, {}, 3.14159265358979323846 / 2, 0, [&](const CIImage& out, bool, Rect r) {
        turned = out;
        got = r;
    });
    EXPECT_NEAR(turned.extent.width, 200, 1e-6);
    EXPECT_NEAR(got.width, 200, 1e-6);
    EXPECT_NEAR(got.height, 100, 1e-6);
}

TEST(ImageEffects, ColourUtilities) {
    Color red{1, 0, 0, 1};
    ImageRef solid = imageWithColor(&red, {4, 3});
    ASSERT_TRUE(solid);
    EXPECT_FALSE(imageWithColor(nullptr, {4, 3}));
    Color avg = averageColor(*solid);
    EXPECT_EQ(avg, (Color{1, 0, 0, 1}));

    ImageRef pattern = Image::create(test::patternBitmap(3, 2));
    EXPECT_EQ(blur(pattern, 0), pattern);
    auto translucent = test::patternBitmap(3, 2);
    for (int i = 0; i < 6; ++i) {
        std::uint8_t* p = translucent->data.data() + i * 4;
        p[3] = static_cast<std::uint8_t>(250 - 20 * i);
        for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);
    }
    ImageRef blurred = blur(Image::create(translucent), 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(blurred->bitmap()->data[i * 4 + 3], translucent->data[i * 4 + 3]);
    EXPECT_NE(blurred->bitmap()->data, translucent->data);

    ImageRef grey = grayscaleImage(*pattern);
    std::uint32_t g = test::pixelAt(*grey->bitmap(), 1, 1);
    EXPECT_EQ(g >> 24, (g >> 16) & 0xFF);
    EXPECT_EQ(test::pixelAt(*invertAlpha(*pattern)->bitmap(), 0, 0) & 0xFF, 0u);
    ImageRef tinted = tintedImage(*solid, {0, 0, 1, 1}, BlendMode::Color, 1);
    std::uint32_t t = test::pixelAt(*tinted->bitmap(), 0, 0);
    EXPECT_GT(t >> 8 & 0xFF, t >> 24) << "the colour takes the tint's hue";
    ImageRef rounded = roundCorners(Image::create(Bitmap::create(20, 20)), 0, 2);
    EXPECT_EQ(rounded->pixelWidth(), 20);
    auto p3 = test::patternBitmap(2, 2);
    p3->colorSpace = ColorSpace::DisplayP3;
    EXPECT_TRUE(CGColorSpaceIsDisplayP3(*Image::create(p3)));
    EXPECT_FALSE(CGColorSpaceIsDisplayP3(ColorSpace::Unnamed));
}

}  // namespace
}  // namespace media
