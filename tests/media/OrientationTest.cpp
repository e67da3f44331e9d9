// Pictures stored in each of the eight EXIF orientations come out upright through every road
// that turns them: normalizeOrientation, the drawing-context resize, the high-quality resize,
// and a file written with the orientation and decoded again.
#include <gtest/gtest.h>

#include <cstring>

#include "media/ImageFiles.h"
#include "media/ImageGeometry.h"
#include "media/Metadata.h"
#include "tests/media/support/TestImages.h"

namespace media {
namespace {

constexpr int kW = 3;  // the upright pattern is 3 x 2
constexpr int kH = 2;

// The bitmap a camera stores for an upright picture shown with the EXIF orientation: stored
// pixel (u, v) is the upright pixel it is shown at.
std::shared_ptr<Bitmap> storedFor(const Bitmap& upright, int exif) {
    bool transposed = exif >= 5;
    int ws = transposed ? upright.height : upright.width;
    int hs = transposed ? upright.width : upright.height;
    auto stored = Bitmap::create(ws, hs);
    for (int v = 0; v < hs; ++v)
        for (int u = 0; u < ws; ++u) {
            int x = u, y = v;
            switch (exif) {
                case 2:
                    x = ws - 1 - u;
                    break;
                case 3:
                    x = ws - 1 - u, y = hs - 1 - v;
                    break;
                case 4:
                    y = hs - 1 - v;
                    break;
                case 5:
                    x = v, y = u;
                    break;
                case 6:
                    x = hs - 1 - v, y = u;
                    break;
                case 7:
                    x = hs - 1 - v, y = ws - 1 - u;
                    break;
                case 8:
                    x = v, y = ws - 1 - u;
                    break;
                default:
                    break;
            }
            std::memcpy(stored->row(v) + u * 4, upright.row(y) + x * 4, 4);
        }
    return stored;
}

class OrientationFixture : public ::testing::TestWithParam<int> {
protected:
    std::shared_ptr<Bitmap> upright = test::patternBitmap(kW, kH);
    ImageRef stored() {
        int exif = GetParam();
        return Image::create(storedFor(*upright, exif), 1,
                             ImageMetadataUtility::imageOrientationFromMetadataOrientation(exif));
    }
};

TEST_P(OrientationFixture, NormalizeOrientationTurnsUpright) {
    ImageRef image = stored();
    EXPECT_EQ(image->size(), (Size{kW, kH}));
    ImageRef out = normalizeOrientation(image);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->imageOrientation(), ImageOrientation::Up);
    EXPECT_TRUE(test::samePixels(*out->bitmap(), *upright)) << "EXIF " << GetParam();
}

TEST_P(OrientationFixture, ResizesComeOutUpright) {
    ImageRef image = stored();
    ImageRef drawn = resizedImage(*image, image->size(), InterpolationQuality::None);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->bitmap()->format, PixelFormat::rgbaPremultiplied());
    EXPECT_TRUE(test::samePixels(*drawn->bitmap(), *upright)) << "EXIF " << GetParam();
    ImageRef high = highQualityResizedImage(*image, image->size(), false);
    ASSERT_TRUE(high);
    EXPECT_TRUE(test::samePixels(*high->bitmap(), *upright, 1)) << "EXIF " << GetParam();
}

TEST_P(OrientationFixture, WrittenFileDecodesUpright) {
    ImageRef image = stored();
    Metadata metadata;
    metadata.setImageOrientation(image->imageOrientation());
    auto bytes = pngRepresentationWithMetadata(*image, &metadata);
    ASSERT_FALSE(bytes.empty());
    ImageRef decoded = imageWithData(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->imageOrientation(), image->imageOrientation());
    ImageRef out = normalizeOrientation(decoded);
    EXPECT_TRUE(test::samePixels(*out->bitmap(), *upright)) << "EXIF " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(ExifOrientations, OrientationFixture, ::testing::Range(1, 9));

TEST(Orientation, MapsAndCodes) {
    for (int exif = 1; exif <= 8; ++exif) {
        auto o = ImageMetadataUtility::imageOrientationFromMetadataOrientation(exif);
        EXPECT_EQ(ImageMetadataUtility::metadataOrientationFromImageOrientation(static_cast<std::int64_t>(o)),
                  exif);
    }
    EXPECT_EQ(ImageMetadataUtility::imageOrientationFromMetadataOrientation(0), ImageOrientation::Up);
    EXPECT_EQ(ImageMetadataUtility::imageOrientationFromMetadataOrientation(9), ImageOrientation::Up);
    EXPECT_EQ(ImageMetadataUtility::metadataOrientationFromImageOrientation(8), 1);

    struct Case {
        AffineTransform t;
        std::int64_t code;
        bool known;
    } cases[] = {{{1, 0, 0, 1, 0, 0}, 0, true},
                 {{-1, 0, 0, -1, 5, 5}, 1, true},
                 {{0, -1, 1, 0, 0, 0}, 2, true},
                 {{0, 1, -1, 0, 40, 7}, 3, true},
                 {{0, 2, -2, 0, 0, 0}, 0, false}};
    for (const Case& c : cases) {
        std::int64_t code = -1;
        EXPECT_EQ(HMImageOrientation::fromTransform(&c.t, &code), c.known);
        EXPECT_EQ(code, c.code);
    }
}

TEST(Orientation, RotateEdgeCases) {
    ImageRef image = Image::create(test::patternBitmap(kW, kH));
    EXPECT_FALSE(rotate(image, 8));
    EXPECT_FALSE(rotateFromOrientation(image, 0));
    EXPECT_EQ(rotateFromDeviceOrientation(image, 1), image);
    EXPECT_EQ(rotateFromDeviceOrientation(image, 5), image);
    EXPECT_EQ(normalizeOrientation(image), image);
    // Device orientation 2 (upside down) turns by half a turn.
    ImageRef turned = rotateFromDeviceOrientation(image, 2);
    EXPECT_EQ(test::pixelAt(*turned->bitmap(), 0, 0), test::pixelAt(*image->bitmap(), kW - 1, kH - 1));
}

}  // namespace
}  // namespace media
