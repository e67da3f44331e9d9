// The cropped products: pixels, orientation, metadata and sizes, from a small picture whose every
// pixel differs, stored in each of the eight orientations.
#include "app/screens/CroppedImages.h"

#include "media/Bitmap.h"
#include "media/Metadata.h"

#include <gtest/gtest.h>

#include <array>
#include <numbers>

using media::ImageOrientation;
using media::ImageRef;
using screens::CroppedImages;

namespace {

constexpr double kPi = std::numbers::pi;
// Unequal sides, so a product with width and height swapped fails on its size alone.
constexpr int W = 4, H = 3;  // the picture as shown

// Red is 20, 80, 140 or 200 by column and green 30, 110 or 190 by row, so a colour names one of
// the twelve pixels. The largest value is 200, so nothing wraps in a byte.
std::array<std::uint8_t, 3> shownColor(int x, int y) {
    return {static_cast<std::uint8_t>(20 + 60 * x), static_cast<std::uint8_t>(30 + 80 * y), 90};
}

// Where the shown pixel (x, y) lies in a bitmap stored in the orientation (w x h stored).
std::pair<int, int> storedPosition(ImageOrientation o, int x, int y, int w, int h) {
    // w and h are the stored sides, already swapped for the sideways cases. For Left, the 4 x 3
    // picture is stored as 3 x 4, and its shown top left pixel (0, 0) lies at (3 - 1 - 0, 0) = (2,
    // 0). For Right it lies at (0, 3).
    switch (o) {
        case ImageOrientation::Up: return {x, y};
        case ImageOrientation::Down: return {w - 1 - x, h - 1 - y};
        case ImageOrientation::Left: return {w - 1 - y, x};
        case ImageOrientation::Right: return {y, h - 1 - x};
        case ImageOrientation::UpMirrored: return {w - 1 - x, y};
        case ImageOrientation::DownMirrored: return {x, h - 1 - y};
        case ImageOrientation::LeftMirrored: return {y, x};
        case ImageOrientation::RightMirrored: return {w - 1 - y, h - 1 - x};
    }
    // Reached only by a value outside the eight orientations.
    return {x, y};
}

// Builds the same shown picture for any orientation, with only the storage differing. The scale
// must be a whole number: the bitmap's sides use it truncated while the loops use it as it is, so
// 1.5 would write outside the bitmap.
ImageRef picture(ImageOrientation o, double scale = 1) {
    const bool side = media::isTransposed(o);
    const int w = side ? H : W, h = side ? W : H;
    auto bitmap = media::Bitmap::create(w * static_cast<int>(scale), h * static_cast<int>(scale));
    for (int y = 0; y < H * scale; ++y)
        for (int x = 0; x < W * scale; ++x) {
            auto [sx, sy] = storedPosition(o, x, y, w * static_cast<int>(scale), h * static_cast<int>(scale));
            // At scale 2 the shown pixels 0 and 1 both divide down to column 0, so each colour
            // fills a block of 2 x 2 pixels.
            auto c = shownColor(static_cast<int>(x / scale), static_cast<int>(y / scale));
            std::uint8_t* p = bitmap->row(sy) + sx * 4;
            // The bitmap holds blue first, while shownColor() gives red first.
            p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = 255;
        }
    ImageRef image = media::Image::create(bitmap, scale, o);
    auto metadata = std::make_shared<media::Metadata>();
    // The metadata repeats the orientation of the image, so a test can tell whether a product has
    // updated both.
    metadata->setImageOrientation(o);
    metadata->setDescription("fixture");
    image->setMetadata(metadata);
    return image;
}

// Returns red, green, blue, alpha. The coordinates are those of the stored bitmap, so they match
// what is shown only in an upright image. The converted rows follow each other without padding,
// hence the plain width in the offset.
std::array<std::uint8_t, 4> pixel(const ImageRef& image, int x, int y) {
    const std::vector<std::uint8_t> bgra = media::convertedPixels(*image->bitmap());
    const std::uint8_t* p = bgra.data() + (static_cast<std::size_t>(y) * image->bitmap()->width + x) * 4;
    return {p[2], p[1], p[0], p[3]};
}

// (x, y) is the place in the product and (sx, sy) the place in the shown picture it must have come
// from. Alpha must be full as well.
void expectShown(const ImageRef& image, int x, int y, int sx, int sy) {
    auto got = pixel(image, x, y);
    auto want = shownColor(sx, sy);
    EXPECT_EQ(got[0], want[0]) << "at " << x << "," << y;
    EXPECT_EQ(got[1], want[1]) << "at " << x << "," << y;
    EXPECT_EQ(got[2], want[2]) << "at " << x << "," << y;
    EXPECT_EQ(got[3], 255);
}

const ImageOrientation kAll[] = {ImageOrientation::Up,         ImageOrientation::Down,
                                 ImageOrientation::Left,       ImageOrientation::Right,
                                 ImageOrientation::UpMirrored, ImageOrientation::DownMirrored,
                                 ImageOrientation::LeftMirrored, ImageOrientation::RightMirrored};

TEST(CroppedImages, CropsWhatIsShownInEveryOrientation) {
    for (ImageOrientation o : kAll) {
        // Adds the orientation to each failure message, as all eight run through the same lines.
        SCOPED_TRACE(static_cast<int>(o));
        ImageRef source = picture(o);
        ASSERT_EQ(source->size(), (media::Size{W, H}));
        // Columns 1 and 2 of the top two rows.
        ImageRef cut = CroppedImages::croppedAndRotatedImage(source, {0.25, 0, 0.5, 2.0 / 3}, 0, 0);
        // The fractions of 4 x 3 come to x = 0.25 * 4 = 1, a width of 0.5 * 4 = 2 and a height of
        // 2 / 3 * 3 = 2 pixels.
        ASSERT_TRUE(cut);
        // The pixels themselves are put upright, so the product needs no orientation of its own.
        EXPECT_EQ(cut->imageOrientation(), ImageOrientation::Up);
        ASSERT_EQ(cut->pixelWidth(), 2);
        ASSERT_EQ(cut->pixelHeight(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) expectShown(cut, x, y, 1 + x, y);
        // The metadata rides along and now says upright.
        ASSERT_TRUE(cut->metadata());
        EXPECT_EQ(cut->metadata()->orientation(), 1);
        // The source's metadata with nothing but the orientation changed. Comparing the whole
        // object also shows that the description has been kept.
        media::Metadata upright = *source->metadata();
        upright.setImageOrientation(ImageOrientation::Up);
        EXPECT_EQ(*cut->metadata(), upright);
        EXPECT_EQ(source->metadata()->imageOrientation(), o);  // the source is left alone

        // A quarter turn is clockwise as seen: the crop's left end comes to the top.
        ImageRef turned = CroppedImages::croppedAndRotatedImage(source, {0, 0, 0.75, 1.0 / 3}, kPi / 2, 0);
        ASSERT_TRUE(turned);
        // The crop is 3 pixels wide and 1 high and the turn swaps the sides. Row y of the product
        // then shows column y of the top row.
        ASSERT_EQ(turned->pixelWidth(), 1);
        ASSERT_EQ(turned->pixelHeight(), 3);
        for (int y = 0; y < 3; ++y) expectShown(turned, 0, y, y, 0);
        EXPECT_EQ(turned->metadata()->orientation(), 1);

        // Half and three-quarter turns of the whole picture.
        ImageRef half = CroppedImages::croppedAndRotatedImage(source, {0, 0, 1, 1}, kPi, 0);
        // After half a turn the top left corner shows what was the bottom right one, (3, 2).
        expectShown(half, 0, 0, W - 1, H - 1);
        ImageRef three = CroppedImages::croppedAndRotatedImage(source, {0, 0, 1, 1}, 3 * kPi / 2, 0);
        ASSERT_EQ(three->pixelWidth(), H);
        expectShown(three, 0, 0, W - 1, 0);  // counter-clockwise: the top right comes to the top left
    }
}

TEST(CroppedImages, PixelsAreCutAtTheScaleOfThePicture) {
    ImageRef source = picture(ImageOrientation::Right, 2);
    // The size is in points: the bitmap is 6 x 8 pixels, stored sideways at scale 2, yet the
    // picture still counts as 4 x 3.
    ASSERT_EQ(source->size(), (media::Size{W, H}));
    ImageRef cut = CroppedImages::croppedAndRotatedImage(source, {0.5, 0, 0.5, 1.0 / 3}, 0, 0);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->scale(), 2);
    // The crop is 2 x 1 points, so it is 4 x 2 pixels at scale 2. Its last pixel (3, 1) belongs to
    // the second column of the crop, which is column 3 of the picture.
    EXPECT_EQ(cut->pixelWidth(), 4);
    EXPECT_EQ(cut->pixelHeight(), 2);
    expectShown(cut, 0, 0, 2, 0);
    expectShown(cut, 3, 1, 3, 0);
}

TEST(CroppedImages, AnEmptyCropIsTheWholePicture) {
    ImageRef source = picture(ImageOrientation::Left);
    // One side of zero is enough to make a crop empty, whatever its position and its other side.
    for (QRectF empty : {QRectF(), QRectF(0.5, 0.5, 0, 0.2), QRectF(0.1, 0.1, 0.3, 0)}) {
        ImageRef all = CroppedImages::croppedAndRotatedImage(source, empty, 0, 0);
        ASSERT_TRUE(all);
        EXPECT_EQ(all->pixelWidth(), W);
        EXPECT_EQ(all->pixelHeight(), H);
        expectShown(all, W - 1, H - 1, W - 1, H - 1);
    }
    // A crop outside the picture gives nothing rather than a picture of nothing.
    EXPECT_FALSE(CroppedImages::croppedAndRotatedImage(source, {2, 2, 0.5, 0.5}, 0, 0));
    // A missing source gives a null result too, not the whole-picture answer of an empty crop.
    EXPECT_FALSE(CroppedImages::croppedAndRotatedImage(nullptr, {0, 0, 1, 1}, 0, 0));
}

TEST(CroppedImages, FineRotationLeavesBlackCornersOnAnOpaqueCanvas) {
    auto bitmap = media::Bitmap::create(40, 30);
    for (auto& byte : bitmap->data) byte = 255;  // opaque white
    ImageRef white = media::Image::create(bitmap);
    // The last argument is the fine angle in radians, separate from the quarter turns before it.
    // White input makes the parts of the canvas that the turned picture does not cover easy to
    // tell apart.
    ImageRef turned = CroppedImages::croppedAndRotatedImage(white, {0, 0, 1, 1}, 0, 10 * kPi / 180);
    ASSERT_TRUE(turned);
    // The canvas corner lies off the turned picture. It must be black with full alpha, not
    // transparent.
    EXPECT_EQ(pixel(turned, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(turned, 20, 15), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    // Without any rotation the whole picture comes back, opaque.
    ImageRef same = CroppedImages::croppedAndRotatedImage(white, {0, 0, 1, 1}, 0, 0);
    EXPECT_EQ(pixel(same, 0, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

TEST(CroppedImages, SizesAndScaledProducts) {
    const media::Size big{4000, 3000};
    EXPECT_EQ(CroppedImages::croppedAndRotatedImageSize(big, {0, 0, 1, 1}, kPi / 2), (media::Size{3000, 4000}));
    EXPECT_EQ(CroppedImages::croppedAndRotatedImageSize(big, {0, 0, 1, 1}, kPi), (media::Size{4000, 3000}));
    EXPECT_EQ(CroppedImages::croppedAndScaledAndRotatedImageSize(big, {0, 0, 1, 1}, kPi / 2),
              (media::Size{3000, 4000}));
    // The 2000 x 1500 crop is enlarged by 2 until it fits the picture's size again.
    EXPECT_EQ(CroppedImages::croppedAndScaledImageSize(big, {0.25, 0.25, 0.5, 0.5}), (media::Size{4000, 3000}));
    // This crop already has the full height of 3000, so the factor is 1 and the width stays at
    // half.
    EXPECT_EQ(CroppedImages::croppedAndScaledImageSize(big, {0, 0, 0.5, 1}), (media::Size{2000, 3000}));

    // The scaled product of a quarter turn fits the picture's turned size.
    ImageRef source = picture(ImageOrientation::Up);
    ImageRef scaled = CroppedImages::croppedAndScaledAndRotatedImage(source, {0, 0, 0.5, 1}, kPi / 2, 0);
    ASSERT_TRUE(scaled);
    // The left half is 2 x 3, or 3 x 2 once turned. It has to fit in 3 x 4, the turned size of the
    // picture, and its width already does, so nothing is enlarged.
    EXPECT_EQ(scaled->size(), (media::Size{3, 2}));
    EXPECT_EQ(scaled->metadata()->orientation(), 1);
    // This rectangle is in the picture's own units, not in fractions: two of the four columns and
    // all three rows.
    ImageRef fitted = CroppedImages::croppedAndScaledImage(source, {0, 0, 2, 3});
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->size(), (media::Size{2, 3}));
}

}  // namespace
